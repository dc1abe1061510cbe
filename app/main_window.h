// The main window's decisions, free of the toolkit: the start-up, the guidance
// texts under the mouse, Reload, Browse, Configure, WRITE with its guard,
// Close, and the file list's current row. A window (Qt or Win32) creates its
// controls, implements MainWindowView, forwards its events to MainWindowLogic
// under the handlers' names, and draws what it is told.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config_dialog.h"
#include "app/startup.h"
#include "app/write_log.h"
#include "base/shared_state.h"
#include "base/user_interface.h"
#include "files/date_text.h"
#include "files/firmware_list.h"
#include "radio/U_Radio.h"

namespace morvel {

// The guidance texts that follow the mouse.
inline constexpr std::string_view FileListGuidance = "Choose the file which should written.";
inline constexpr std::string_view ConfigGuidance =
    "Select the COM port which is connected to the radio.";
inline constexpr std::string_view CloseGuidance = "Exit from the program.";
inline constexpr std::string_view WriteGuidance =
    "When you click on this button, the firmware writing process begins.\r\n"
    "Before clicking on the button, follow the steps below.\r\n"
    "1. Confirm that the radio is turned off then disconnect DC cable and all other cables from "
    "the transceiver unit.\r\n"
    "2. Connect a USB cable.\r\n"
    "3. Connect the DC cable to the tranceiver, and turn the external power supply unit power "
    "on.\r\n"
    "4. Press and hold the [POWER] key while pressing the [F] + [MEMU] + [BAND] keys on the "
    "transceiver main panel.";

// The title of the folder browser that Browse runs.
inline constexpr std::string_view SelectDirectoryTitle = "Select Directory";
// The main window's caption before the start-up replaces it.
inline constexpr std::string_view DesignCaption = "MORVEL for ZR-484";

// The progress window's outer top-left corner: the main window's plus this.
inline constexpr ScreenPoint ProgressWindowOffset{150, 150};
constexpr ScreenPoint ProgressWindowPosition(ScreenPoint mainOrigin) {
  return ScreenPoint{mainOrigin.x + ProgressWindowOffset.x, mainOrigin.y + ProgressWindowOffset.y};
}

// Which window takes the keyboard focus when the main window is activated.
enum class ActivationTarget {
  MainWindow,      // it is enabled: it keeps the focus
  ModalWindow,     // the open box or dialog
  ProgressWindow,  // the progress window of the running write
  Nothing,         // disabled, and nothing else to take the focus: leave it
};
// While it is disabled, the program's foremost usable window takes the focus:
// an open box or dialog before the progress window.
constexpr ActivationTarget WhenActivated(bool windowEnabled, bool modalWindowOpen,
                                         bool progressWindowShown) {
  if (windowEnabled) return ActivationTarget::MainWindow;
  if (modalWindowOpen) return ActivationTarget::ModalWindow;
  if (progressWindowShown) return ActivationTarget::ProgressWindow;
  return ActivationTarget::Nothing;
}

// What is under the mouse, as the guidance panel sees it. A window maps each
// of its controls to one of these and reports every mouse move with it.
// The memo (the write log) is read-only but enabled, so that its text can be
// selected and copied: a move over it is an enabled Other control's and leaves
// the guidance text as it is.
enum class MainControl {
  Background,  // the bare background of Panel1 (no control under the mouse)
  FileList,    // grdFileList: its cells and its heading row
  Configure,   // btnConfig
  Write,       // btnWRITE
  Close,       // btnClose
  Other,       // Reload, Browse, the memo, the labels, pictures, guidance panel, status bar
};

// The kind of a main-window control by its name in the layout table
// (app/window_layout.h): "Panel1" is the Background, unknown names are Other.
MainControl MainControlNamed(std::string_view name);

// What a window offers the logic: the core's UserInterface (lamp, guidance
// text, progress bar and window, boxes, ...), the start-up's labels, the file
// list's grid, and the few things only a window can do.
class MainWindowView : public UserInterface, public StartupView, public FirmwareListView {
 public:
  // Runs the folder browser, titled SelectDirectoryTitle and offering folders
  // only, modally over the window, starting at initialFolder. The chosen
  // folder, or nullopt when it was cancelled or closed.
  virtual std::optional<std::string> RunFolderDialog(const std::string& initialFolder) = 0;
  // Creates the configuration dialog over the window, fills its list with
  // dialog.PortLabels() and selects dialog.InitialSelection(), runs it modally
  // and frees it. Its Ok calls dialog.btnOkClick with the selected row, its
  // Cancel (also Esc and the close box) dialog.btnCancelClick; the dialog ends
  // with what they return, and so does this call.
  virtual int RunConfigDialog(ConfigDialogLogic& dialog) = 0;
  // Closes the window, which ends the program. The window asks CanClose()
  // before it honours any request to close.
  virtual void CloseWindow() = 0;
  // Adds a line (UTF-8, without a line break) at the end of the memo, the log
  // of the selected file's writes; MemoCleared empties it. The memo is
  // read-only and enabled, so its text can be selected and copied.
  virtual void AppendMemoLine(std::string_view line) = 0;
  // The line under the progress bar in the guidance panel (block, speed, time
  // left), drawn as told; an empty text hides it. It is set only while the
  // progress bar is shown, and emptied when the bar is hidden.
  virtual void SetRateLine(std::string_view text) = 0;
};

// What the progress bar draws for what the writing procedure asks of it. A
// range without room (a file shorter than one block is one block: 0..0) would
// be drawn by a toolkit as a busy indicator; it is drawn as min..min+1 instead,
// empty until its block has gone out and full after it.
class ProgressBarModel {
 public:
  struct Range {
    int Minimum = 0;
    int Maximum = 0;
    bool operator==(const Range&) const = default;
  };
  // A new attempt: no range asked for yet, positions are drawn as given.
  void Reset() { roomless_ = false; }
  // The range to draw for the one asked for.
  Range SetRange(int minimum, int maximum);
  // The position to draw for the one asked for.
  int Position(int position) const;

