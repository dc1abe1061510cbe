// The main window's decisions, free of the toolkit: the start-up, the guidance
// texts under the mouse, Reload, Browse, Configure, WRITE with its guard,
// Close, and the file list's current row. A window (Qt or Win32) creates its
// controls, implements MainWindowView, forwards its events to MainWindowLogic
// under the handlers' names, and draws what it is told.
#pragma once

#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config_dialog.h"
#include "app/startup.h"
#include "app/write_log.h"
#include "base/lamp.h"
#include "base/message_box.h"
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

// What is under the mouse, as the guidance panel sees it.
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
// The guidance text that explains a control: the list, Configure, WRITE and
// Close have one; empty for every other control and the background.
std::string_view ControlGuidance(MainControl control);

// What the window tells of one of its controls for the hit test: whether it
// shows now and takes mouse input (a disabled control does not).
struct ControlShown {
  bool Visible = true;
  bool Enabled = true;
};
// The control under a point of the main window's client area, and whether it
// is enabled: the topmost control of the layout table there that shows
// (a control of the status bar counts as the status bar), or the bare
// background. `shown` tells the state of a control by name.
struct ControlHit {
  MainControl Control = MainControl::Background;
  bool Enabled = true;
  bool operator==(const ControlHit&) const = default;
};
ControlHit MainControlAt(int x, int y,
                         const std::function<ControlShown(std::string_view name)>& shown);

// The buttons of the main window, by what they do.
enum class MainCommand { Write, Close, Reload, Browse, Configure };
// The command of a control by its name in the layout table; nullopt for a
// control that is no button of the main window.
std::optional<MainCommand> MainCommandNamed(std::string_view name);
// The button of a command, by its name in the layout table.
std::string_view MainCommandControl(MainCommand command);
// The main window's keyboard shortcuts, the one rule of every window: Alt
// with the letter that "&" marks in a button's caption (W, O, R, B, C) presses
// that button. A letter without Alt is no shortcut: it goes to the control
// that has the focus (the list finds a row by it, a button does nothing).
// key: the letter in upper case.
std::optional<MainCommand> MainWindowShortcut(char key, bool alt);

// The control that takes the keyboard focus when the enabled main window is
// activated again (a box or dialog closed, a write ended, the user came back
// from another program): the control that had it last, while it can still
// take it (it shows and is enabled); else the first control of the keyboard
// order that can; empty when none can. canFocus tells it by name.
std::string FocusOnActivation(std::string_view hadFocus,
                              const std::function<bool(std::string_view name)>& canFocus);

// The file list's rows as the window draws them, in the list's own pixels:
// the list's width, where the rows begin under the heading, the height of a
// row, the first row shown at the top and the number of rows.
struct GridRowsDrawn {
  int Width = 0;
  int Height = 0;
  int RowsTop = 0;
  int RowHeight = 1;
  int FirstShown = 0;
  int RowCount = 0;
};
// The row under a point of the list (its own pixels), or nullopt: the
// heading, the empty part below the last row, or outside the list.
std::optional<int> GridRowAt(const GridRowsDrawn& rows, int x, int y);

// The file list as the window draws it: the headings, the rows below them
// and the current row (nullopt: none, the list is empty).
struct FileRows {
  std::array<std::string, FileGridColumns> Headings;
  std::vector<GridRow> Rows;
  std::optional<int> Current;
  bool operator==(const FileRows&) const = default;
};

// The progress window of a write attempt.
enum class ProgressWindowState {
  None,    // no attempt runs, or it was released
  Shown,   // shown, with its Cancel
  Hidden,  // the attempt ended and its box is up
};

// Everything the main window shows, as the logic decides it. Texts are UTF-8.
struct MainWindowState {
  std::string Caption{DesignCaption};
  std::string VersionLabel;
  std::string PortLabel;
  std::string Guidance;
  std::string StatusText;  // the status bar's folder panel
  Lamp LampShown = Lamp::Ready;
  // The window as a whole takes no input while disabled; its look does not change.
  bool WindowEnabled = true;
  bool WriteEnabled = false;
  FileRows Files;
  // The memo: the log of the selected file's writes, one line each.
  std::vector<std::string> MemoLines;
  // The progress bar in the guidance panel, with the rate line under it.
  bool ProgressBarVisible = false;
  int ProgressMinimum = 0;
  int ProgressMaximum = 100;
  int ProgressPosition = 0;
  std::string RateLine;  // empty: hidden
  ProgressWindowState ProgressWindow = ProgressWindowState::None;
  std::string ProgressWindowCaption;
  // Counts the progress windows created: a new one for every attempt.
  int ProgressWindowSerial = 0;
};

