#include "app/main_window.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/window_layout.h"
#include "base/lamp.h"
#include "base/message_box.h"
#include "base/text.h"
#include "radio/image_file.h"
#include "serial/port_discovery.h"
#include "serial/port_setting.h"

namespace morvel {

// --- ProgressBarModel ---

ProgressBarModel::Range ProgressBarModel::SetRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  roomless_ = maximum <= minimum;
  if (roomless_) return Range{minimum, minimum + 1};
  return Range{minimum, maximum};
}

int ProgressBarModel::Position(int position) const {
  if (!roomless_) return position;
  // Position p means block p has gone out: the one block is out at the maximum.
  return position >= maximum_ ? minimum_ + 1 : minimum_;
}

// --- Hit test, commands, memo ---

MainControl MainControlNamed(std::string_view name) {
  if (name == "Panel1") return MainControl::Background;
  if (name == "grdFileList") return MainControl::FileList;
  if (name == "btnConfig") return MainControl::Configure;
  if (name == "btnWRITE") return MainControl::Write;
  if (name == "btnClose") return MainControl::Close;
  return MainControl::Other;
}

std::string_view ControlGuidance(MainControl control) {
  switch (control) {
    case MainControl::FileList:
      return FileListGuidance;
    case MainControl::Configure:
      return ConfigGuidance;
    case MainControl::Write:
      return WriteGuidance;
    case MainControl::Close:
      return CloseGuidance;
    case MainControl::Background:
    case MainControl::Other:
      break;
  }
  return {};
}

ControlHit MainControlAt(int x, int y,
                         const std::function<ControlShown(std::string_view name)>& shown) {
  const layout::WindowSpec& spec = layout::MainWindow();
  // Later controls of the table lie over earlier ones (the progress bar and
  // the rate line over the guidance text): the last one that shows there wins.
  for (auto c = spec.Controls.rbegin(); c != spec.Controls.rend(); ++c) {
    if (c->Name == "Panel1") continue;
    const auto rect = layout::ClientRect(spec, c->Name);
    if (!rect || !rect->Contains(x, y)) continue;
    // A control in the status bar is the status bar's.
    const std::string_view name = c->Parent == "StatusBar1" ? c->Parent : c->Name;
    const ControlShown state = shown(name);
    if (!state.Visible) continue;
    return ControlHit{MainControlNamed(name), state.Enabled};
  }
  return ControlHit{MainControl::Background, true};
}

std::optional<MainCommand> MainCommandNamed(std::string_view name) {
  if (name == "btnWRITE") return MainCommand::Write;
  if (name == "btnClose") return MainCommand::Close;
  if (name == "btnReload") return MainCommand::Reload;
  if (name == "btnBrowse") return MainCommand::Browse;
  if (name == "btnConfig") return MainCommand::Configure;
  return std::nullopt;
}

std::string_view MainCommandControl(MainCommand command) {
  switch (command) {
    case MainCommand::Write:
      return "btnWRITE";
    case MainCommand::Close:
      return "btnClose";
    case MainCommand::Reload:
      return "btnReload";
    case MainCommand::Browse:
      return "btnBrowse";
    case MainCommand::Configure:
      return "btnConfig";
  }
  return {};
}

std::optional<MainCommand> MainWindowShortcut(char key, bool alt) {
  if (!alt || key == 0) return std::nullopt;
  for (const layout::ControlSpec& c : layout::MainWindow().Controls) {
    const std::optional<MainCommand> command = MainCommandNamed(c.Name);
    if (command && layout::Shortcut(c.Caption) == key) return command;
  }
  return std::nullopt;
}

std::string FocusOnActivation(std::string_view hadFocus,
                              const std::function<bool(std::string_view name)>& canFocus) {
  const layout::WindowSpec& spec = layout::MainWindow();
  if (const layout::ControlSpec* had = layout::FindControl(spec, hadFocus);
      had != nullptr && canFocus(had->Name)) {
    return std::string(had->Name);
  }
  for (const layout::ControlSpec* c : layout::TabOrder(spec)) {
    if (canFocus(c->Name)) return std::string(c->Name);
  }
  return {};
}