 private:
  bool roomless_ = false;
  int minimum_ = 0;
  int maximum_ = 0;
};

// Where the logic gets what it reads from outside; every empty member stands
// for the program's own.
struct MainWindowSetup {
  // The command-line arguments after the program's name.
  std::vector<std::string> Arguments;
  // The port labels that Configure offers (EnumerateComPorts by default).
  std::function<std::vector<std::string>()> PortList;
  // How dates are written in the list (the user's locale by default).
  std::shared_ptr<const DateTextFormat> DateFormat;
  // The version data and the environment of the version label.
  StartupSources Sources;
  // The port step of the start-up (LoadOrProbePort on the radio link by default).
  PortStep PortNumberStep;
  // The clock of the write log's times, the transfer rate and the link's reply
  // timer (SteadyClock by default); it must outlive the logic.
  const MonotonicClock* Clock = nullptr;
  // Told the new firmware folder each time Browse changes it (the desktop
  // window remembers it for its next start from the menu); nothing by default.
  std::function<void(const std::string& folder)> FolderBrowsed;
};

class MainWindowLogic final : private UserInterface, private FirmwareListView {
 public:
  // The view must outlive the logic.
  explicit MainWindowLogic(MainWindowView& view, MainWindowSetup setup = {});
  ~MainWindowLogic() override;
  MainWindowLogic(const MainWindowLogic&) = delete;
  MainWindowLogic& operator=(const MainWindowLogic&) = delete;

  // The start-up sequence; an error in it has been shown when it returns.
  void FormCreate();
  // Has the view draw the grid as the list holds it (a window calls it once
  // its controls exist; the list asks for every later redraw itself).
  void ShowGrid() { GridChanged(); }
  const StartupResult& Startup() const { return startup_; }
  // The clock of the write log, the transfer rate and the link's reply timer;
  // it must outlive the logic.
  void SetClock(const MonotonicClock& clock);
  // The log of the selected file's writes, as the memo shows it.
  const WriteLog& Log() const { return log_; }
  // The line under the progress bar, as the view was last told it.
  const std::string& RateLineShown() const { return rateShown_; }

