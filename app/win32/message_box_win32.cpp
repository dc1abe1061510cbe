/*
 * Shows a modal dialog built from a MessageBoxLook: RunMessageBox makes a font at the owner's dpi
 * and an empty dialog template, and passes a Box to the dialog as its init parameter. OnInitDialog
 * keeps that Box in DWLP_USER, measures the text and button captions with the font, asks
 * LayOutMessageBox for the geometry, creates and places the icon, the text and the buttons, then
 * sizes and positions the window. OnCommand and WM_CLOSE read the Box back to turn a button, Esc
 * or the close box into a result that EndDialog hands to RunMessageBox. The Box lives on
 * RunMessageBox's stack for the whole modal run, and RunMessageBox frees its font and icon after
 * the dialog ends.
 */
#include "app/win32/message_box_win32.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "app/dpi_scale.h"
#include "app/message_box_layout.h"
#include "app/win32/controls_win32.h"
#include "app/win32/dialog_template_win32.h"
#include "base/wide_text_win32.h"

namespace morvel::win32 {

namespace {

// State shared by RunMessageBox and the dialog procedure through DWLP_USER; Icon is filled in by
// OnInitDialog and destroyed by RunMessageBox.
struct Box {
  const MessageBoxLook* Look = nullptr;
  std::wstring Text;
  int X = -1;
  int Y = -1;
  int Dpi = layout::DesignDpi;  // the owner's density, which the box is laid out at
  HFONT Font = nullptr;
  HICON Icon = nullptr;
};

// A system icon resource for the look's icon; None gives nullptr, and then no icon control is
// created.
const wchar_t* SystemIcon(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Warning:
      return IDI_WARNING;
    case MsgIcon::Stop:
      return IDI_ERROR;
    case MsgIcon::Information:
      return IDI_INFORMATION;
    case MsgIcon::Question:
      return IDI_QUESTION;
    case MsgIcon::None:
      break;
  }
  return nullptr;
}

// DT_CALCRECT only measures: the width is capped at maxWidth and the height grows with each
// wrapped line. The old font is put back before the DC is released.
SIZE TextSize(HWND hwnd, HFONT font, const std::wstring& text, int maxWidth, UINT format) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{0, 0, maxWidth, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Children start at zero size and are placed later from the geometry; the id goes in the HMENU
// slot, which is how a child window gets its control id.
HWND Child(HWND dialog, const wchar_t* cls, const std::wstring& text, DWORD style, int id,
           HFONT font) {
  HWND h = CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, dialog,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
  SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return h;
}

// param is the Box pointer that RunMessageBox passed to DialogBoxIndirectParamW; storing it in
// DWLP_USER lets OnCommand and WM_CLOSE find it.
BOOL OnInitDialog(HWND hwnd, HWND, LPARAM param) {
  Box& box = *reinterpret_cast<Box*>(param);
  SetWindowLongPtrW(hwnd, DWLP_USER, param);
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const ScreenRect screenRect{screen.left, screen.top, screen.right - screen.left,
                              screen.bottom - screen.top};
  const MessageBoxLook& look = *box.Look;

  // The text wrapped as the layout says, and every part placed where it says.
  const UINT format = DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS;
  const SIZE text = TextSize(hwnd, box.Font, box.Text, MessageBoxWrapWidth(screenRect), format);
  std::vector<int> captionWidths;
  for (const MsgBoxButton& b : look.Buttons) {
    // Captions are measured on one line; the 1000 is only a cap for DT_CALCRECT.
    captionWidths.push_back(TextSize(hwnd, box.Font, FromUtf8(b.Caption), 1000, DT_SINGLELINE).cx);
  }
  const MessageBoxGeometry geometry = LayOutMessageBox(look, ScreenSize{text.cx, text.cy},
                                                       captionWidths, MessageBoxMetricsAt(box.Dpi));
  const auto place = [](HWND part, const ScreenRect& r) {
    SetWindowPos(part, nullptr, r.Left, r.Top, r.Width, r.Height, SWP_NOZORDER);
  };

  // An icon control is made only when the look names an icon and the layout gave it a rectangle.
  if (const wchar_t* icon = SystemIcon(look.Icon); icon != nullptr && geometry.Icon) {
    // Drawn at the scaled size, not stretched from the system's 32 x 32.
    box.Icon = static_cast<HICON>(LoadImageW(nullptr, icon, IMAGE_ICON, geometry.Icon->Width,
                                             geometry.Icon->Height, LR_DEFAULTCOLOR));
    HWND picture = Child(hwnd, WC_STATICW, L"", SS_ICON | SS_REALSIZECONTROL, BoxIconId, box.Font);
    // If LoadImageW fails, the shared system icon at its default size is used instead.
    SendMessageW(
        picture, STM_SETICON,
        reinterpret_cast<WPARAM>(box.Icon != nullptr ? box.Icon : LoadIconW(nullptr, icon)), 0);
    place(picture, *geometry.Icon);
  }
  place(Child(hwnd, WC_STATICW, box.Text, SS_LEFT | SS_NOPREFIX, BoxTextId, box.Font),
        geometry.Text);

  HWND focus = nullptr;
  for (std::size_t i = 0; i < look.Buttons.size(); ++i) {
    const MsgBoxButton& b = look.Buttons[i];
    // The default is matched by index. When DefaultButton matches no index, no button is the
    // default and focus goes to the first button.
    const bool isDefault = static_cast<int>(i) == look.DefaultButton;
    const DWORD style = WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND button =
        Child(hwnd, WC_BUTTONW, FromUtf8(b.Caption), style, BoxFirstButtonId + b.Bit, box.Font);
    place(button, geometry.Buttons[i]);
    if (isDefault || focus == nullptr) focus = button;
    // DM_SETDEFID makes Enter send this button's id.
    if (isDefault)
      SendMessageW(hwnd, DM_SETDEFID, static_cast<WPARAM>(BoxFirstButtonId + b.Bit), 0);
  }

  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  // The layout gives a client size; OuterSize adds the caption and frame for this style at the
  // box's dpi.
  const SIZE outer =
      OuterSize(geometry.Client.Width, geometry.Client.Height, style, exStyle, box.Dpi);
  const ScreenPoint at =
      MessageBoxPosition(ScreenSize{outer.cx, outer.cy}, screenRect, box.X, box.Y);
  SetWindowPos(hwnd, nullptr, at.X, at.Y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  if (focus != nullptr) SetFocus(focus);
  // Returning FALSE stops the dialog manager from moving focus away from the button chosen above.
  return FALSE;  // the focus is set
}

void OnCommand(HWND hwnd, int id, HWND, UINT) {
  const Box& box = *reinterpret_cast<const Box*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  const MessageBoxLook& look = *box.Look;
  const MsgBoxButton* pressed = nullptr;
  // The dialog manager sends IDCANCEL for Esc; a negative EscapeButton makes Esc do nothing.
  if (id == IDCANCEL) {  // Esc
    if (look.EscapeButton >= 0)
      pressed = &look.Buttons[static_cast<std::size_t>(look.EscapeButton)];
  } else {
    for (const MsgBoxButton& b : look.Buttons) {
      // A button's id is BoxFirstButtonId plus its Bit, so bit 4 gives id 104.
      if (BoxFirstButtonId + b.Bit == id) pressed = &b;
    }
  }
  if (pressed != nullptr && pressed->Result != mrNone) {  // Help leaves the box open
    EndDialog(hwnd, pressed->Result);
  }
}

INT_PTR CALLBACK BoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return HANDLE_WM_INITDIALOG(hwnd, wParam, lParam, OnInitDialog);
    case WM_COMMAND:
      HANDLE_WM_COMMAND(hwnd, wParam, lParam, OnCommand);
      return TRUE;
    case WM_CLOSE: {  // the close box and Alt+F4
      const Box& box = *reinterpret_cast<const Box*>(GetWindowLongPtrW(hwnd, DWLP_USER));
      EndDialog(hwnd, box.Look->CloseResult);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

// The font lives only for this call and is deleted once the dialog has ended.
int RunMessageBox(HWND owner, const MessageBoxLook& look, int x, int y, int dpi) {
  const LOGFONTW message = MessageFontAt(dpi);
  HFONT font = CreateFontIndirectW(&message);
  Box box{&look, FromUtf8(look.Text), x, y, dpi, font};
  const DialogTemplate dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0,
                              FromUtf8(look.Caption));
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(), owner,
                                                 BoxProc, reinterpret_cast<LPARAM>(&box));
  DeleteObject(font);
  if (box.Icon != nullptr) DestroyIcon(box.Icon);
  // DialogBoxIndirectParamW returns -1 when the dialog cannot be created; the caller then gets the
  // close box's result.
  return result < 0 ? look.CloseResult : static_cast<int>(result);
}

}  // namespace morvel::win32
