#include "app/win32/message_box_win32.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "app/win32/controls_win32.h"
#include "app/win32/dialog_template_win32.h"
#include "app/win32/text_win32.h"

namespace morvel::win32 {

namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kIconGap = 14;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 8;
constexpr int kRowGap = 16;

struct Box {
  std::wstring text;
  BoxIcon icon = BoxIcon::None;
  MsgButtons buttons = 0;
  int x = -1;
  int y = -1;
  HFONT font = nullptr;
};

const wchar_t* SystemIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Warning:
      return IDI_WARNING;
    case BoxIcon::Stop:
      return IDI_ERROR;
    case BoxIcon::Information:
      return IDI_INFORMATION;
    case BoxIcon::Question:
      return IDI_QUESTION;
    case BoxIcon::None:
      break;
  }
  return nullptr;
}

SIZE TextSize(HWND hwnd, HFONT font, const std::wstring& text, int maxWidth, UINT format) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{0, 0, maxWidth, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

HWND Child(HWND dialog, const wchar_t* cls, const std::wstring& text, DWORD style, int id,
           HFONT font) {
  HWND h = CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, dialog,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
  SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return h;
}

BOOL OnInitDialog(HWND hwnd, HWND, LPARAM param) {
  Box& box = *reinterpret_cast<Box*>(param);
  SetWindowLongPtrW(hwnd, DWLP_USER, param);
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};

  // The text, wrapped at half the screen's width.
  const UINT format = DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS;
  const SIZE text = TextSize(hwnd, box.font, box.text, (screen.right - screen.left) / 2, format);
  int left = kMargin;
  int contentHeight = text.cy;
  if (const wchar_t* icon = SystemIcon(box.icon)) {
    HWND picture = Child(hwnd, WC_STATICW, L"", SS_ICON, BoxIconId, box.font);
    SendMessageW(picture, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, icon)), 0);
    SetWindowPos(picture, nullptr, kMargin, kMargin, kIconSize, kIconSize, SWP_NOZORDER);
    left += kIconSize + kIconGap;
    contentHeight = std::max<int>(contentHeight, kIconSize);
  }
  HWND label = Child(hwnd, WC_STATICW, box.text, SS_LEFT | SS_NOPREFIX, BoxTextId, box.font);
  SetWindowPos(label, nullptr, left, kMargin + (contentHeight - text.cy) / 2, text.cx + 2, text.cy,
               SWP_NOZORDER);

  // The buttons, left to right in bit order.
  std::vector<std::pair<int, int>> row;  // bit, width
  int rowWidth = 0;
  for (int bit = 0; bit < MsgButtonCount; ++bit) {
    if ((box.buttons & ButtonBit(static_cast<MsgButtonBit>(bit))) == 0) continue;
    const std::wstring caption = Widen(ButtonCaption(static_cast<MsgButtonBit>(bit)));
    const int width =
        std::max<int>(kButtonWidth, TextSize(hwnd, box.font, caption, 1000, DT_SINGLELINE).cx + 16);
    if (!row.empty()) rowWidth += kButtonGap;
    row.emplace_back(bit, width);
    rowWidth += width;
  }
  const int clientWidth =
      std::max<int>(left + static_cast<int>(text.cx) + 2 + kMargin, rowWidth + 2 * kMargin);
  const int buttonTop = kMargin + contentHeight + kRowGap;
  const int clientHeight = buttonTop + kButtonHeight + 10;
  const int defaultBit = DefaultButton(box.buttons);
  int x = (clientWidth - rowWidth) / 2;
  HWND focus = nullptr;
  for (const auto& [bit, width] : row) {
    const std::wstring caption = Widen(ButtonCaption(static_cast<MsgButtonBit>(bit)));
    const DWORD style = WS_TABSTOP | (bit == defaultBit ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND button = Child(hwnd, WC_BUTTONW, caption, style, BoxFirstButtonId + bit, box.font);
    SetWindowPos(button, nullptr, x, buttonTop, width, kButtonHeight, SWP_NOZORDER);
    if (bit == defaultBit || focus == nullptr) focus = button;
    x += width + kButtonGap;
  }
  if (defaultBit >= 0) SendMessageW(hwnd, DM_SETDEFID, BoxFirstButtonId + defaultBit, 0);

  // Centred on the screen, then moved to the given edges.
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  const SIZE outer = OuterSize(clientWidth, clientHeight, style, exStyle);
  int boxLeft = screen.left + (screen.right - screen.left - outer.cx) / 2;
  int boxTop = screen.top + (screen.bottom - screen.top - outer.cy) / 2;
  if (box.x >= 0) boxLeft = box.x;
  if (box.y >= 0) boxTop = box.y;
  SetWindowPos(hwnd, nullptr, boxLeft, boxTop, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  if (focus != nullptr) SetFocus(focus);
  return FALSE;  // the focus is set
}

void OnCommand(HWND hwnd, int id, HWND, UINT) {
  const Box& box = *reinterpret_cast<const Box*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  int bit = -1;
  if (id >= BoxFirstButtonId && id < BoxFirstButtonId + MsgButtonCount) {
    bit = id - BoxFirstButtonId;
  } else if (id == IDCANCEL) {
    bit = EscapeButton(box.buttons);  // Esc
  }
  if (bit < 0 || (box.buttons & ButtonBit(static_cast<MsgButtonBit>(bit))) == 0) return;
  const int result = ButtonResult(static_cast<MsgButtonBit>(bit));
  if (result != mrNone) EndDialog(hwnd, result);  // Help leaves the box open
}

INT_PTR CALLBACK BoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return HANDLE_WM_INITDIALOG(hwnd, wParam, lParam, OnInitDialog);
    case WM_COMMAND:
      HANDLE_WM_COMMAND(hwnd, wParam, lParam, OnCommand);
      return TRUE;
    case WM_CLOSE:  // the close box and Alt+F4
      EndDialog(hwnd, CloseBoxResult);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

BoxIcon IconForKind(int kind) {
  switch (kind) {
    case mtWarning:
      return BoxIcon::Warning;
    case mtError:
      return BoxIcon::Stop;
    case mtInformation:
      return BoxIcon::Information;
    case mtConfirmation:
      return BoxIcon::Question;
    default:
      return BoxIcon::None;
  }
}

int RunMessageBox(HWND owner, std::string_view caption, BoxIcon icon, std::string_view text,
                  MsgButtons buttons, int x, int y) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
  Box box{Widen(text), icon, buttons, x, y, font};
  const DialogTemplate dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0,
                              Widen(caption));
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.Get(), owner,
                                                 BoxProc, reinterpret_cast<LPARAM>(&box));
  DeleteObject(font);
  return result < 0 ? CloseBoxResult : static_cast<int>(result);
}

}  // namespace morvel::win32
