// The main window: the firmware file list with Reload and Browse, Configure,
// WRITE, Close, the guidance panel with the progress bar, the version and port
// labels, and the status bar with the firmware folder and the status lamp.
//
// It creates the controls, forwards their events to MainWindowLogic, which
// decides, and draws what the logic tells it as its MainWindowView.
#pragma once

#include <QFrame>
#include <QSocketNotifier>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_window.h"
#include "app/qt/controls_qt.h"
#include "app/qt/folder_dialog_qt.h"
#include "app/single_instance.h"

class QLabel;
class QMouseEvent;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTableWidget;

namespace morvel::qt {

class TfrmMsg;
class PictureBox;

// The folder browser: runs modally over the owner, starting at the initial
// folder; the chosen folder, or nullopt when it was cancelled.
using FolderDialogFunction =
    std::function<std::optional<std::string>(QWidget* owner, const std::string& initialFolder)>;

// Where the main window gets what it reads from outside: what the logic reads
// (MainWindowSetup) and the folder browser. Every empty member stands for the
// program's own.
struct MainWindowOptions : MainWindowSetup {
  FolderDialogFunction FolderDialog;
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
  FirmwareList& Files() { return logic_.Files(); }
  // What the core tells the window goes through the logic.
  UserInterface& Ui() { return logic_.Ui(); }
  // The progress window of the running write attempt, or null.
  TfrmMsg* ProgressWindow() const { return frmMsg_.Get(); }
  // True while WRITE runs.
  bool Writing() const { return logic_.Writing(); }

  // Another start of the program asks this copy, which holds the name, to
  // show its window: it is brought to the front (see BringToFront).
  void ListenForShowRequests(std::string_view name);
  // Restored when minimised, raised and activated; the activation passes on
  // to an open box, the configuration dialog or the progress window.
  void BringToFront();

  // MainWindowView.
  void Present(const MainWindowState& state, MainParts changed) override;
  int RunMessageBox(const MessageBoxRequest& box) override;
  std::optional<std::string> RunFolderDialog(const std::string& initialFolder) override;
  int RunConfigDialog(ConfigDialogLogic& dialog) override;
  ScreenPoint MainWindowOrigin() override;
  void ProcessMessages() override;
  void CloseWindow() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateWindowControls();
  void ShowRows(const FileRows& rows);
  // The guidance text in the largest font up to the table's at which it fits
  // its label whole.
  void FitGuidance();
  // An Alt shortcut or a letter typed in the window; true when it was handled.
  bool ShortcutKey(QEvent* event);
  void ShowProgressWindow(const MainWindowState& state);
  // The widget of a box's owner (the main window when that one does not exist).
  QWidget* OwnerWindow(BoxOwner owner);

  MainWindowOptions options_;
  MainWindowLogic logic_;
  ProgressWindowHolder<TfrmMsg> frmMsg_;
  // The configuration dialog while it runs.
  QWidget* frmConfig_ = nullptr;
  std::size_t memoLines_ = 0;
  bool placed_ = false;
  ShowRequests showRequests_;
  QSocketNotifier* showNotifier_ = nullptr;
};

}  // namespace morvel::qt