// What a window does with its progress window to show the state's: whether
// one is to exist, whether the one it has (if any) is to be made anew for a
// new attempt, and whether it shows.
struct ProgressWindowChange {
  bool Exists = false;
  bool Create = false;
  bool Shown = false;
};
// serialShown: the ProgressWindowSerial of the window it has (ignored without one).
ProgressWindowChange ProgressWindowChangeFor(bool has, int serialShown,
                                             const MainWindowState& state);

// A window's progress window, kept as the state says: released when none is to
// exist, made anew (by `make`, which creates and shows it) for every attempt,
// and hidden when the state says so (by `hide`).
template <class Window>
class ProgressWindowHolder {
 public:
  template <class Make, class Hide>
  void Follow(const MainWindowState& state, Make make, Hide hide) {
    const ProgressWindowChange change = ProgressWindowChangeFor(window_ != nullptr, serial_, state);
    if (!change.Exists || change.Create) window_.reset();
    if (change.Create) {
      serial_ = state.ProgressWindowSerial;
      window_ = make();
    } else if (window_ && !change.Shown) {
      hide(*window_);
    }
  }
  Window* Get() const { return window_.get(); }
  Window* operator->() const { return window_.get(); }
  explicit operator bool() const { return window_ != nullptr; }
  void Reset() { window_.reset(); }

 private:
  std::unique_ptr<Window> window_;
  int serial_ = 0;
};

// The parts of the state that a Present call changed (even to the same value).
enum class MainPart {
  Caption,
  VersionLabel,
  PortLabel,
  Guidance,
  StatusText,
  Lamp,
  WindowEnabled,
  WriteEnabled,
  Files,
  Memo,
  ProgressBarVisible,
  ProgressRange,
  ProgressPosition,
  RateLine,
  ProgressWindow,
  Count,
};
class MainParts {
 public:
  MainParts() = default;
  MainParts(std::initializer_list<MainPart> parts) {
    for (MainPart part : parts) Add(part);
  }
  static MainParts All() {
    MainParts all;
    all.bits_.set();
    return all;
  }
  void Add(MainPart part) { bits_.set(static_cast<std::size_t>(part)); }
  bool Has(MainPart part) const { return bits_.test(static_cast<std::size_t>(part)); }
  bool Empty() const { return bits_.none(); }

 private:
  std::bitset<static_cast<std::size_t>(MainPart::Count)> bits_;
};

// How the memo goes from the lines it shows to the state's: emptied first
// (Clear) or not, then the lines from index FirstAdded on appended.
struct MemoUpdate {
  bool Clear = false;
  std::size_t FirstAdded = 0;
};
MemoUpdate MemoChange(std::size_t linesShown, const std::vector<std::string>& lines);

// The window that owns a message box: the box stays above it and takes its
// input while it runs.
enum class BoxOwner {
  MainWindow,
  ConfigDialog,    // the configuration dialog that is running
  ProgressWindow,  // the progress window of the running write
};
// A box belongs to the window the user is looking at: the configuration dialog
// while it runs (its "COM port Setting Error"), else the progress window while
// it shows (a file that cannot be read is reported while it is up; it stays
// on top of the main window and would cover a box of it, and its Cancel must
// take no input under the box), else the main window. The writing procedure
// hides the progress window before its own boxes and releases it only after
// they closed, so no box is owned by a window that goes while it is open.
constexpr BoxOwner MessageBoxOwner(bool configDialogRunning, ProgressWindowState progressWindow) {
  if (configDialogRunning) return BoxOwner::ConfigDialog;
  if (progressWindow == ProgressWindowState::Shown) return BoxOwner::ProgressWindow;
  return BoxOwner::MainWindow;
}

// A message box the window runs: what it draws, where (x, y as
// UserInterface::ShowMessageAt takes them) and over which window. Kind is the
// message kind, or nullopt for the program's error report.
struct MessageBoxRequest {
  MessageBoxLook Look;
  std::optional<MsgKind> Kind;
  MsgButtons Buttons = mbOKOnly;
  int X = -1;
  int Y = -1;
  BoxOwner Owner = BoxOwner::MainWindow;
};