std::optional<int> GridRowAt(const GridRowsDrawn& rows, int x, int y) {
  if (x < 0 || x >= rows.Width || y < rows.RowsTop || y >= rows.Height || rows.RowHeight <= 0) {
    return std::nullopt;
  }
  const int row = rows.FirstShown + (y - rows.RowsTop) / rows.RowHeight;
  if (row < 0 || row >= rows.RowCount) return std::nullopt;
  return row;
}

MemoUpdate MemoChange(std::size_t linesShown, const std::vector<std::string>& lines) {
  // An empty log empties the memo, whatever it shows.
  if (lines.empty() || linesShown > lines.size()) return MemoUpdate{true, 0};
  return MemoUpdate{false, linesShown};
}

ProgressWindowChange ProgressWindowChangeFor(bool has, int serialShown,
                                             const MainWindowState& state) {
  ProgressWindowChange change;
  change.Exists = state.ProgressWindow != ProgressWindowState::None;
  change.Create = change.Exists && state.ProgressWindow == ProgressWindowState::Shown &&
                  (!has || serialShown != state.ProgressWindowSerial);
  change.Shown = state.ProgressWindow == ProgressWindowState::Shown;
  return change;
}

// --- MainWindowLogic ---

MainWindowLogic::MainWindowLogic(MainWindowView& view, MainWindowSetup setup)
    : view_(view),
      setup_(std::move(setup)),
      link_(state_, *this),
      files_(state_, GridHeader::Separate),
      log_(SteadyClock()) {
  files_.SetView(this);
  if (setup_.DateFormat) files_.SetDateTextFormat(setup_.DateFormat);
  if (setup_.Clock) SetClock(*setup_.Clock);
  if (setup_.ReplyTimeout.count() > 0) link_.SetReplyTimeout(setup_.ReplyTimeout);
  if (setup_.WriteEvents != nullptr) link_.AddWriteEventReader(*setup_.WriteEvents);
  if (setup_.HoldDuringWrite != nullptr) link_.SetWriteHoldSystem(*setup_.HoldDuringWrite);
  // The lamp shows green before the start-up sets it, the labels their design texts.
  shown_.LampShown = Lamp::Ready;
  const layout::WindowSpec& spec = layout::MainWindow();
  shown_.VersionLabel = layout::FindControl(spec, "Label2")->Caption;
  shown_.PortLabel = layout::FindControl(spec, "Label3")->Caption;
}

void MainWindowLogic::SetClock(const MonotonicClock& clock) {
  link_.SetClock(clock);
  log_.SetClock(clock);
}

MainWindowLogic::~MainWindowLogic() {
  files_.SetView(nullptr);
}

void MainWindowLogic::Present(MainParts changed) {
  if (changed.Has(MainPart::Files)) {
    // Drawing the rows moves the table's current row; those moves are not the user's.
    presentingRows_ = true;
    try {
      view_.Present(shown_, changed);
    } catch (...) {
      presentingRows_ = false;
      throw;
    }
    presentingRows_ = false;
    return;
  }
  view_.Present(shown_, changed);
}

void MainWindowLogic::PresentAll() {
  GridChanged();
  // The progress bar is hidden: its range and position are drawn when a write sets them.
  using P = MainPart;
  Present({P::Caption, P::VersionLabel, P::PortLabel, P::Guidance, P::StatusText, P::Lamp,
           P::WindowEnabled, P::WriteEnabled, P::Memo, P::ProgressBarVisible, P::RateLine,
           P::ProgressWindow});
}

void MainWindowLogic::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowErrorReport(error.what());
  } catch (...) {
    ShowErrorReport("Unexpected error.");
  }
}

