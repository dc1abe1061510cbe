/*
 * Runs the port configuration dialog modally from a dialog template built in memory. ShowModal
 * passes the TfrmConfig itself as the creation parameter; Proc stores it in the window's DWLP_USER
 * slot on WM_INITDIALOG and routes later messages to FormCreate and OnCommand. FormCreate builds
 * the controls at the monitor's DPI, fills the port list from the logic, widens its open list and
 * subclasses each control. Esc, Enter and the two buttons are decided by ConfigDialogKey or by the
 * logic's btnOkClick and btnCancelClick, whose return value becomes the dialog's result.
 */
#include "app/win32/U_Config_win32.h"

#include <commctrl.h>
#include <windowsx.h>

#include "app/win32/dialog_template_win32.h"
#include "app/window_layout.h"
#include "base/message_box.h"
#include "base/wide_text_win32.h"

#include <vector>

namespace morvel::win32 {

namespace {

DWORD ConfigStyle() {
  return WS_POPUP | WS_CAPTION | DS_MODALFRAME | TitleStyle(layout::ConfigDialog());
}

constexpr UINT_PTR ConfigSubclassId = 1;

}  // namespace

LRESULT CALLBACK TfrmConfig::ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR, DWORD_PTR) {
  // The control's own answer is kept and only widened. A letter whose key rule is None gets
  // DLGC_WANTCHARS, so the control takes the WM_CHAR itself instead of the dialog manager matching
  // it to a caption shortcut. Lower-case letters are mapped to upper case first, so 'c' is checked
  // as 'C'.
  LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
  if (message == WM_GETDLGCODE && lParam != 0) {
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    char key = 0;
    if (msg->wParam >= 'a' && msg->wParam <= 'z') key = static_cast<char>(msg->wParam - 'a' + 'A');
    if (msg->wParam >= 'A' && msg->wParam <= 'Z') key = static_cast<char>(msg->wParam);
    if (msg->message == WM_CHAR && key != 0 &&
        ConfigDialogKey(key, false) == ConfigKeyAction::None) {
      result |= DLGC_WANTCHARS;
    }
  }
  return result;
}

BOOL TfrmConfig::FormCreate(HWND hwnd) {
  hwnd_ = hwnd;
  const layout::WindowSpec& spec = layout::ConfigDialog();
  // Laid out at the density of the monitor it opens on.
  const int dpi = WindowDpi(hwnd);
  SendMessageW(hwnd, WM_SETFONT,
               reinterpret_cast<WPARAM>(fonts_.Get(layout::ScaleToDpi(spec.Font, dpi))), FALSE);
  CreateControls(hwnd, spec, fonts_, controls_, dpi);
  HWND list = controls_.Get("cmbCom");
  for (const std::string& label : logic_.PortLabels()) {
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FromUtf8(label).c_str()));
  }
  const std::optional<std::size_t> selected = logic_.InitialSelection();
  SendMessageW(list, CB_SETCURSEL,
               selected ? static_cast<WPARAM>(*selected) : static_cast<WPARAM>(-1), 0);
  // The closed box keeps its width; the open list shows every label whole.
  std::vector<int> widths;
  // The list's font is selected into its DC so that the measured widths match what the list draws;
  // the old object is put back before the DC is released.
  HDC dc = GetDC(list);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
  for (const std::string& label : logic_.PortLabels()) {
    const std::wstring text = FromUtf8(label);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    widths.push_back(size.cx);
  }
  SelectObject(dc, old);
  ReleaseDC(list, dc);
  RECT closed{};
  GetWindowRect(list, &closed);
  SendMessageW(list, CB_SETDROPPEDWIDTH,
               static_cast<WPARAM>(PortListWidth(closed.right - closed.left, widths,
                                                 GetSystemMetrics(SM_CXVSCROLL))),
               0);
  // Centred over the owner.
  const SIZE outer = ScaledOuterSize(spec, ConfigStyle(), 0, dpi);
  const POINT at = InitialPosition(spec, outer, GetWindow(hwnd, GW_OWNER), POINT{}, dpi);
  SetWindowPos(hwnd, nullptr, at.x, at.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  // Each table entry with a window gets the subclass. Entries without one give null from Get and
  // are skipped.
  for (const layout::ControlSpec& c : spec.Controls) {
    if (HWND control = controls_.Get(c.Name)) {
      SetWindowSubclass(control, ControlProc, ConfigSubclassId, 0);
    }
  }
  SetFocus(controls_.Get("btnOk"));
  // FALSE because the focus was set by hand; TRUE would let the dialog manager move it to the
  // first tab stop.
  return FALSE;
}

void TfrmConfig::OnCommand(HWND hwnd, int id, HWND, UINT code) {
  // The dialog manager turns Esc into IDCANCEL and Enter on a control that is
  // no button into IDOK (there is no default button); what they do is the
  // logic's key rule.
  if (id == IDCANCEL || id == IDOK) {
    // Esc and Enter are turned back into their characters so that the same key rule as the
    // subclass decides. Actions with nothing to do at this point just return.
    switch (ConfigDialogKey(id == IDCANCEL ? '\x1b' : '\r', false)) {
      case ConfigKeyAction::Cancel:
        EndDialog(hwnd, logic_.btnCancelClick());
        return;
      case ConfigKeyAction::PressFocusedButton:
        if (HWND focus = GetFocus();
            focus == controls_.Get("btnOk") || focus == controls_.Get("btnCancel")) {
          SendMessageW(focus, BM_CLICK, 0, 0);
        }
        return;
      case ConfigKeyAction::FocusPortList:
      case ConfigKeyAction::PressOk:
      case ConfigKeyAction::PressCancel:
      case ConfigKeyAction::None:
        return;
    }
  }
  // Other notifications, such as those of the list, are ignored.
  if (code != BN_CLICKED) return;
  if (id == controls_.Id("btnCancel")) {
    EndDialog(hwnd, logic_.btnCancelClick());
  } else if (id == controls_.Id("btnOk")) {
    const LRESULT index = SendMessageW(controls_.Get("cmbCom"), CB_GETCURSEL, 0, 0);
    // CB_ERR means no label is selected, and the logic gets nullopt for it.
    EndDialog(hwnd, logic_.btnOkClick(index == CB_ERR ? std::nullopt
                                                      : std::optional<std::size_t>(
                                                            static_cast<std::size_t>(index))));
  }
}

INT_PTR CALLBACK TfrmConfig::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
  auto* self = reinterpret_cast<TfrmConfig*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  // Messages that arrive before WM_INITDIALOG find no pointer and get the dialog manager's default
  // handling.
  if (self == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      return self->FormCreate(hwnd);
    case WM_COMMAND:
      HANDLE_WM_COMMAND(hwnd, wParam, lParam, self->OnCommand);
      return TRUE;
    case WM_CLOSE:  // the close box is Cancel
      EndDialog(hwnd, self->logic_.btnCancelClick());
      return TRUE;
    default:
      return FALSE;
  }
}

int TfrmConfig::ShowModal(HWND owner) {
  const DialogTemplate tmpl(ConfigStyle(), 0, FromUtf8(ConfigDialogTitle));
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), tmpl.Get(), owner, Proc,
                                                 reinterpret_cast<LPARAM>(this));
  // Cleared only after the modal loop returns, so Handle gives null once the dialog has ended.
  hwnd_ = nullptr;
  // A dialog that could not be made was not confirmed.
  return result < 0 ? logic_.btnCancelClick() : static_cast<int>(result);
}

}  // namespace morvel::win32
