/*
 * Runs the port configuration dialog with free functions. RunConfigDialog keeps the logic pointer,
 * fonts and controls in a ConfigDialog on its own stack and passes its address as the creation
 * parameter, which Proc stores in DWLP_USER. OnInitDialog builds the controls from the layout
 * table, fills and selects the port list and centres the dialog over its owner. OnCommand ends the
 * dialog with the logic's Ok or Cancel result.
 */
#include "app/win32/config_dialog_win32.h"

#include <commctrl.h>
#include <windowsx.h>

#include "app/win32/controls_win32.h"
#include "app/win32/dialog_template_win32.h"
#include "app/win32/text_win32.h"
#include "app/window_layout.h"
#include "base/message_box.h"

namespace morvel::win32 {

namespace {

DWORD Style() {
  return WS_POPUP | WS_CAPTION | DS_MODALFRAME | TitleStyle(layout::ConfigDialog());
}

struct ConfigDialog {
  ConfigDialogLogic* logic = nullptr;
  FontSet fonts;
  ControlSet controls;
};

ConfigDialog& Self(HWND hwnd) {
  // Valid only after WM_INITDIALOG has stored the pointer; Proc checks for it before any handler
  // calls this.
  return *reinterpret_cast<ConfigDialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
}

BOOL OnInitDialog(HWND hwnd, HWND, LPARAM) {
  ConfigDialog& self = Self(hwnd);
  const layout::WindowSpec& spec = layout::ConfigDialog();
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(self.fonts.Get(spec.Font)), FALSE);
  CreateControls(hwnd, spec, self.fonts, self.controls);
  HWND list = self.controls.Get("cmbCom");
  for (const std::string& label : self.logic->PortLabels()) {
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(label).c_str()));
  }
  const std::optional<std::size_t> selected = self.logic->InitialSelection();
  SendMessageW(list, CB_SETCURSEL,
               selected ? static_cast<WPARAM>(*selected) : static_cast<WPARAM>(-1), 0);
  // Centred over the owner.
  const SIZE outer = OuterSize(spec.ClientWidth, spec.ClientHeight, Style(), 0);
  const POINT at = InitialPosition(spec, outer, GetWindow(hwnd, GW_OWNER), POINT{});
  SetWindowPos(hwnd, nullptr, at.x, at.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  SetFocus(self.controls.Get("btnOk"));
  // FALSE keeps the focus on Ok instead of the dialog manager's choice.
  return FALSE;
}

void OnCommand(HWND hwnd, int id, HWND, UINT code) {
  ConfigDialog& self = Self(hwnd);
  // Esc arrives as IDCANCEL. The Cancel button counts only on BN_CLICKED, so its other
  // notifications are ignored.
  if (id == IDCANCEL || (id == self.controls.Id("btnCancel") && code == BN_CLICKED)) {  // Esc
    EndDialog(hwnd, self.logic->btnCancelClick());
  } else if (id == self.controls.Id("btnOk") && code == BN_CLICKED) {
    const LRESULT index = SendMessageW(self.controls.Get("cmbCom"), CB_GETCURSEL, 0, 0);
    // CB_ERR means no selection and becomes nullopt for the logic.
    EndDialog(hwnd, self.logic->btnOkClick(index == CB_ERR ? std::nullopt
                                                           : std::optional<std::size_t>(
                                                                 static_cast<std::size_t>(index))));
  }
  // IDOK (Enter while the list has the focus) does nothing: there is no default button.
}

INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
  // Messages that arrive before WM_INITDIALOG find no pointer and get default handling.
  if (GetWindowLongPtrW(hwnd, DWLP_USER) == 0) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      return HANDLE_WM_INITDIALOG(hwnd, wParam, lParam, OnInitDialog);
    case WM_COMMAND:
      HANDLE_WM_COMMAND(hwnd, wParam, lParam, OnCommand);
      return TRUE;
    case WM_CLOSE:  // the close box is Cancel
      EndDialog(hwnd, Self(hwnd).logic->btnCancelClick());
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

int RunConfigDialog(HWND owner, ConfigDialogLogic& logic) {
  ConfigDialog dialog;
  dialog.logic = &logic;
  const DialogTemplate tmpl(Style(), 0, Widen(ConfigDialogTitle));
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), tmpl.Get(), owner, Proc,
                                                 reinterpret_cast<LPARAM>(&dialog));
  // A dialog that could not be made was not confirmed.
  return result < 0 ? logic.btnCancelClick() : static_cast<int>(result);
}

}  // namespace morvel::win32
