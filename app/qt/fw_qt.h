// The main window: the firmware file list with Reload and Browse, Configure,
// WRITE, Close, the guidance panel with the progress bar, the version and port
// labels, and the status bar with the firmware folder and the status lamp.
//
// It is the program's UserInterface: the writing procedure, the start-up
// sequence and the file list report through it.
#pragma once

#include <QFrame>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup.h"
#include "base/shared_state.h"
#include "base/user_interface.h"
#include "files/date_text.h"
#include "files/firmware_list.h"
#include "radio/U_Radio.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTableWidget;

namespace morvel {

class TfrmMsg;
class TPicture;

// The folder browser: runs modally over the owner, starting at the initial
// folder; the chosen folder, or nullopt when it was cancelled.
using FolderDialogFunction =
    std::function<std::optional<std::string>(QWidget* owner, const std::string& initialFolder)>;
// The system's folder browser, titled "Select Directory", folders only.
std::optional<std::string> RunSelectDirectoryDialog(QWidget* owner,
                                                    const std::string& initialFolder);

// The port labels that Configure offers (EnumerateComPorts by default).
using PortListFunction = std::function<std::vector<std::string>()>;

// Where the main window gets what it reads from outside; every empty member
// stands for the program's own.
struct MainWindowOptions {
  // The command-line arguments after the program's name.
  std::vector<std::string> Arguments;
  FolderDialogFunction FolderDialog;
  PortListFunction PortList;
  // How dates are written in the list (the user's locale by default).
  std::shared_ptr<const DateTextFormat> DateFormat;
  // The version data and the environment of the version label.
  StartupSources Sources;
  // The port step of the start-up (LoadOrProbePort on the radio link by default).
  PortStep PortNumberStep;
  // When positive, the radio link's reply timeout in place of its own
  // (tests that must not race the silence limit).
  int ReplyTimeoutMs = 0;
};

// A panel with a single border, a lowered outer bevel and a raised inner bevel;
// its children are laid out in Client().
class TBevelPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TBevelPanel(QWidget* parent);
  QWidget* Client() const { return client_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* client_ = nullptr;
};

class TfrmMain : public QWidget, public UserInterface, public StartupView, public FirmwareListView {
  Q_OBJECT

 public:
  explicit TfrmMain(MainWindowOptions options = {});
  ~TfrmMain() override;
  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  // The start-up sequence; errors in it have been shown when it returns.
  void FormCreate();
  const StartupResult& Startup() const { return startup_; }

  static constexpr int ClientWidth = 617;
  static constexpr int ClientHeight = 397;

  // The window's controls, named as the handlers name them.
  QWidget* Panel1 = nullptr;
  QPushButton* btnWRITE = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* btnClose = nullptr;
  QLabel* Label2 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* StatusPanel0 = nullptr;  // the folder
  QLabel* StatusPanel1 = nullptr;  // under the lamp
  TBevelPanel* Panel7 = nullptr;
  TPicture* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  TPicture* imgGreen = nullptr;
  TPicture* imgRed = nullptr;
  TPicture* imgYellow = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QTableWidget* grdFileList = nullptr;
  QPushButton* btnReload = nullptr;
  QPushButton* btnBrowse = nullptr;
  QPushButton* btnConfig = nullptr;
  QLabel* Label3 = nullptr;

  SharedState& State() { return state_; }
  RadioLink& Link() { return link_; }
  FirmwareList& Files() { return files_; }
  // The progress window of the running write attempt, or null.
  TfrmMsg* ProgressWindow() const { return frmMsg_.get(); }
  // True while WRITE runs.
  bool Writing() const { return writing_; }

  // Event handlers.
  void btnWRITEClick();
  void btnCloseClick();
  void btnReloadClick();
  void btnBrowseClick();
  void btnConfigClick();
  void grdFileListMouseMove();
  void btnConfigMouseMove();
  void btnWRITEMouseMove();
  void btnCloseMouseMove();
  void Panel1MouseMove();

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

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  // Runs a handler; whatever it throws is shown in the error box, and the
  // program goes on.
  void Guarded(const std::function<void()>& handler);
  void CellBecameCurrent(int row);
  QWidget* BoxOwner();

  MainWindowOptions options_;
  SharedState state_;
  RadioLink link_;
  FirmwareList files_;
  StartupResult startup_;
  std::unique_ptr<TfrmMsg> frmMsg_;
  bool writing_ = false;
  bool placed_ = false;
  bool refreshingGrid_ = false;
};

}  // namespace morvel
