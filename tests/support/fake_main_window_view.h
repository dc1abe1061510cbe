// A main window for tests of MainWindowLogic: the core's calls go to a
// RecordingUi (events, scripted boxes, the counted reply timer), and what only
// a window does (folder browser, configuration dialog, closing, the grid) is
// scripted and recorded here.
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

  // --- UserInterface, to the recorder ---
  void SetStatusLamp(int state) override { ui_->SetStatusLamp(state); }
  void SetGuidanceText(std::string_view text) override;
  void SetMainWindowEnabled(bool enabled) override { ui_->SetMainWindowEnabled(enabled); }
  ScreenPoint MainWindowOrigin() override { return ui_->MainWindowOrigin(); }
  void SetProgressRange(int minimum, int maximum) override {
    ui_->SetProgressRange(minimum, maximum);
  }
  void SetProgressPosition(int position) override { ui_->SetProgressPosition(position); }
  void ShowProgressBar(bool visible) override { ui_->ShowProgressBar(visible); }
  void CreateProgressWindow(std::string_view caption) override {
    ui_->CreateProgressWindow(caption);
  }
  void HideProgressWindow() override { ui_->HideProgressWindow(); }
  void ReleaseProgressWindow() override { ui_->ReleaseProgressWindow(); }
  int ShowMessageAt(std::string_view text, int kind, MsgButtons buttons, int x, int y) override {
    return ui_->ShowMessageAt(text, kind, buttons, x, y);
  }
  void ShowErrorReport(std::string_view text) override { ui_->ShowErrorReport(text); }
  void ProcessMessages() override { ui_->ProcessMessages(); }

  // --- StartupView ---
  void SetVersionLabel(std::string_view text) override { VersionLabel = text; }
  void SetWindowCaption(std::string_view text) override { Caption = text; }
  void SetPortLabel(std::string_view text) override { PortLabel = text; }

  // --- FirmwareListView ---
  void GridChanged() override;
  void WriteEnabledChanged(bool enabled) override { WriteEnabled = enabled; }
  void StatusTextChanged(std::string_view text) override { StatusText = text; }
  void MemoCleared() override {
    ++MemoClears;
    MemoLines.clear();
  }

  // --- MainWindowView ---
  std::optional<std::string> RunFolderDialog(const std::string& initialFolder) override;
  int RunConfigDialog(ConfigDialogLogic& dialog) override;
  void CloseWindow() override { ++Closes; }
  void AppendMemoLine(std::string_view line) override { MemoLines.emplace_back(line); }
  void SetRateLine(std::string_view text) override {
    RateLine = text;
    RateLines.push_back(RateLine);
  }

 private:
  std::unique_ptr<RecordingUi> ui_;
};

}  // namespace morvel::testing_support
