// What the toolkit-free core needs from a front end. The Qt window, the command
// line and the tests' recording fake each implement it; the core never prints
// and never touches a window directly.
//
// Texts: every text inside the program is UTF-8, in this interface and
// everywhere else (the Japanese captions and messages are written as UTF-8 in
// the source). A front end converts at the system boundary and nowhere else:
// on Windows through the wide-character API for file names, arguments, the
// environment and window texts; in Qt through QString::fromUtf8/toUtf8 (and
// QFile::encodeName/decodeName for file names on POSIX). Line breaks inside a
// text are CR LF; a front end whose toolkit wants LF converts them when it draws.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/message_box.h"
#include "base/screen.h"

namespace morvel {

// What happened during a write, told to a front end as it happens, so that no
// front end has to guess from the texts it is shown. Texts are UTF-8 and live
// only for the duration of the call.
enum class WriteEventKind {
  Started,    // an attempt began: Port, Device, File, Bytes (image bytes), BlockCount
  Block,      // block Block (1 to BlockCount) left the port: Bytes = bytes sent so far
  Completed,  // every block was answered and has left the port: Checksum
  Failed,     // the attempt failed: Reason, one line
  Cancelled,  // Cancel ended the attempt
};

struct WriteEvent {
  WriteEventKind Kind = WriteEventKind::Started;
  std::string_view Port;    // "COM3", or the device path given on the command line
  std::string_view Device;  // the device behind the port, when known
  std::string_view File;    // the firmware file's name
  std::uint64_t Bytes = 0;
  int Block = 0;
  int BlockCount = 0;         // blocks of the image, the final zero block included
  std::string_view Checksum;  // 8 upper-case hexadecimal digits
  std::string_view Reason;
};

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // The status lamp (codes in app/lamp.h); other codes are ignored.
  virtual void SetStatusLamp(int state) = 0;
  // The guidance text in the main window's guidance panel (Label1).
  virtual void SetGuidanceText(std::string_view text) = 0;

  // The main window as a whole: enabled or disabled, and its outer top-left
  // corner in screen coordinates (message boxes and the progress window are
  // placed relative to it).
  virtual void SetMainWindowEnabled(bool enabled) = 0;
  virtual ScreenPoint MainWindowOrigin() = 0;

  // The main window's progress bar. ShowProgressBar(true) also gives it its
  // segmented look and its green bar colour.
  virtual void SetProgressRange(int minimum, int maximum) = 0;
  virtual void SetProgressPosition(int position) = 0;
  virtual void ShowProgressBar(bool visible) = 0;

  // The progress window with its Cancel button: created and shown (not
  // modally) with the given caption, hidden, and released. At most one exists.
  // Its Cancel sets SharedState::AbortRequested.
  virtual void CreateProgressWindow(std::string_view caption) = 0;
  virtual void HideProgressWindow() = 0;
  virtual void ReleaseProgressWindow() = 0;

  // A modal message box. x and y place the box's left and top edges in screen
  // coordinates; a negative value centres it in that direction. Returns the
  // result code of the button that closed it (CloseBoxResult for the close box).
  virtual int ShowMessageAt(std::string_view text, int kind, MsgButtons buttons, int x, int y) = 0;

  // An error that the program reports and then goes on from (the error box
  // with the application title as caption, a stop icon and OK).
  virtual void ShowErrorReport(std::string_view text) = 0;

  // Let the front end handle whatever is pending: a Cancel click, repaints.
  // Called once per pass of every wait for the radio (the reply timer itself is
  // the radio link's own and needs nothing from the front end).
  virtual void ProcessMessages() = 0;

  // A step of a write (see WriteEvent). Front ends that show only the texts
  // and boxes above ignore it.
  virtual void OnWriteEvent(const WriteEvent& event) { static_cast<void>(event); }
};

// A front end without a window (the command line, tools, tests): every call
// about the main window, its progress bar and the progress window does
// nothing, a box takes OK, an error report and the event pump do nothing.
// It overrides only what it shows.
class WindowlessUserInterface : public UserInterface {
 public:
  void SetStatusLamp(int) override {}
  void SetGuidanceText(std::string_view) override {}
  void SetMainWindowEnabled(bool) override {}
  ScreenPoint MainWindowOrigin() override { return {}; }
  void SetProgressRange(int, int) override {}
  void SetProgressPosition(int) override {}
  void ShowProgressBar(bool) override {}
  void CreateProgressWindow(std::string_view) override {}
  void HideProgressWindow() override {}
  void ReleaseProgressWindow() override {}
  int ShowMessageAt(std::string_view, int, MsgButtons, int, int) override { return mrOk; }
  void ShowErrorReport(std::string_view) override {}
  void ProcessMessages() override {}
};

}  // namespace morvel