void MainWindowLogic::FormCreate() {
  Guarded([this] {
    const std::vector<std::string_view> arguments(setup_.Arguments.begin(), setup_.Arguments.end());
    const PortStep step =
        setup_.PortNumberStep ? setup_.PortNumberStep : LoadOrProbePortStep(link_, *this);
    startup_ = RunStartupSequence(arguments, state_, *this, *this, files_, step, setup_.Sources);
    if (setup_.StartFile) startFileMissing_ = !files_.SelectFileNamed(*setup_.StartFile);
  });
}

std::string StartFileNotListedText(std::string_view fileName, bool showAllDataFiles) {
  const std::string shown = "'" + EscapeControlCharacters(fileName) + "'";
  if (showAllDataFiles)
    return "The file " + shown + " is not listed: the list shows the .dat files.";
  return "The file " + shown + " is not listed: the list shows the firmware images " +
         std::string(FirmwareNamePattern) + " (every .dat file when MORVEL is started with -M).";
}

void MainWindowLogic::TellStartProblems() {
  if (!setup_.StartFailure.empty()) {
    ShowMessageAt(setup_.StartFailure, mtError, mbOKOnly, -1, -1);
    setup_.StartFailure.clear();
  }
  if (startFileMissing_ && setup_.StartFile) {
    ShowMessageAt(StartFileNotListedText(*setup_.StartFile, state_.ShowAllDataFiles), mtInformation,
                  mbOKOnly, -1, -1);
    startFileMissing_ = false;
  }
}

void MainWindowLogic::btnWRITEClick() {
  if (writing_) return;
  writing_ = true;
  std::optional<std::string> error;
  try {
    link_.ExpectShownImage(!state_.SelectedFile.empty() && state_.SelectedFile == imageShownFile_
                               ? imageShown_
                               : std::nullopt);
    link_.RunWriteProcedure();
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "Unexpected error.";
  }
  writing_ = false;
  CleanUpAfterWrite();
  // Logged and reported once the window is usable again.
  if (error) {
    AppendMemoLines(log_.Interrupted(*error));
    ShowErrorReport(*error);
    return;
  }
  if (link_.LastOutcome() == WriteOutcome::Refused) {
    // The file changed after it was shown: the log shows what the write read
    // now, and the next WRITE writes that.
    const ImageRead& read = link_.Image();
    AppendMemoLines(log_.Head(ImageFactsLines(state_.SelectedFile, read)));
    imageShown_ = ShownImage{read.Ok() ? std::optional<ImageFacts>(read.Facts) : std::nullopt};
    ShowMessageAt(ImageChangedBoxText, mtWarning, mbOKOnly, -1, -1);
  }
}

void MainWindowLogic::CleanUpAfterWrite() {
  // Every ending of the procedure leaves this already; an exception that cut
  // it short does not.
  link_.CloseRadioPort();
  if (shown_.ProgressBarVisible) ShowProgressBar(false);
  if (shown_.ProgressWindow != ProgressWindowState::None) ReleaseProgressWindow();
  // A red lamp says a write runs; an attempt that ended in an error failed.
  if (shown_.LampShown == Lamp::Writing) SetStatusLamp(LampTrouble);
  if (!shown_.WindowEnabled) SetMainWindowEnabled(true);
}

void MainWindowLogic::btnCloseClick() {
  if (CanClose()) view_.CloseWindow();
}

void MainWindowLogic::btnReloadClick() {
  Guarded([this] { files_.btnReloadClick(); });
}

void MainWindowLogic::btnBrowseClick() {
  Guarded([this] {
    const std::optional<std::string> chosen = view_.RunFolderDialog(state_.FirmwareFolder);
    if (files_.btnBrowseClick(chosen) && setup_.FolderBrowsed) {
      setup_.FolderBrowsed(state_.FirmwareFolder);
    }
  });
}

