#include "app/main_window.h"

#include <exception>
#include <utility>

#include "base/lamp.h"
#include "base/message_box.h"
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

// --- MainWindowLogic ---

MainWindowLogic::MainWindowLogic(MainWindowView& view, MainWindowSetup setup)
    : view_(view),
      setup_(std::move(setup)),
      link_(state_, *this),
      files_(state_, GridHeader::Separate),
      log_(SteadyClock()),
      rate_(SteadyClock()) {
  files_.SetView(this);
  if (setup_.DateFormat) files_.SetDateTextFormat(setup_.DateFormat);
  if (setup_.Clock) SetClock(*setup_.Clock);
}

void MainWindowLogic::SetClock(const MonotonicClock& clock) {
  link_.SetClock(clock);
  log_.SetClock(clock);
  rate_.SetClock(clock);
}

MainWindowLogic::~MainWindowLogic() {
  files_.SetView(nullptr);
}

void MainWindowLogic::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    view_.ShowErrorReport(error.what());
  } catch (...) {
    view_.ShowErrorReport("Unexpected error.");
  }
}

void MainWindowLogic::FormCreate() {
  Guarded([this] {
    const std::vector<std::string_view> arguments(setup_.Arguments.begin(), setup_.Arguments.end());
    const PortStep step =
        setup_.PortNumberStep ? setup_.PortNumberStep : LoadOrProbePortStep(link_, *this);
    startup_ = RunStartupSequence(arguments, state_, *this, view_, files_, step, setup_.Sources);
  });
}

void MainWindowLogic::btnWRITEClick() {
  if (writing_) return;
  writing_ = true;
  std::optional<std::string> error;
  try {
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
    for (const std::string& line : log_.Interrupted(*error)) view_.AppendMemoLine(line);
    view_.ShowErrorReport(*error);
  }
}

void MainWindowLogic::CleanUpAfterWrite() {
  // Every ending of the procedure leaves this already; an exception that cut
  // it short does not.
  link_.CloseRadioPort();
  if (progressBarShown_) ShowProgressBar(false);
  if (progressWindowLive_) ReleaseProgressWindow();
  // A red lamp says a write runs; an attempt that ended in an error failed.
  if (lamp_ == LampWriting) SetStatusLamp(LampTrouble);
  if (!windowEnabled_) SetMainWindowEnabled(true);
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
    std::vector<std::string> labels;
    if (setup_.PortList) {
      labels = setup_.PortList();
    } else {
      EnumerateComPorts(labels);
    }
    ConfigDialogLogic frmConfig(*this, state_.PortNumber, std::move(labels));
    frmConfig.ChosenPort = state_.PortNumber;
    const int result = view_.RunConfigDialog(frmConfig);
    if (result != mrOk || frmConfig.ChosenPort == state_.PortNumber) return;
    state_.PortNumber = frmConfig.ChosenPort;
    // The new port stays in use whether or not it can be remembered; a save
    // that cannot be made is reported with its reason when it has one.
    std::optional<IoFailure> failure;
    const bool saved = SavePortSetting(state_, &failure);
    view_.SetPortLabel(PortLabelText(state_.PortNumber));
    if (!saved) view_.ShowErrorReport(PortNotRememberedText(state_, failure));
  });
}

void MainWindowLogic::btnWCancelClick() {
  link_.btnWCancelClick();
}

void MainWindowLogic::grdFileListMouseMove() {
  SetGuidanceText(FileListGuidance);
}
void MainWindowLogic::btnConfigMouseMove() {
  SetGuidanceText(ConfigGuidance);
}
void MainWindowLogic::btnWRITEMouseMove() {
  SetGuidanceText(WriteGuidance);
}
void MainWindowLogic::btnCloseMouseMove() {
  SetGuidanceText(CloseGuidance);
}
void MainWindowLogic::Panel1MouseMove() {
  SetGuidanceText({});
}