// What a window does for the logic: it draws the state it is given, runs the
// boxes and dialogs, and reports where it is.
class MainWindowView {
 public:
  virtual ~MainWindowView() = default;
  // Draws the parts of the state that changed (all of them on the first call).
  virtual void Present(const MainWindowState& state, MainParts changed) = 0;
  // Runs a modal box over box.Owner (the main window when that window does not
  // exist), placed by MessageBoxPosition; the result code of the button that
  // closed it (Look.CloseResult for the close box).
  virtual int RunMessageBox(const MessageBoxRequest& box) = 0;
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
  // The main window's outer top-left corner in screen coordinates.
  virtual ScreenPoint MainWindowOrigin() = 0;
  // Handles whatever input and painting is pending.
  virtual void ProcessMessages() = 0;
  // Closes the window, which ends the program. The window asks CanClose()
  // before it honours any request to close.
  virtual void CloseWindow() = 0;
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
  // The ports that Configure offers (EnumerateComPorts by default).
  std::function<std::vector<PortOffer>()> PortList;
  // How dates are written in the list (the user's locale by default).
  std::shared_ptr<const DateTextFormat> DateFormat;
  // The version data and the environment of the version label.
  StartupSources Sources;
  // The port step of the start-up (LoadOrProbePort on the radio link by default).
  PortStep PortNumberStep;
  // The clock of the write log's times, the transfer rate and the link's reply
  // timer (SteadyClock by default); it must outlive the logic.
  const MonotonicClock* Clock = nullptr;
  // When positive, the radio link's reply timeout in place of its own
  // (tests that must not race the silence limit).
  std::chrono::milliseconds ReplyTimeout{0};
  // Another reader of the radio link's write events (the trace of --trace);
  // it must outlive the logic. None by default.
  WriteEventReader* WriteEvents = nullptr;
  // What keeps the machine awake and holds off the session's end while a
  // write talks to the radio; it must outlive the logic. The system's own
  // by default.
  WriteHoldSystem* HoldDuringWrite = nullptr;
  // Told the new firmware folder each time Browse changes it (the desktop
  // window remembers it for its next start from the menu); nothing by default.
  std::function<void(const std::string& folder)> FolderBrowsed;
  // A file of the firmware folder to select after the first listing (a
  // firmware image opened with the program); a box says so when it is not listed.
  std::optional<std::string> StartFile;
  // What the start has to tell the user in a box once the window shows (a
  // path given that could not be opened); empty: nothing.
  std::string StartFailure;
};

class MainWindowLogic final : private UserInterface, private StartupView, private FirmwareListView {
 public:
  // The view must outlive the logic.
  explicit MainWindowLogic(MainWindowView& view, MainWindowSetup setup = {});
  ~MainWindowLogic() override;
  MainWindowLogic(const MainWindowLogic&) = delete;
  MainWindowLogic& operator=(const MainWindowLogic&) = delete;

  // The start-up sequence; an error in it has been shown when it returns.
  // The start file (MainWindowSetup) is then selected when it is listed.
  void FormCreate();
  // The window shows for the first time: the boxes of the start, if any (a
  // path that could not be opened, a start file that is not listed).
  void TellStartProblems();
  // Has the view draw the whole state (a window calls it once its controls
  // exist; every later change is presented as it happens).
  void PresentAll();
  const StartupResult& Startup() const { return startup_; }
  // The clock of the write log, the transfer rate and the link's reply timer;
  // it must outlive the logic.
  void SetClock(const MonotonicClock& clock);
  // The log of the selected file's writes, as the memo shows it.
  const WriteLog& Log() const { return log_; }
  // What the window shows.
  const MainWindowState& Shown() const { return shown_; }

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
  // A button of the main window was pressed (click, Space, Enter or its shortcut).
  void Command(MainCommand command);

  // The guidance texts. The panel explains the control under the pointer and
  // the one that has the keyboard focus, whichever moved last, and never a
  // third one: a text that explains a control which has neither (the pointer
  // went on to Reload, the focus to the write log) gives way.
  void grdFileListMouseMove();
  void btnConfigMouseMove();
  void btnWRITEMouseMove();
  void btnCloseMouseMove();
  void Panel1MouseMove();
  // The mouse moved over a control (enabled or not). Nothing follows the mouse
  // while the window is disabled. A disabled control takes no mouse input, so
  // the move is the bare panel's and empties the text; the five controls set
  // their texts; every other control leaves the writing procedure's texts as
  // they are, and in place of another control's explanation shows the
  // focused control's (or nothing, when it has none).
  void MouseMovedOver(MainControl control, bool controlEnabled);
  void MouseMovedOver(ControlHit hit) { MouseMovedOver(hit.Control, hit.Enabled); }

  // The user made row `viewRow` of the window's table current (the table's
  // header is separate: row 0 is the first file). Ignored while the window is
  // drawing the rows it was given, and when it is the current row already.
  void GridRowBecameCurrent(int viewRow);
  // The window's list lost its highlighted row without the user making another
  // row current (a click in the list's empty part): the selection lasts, so
  // the window is given the current row again.
  void GridSelectionLost();
  // The mouse button was released over the list after a press on it, at row
  // `viewRow` (nullopt: on no row): that row becomes current, also when the
  // pointer was dragged across rows while the button was held.
  void GridButtonReleased(std::optional<int> viewRow);

