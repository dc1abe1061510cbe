#include "support/fake_main_window_view.h"

#include "base/lamp.h"
#include "base/message_box.h"

namespace morvel::testing_support {

void FakeMainWindowView::Attach(MainWindowLogic& logic) {
  ui_ = std::make_unique<RecordingUi>(logic.State());
  ui_->AttachLink(&logic.Link());
  logic.SetClock(ui_->Clock());
}

// Only parts flagged in changed are touched, so a field whose part was never flagged keeps its old
// value; WriteEnabled stays nullopt until first presented.
void FakeMainWindowView::Present(const MainWindowState& state, MainParts changed) {
  using P = MainPart;
  if (changed.Has(P::Caption)) Caption = state.Caption;
  if (changed.Has(P::VersionLabel)) VersionLabel = state.VersionLabel;
  if (changed.Has(P::PortLabel)) PortLabel = state.PortLabel;
  if (changed.Has(P::StatusText)) StatusText = state.StatusText;
  if (changed.Has(P::WriteEnabled)) WriteEnabled = state.WriteEnabled;
  // OnGuidance runs before the recorder hears the text, so a hook that throws leaves that guidance
  // unrecorded.
  if (changed.Has(P::Guidance)) {
    if (OnGuidance) OnGuidance(state.Guidance);
    ui_->SetGuidanceText(state.Guidance);
  }
  if (changed.Has(P::Lamp)) ui_->SetStatusLamp(state.LampShown);
  if (changed.Has(P::WindowEnabled)) ui_->SetMainWindowEnabled(state.WindowEnabled);
  if (changed.Has(P::Files)) {
    ++GridRedraws;
    if (OnGridChanged) OnGridChanged();
  }
  if (changed.Has(P::Memo)) {
    // MemoChange decides from the count already recorded; without a clear only the lines past that
    // count are appended. Example: 2 recorded, state holds 3, no clear, so the third is appended.
    // With a clear, all 3 are appended after emptying.
    const MemoUpdate update = MemoChange(MemoLines.size(), state.MemoLines);
    if (update.Clear || state.MemoLines.empty()) {
      ++MemoClears;
      MemoLines.clear();
    }
    for (std::size_t i = MemoLines.size(); i < state.MemoLines.size(); ++i) {
      MemoLines.push_back(state.MemoLines[i]);
    }
  }
  if (changed.Has(P::ProgressRange)) {
    ui_->SetProgressRange(state.ProgressMinimum, state.ProgressMaximum);
  }
  if (changed.Has(P::ProgressPosition)) ui_->SetProgressPosition(state.ProgressPosition);
  if (changed.Has(P::ProgressBarVisible)) ui_->ShowProgressBar(state.ProgressBarVisible);
  if (changed.Has(P::RateLine)) {
    RateLine = state.RateLine;
    RateLines.push_back(RateLine);
  }
  if (changed.Has(P::ProgressWindow)) {
    // A new serial with Shown makes a fresh progress window; Shown with the serial already seen
    // does nothing; release happens only when leaving a non-None state, so None after None is not
    // a second release.
    if (state.ProgressWindowSerial != progressSerial_ &&
        state.ProgressWindow == ProgressWindowState::Shown) {
      progressSerial_ = state.ProgressWindowSerial;
      ui_->CreateProgressWindow(state.ProgressWindowCaption);
    } else if (state.ProgressWindow == ProgressWindowState::Hidden) {
      ui_->HideProgressWindow();
    } else if (state.ProgressWindow == ProgressWindowState::None &&
               progressWindow_ != ProgressWindowState::None) {
      ui_->ReleaseProgressWindow();
    }
    progressWindow_ = state.ProgressWindow;
  }
}

int FakeMainWindowView::RunMessageBox(const MessageBoxRequest& box) {
  Boxes.push_back(ShownBox{box.Look.Text, box.Owner});
  // A request without a Kind is shown as an error report and always answers mrOk; any other box
  // returns whatever the recorder's scripted answer is.
  if (!box.Kind) {
    ui_->ShowErrorReport(box.Look.Text);
    return mrOk;
  }
  return ui_->ShowMessageAt(box.Look.Text, *box.Kind, box.Buttons, box.X, box.Y);
}

std::optional<std::string> FakeMainWindowView::RunFolderDialog(const std::string& initialFolder) {
  FolderDialogStarts.push_back(initialFolder);
  return FolderChoice;
}

int FakeMainWindowView::RunConfigDialog(ConfigDialogLogic& dialog) {
  ++ConfigDialogRuns;
  if (ConfigDialog) return ConfigDialog(dialog);
  // With no script the dialog is cancelled through its own Cancel handler, so the logic sees a
  // real cancel result.
  return dialog.btnCancelClick();
}

}  // namespace morvel::testing_support