  // --- Handlers, named after the control and event that call them ---
  // The writing procedure. Not re-entered while it runs. However it ends (an
  // exception included) the port is closed, no progress window is left, the
  // progress bar is hidden and the window is enabled.
  void btnWRITEClick();
  // Closes the window unless a write runs.
  void btnCloseClick();
  // Whether the window may close now (the close box, Alt+F4, Close): not while a write runs.
  bool CanClose() const { return !writing_; }
  void btnReloadClick();
  // The folder browser, then the listing of the chosen folder.
  void btnBrowseClick();
  // The configuration dialog; a changed port is stored, saved and shown.
  void btnConfigClick();
  // The progress window's Cancel.
  void btnWCancelClick();

  // The guidance texts.
  void grdFileListMouseMove();
  void btnConfigMouseMove();
  void btnWRITEMouseMove();
  void btnCloseMouseMove();
  void Panel1MouseMove();
  // The mouse moved over a control (enabled or not). Nothing follows the mouse
  // while the window is disabled. A disabled control takes no mouse input, so
  // the move is the bare panel's and empties the text; the five controls set
  // their texts; every other control leaves the text as it is.
  void MouseMovedOver(MainControl control, bool controlEnabled);

  // The user made row `viewRow` of the window's table current (the table's
  // header is separate: row 0 is the first file). Ignored while the window is
  // redrawing the grid on the list's behalf, and when it is the current row already.
  void GridRowBecameCurrent(int viewRow);

  // Runs a handler; whatever it throws is shown in the error report, and the
  // program goes on.
  void Guarded(const std::function<void()>& handler);

  SharedState& State() { return state_; }
  RadioLink& Link() { return link_; }
  FirmwareList& Files() { return files_; }
  const FirmwareList& Files() const { return files_; }
  // True while WRITE runs.
  bool Writing() const { return writing_; }
  // The window's enabled state as the logic last set it.
  bool WindowEnabled() const { return windowEnabled_; }
  // The user interface that the core reports through: this logic, which tells
  // the view.
  UserInterface& Ui() { return *this; }

 private:
  // UserInterface: forwarded to the view, with the progress bar's range, the
  // window's enabled state, the lamp and the progress window kept track of.
  void SetStatusLamp(int state) override;
  void SetGuidanceText(std::string_view text) override;
  void SetMainWindowEnabled(bool enabled) override;
  ScreenPoint MainWindowOrigin() override;
  void SetProgressRange(int minimum, int maximum) override;
  void SetProgressPosition(int position) override;
  void ShowProgressBar(bool visible) override;
  void CreateProgressWindow(std::string_view caption) override;
  void HideProgressWindow() override;
  void ReleaseProgressWindow() override;
  int ShowMessageAt(std::string_view text, int kind, MsgButtons buttons, int x, int y) override;
  void ShowErrorReport(std::string_view text) override;
  void ProcessMessages() override;
  void OnWriteEvent(const WriteEvent& event) override;

  // FirmwareListView: forwarded to the view.
  void GridChanged() override;
  void WriteEnabledChanged(bool enabled) override;
  void StatusTextChanged(std::string_view text) override;
  void MemoCleared() override;

  // After a write, whatever happened in it.
  void CleanUpAfterWrite();
  // Tells the view the line under the progress bar when it changed.
  void ShowRateLine(const std::string& text);

  MainWindowView& view_;
  MainWindowSetup setup_;
  SharedState state_;
  RadioLink link_;
  FirmwareList files_;
  StartupResult startup_;
  ProgressBarModel progress_;
  WriteLog log_;
  RateLine rate_;
  std::string rateShown_;
  bool writing_ = false;
  bool windowEnabled_ = true;
  bool progressWindowLive_ = false;
  bool progressBarShown_ = false;
  int lamp_ = 0;
  bool redrawingGrid_ = false;
};

}  // namespace morvel