void MainWindowLogic::btnConfigClick() {
  Guarded([this] {
    std::vector<PortOffer> ports;
    if (setup_.PortList) {
      ports = setup_.PortList();
    } else {
      EnumerateComPorts(ports);
    }
    ConfigDialogLogic frmConfig(*this, state_.PortNumber, std::move(ports));
    frmConfig.ChosenPort = state_.PortNumber;
    int result = mrCancel;
    configDialogRunning_ = true;
    try {
      result = view_.RunConfigDialog(frmConfig);
    } catch (...) {
      configDialogRunning_ = false;
      throw;
    }
    configDialogRunning_ = false;
    if (result != mrOk || frmConfig.ChosenPort == state_.PortNumber) return;
    state_.PortNumber = frmConfig.ChosenPort;
    // The new port stays in use whether or not it can be remembered; a save
    // that cannot be made is reported with its reason when it has one.
    std::optional<IoFailure> failure;
    const std::string settingsPath =
        SettingsFilePath(state_.StartDirectory, state_.SettingsFileName);
    const bool saved = SavePortSetting(settingsPath, state_.PortNumber, &failure);
    SetPortLabel(PortLabelText(state_.PortNumber));
    if (!saved) ShowErrorReport(PortNotRememberedText(state_.PortNumber, settingsPath, failure));
  });
}

void MainWindowLogic::btnWCancelClick() {
  link_.btnWCancelClick();
}

void MainWindowLogic::Command(MainCommand command) {
  switch (command) {
    case MainCommand::Write:
      btnWRITEClick();
      break;
    case MainCommand::Close:
      btnCloseClick();
      break;
    case MainCommand::Reload:
      btnReloadClick();
      break;
    case MainCommand::Browse:
      btnBrowseClick();
      break;
    case MainCommand::Configure:
      btnConfigClick();
      break;
  }
}

void MainWindowLogic::grdFileListMouseMove() {
  Explain(MainControl::FileList);
}
void MainWindowLogic::btnConfigMouseMove() {
  Explain(MainControl::Configure);
}
void MainWindowLogic::btnWRITEMouseMove() {
  Explain(MainControl::Write);
}
void MainWindowLogic::btnCloseMouseMove() {
  Explain(MainControl::Close);
}
void MainWindowLogic::Panel1MouseMove() {
  Explain(std::nullopt);
}

void MainWindowLogic::Explain(std::optional<MainControl> control) {
  const std::string_view text = control ? ControlGuidance(*control) : std::string_view();
  explained_ = text.empty() ? std::nullopt : control;
  shown_.Guidance = text;
  Present({MainPart::Guidance});
}

void MainWindowLogic::MouseMovedOver(MainControl control, bool controlEnabled) {
  if (!shown_.WindowEnabled) return;
  pointed_ = controlEnabled ? control : MainControl::Background;
  if (control == MainControl::Background || !controlEnabled) {
    Panel1MouseMove();
    return;
  }
  switch (control) {
    case MainControl::FileList:
      grdFileListMouseMove();
      break;
    case MainControl::Configure:
      btnConfigMouseMove();
      break;
    case MainControl::Write:
      btnWRITEMouseMove();
      break;
    case MainControl::Close:
      btnCloseMouseMove();
      break;
    case MainControl::Background:
    case MainControl::Other: {
      // A control without a text of its own: the panel explains the focused
      // control, never the one the pointer left.
      const MainControl focused = MainControlNamed(focused_);
      if (explained_ && *explained_ != focused) Explain(focused);
      break;
    }
  }
}

void MainWindowLogic::GridRowBecameCurrent(int viewRow) {
  if (presentingRows_ || viewRow < 0) return;
  if (files_.ViewCurrentRow() == viewRow) return;
  Guarded([this, viewRow] { files_.SelectViewRow(viewRow); });
}