MainControl MainControlNamed(std::string_view name) {
  if (name == "Panel1") return MainControl::Background;
  if (name == "grdFileList") return MainControl::FileList;
  if (name == "btnConfig") return MainControl::Configure;
  if (name == "btnWRITE") return MainControl::Write;
  if (name == "btnClose") return MainControl::Close;
  return MainControl::Other;
}

void MainWindowLogic::MouseMovedOver(MainControl control, bool controlEnabled) {
  if (!windowEnabled_) return;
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
    case MainControl::Other:
      break;
  }
}

void MainWindowLogic::GridRowBecameCurrent(int viewRow) {
  if (redrawingGrid_ || viewRow < 0) return;
  if (files_.ViewCurrentRow() == viewRow) return;
  Guarded([this, viewRow] { files_.SelectViewRow(viewRow); });
}

// --- UserInterface, towards the view ---

void MainWindowLogic::SetStatusLamp(int state) {
  if (IsLampState(state)) lamp_ = state;
  view_.SetStatusLamp(state);
}

void MainWindowLogic::SetGuidanceText(std::string_view text) {
  view_.SetGuidanceText(text);
}

void MainWindowLogic::SetMainWindowEnabled(bool enabled) {
  windowEnabled_ = enabled;
  view_.SetMainWindowEnabled(enabled);
}

ScreenPoint MainWindowLogic::MainWindowOrigin() {
  return view_.MainWindowOrigin();
}

void MainWindowLogic::SetProgressRange(int minimum, int maximum) {
  const ProgressBarModel::Range drawn = progress_.SetRange(minimum, maximum);
  view_.SetProgressRange(drawn.Minimum, drawn.Maximum);
}

void MainWindowLogic::SetProgressPosition(int position) {
  view_.SetProgressPosition(progress_.Position(position));
}

void MainWindowLogic::ShowProgressBar(bool visible) {
  progressBarShown_ = visible;
  view_.ShowProgressBar(visible);
  // The rate line comes and goes with the bar.
  ShowRateLine(visible ? rate_.Text() : std::string());
}

void MainWindowLogic::ShowRateLine(const std::string& text) {
  if (text == rateShown_) return;
  rateShown_ = text;
  view_.SetRateLine(rateShown_);
}

void MainWindowLogic::CreateProgressWindow(std::string_view caption) {
  progress_.Reset();
  log_.AttemptBegan();
  progressWindowLive_ = true;
  view_.CreateProgressWindow(caption);
}

void MainWindowLogic::HideProgressWindow() {
  view_.HideProgressWindow();
}

void MainWindowLogic::ReleaseProgressWindow() {
  progressWindowLive_ = false;
  view_.ReleaseProgressWindow();
}

int MainWindowLogic::ShowMessageAt(std::string_view text, int kind, MsgButtons buttons, int x,
                                   int y) {
  return view_.ShowMessageAt(text, kind, buttons, x, y);
}

void MainWindowLogic::ShowErrorReport(std::string_view text) {
  view_.ShowErrorReport(text);
}

void MainWindowLogic::ProcessMessages() {
  view_.ProcessMessages();
}

void MainWindowLogic::OnWriteEvent(const WriteEvent& event) {
  for (const std::string& line : log_.Add(event)) view_.AppendMemoLine(line);
  if (rate_.Add(event) && progressBarShown_) ShowRateLine(rate_.Text());
  view_.OnWriteEvent(event);
}

// --- FirmwareListView, towards the view ---

void MainWindowLogic::GridChanged() {
  // Redrawing moves the table's current row; those moves are not the user's.
  redrawingGrid_ = true;
  try {
    view_.GridChanged();
  } catch (...) {
    redrawingGrid_ = false;
    throw;
  }
  redrawingGrid_ = false;
}

void MainWindowLogic::WriteEnabledChanged(bool enabled) {
  view_.WriteEnabledChanged(enabled);
}

void MainWindowLogic::StatusTextChanged(std::string_view text) {
  view_.StatusTextChanged(text);
}

void MainWindowLogic::MemoCleared() {
  log_.Clear();
  view_.MemoCleared();
}

}  // namespace morvel
