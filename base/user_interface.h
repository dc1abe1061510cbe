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
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/lamp.h"
#include "base/message_box.h"
#include "base/output_file.h"
#include "base/screen.h"
#include "base/transfer_rate.h"

namespace morvel {

// What happened during a write, told as it happens. This is the one report of
// a write's course: the window's progress bar, rate line and write log, the
// terminal's bar, the JSON stream and the trace all read it, so no front end
// has to guess from the texts it is shown and no fact is counted twice. Texts
// are UTF-8 and live only for the duration of the call.
enum class WriteEventKind {
  Started,      // the port of an attempt opened: Port, Device, Settings, File, Bytes (image
                // bytes), BlockCount
  StartByte,    // the start byte (Value) was written to the port
  Block,        // block Block (0 to BlockCount - 1) was written to the port: Bytes = bytes
                // written so far, Rate counted from the moment block 0 began
  Reply,        // the radio answered: Value, Block (-1: the start byte), Latency since the
                // start byte or block was written
  Silence,      // no answer came: Block (-1: the start byte), Latency = the silence waited
  Waiting,      // an answer has been awaited for more than a second and may still come: Block
                // (-1: the start byte), Latency = the whole seconds waited since it was sent,
                // Limit = the silence after which the wait gives up; told again each second
  DriverError,  // a call of the port driver failed: Reason (the step and the driver's words),
                // ErrorCode (the system's code, 0 when it gave none)
  Completed,    // every block was answered and has left the port: Checksum
  Failed,       // the attempt failed: Reason, one line
  Cancelled,    // Cancel ended the attempt
};

// The line settings a port was opened with.
struct LineSettings {
  std::uint32_t BaudRate = 0;
  int DataBits = 0;
  char Parity = 'N';          // N, O, E, M or S
  std::string_view StopBits;  // "1", "1.5" or "2"
};

struct WriteEvent {
  WriteEventKind Kind = WriteEventKind::Started;
  // When it happened, on the link's clock.
  MonotonicClock::TimePoint At{};
  std::string_view Port;    // "COM3", or the device path given on the command line
  std::string_view Device;  // the device behind the port, when known
  LineSettings Settings;    // Started
  std::string_view File;    // the firmware file's name
  std::uint64_t Bytes = 0;
  int Block = -1;
  int BlockCount = 0;  // blocks of the image, the final zero block included
  TransferRate Rate;   // Block
  std::uint8_t Value = 0;
  MonotonicClock::Duration Latency{};
  std::int64_t ErrorCode = 0;
  std::string_view Checksum;  // 8 upper-case hexadecimal digits
  std::string_view Reason;
  MonotonicClock::Duration Limit{};  // Waiting
};

// A Waiting event in words, the same in every front end: "waiting for the
// radio's answer to block 37: 2 s of 3" ("to the start byte" for block -1).
std::string WaitingText(const WriteEvent& event);

// Reads the write events of a radio link.
class WriteEventReader {
 public:
  virtual ~WriteEventReader() = default;
  virtual void OnWriteEvent(const WriteEvent& event) = 0;
  // Whether the reader writes the events into this file (a trace): the link
  // never reads such a file as an image.
  virtual bool WritesInto(const FileIdentity& /*file*/) const { return false; }
};

// The front end is the first reader of the write events; a write's progress
// (the bar's range and position, the rate) reaches it only through them.
class UserInterface : public WriteEventReader {
 public:
  // The status lamp (base/lamp.h).
  virtual void SetStatusLamp(Lamp state) = 0;
  // The guidance text in the main window's guidance panel (Label1).
  virtual void SetGuidanceText(std::string_view text) = 0;

  // The main window as a whole: enabled or disabled, and its outer top-left
  // corner in screen coordinates (message boxes and the progress window are
  // placed relative to it).
  virtual void SetMainWindowEnabled(bool enabled) = 0;
  virtual ScreenPoint MainWindowOrigin() = 0;

  // The main window's progress bar, shown when the blocks begin to go out and
  // hidden at the attempt's end. ShowProgressBar(true) also gives it its
  // segmented look and its green bar colour; its range and position follow
  // the write events (Started: 0 to BlockCount, Block: the blocks written,
  // Block + 1).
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
  void OnWriteEvent(const WriteEvent& event) override { static_cast<void>(event); }
};

// A front end without a window (the command line, tools, tests): every call
// about the main window, its progress bar and the progress window does
// nothing, a box takes OK, an error report and the event pump do nothing.
// It overrides only what it shows.
class WindowlessUserInterface : public UserInterface {
 public:
  void SetStatusLamp(Lamp) override {}
  void SetGuidanceText(std::string_view) override {}
  void SetMainWindowEnabled(bool) override {}
  ScreenPoint MainWindowOrigin() override { return {}; }
  void ShowProgressBar(bool) override {}
  void CreateProgressWindow(std::string_view) override {}
  void HideProgressWindow() override {}
  void ReleaseProgressWindow() override {}
  int ShowMessageAt(std::string_view, int, MsgButtons, int, int) override { return mrOk; }
  void ShowErrorReport(std::string_view) override {}
  void ProcessMessages() override {}
};

}  // namespace morvel