void MainWindowLogic::GridSelectionLost() {
  if (presentingRows_ || !shown_.Files.Current) return;
  Present({MainPart::Files});
}

void MainWindowLogic::GridButtonReleased(std::optional<int> viewRow) {
  if (viewRow) GridRowBecameCurrent(*viewRow);
}

void MainWindowLogic::ControlFocused(std::string_view name) {
  if (layout::FindControl(layout::MainWindow(), name) == nullptr) return;
  const bool moved = !focused_.empty() && focused_ != name;
  focused_ = name;
  if (!moved || !shown_.WindowEnabled) return;
  const MainControl control = MainControlNamed(name);
  if (!ControlGuidance(control).empty()) {
    Explain(control);
  } else if (explained_ && *explained_ != pointed_) {
    Explain(std::nullopt);
  }
}

std::string MainWindowLogic::ControlToFocus(
    const std::function<bool(std::string_view name)>& canFocus) const {
  return FocusOnActivation(focused_, canFocus);
}

// --- UserInterface ---

void MainWindowLogic::SetStatusLamp(Lamp state) {
  shown_.LampShown = state;
  Present({MainPart::Lamp});
}

void MainWindowLogic::SetGuidanceText(std::string_view text) {
  explained_.reset();
  // A name in it (a file that cannot be read) shows as the list shows it.
  shown_.Guidance = EscapeControlCharactersKeepingLineBreaks(text);
  Present({MainPart::Guidance});
}

void MainWindowLogic::SetMainWindowEnabled(bool enabled) {
  shown_.WindowEnabled = enabled;
  Present({MainPart::WindowEnabled});
}

ScreenPoint MainWindowLogic::MainWindowOrigin() {
  return view_.MainWindowOrigin();
}

void MainWindowLogic::ShowProgressBar(bool visible) {
  shown_.ProgressBarVisible = visible;
  Present({MainPart::ProgressBarVisible});
  // The rate line comes and goes with the bar.
  ShowRateLine(visible ? rate_.Text() : std::string());
}

void MainWindowLogic::ShowRateLine(const std::string& text) {
  if (text == shown_.RateLine) return;
  shown_.RateLine = text;
  Present({MainPart::RateLine});
}

void MainWindowLogic::CreateProgressWindow(std::string_view caption) {
  progress_.Reset();
  log_.AttemptBegan();
  shown_.ProgressWindow = ProgressWindowState::Shown;
  shown_.ProgressWindowCaption = caption;
  ++shown_.ProgressWindowSerial;
  Present({MainPart::ProgressWindow});
}

void MainWindowLogic::HideProgressWindow() {
  if (shown_.ProgressWindow == ProgressWindowState::Shown) {
    shown_.ProgressWindow = ProgressWindowState::Hidden;
  }
  Present({MainPart::ProgressWindow});
}

void MainWindowLogic::ReleaseProgressWindow() {
  shown_.ProgressWindow = ProgressWindowState::None;
  Present({MainPart::ProgressWindow});
}

int MainWindowLogic::ShowMessageAt(std::string_view text, int kind, MsgButtons buttons, int x,
                                   int y) {
  return view_.RunMessageBox(MessageBoxRequest{
      DescribeMessageBox(EscapeControlCharactersKeepingLineBreaks(text), kind, buttons),
      static_cast<MsgKind>(kind), buttons, x, y,
      MessageBoxOwner(configDialogRunning_, shown_.ProgressWindow)});
}

void MainWindowLogic::ShowErrorReport(std::string_view text) {
  view_.RunMessageBox(MessageBoxRequest{
      DescribeErrorReport(EscapeControlCharactersKeepingLineBreaks(text)), std::nullopt, mbOKOnly,
      -1, -1, MessageBoxOwner(configDialogRunning_, shown_.ProgressWindow)});
}

void MainWindowLogic::ProcessMessages() {
  view_.ProcessMessages();
}

