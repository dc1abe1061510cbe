// The main window: the firmware file list with Reload and Browse, Configure,
// WRITE, Close, the guidance panel with the progress bar, the version and port
// labels, and the status bar with the firmware folder and the status lamp.
//
// It creates the controls, forwards their events to MainWindowLogic, which
// decides, and draws what the logic tells it as its MainWindowView.
#pragma once

#include <QFrame>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_window.h"
#include "app/qt/folder_dialog_qt.h"
#include "app/qt/layout_qt.h"

class QLabel;
class QMouseEvent;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTableWidget;

namespace morvel {

class TfrmMsg;
class PictureBox;

// The folder browser: runs modally over the owner, starting at the initial
// folder; the chosen folder, or nullopt when it was cancelled.
using FolderDialogFunction =
    std::function<std::optional<std::string>(QWidget* owner, const std::string& initialFolder)>;

// Where the main window gets what it reads from outside: what the logic reads
// (MainWindowSetup), the folder browser, and the reply timeout. Every
// empty member stands for the program's own.
struct MainWindowOptions : MainWindowSetup {
  FolderDialogFunction FolderDialog;
  // When positive, the radio link's reply timeout in place of its own
  // (tests that must not race the silence limit).
  int ReplyTimeoutMs = 0;
};

class TfrmMain : public QWidget, public MainWindowView {
  Q_OBJECT

 public:
  explicit TfrmMain(MainWindowOptions options = {});
  ~TfrmMain() override;
  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  // The start-up sequence; errors in it have been shown when it returns.
  void FormCreate() { logic_.FormCreate(); }
  const StartupResult& Startup() const { return logic_.Startup(); }

  // The window's controls, named as the handlers name them.
  QWidget* Panel1 = nullptr;
  QPushButton* btnWRITE = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* btnClose = nullptr;
  QLabel* Label2 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* StatusPanel0 = nullptr;  // the folder
  QLabel* StatusPanel1 = nullptr;  // under the lamp
  BevelPanel* Panel7 = nullptr;
  PictureBox* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  PictureBox* imgGreen = nullptr;
  PictureBox* imgRed = nullptr;
  PictureBox* imgYellow = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QLabel* lblRate = nullptr;  // under the progress bar: block, speed, time left
  QTableWidget* grdFileList = nullptr;
  QPushButton* btnReload = nullptr;
  QPushButton* btnBrowse = nullptr;
  QPushButton* btnConfig = nullptr;
  QLabel* Label3 = nullptr;

  MainWindowLogic& Logic() { return logic_; }
  SharedState& State() { return logic_.State(); }
  RadioLink& Link() { return logic_.Link(); }
  FirmwareList& Files() { return logic_.Files(); }
  // The progress window of the running write attempt, or null.
  TfrmMsg* ProgressWindow() const { return frmMsg_.get(); }
  // True while WRITE runs.
  bool Writing() const { return logic_.Writing(); }

  // Event handlers: the logic's.
  void btnWRITEClick() { logic_.btnWRITEClick(); }
  void btnCloseClick() { logic_.btnCloseClick(); }
  void btnReloadClick() { logic_.btnReloadClick(); }
  void btnBrowseClick() { logic_.btnBrowseClick(); }
  void btnConfigClick() { logic_.btnConfigClick(); }

  // UserInterface.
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

  // StartupView.
  void SetVersionLabel(std::string_view text) override;
  void SetWindowCaption(std::string_view text) override;
  void SetPortLabel(std::string_view text) override;

  // FirmwareListView.
  void GridChanged() override;
  void WriteEnabledChanged(bool enabled) override;
  void StatusTextChanged(std::string_view text) override;
  void MemoCleared() override;

  // MainWindowView.
  std::optional<std::string> RunFolderDialog(const std::string& initialFolder) override;
  int RunConfigDialog(ConfigDialogLogic& dialog) override;
  void CloseWindow() override;
  void AppendMemoLine(std::string_view line) override;
  void SetRateLine(std::string_view text) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  // What a watched widget is, for the guidance text.
  MainControl ControlKind(const QObject* watched, const QMouseEvent& move) const;
  QWidget* BoxOwner();

  MainWindowOptions options_;
  MainWindowLogic logic_;
  std::unique_ptr<TfrmMsg> frmMsg_;
  bool placed_ = false;
};

}  // namespace morvel