  // A control of the window took the keyboard focus (by its name in the
  // layout table); the window remembers it while it is inactive or disabled.
  // When the user moved the focus to another control of the enabled window,
  // the guidance panel explains it (the focus given back on activation is
  // no move; nor is the first control focused at start): the four controls
  // their texts; another control, which has none, removes an explanation of
  // a control that is no longer under the pointer and leaves the writing
  // procedure's texts as they are.
  void ControlFocused(std::string_view name);
  // The enabled window was activated: the control to give the focus to (see
  // FocusOnActivation).
  std::string ControlToFocus(const std::function<bool(std::string_view name)>& canFocus) const;

  // Runs a handler; whatever it throws is shown in the error report, and the
  // program goes on.
  void Guarded(const std::function<void()>& handler);

  SharedState& State() { return state_; }
  FirmwareList& Files() { return files_; }
  const FirmwareList& Files() const { return files_; }
  // True while WRITE runs.
  bool Writing() const { return writing_; }
  // The window's enabled state as the logic last set it.
  bool WindowEnabled() const { return shown_.WindowEnabled; }
  // The outcome of the latest write and why it failed, as the radio link tells.
  WriteOutcome LastOutcome() const { return link_.LastOutcome(); }
  // The user interface that the core reports through: this logic, which
  // presents what it is told.
  UserInterface& Ui() { return *this; }
  // The radio link that writes.
  RadioLink& Link() { return link_; }

 private:
  // UserInterface: kept in the state and presented.
  void SetStatusLamp(Lamp state) override;
  void SetGuidanceText(std::string_view text) override;
  void SetMainWindowEnabled(bool enabled) override;
  ScreenPoint MainWindowOrigin() override;
  void ShowProgressBar(bool visible) override;
  void CreateProgressWindow(std::string_view caption) override;
  void HideProgressWindow() override;
  void ReleaseProgressWindow() override;
  int ShowMessageAt(std::string_view text, int kind, MsgButtons buttons, int x, int y) override;
  void ShowErrorReport(std::string_view text) override;
  void ProcessMessages() override;
  void OnWriteEvent(const WriteEvent& event) override;

  // StartupView.
  void SetVersionLabel(std::string_view text) override;
  void SetWindowCaption(std::string_view text) override;
  void SetPortLabel(std::string_view text) override;

  // FirmwareListView.
  void GridChanged() override;
  void WriteEnabledChanged(bool enabled) override;
  void StatusTextChanged(std::string_view text) override;
  void MemoCleared() override;

  // Has the view draw the changed parts.
  void Present(MainParts changed);
  // The guidance panel explains a control (nullopt: it is emptied).
  void Explain(std::optional<MainControl> control);
  // After a write, whatever happened in it.
  void CleanUpAfterWrite();
  // The line under the progress bar, when it changed.
  void ShowRateLine(const std::string& text);
  void AppendMemoLines(const std::vector<std::string>& lines);

  MainWindowView& view_;
  MainWindowSetup setup_;
  SharedState state_;
  RadioLink link_;
  FirmwareList files_;
  StartupResult startup_;
  ProgressBarModel progress_;
  WriteLog log_;
  RateLine rate_;
  MainWindowState shown_;
  bool writing_ = false;
  bool presentingRows_ = false;
  // True while the configuration dialog runs.
  bool configDialogRunning_ = false;
  // The start file given is not listed.
  bool startFileMissing_ = false;
  // The control that had the keyboard focus last.
  std::string focused_;
  // The control whose guidance text the panel shows; nullopt when it shows
  // the writing procedure's text or nothing.
  std::optional<MainControl> explained_;
  // The control the pointer moved over last.
  MainControl pointed_ = MainControl::Background;
  // What the log tells of the selected file (its facts and checksum, or that
  // it cannot be read); a write sends the file only when it reads the same.
  std::optional<ShownImage> imageShown_;
  std::string imageShownFile_;  // the file it tells of
};

// The box that tells that the file changed after its facts were shown, so
// that nothing was written.
inline constexpr std::string_view ImageChangedBoxText =
    "The file changed since it was shown, and nothing was written.\r\nIts new facts and checksum "
    "are in the log: compare the checksum again, then press WRITE to write it.";

// The box that tells that the file given at start is not among the files
// listed (the list shows only the firmware name pattern without -M).
std::string StartFileNotListedText(std::string_view fileName, bool showAllDataFiles);

}  // namespace morvel