void MainWindowLogic::OnWriteEvent(const WriteEvent& event) {
  AppendMemoLines(log_.Add(event));
  // The line under the bar changes before the bar steps, so that the bar's
  // step always comes with its line.
  if (rate_.Add(event) && shown_.ProgressBarVisible) ShowRateLine(rate_.Text());
  // The bar counts the blocks written, 0 up to the block count, as the line
  // under it does ("Block 77 of 129": value 77, maximum 129), so a screen
  // reader that reads its value and maximum gives the same numbers.
  if (event.Kind == WriteEventKind::Started) {
    const ProgressBarModel::Range drawn = progress_.SetRange(0, event.BlockCount);
    shown_.ProgressMinimum = drawn.Minimum;
    shown_.ProgressMaximum = drawn.Maximum;
    shown_.ProgressPosition = drawn.Minimum;  // empty until block 0 has been written
    Present({MainPart::ProgressRange, MainPart::ProgressPosition});
  } else if (event.Kind == WriteEventKind::Block) {
    shown_.ProgressPosition = progress_.Position(event.Block + 1);
    Present({MainPart::ProgressPosition});
  }
}

void MainWindowLogic::AppendMemoLines(const std::vector<std::string>& lines) {
  // A name that is not well-formed UTF-8 (or holds a control character)
  // shows as the list and the terminal show it: escaped, byte by byte.
  for (const std::string& line : lines) {
    shown_.MemoLines.push_back(EscapeControlCharacters(line));
    Present({MainPart::Memo});
  }
}

// --- StartupView ---

void MainWindowLogic::SetVersionLabel(std::string_view text) {
  shown_.VersionLabel = text;
  Present({MainPart::VersionLabel});
}

void MainWindowLogic::SetWindowCaption(std::string_view text) {
  shown_.Caption = text;
  Present({MainPart::Caption});
}

void MainWindowLogic::SetPortLabel(std::string_view text) {
  shown_.PortLabel = text;
  Present({MainPart::PortLabel});
}

// --- FirmwareListView ---

void MainWindowLogic::GridChanged() {
  FileRows rows;
  for (int column = 0; column < FileGridColumns; ++column) {
    rows.Headings[static_cast<std::size_t>(column)] = files_.Heading(column);
  }
  const int count = files_.ViewRowCount();
  rows.Rows.reserve(static_cast<std::size_t>(std::max(count, 0)));
  // A name with a control character in it shows it escaped, on one line.
  for (int row = 0; row < count; ++row) {
    GridRow cells = files_.ViewRow(row);
    for (std::string& cell : cells) cell = EscapeControlCharacters(cell);
    rows.Rows.push_back(std::move(cells));
  }
  const std::optional<int> current = files_.ViewCurrentRow();
  if (current && *current < count) rows.Current = current;
  shown_.Files = std::move(rows);
  Present({MainPart::Files});
}

void MainWindowLogic::WriteEnabledChanged(bool enabled) {
  shown_.WriteEnabled = enabled;
  Present({MainPart::WriteEnabled});
}

void MainWindowLogic::StatusTextChanged(std::string_view text) {
  // A folder name with a line break in it stays on the status bar's one line.
  shown_.StatusText = EscapeControlCharacters(text);
  Present({MainPart::StatusText});
}

void MainWindowLogic::MemoCleared() {
  log_.Clear();
  shown_.MemoLines.clear();
  Present({MainPart::Memo});
  // What a write of the selected file sends heads its log, read as the write
  // reads it, before any byte goes to the radio.
  const std::string& file = state_.SelectedFile;
  imageShown_.reset();
  imageShownFile_ = file;
  if (file.empty()) return;
  const ImageRead read = ReadImageFacts(file);
  imageShown_ = ShownImage{read.Ok() ? std::optional<ImageFacts>(read.Facts) : std::nullopt};
  AppendMemoLines(log_.Head(ImageFactsLines(file, read)));
}

}  // namespace morvel
