// A main window for tests of MainWindowLogic: what the logic presents goes to
// a RecordingUi as the calls the core made (events, scripted boxes, the
// counted reply timer), and what only a window does (folder browser,
// configuration dialog, closing, the grid) is scripted and recorded here.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_window.h"
#include "support/recording_ui.h"

namespace morvel::testing_support {

class FakeMainWindowView : public MainWindowView {
 public:
  FakeMainWindowView() = default;

  // Connects the recorder to the logic's shared state and radio link, and
  // gives the logic the recorder's clock (moved on in every event pump pass);
  // call it once, right after the logic was made and before anything runs.
  void Attach(MainWindowLogic& logic);
  RecordingUi& Ui() { return *ui_; }

  // --- Script ---
  // What the folder browser returns (nullopt: cancelled).
  std::optional<std::string> FolderChoice;
  // What the configuration dialog does; by default it is cancelled.
  std::function<int(ConfigDialogLogic&)> ConfigDialog;
  // Called on every redraw of the grid (a table moves its current row then).
  std::function<void()> OnGridChanged;
  // Called with every guidance text before it is recorded (may throw).
  std::function<void(std::string_view)> OnGuidance;

  // --- What was recorded ---
  // Every box the window ran: its text and the window that owned it.
  struct ShownBox {
    std::string Text;
    BoxOwner Owner = BoxOwner::MainWindow;
    bool operator==(const ShownBox&) const = default;
  };
  std::vector<ShownBox> Boxes;
  std::vector<std::string> FolderDialogStarts;
  int ConfigDialogRuns = 0;
  int Closes = 0;
  int GridRedraws = 0;
  int MemoClears = 0;
  // The memo's lines since it was last emptied.
  std::vector<std::string> MemoLines;
  // Every text the rate line was told, in order, and the last one.
  std::vector<std::string> RateLines;
  std::string RateLine;
  std::optional<bool> WriteEnabled;
  std::string StatusText;
  std::string VersionLabel;
  std::string Caption;
  std::string PortLabel;

  // --- MainWindowView ---
  // Each changed part becomes the recorder's call or the field above.
  void Present(const MainWindowState& state, MainParts changed) override;
  int RunMessageBox(const MessageBoxRequest& box) override;
  std::optional<std::string> RunFolderDialog(const std::string& initialFolder) override;
  int RunConfigDialog(ConfigDialogLogic& dialog) override;
  ScreenPoint MainWindowOrigin() override { return ui_->MainWindowOrigin(); }
  void ProcessMessages() override { ui_->ProcessMessages(); }
  void CloseWindow() override { ++Closes; }

 private:
  std::unique_ptr<RecordingUi> ui_;
  int progressSerial_ = 0;
  ProgressWindowState progressWindow_ = ProgressWindowState::None;
};

}  // namespace morvel::testing_support
