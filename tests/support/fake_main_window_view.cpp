#include "support/fake_main_window_view.h"

#include "base/message_box.h"

namespace morvel::testing_support {

void FakeMainWindowView::Attach(MainWindowLogic& logic) {
  ui_ = std::make_unique<RecordingUi>(logic.State());
  ui_->AttachLink(&logic.Link());
  logic.SetClock(ui_->Clock());
}

void FakeMainWindowView::SetGuidanceText(std::string_view text) {
  if (OnGuidance) OnGuidance(text);
  ui_->SetGuidanceText(text);
}

void FakeMainWindowView::GridChanged() {
  ++GridRedraws;
  if (OnGridChanged) OnGridChanged();
}

std::optional<std::string> FakeMainWindowView::RunFolderDialog(const std::string& initialFolder) {
  FolderDialogStarts.push_back(initialFolder);
  return FolderChoice;
}

int FakeMainWindowView::RunConfigDialog(ConfigDialogLogic& dialog) {
  ++ConfigDialogRuns;
  if (ConfigDialog) return ConfigDialog(dialog);
  return dialog.btnCancelClick();
}

}  // namespace morvel::testing_support
