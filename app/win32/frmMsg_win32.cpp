#include "app/win32/frmMsg_win32.h"

#include <commctrl.h>
#include <windowsx.h>

#include "app/win32/dialog_template_win32.h"
#include "app/window_layout.h"
#include "base/wide_text_win32.h"

namespace morvel::win32 {

namespace {
DWORD MessageStyle() {
  return WS_POPUP | WS_CAPTION | DS_MODALFRAME | TitleStyle(layout::ProgressWindow());
}
DWORD MessageExStyle() {
  return WS_EX_DLGMODALFRAME | TopmostExStyle(layout::ProgressWindow());
}
}  // namespace

TfrmMsg::TfrmMsg(HWND owner, ScreenPoint mainOrigin, int mainDpi, std::string_view caption,
                 std::function<void()> onCancel)
    : origin_(mainOrigin), mainDpi_(mainDpi), onCancel_(std::move(onCancel)) {
  const DialogTemplate dialog(MessageStyle(), MessageExStyle(), FromUtf8(caption));
  hwnd_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(), owner, Proc,
                                     reinterpret_cast<LPARAM>(this));
  if (hwnd_ != nullptr) {
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
  }
}

TfrmMsg::~TfrmMsg() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

void TfrmMsg::Hide() {
  if (hwnd_ != nullptr) ShowWindow(hwnd_, SW_HIDE);
}

BOOL TfrmMsg::OnInitDialog(HWND hwnd, HWND, LPARAM) {
  hwnd_ = hwnd;
  const layout::WindowSpec& spec = layout::ProgressWindow();
  // Laid out at the density of the monitor it opens on.
  const int dpi = WindowDpi(hwnd);
  SendMessageW(hwnd, WM_SETFONT,
               reinterpret_cast<WPARAM>(fonts_.Get(layout::ScaleToDpi(spec.Font, dpi))), FALSE);
  CreateControls(hwnd, spec, fonts_, controls_, dpi);
  // Placed by itself, not by the window system, its offset from the main
  // window taken at the main window's density.
  const SIZE outer = ScaledOuterSize(spec, MessageStyle(), MessageExStyle(), dpi);
  const POINT at = InitialPosition(spec, outer, nullptr, POINT{origin_.X, origin_.Y}, mainDpi_);
  SetWindowPos(hwnd, spec.StaysOnTop ? HWND_TOPMOST : HWND_TOP, at.x, at.y, outer.cx, outer.cy,
               SWP_NOACTIVATE);
  SetFocus(controls_.Get("btnWCancel"));
  return FALSE;
}

void TfrmMsg::OnCommand(HWND, int id, HWND, UINT code) {
  // Enter and Space press the focused Cancel; Esc (IDCANCEL from the dialog
  // manager) presses it too, as in every window with a Cancel button.
  const bool cancel = (id == controls_.Id("btnWCancel") && code == BN_CLICKED) || id == IDCANCEL;
  if (cancel && onCancel_) onCancel_();
}

INT_PTR CALLBACK TfrmMsg::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
  auto* self = reinterpret_cast<TfrmMsg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (self == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      return self->OnInitDialog(hwnd, reinterpret_cast<HWND>(wParam), lParam);
    case WM_COMMAND:
      HANDLE_WM_COMMAND(hwnd, wParam, lParam, self->OnCommand);
      return TRUE;
    case WM_CLOSE:  // it has no close box; Alt+F4 does nothing either
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace morvel::win32
