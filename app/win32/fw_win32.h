// The main window on the Win32 API: the firmware file list with Reload and
// Browse, Configure, WRITE, Close, the guidance panel with the progress bar,
// the version and port labels, and the status bar with the firmware folder
// and the status lamp. Its controls come from the layout table
// (app/window_layout.h).
//
// It creates the controls, forwards their Win32 messages to MainWindowLogic,
// which decides, and draws what the logic tells it as its MainWindowView.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/main_window.h"
#include "app/win32/controls_win32.h"
#include "app/win32/frmMsg_win32.h"
#include "base/write_hold.h"

namespace morvel::win32 {

class TfrmConfig;

// The folder browser: runs modally over the owner, starting at the initial
// folder; the chosen folder, or nullopt when it was cancelled.
using FolderDialogFunction =
    std::function<std::optional<std::string>(HWND owner, const std::string& initialFolder)>;

// Where the main window gets what it reads from outside: what the logic reads
// (MainWindowSetup) and the folder browser. Every empty member stands for the
// program's own.
struct MainWindowOptions : MainWindowSetup {
  FolderDialogFunction FolderDialog;
  // Closing the window ends the message loop (PostQuitMessage). Tests that
  // make many windows switch it off.
  bool EndsMessageLoop = true;
};

// The window's hold while a write talks to the radio: the system's (the
// machine stays awake), and the session's end held off with the reason that
// Windows shows on its shutdown screen (ShutdownBlockReasonCreate); the
// window answers WM_QUERYENDSESSION with 0 while it is held.
class SessionHoldWin32 final : public WriteHoldSystem {
 public:
  // The system's side (nullptr: the system's own); it must outlive this.
  explicit SessionHoldWin32(WriteHoldSystem* system);
  void SetWindow(HWND window) { window_ = window; }
  bool Hold(std::string_view reason, std::string* why) override;
  void Release() override;
  bool Held() const { return held_; }

 private:
  std::unique_ptr<WriteHoldSystem> own_;
  WriteHoldSystem* system_;
  HWND window_ = nullptr;
  bool held_ = false;
  bool systemHeld_ = false;
};

class TfrmMain final : public MainWindowView {
 public:
  explicit TfrmMain(MainWindowOptions options = {});
  ~TfrmMain() override;
  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  // Creates the window, centred on the desktop; its creation runs the
  // start-up sequence. Shown with Show. False when the window could not be made.
  bool Create();
  void Show(int command = SW_SHOWNORMAL);
  // The message loop until the window is closed.
  int RunMessageLoop();

  HWND Handle() const { return hwnd_; }
  // A control by its name in the layout table; null for controls without a
  // window (panels, pictures).
  HWND Control(std::string_view name) const { return controls_.Get(name); }
  // The lamp shown.
  Lamp LampShown() const { return logic_.Shown().LampShown; }
  // The lamp's window, named after its state ("Ready", "Writing", "Last write failed").
  HWND LampWindow() const { return lampWindow_; }
  // The density the window is laid out at (dots per inch).
  int Dpi() const { return dpi_; }
  MainWindowLogic& Logic() { return logic_; }
  SharedState& State() { return logic_.State(); }
  FirmwareList& Files() { return logic_.Files(); }
  // What the core tells the window goes through the logic.
  UserInterface& Ui() { return logic_.Ui(); }
  const StartupResult& Startup() const { return logic_.Startup(); }
  // The progress window of the running attempt, or null.
  HWND ProgressWindowHandle() const { return frmMsg_ ? frmMsg_->Handle() : nullptr; }
  bool Writing() const { return logic_.Writing(); }

  // --- MainWindowView ---
  void Present(const MainWindowState& state, MainParts changed) override;
  int RunMessageBox(const MessageBoxRequest& box) override;
  std::optional<std::string> RunFolderDialog(const std::string& initialFolder) override;
  int RunConfigDialog(ConfigDialogLogic& dialog) override;
  ScreenPoint MainWindowOrigin() override;
  void ProcessMessages() override;
  void CloseWindow() override;

  static constexpr wchar_t ClassName[] = L"TfrmMain";

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR data);
  static LRESULT CALLBACK MemoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR id, DWORD_PTR data);
  static LRESULT CALLBACK GridProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR id, DWORD_PTR data);
  LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  BOOL OnCreate(HWND hwnd, LPCREATESTRUCT create);
  void OnDestroy(HWND hwnd);
  void OnClose(HWND hwnd);
  void OnCommand(HWND hwnd, int id, HWND control, UINT code);
  LRESULT OnNotify(HWND hwnd, int id, NMHDR* header);
  void OnPaint(HWND hwnd);
  void OnDrawItem(HWND hwnd, const DRAWITEMSTRUCT* item);
  void OnMouseMove(HWND hwnd, int x, int y, UINT keys);
  void OnActivate(HWND hwnd, UINT state, HWND other, BOOL minimized);
  // Lays the window out again at the new density, in the suggested place.
  void OnDpiChanged(HWND hwnd, int dpi, const RECT* suggested);

  void CreateWindowControls();
  // What the table does not place itself, at the window's density: the grid's
  // columns and row height, the status bar's panels, the lamp.
  void LayOutOwnParts();
  // The list's columns widened where their texts would be cut
  // (layout::FittedGridColumns).
  void FitGridColumns();
  // The mouse moved to a point of the client area.
  void MouseMovedTo(POINT client);
  void ShowRows(const FileRows& rows);
  void ShowProgressWindow(const MainWindowState& state);
  // The window of a box's owner (the main window when that one does not exist).
  HWND OwnerWindow(BoxOwner owner) const;
  bool DispatchDialogMessage(MSG& msg);
  // A letter typed in the window, with Alt or without: the window's key rule
  // decides what it does. True when it was handled.
  bool DispatchLetter(const MSG& msg);
  // The focus to the control the logic says (the window was activated).
  void GiveFocusBack();
  // The file list's rows as it draws them.
  GridRowsDrawn GridRows() const;
  // The guidance text in the largest font up to the table's at which it
  // fits its label whole.
  void FitGuidance();

  SessionHoldWin32 sessionHold_;
  MainWindowOptions options_;
  MainWindowLogic logic_;
  HWND hwnd_ = nullptr;
  FontSet fonts_;
  ControlSet controls_;
  std::map<int, MainCommand> commands_;
  HIMAGELIST rowHeight_ = nullptr;
  HWND lampWindow_ = nullptr;
  int dpi_ = layout::DesignDpi;
  ProgressWindowHolder<TfrmMsg> frmMsg_;
  // The configuration dialog while it runs.
  const TfrmConfig* frmConfig_ = nullptr;
  std::size_t memoLines_ = 0;
  // The mouse button was pressed on the list and is held.
  bool gridPressed_ = false;
};

}  // namespace morvel::win32
