#include "app/win32/fw_win32.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "app/message_box_layout.h"
#include "app/pictures.h"
#include "app/win32/U_Config_win32.h"
#include "app/win32/folder_dialog_win32.h"
#include "app/win32/message_box_win32.h"
#include "app/window_layout.h"
#include "base/lamp.h"
#include "base/wide_text_win32.h"

namespace morvel::win32 {

namespace {

DWORD MainStyle() {
  return WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN | TitleStyle(layout::MainWindow());
}
// The main window carries the program's taskbar button.
DWORD MainExStyle() {
  return WS_EX_APPWINDOW | WS_EX_CONTROLPARENT | TopmostExStyle(layout::MainWindow());
}
constexpr UINT_PTR SubclassId = 1;
constexpr UINT_PTR GridSubclassId = 2;
// Posted when the list lost its highlighted row.
constexpr UINT SelectionLostMessage = WM_APP + 1;

// A picture's pixels drawn at (left, top), laid over the background colour.
// The picture stretched over `area` (its own size at 96 DPI, more at a
// higher density), on an opaque background.
void DrawPicture(HDC dc, const RECT& area, const PixelPicture& picture, COLORREF background) {
  const PixelPicture opaque =
      picture.Over(static_cast<std::uint32_t>(GetRValue(background)) << 16 |
                   static_cast<std::uint32_t>(GetGValue(background)) << 8 | GetBValue(background));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = opaque.Width;
  info.bmiHeader.biHeight = -opaque.Height;  // rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  const int oldMode = SetStretchBltMode(dc, width == opaque.Width ? COLORONCOLOR : HALFTONE);
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchDIBits(dc, area.left, area.top, width, height, 0, 0, opaque.Width, opaque.Height,
                opaque.Pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  SetStretchBltMode(dc, oldMode);
}

// What a text covers when drawn as a word-wrapping label draws it (wrapped to
// `width`, tabs expanded, "&" as it is): the height of its lines, or more
// where its glyphs reach lower, and the width its glyphs reach, read from the
// pixels it leaves on a white bitmap wider than the label (not clipped).
layout::DrawnSize DrawnWrapped(HFONT font, const std::wstring& text, int width) {
  layout::DrawnSize drawn;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return drawn;
  const HGDIOBJ oldFont = SelectObject(dc, font);
  RECT lines{0, 0, width, 0};
  const UINT flags = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_LEFT;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &lines, flags | DT_CALCRECT);
  drawn.Height = static_cast<int>(lines.bottom);
  const int bitmapWidth = 2 * width + 16;
  const int bitmapHeight = drawn.Height + 16;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = bitmapWidth;
  info.bmiHeader.biHeight = -bitmapHeight;  // rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr && bits != nullptr) {
    const HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all{0, 0, bitmapWidth, bitmapHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    RECT area{0, 0, width, bitmapHeight};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, flags | DT_NOCLIP);
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (int y = 0; y < bitmapHeight; ++y) {
      for (int x = 0; x < bitmapWidth; ++x) {
        if ((pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmapWidth) +
                    static_cast<std::size_t>(x)] &
             0xFFFFFFu) == 0xFFFFFFu) {
          continue;
        }
        drawn.Width = std::max(drawn.Width, x + 1);
        drawn.Height = std::max(drawn.Height, y + 1);
      }
    }
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
  }
  SelectObject(dc, oldFont);
  DeleteDC(dc);
  return drawn;
}

// The options with the window's own hold in place of the one given, which it
// wraps.
MainWindowOptions WithSessionHold(MainWindowOptions options, SessionHoldWin32& hold) {
  options.HoldDuringWrite = &hold;
  return options;
}

}  // namespace

SessionHoldWin32::SessionHoldWin32(WriteHoldSystem* system)
    : own_(system == nullptr ? SystemWriteHold() : nullptr),
      system_(system == nullptr ? own_.get() : system) {}

bool SessionHoldWin32::Hold(std::string_view reason, std::string* why) {
  systemHeld_ = system_->Hold(reason, why);
  if (window_ != nullptr) ShutdownBlockReasonCreate(window_, FromUtf8(reason).c_str());
  held_ = true;
  return true;
}

void SessionHoldWin32::Release() {
  if (systemHeld_) system_->Release();
  systemHeld_ = false;
  if (window_ != nullptr) ShutdownBlockReasonDestroy(window_);
  held_ = false;
}

TfrmMain::TfrmMain(MainWindowOptions options)
    : sessionHold_(options.HoldDuringWrite),
      options_(WithSessionHold(std::move(options), sessionHold_)),
      logic_(*this, options_) {}

TfrmMain::~TfrmMain() {
  frmMsg_.Reset();
  if (hwnd_ != nullptr) {
    options_.EndsMessageLoop = false;
    DestroyWindow(hwnd_);
  }
  if (rowHeight_ != nullptr) ImageList_Destroy(rowHeight_);
}

bool TfrmMain::Create() {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof(cls);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!GetClassInfoExW(instance, ClassName, &cls)) {
    cls.cbSize = sizeof(cls);
    cls.lpfnWndProc = WindowProc;
    cls.hInstance = instance;
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    cls.lpszClassName = ClassName;
    cls.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    cls.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON),
                                                GetSystemMetrics(SM_CYSMICON), 0));
    if (RegisterClassExW(&cls) == 0) return false;
  }
  const layout::WindowSpec& spec = layout::MainWindow();
  // Sized for the primary monitor, where it first shows.
  const SIZE outer = ScaledOuterSize(spec, MainStyle(), MainExStyle(), SystemDpi());
  const POINT at = InitialPosition(spec, outer, nullptr, POINT{}, SystemDpi());
  const std::wstring caption = FromUtf8(spec.Caption);
  CreateWindowExW(MainExStyle(), ClassName, caption.c_str(), MainStyle(), at.x, at.y, outer.cx,
                  outer.cy, nullptr, nullptr, instance, this);
  return hwnd_ != nullptr;
}

void TfrmMain::Show(int command) {
  ShowWindow(hwnd_, command);
  UpdateWindow(hwnd_);
  SetFocus(Control("grdFileList"));
}

bool TfrmMain::DispatchDialogMessage(MSG& msg) {
  // Tab, the Alt shortcuts and Enter for the progress window and the main window.
  if (frmMsg_ && frmMsg_->Handle() != nullptr && IsDialogMessageW(frmMsg_->Handle(), &msg)) {
    return true;
  }
  if (DispatchLetter(msg)) return true;
  return hwnd_ != nullptr && IsDialogMessageW(hwnd_, &msg);
}

bool TfrmMain::DispatchLetter(const MSG& msg) {
  if (msg.message != WM_CHAR && msg.message != WM_SYSCHAR) return false;
  if (hwnd_ == nullptr || (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd))) return false;
  char key = 0;
  if (msg.wParam >= 'a' && msg.wParam <= 'z') key = static_cast<char>(msg.wParam - 'a' + 'A');
  if (msg.wParam >= 'A' && msg.wParam <= 'Z') key = static_cast<char>(msg.wParam);
  if (key == 0) return false;
  if (const auto command = MainWindowShortcut(key, msg.message == WM_SYSCHAR)) {
    // The button is pressed where the focus is (a click, BM_CLICK, would
    // move the focus to it): the focus stays with the control that had it,
    // so the list's arrows go on moving its row after the write.
    HWND button = Control(MainCommandControl(*command));
    if (button != nullptr && IsWindowEnabled(hwnd_) && IsWindowVisible(button) &&
        IsWindowEnabled(button)) {
      logic_.Command(*command);
    }
    return true;
  }
  // No shortcut: the dialog manager would take a letter alone for a
  // caption's shortcut; it is the focused control's (the list finds a row by
  // it, a button does nothing with it).
  if (msg.message == WM_CHAR) {
    DispatchMessageW(&msg);
    return true;
  }
  return false;
}

int TfrmMain::RunMessageLoop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (DispatchDialogMessage(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

void TfrmMain::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Leave it for the message loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (DispatchDialogMessage(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// --- Window procedure ---

LRESULT CALLBACK TfrmMain::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* self = static_cast<TfrmMain*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TfrmMain*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return self->Handle(hwnd, message, wParam, lParam);
}

LRESULT TfrmMain::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    HANDLE_MSG(hwnd, WM_CREATE, OnCreate);
    HANDLE_MSG(hwnd, WM_DESTROY, OnDestroy);
    HANDLE_MSG(hwnd, WM_CLOSE, OnClose);
    HANDLE_MSG(hwnd, WM_COMMAND, OnCommand);
    HANDLE_MSG(hwnd, WM_NOTIFY, OnNotify);
    HANDLE_MSG(hwnd, WM_PAINT, OnPaint);
    HANDLE_MSG(hwnd, WM_DRAWITEM, OnDrawItem);
    HANDLE_MSG(hwnd, WM_MOUSEMOVE, OnMouseMove);
    case WM_DPICHANGED:
      // Moved to a monitor of another density (or its density changed).
      OnDpiChanged(hwnd, HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_QUERYENDSESSION:
      // A log-off or shutdown waits while a write talks to the radio.
      return sessionHold_.Held() ? FALSE : TRUE;
    case WM_ENDSESSION:
      // The session ends all the same: the write is cancelled, so that the
      // port is put back if there is time for it.
      if (wParam != FALSE && logic_.Writing()) logic_.btnWCancelClick();
      return 0;
    case SelectionLostMessage:
      if (ListView_GetSelectedCount(Control("grdFileList")) == 0) logic_.GridSelectionLost();
      return 0;
    case WM_ACTIVATE:
      // Activated while disabled: the program's foremost usable window takes it.
      if (LOWORD(wParam) == WA_ACTIVE && !IsWindowEnabled(hwnd)) {
        OnActivate(hwnd, LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 0;
      }
      // Activated while enabled (by the keyboard or a click): the control
      // that had the focus gets it back; the standard handling would focus
      // the window itself, where no key does anything.
      if (LOWORD(wParam) != WA_INACTIVE && IsWindowEnabled(hwnd) && HIWORD(wParam) == 0) {
        GiveFocusBack();
        return 0;
      }
      break;
    case WM_SETFOCUS:
      // The window itself got the focus (restored from the taskbar): it goes on to its control.
      if (IsWindowEnabled(hwnd)) GiveFocusBack();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

BOOL TfrmMain::OnCreate(HWND hwnd, LPCREATESTRUCT) {
  hwnd_ = hwnd;
  sessionHold_.SetWindow(hwnd);
  dpi_ = WindowDpi(hwnd);
  SendMessageW(
      hwnd, WM_SETFONT,
      reinterpret_cast<WPARAM>(fonts_.Get(layout::ScaleToDpi(layout::MainWindow().Font, dpi_))),
      FALSE);
  CreateWindowControls();
  logic_.PresentAll();
  logic_.FormCreate();
  return TRUE;
}

void TfrmMain::OnDestroy(HWND) {
  frmMsg_.Reset();
  sessionHold_.SetWindow(nullptr);
  hwnd_ = nullptr;
  if (options_.EndsMessageLoop) PostQuitMessage(0);
}

void TfrmMain::OnClose(HWND hwnd) {
  if (logic_.CanClose()) DestroyWindow(hwnd);
}

void TfrmMain::OnCommand(HWND, int id, HWND control, UINT code) {
  if (id == IDOK && control == nullptr) {
    // Enter, like Space, presses the button that has the focus (the window
    // has no default button); elsewhere it does nothing.
    id = GetDlgCtrlID(GetFocus());
    code = BN_CLICKED;
    control = GetFocus();
  }
  if (control == nullptr || code != BN_CLICKED) return;  // Esc without a button: nothing
  if (const auto command = commands_.find(id); command != commands_.end()) {
    logic_.Command(command->second);
  }
}

LRESULT TfrmMain::OnNotify(HWND, int, NMHDR* header) {
  HWND grid = Control("grdFileList");
  if (header->hwndFrom == grid && header->code == LVN_ITEMCHANGED) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    const bool selected = (change->uNewState & LVIS_SELECTED) != 0;
    const bool wasSelected = (change->uOldState & LVIS_SELECTED) != 0;
    if (selected && !wasSelected) {
      logic_.GridRowBecameCurrent(change->iItem);
    } else if (!selected && wasSelected && ListView_GetSelectedCount(grid) == 0) {
      // A single-select list clears its selection on a click in its empty
      // part; the rows are drawn again once the list has handled the click.
      PostMessageW(hwnd_, SelectionLostMessage, 0, 0);
    }
  }
  return 0;
}

void TfrmMain::OnPaint(HWND hwnd) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  const layout::WindowSpec& spec = layout::MainWindow();
  // Panel7: a single border, a lowered outer bevel and a raised inner bevel.
  if (const auto panel = layout::ClientRect(spec, "Panel7")) {
    const layout::Rect r = layout::ScaleToDpi(*panel, dpi_);
    RECT rect{r.Left, r.Top, r.Right(), r.Bottom()};
    FrameRect(dc, &rect, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&rect, -1, -1);
    DrawEdge(dc, &rect, BDR_SUNKENOUTER, BF_RECT);
    InflateRect(&rect, -1, -1);
    DrawEdge(dc, &rect, BDR_RAISEDINNER, BF_RECT);
  }
  if (const auto logo = layout::ClientRect(spec, "Image1")) {
    const layout::Rect r =
        layout::ScaleToDpi(layout::Rect{logo->Left, logo->Top, LogoWidth, LogoHeight}, dpi_);
    DrawPicture(dc, RECT{r.Left, r.Top, r.Right(), r.Bottom()}, LogoPicture(),
                GetSysColor(COLOR_BTNFACE));
  }
  EndPaint(hwnd, &paint);
}

void TfrmMain::OnDrawItem(HWND, const DRAWITEMSTRUCT* item) {
  // The lamp: a window of its own over the status bar's second panel, so
  // that it carries its state's name for assistive technology.
  if (item->hwndItem != lampWindow_) return;
  DrawPicture(item->hDC, item->rcItem, LampPicture(LampShown()), GetSysColor(COLOR_BTNFACE));
}

void TfrmMain::OnMouseMove(HWND, int x, int y, UINT) {
  MouseMovedTo(POINT{x, y});
}

void TfrmMain::OnDpiChanged(HWND hwnd, int dpi, const RECT* suggested) {
  dpi_ = layout::UsableDpi(dpi);
  // The system's rectangle keeps the window where the user sees it; the size
  // is the table's at the new density all the same.
  const SIZE outer = ScaledOuterSize(layout::MainWindow(), MainStyle(), MainExStyle(), dpi_);
  RECT at{};
  if (suggested != nullptr) {
    at = *suggested;
  } else {
    GetWindowRect(hwnd, &at);
  }
  SetWindowPos(hwnd, nullptr, at.left, at.top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  // A frame drawn at another density than the one asked for (Wine keeps the
  // system's) would leave the client area off by its difference: the
  // client area is the table's whatever the frame is.
  const layout::ClientSize want = layout::ScaledClientSize(layout::MainWindow(), dpi_);
  RECT client{};
  GetClientRect(hwnd, &client);
  if (client.right != want.Width || client.bottom != want.Height) {
    SetWindowPos(hwnd, nullptr, 0, 0, outer.cx + want.Width - client.right,
                 outer.cy + want.Height - client.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  LayOutControls(hwnd, layout::MainWindow(), fonts_, controls_, dpi_);
  LayOutOwnParts();
  FitGuidance();
}

void TfrmMain::LayOutOwnParts() {
  const auto scaled = [this](int pixels) { return layout::ScaleToDpi(pixels, dpi_); };
  // The grid: the table's column widths, the row height set through an
  // image list of that height.
  HWND grid = Control("grdFileList");
  HIMAGELIST rows = ImageList_Create(1, scaled(layout::GridRowHeight), ILC_COLOR, 0, 1);
  ListView_SetImageList(grid, rows, LVSIL_SMALL);
  if (rowHeight_ != nullptr) ImageList_Destroy(rowHeight_);
  rowHeight_ = rows;
  for (int column = 0; column < FileGridColumns; ++column) {
    ListView_SetColumnWidth(grid, column, scaled(layout::GridColumnWidths[column]));
  }
  FitGridColumns();
  // The status bar: the folder panel and the lamp panel.
  int edges[2] = {scaled(layout::StatusPanelWidths[0]),
                  scaled(layout::StatusPanelWidths[0] + layout::StatusPanelWidths[1])};
  SendMessageW(Control("StatusBar1"), SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
  // The lamp over its panel.
  if (const auto lamp = layout::ClientRect(layout::MainWindow(), "imgGreen")) {
    const layout::Rect r = layout::ScaleToDpi(*lamp, dpi_);
    SetWindowPos(lampWindow_, HWND_TOP, r.Left, r.Top, r.Width, r.Height, SWP_NOACTIVATE);
  }
}

void TfrmMain::FitGridColumns() {
  HWND grid = Control("grdFileList");
  // What each column needs for its heading and cells, as the list measures
  // them in its font at this density (its own automatic width); the column
  // that shows nothing needs nothing.
  std::array<int, FileGridColumns> widths{};
  std::array<int, FileGridColumns> fitting{};
  SendMessageW(grid, WM_SETREDRAW, FALSE, 0);
  for (int column = 0; column < FileGridColumns; ++column) {
    const auto at = static_cast<std::size_t>(column);
    widths[at] = ListView_GetColumnWidth(grid, column);
    if (column + 1 == FileGridColumns) break;
    ListView_SetColumnWidth(grid, column, LVSCW_AUTOSIZE_USEHEADER);
    fitting[at] = ListView_GetColumnWidth(grid, column);
  }
  const std::array<int, FileGridColumns> fitted = layout::FittedGridColumns(widths, fitting);
  for (int column = 0; column < FileGridColumns; ++column) {
    ListView_SetColumnWidth(grid, column, fitted[static_cast<std::size_t>(column)]);
  }
  SendMessageW(grid, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(grid, nullptr, TRUE);
}

void TfrmMain::OnActivate(HWND hwnd, UINT, HWND, BOOL) {
  // An open box or dialog: the foremost visible, enabled window of this
  // program other than this one and the progress window.
  HWND progress = ProgressWindowHandle();
  HWND modal = nullptr;
  const DWORD thread = GetCurrentThreadId();
  for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w == hwnd || w == progress || !IsWindowVisible(w) || !IsWindowEnabled(w)) continue;
    if (GetWindowThreadProcessId(w, nullptr) != thread) continue;
    modal = w;
    break;
  }
  switch (WhenActivated(IsWindowEnabled(hwnd) != FALSE, modal != nullptr,
                        progress != nullptr && IsWindowVisible(progress))) {
    case ActivationTarget::ModalWindow:
      SetActiveWindow(modal);
      break;
    case ActivationTarget::ProgressWindow:
      SetActiveWindow(progress);
      break;
    case ActivationTarget::MainWindow:
    case ActivationTarget::Nothing:
      break;
  }
}

void TfrmMain::GiveFocusBack() {
  const std::string name = logic_.ControlToFocus([this](std::string_view control) {
    HWND h = Control(control);
    return h != nullptr && IsWindowVisible(h) && IsWindowEnabled(h);
  });
  if (HWND control = Control(name); control != nullptr && GetFocus() != control) {
    SetFocus(control);
  }
}

LRESULT CALLBACK TfrmMain::ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR data) {
  if (message == WM_SETFOCUS) {
    auto* self = reinterpret_cast<TfrmMain*>(data);
    self->logic_.ControlFocused(self->controls_.NameOf(GetDlgCtrlID(hwnd)));
  }
  if (message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE) {
    auto* self = reinterpret_cast<TfrmMain*>(data);
    // WM_MOUSEMOVE has the control's client coordinates, WM_NCMOUSEMOVE the screen's.
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (message == WM_MOUSEMOVE) {
      MapWindowPoints(hwnd, self->hwnd_, &at, 1);
    } else {
      ScreenToClient(self->hwnd_, &at);
    }
    self->MouseMovedTo(at);
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK TfrmMain::MemoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR) {
  // A multi-line edit control asks for every key, and in a window that
  // handles the dialog keys it takes Esc as a request to close the window and
  // Tab as one to move to the next control of a dialog, which this window is
  // not. The read-only memo keeps the arrows and the characters (Ctrl+C) and
  // leaves Tab, Enter and Esc to the window, as the other controls do.
  const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
  if (message == WM_GETDLGCODE) return result & ~static_cast<LRESULT>(DLGC_WANTALLKEYS);
  return result;
}

LRESULT CALLBACK TfrmMain::GridProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR data) {
  auto* self = reinterpret_cast<TfrmMain*>(data);
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The list's own handling of a press would start dragging the pressed
      // row and keep it current; here the press only takes the focus and the
      // pointer, and the release decides.
      SetFocus(hwnd);
      SetCapture(hwnd);
      self->gridPressed_ = true;
      return 0;
    case WM_LBUTTONUP:
      if (!self->gridPressed_) break;
      self->gridPressed_ = false;
      ReleaseCapture();
      self->logic_.GridButtonReleased(
          GridRowAt(self->GridRows(), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
      return 0;
    case WM_CAPTURECHANGED:
      self->gridPressed_ = false;
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

GridRowsDrawn TfrmMain::GridRows() const {
  HWND grid = Control("grdFileList");
  GridRowsDrawn rows;
  RECT client{};
  GetClientRect(grid, &client);
  rows.Width = client.right;
  rows.Height = client.bottom;
  rows.RowCount = ListView_GetItemCount(grid);
  rows.FirstShown = ListView_GetTopIndex(grid);
  RECT item{};
  if (rows.RowCount > 0 && ListView_GetItemRect(grid, rows.FirstShown, &item, LVIR_BOUNDS)) {
    rows.RowsTop = item.top;
    rows.RowHeight = std::max(1, static_cast<int>(item.bottom - item.top));
  }
  return rows;
}

void TfrmMain::FitGuidance() {
  HWND label = Control("Label1");
  const layout::FontSpec design =
      layout::ScaleToDpi(layout::FindControl(layout::MainWindow(), "Label1")->Font, dpi_);
  RECT room{};
  GetClientRect(label, &room);
  const std::wstring text = FromUtf8(WindowText(label));
  const auto fontOf = [&design](int pixels) {
    layout::FontSpec font = design;
    font.PixelHeight = pixels;
    return font;
  };
  // As the label draws it, read from the pixels: the glyphs must stay within
  // its width too (Wine's Tahoma is drawn wider than measured at some sizes),
  // clear of its last column, where a cut word would show.
  const int height = layout::FittingFontHeight(
      design.PixelHeight, layout::ScaleToDpi(layout::SmallestGuidanceFont, dpi_),
      layout::DrawnSize{static_cast<int>(room.right) - 1, static_cast<int>(room.bottom)},
      [&](int pixels) {
        return DrawnWrapped(fonts_.Get(fontOf(pixels)), text, static_cast<int>(room.right));
      });
  HFONT font = fonts_.Get(fontOf(height));
  if (reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)) != font) {
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
}

void TfrmMain::CreateWindowControls() {
  const layout::WindowSpec& spec = layout::MainWindow();
  CreateControls(hwnd_, spec, fonts_, controls_, dpi_);

  // The grid: three columns, grid lines, whole rows selected.
  HWND grid = Control("grdFileList");
  ListView_SetExtendedListViewStyle(grid, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  for (int column = 0; column < FileGridColumns; ++column) {
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_FMT;
    col.fmt = LVCFMT_LEFT;
    col.cx = layout::GridColumnWidths[column];
    col.pszText = const_cast<wchar_t*>(L"");
    ListView_InsertColumn(grid, column, &col);
  }

  // The status bar's second panel stays empty: the lamp lies over it.
  lampWindow_ = CreateLampWindow(hwnd_, LampName(LampShown()));
  LayOutOwnParts();

  // The progress bar in green segments: the classic look (visual styles
  // would draw it in their own colour).
  HWND progress = Control("ProgressBar");
  DrawWithoutVisualStyles(progress);
  SendMessageW(progress, PBM_SETBARCOLOR, 0,
               RGB(layout::ProgressBarColour[0], layout::ProgressBarColour[1],
                   layout::ProgressBarColour[2]));
  SendMessageW(progress, PBM_SETBKCOLOR, 0, RGB(255, 255, 255));
  // The progress bar and the rate line under it lie over the guidance text.
  for (std::string_view over : {"ProgressBar", "lblRate"}) RaiseControl(controls_, over);
  SetWindowSubclass(Control("Memo1"), MemoProc, SubclassId, 0);

  // The guidance texts follow the mouse over every control; the buttons' commands by their ids.
  for (const layout::ControlSpec& c : spec.Controls) {
    if (HWND control = Control(c.Name)) {
      SetWindowSubclass(control, ControlProc, SubclassId, reinterpret_cast<DWORD_PTR>(this));
    }
    if (const std::optional<MainCommand> command = MainCommandNamed(c.Name)) {
      commands_.emplace(controls_.Id(c.Name), *command);
    }
  }
  if (HWND heading = ListView_GetHeader(grid)) {
    SetWindowSubclass(heading, ControlProc, SubclassId, reinterpret_cast<DWORD_PTR>(this));
  }
  SetWindowSubclass(grid, GridProc, GridSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

void TfrmMain::MouseMovedTo(POINT client) {
  // The layout table's pixels are at 96 DPI.
  const int x = layout::DesignPixel(client.x, dpi_);
  const int y = layout::DesignPixel(client.y, dpi_);
  logic_.MouseMovedOver(MainControlAt(x, y, [this](std::string_view name) {
    HWND control = Control(name);
    // A control without a window of its own is painted by the window and always shows.
    if (control == nullptr) return ControlShown{};
    return ControlShown{IsWindowVisible(control) != FALSE, IsWindowEnabled(control) != FALSE};
  }));
}

HWND TfrmMain::OwnerWindow(BoxOwner owner) const {
  HWND window = nullptr;
  switch (owner) {
    case BoxOwner::ConfigDialog:
      if (frmConfig_ != nullptr) window = frmConfig_->Handle();
      break;
    case BoxOwner::ProgressWindow:
      window = ProgressWindowHandle();
      break;
    case BoxOwner::MainWindow:
      break;
  }
  return window != nullptr ? window : hwnd_;
}

// --- MainWindowView ---

void TfrmMain::Present(const MainWindowState& state, MainParts changed) {
  using P = MainPart;
  const auto setText = [](HWND control, std::string_view text) {
    SetWindowTextW(control, FromUtf8(text).c_str());
  };
  if (changed.Has(P::Caption)) setText(hwnd_, state.Caption);
  if (changed.Has(P::VersionLabel)) setText(Control("Label2"), state.VersionLabel);
  if (changed.Has(P::PortLabel)) setText(Control("Label3"), state.PortLabel);
  if (changed.Has(P::Guidance) && WindowText(Control("Label1")) != state.Guidance) {
    setText(Control("Label1"), state.Guidance);
    FitGuidance();
  }
  if (changed.Has(P::StatusText)) {
    SendMessageW(Control("StatusBar1"), SB_SETTEXTW, 0,
                 reinterpret_cast<LPARAM>(FromUtf8(state.StatusText).c_str()));
  }
  if (changed.Has(P::Lamp) && lampWindow_ != nullptr) {
    setText(lampWindow_, LampName(state.LampShown));
    InvalidateRect(lampWindow_, nullptr, FALSE);
    UpdateWindow(lampWindow_);
  }
  if (changed.Has(P::WriteEnabled)) EnableWindow(Control("btnWRITE"), state.WriteEnabled);
  if (changed.Has(P::Files)) ShowRows(state.Files);
  if (changed.Has(P::Memo)) {
    HWND memo = Control("Memo1");
    const MemoUpdate update = MemoChange(memoLines_, state.MemoLines);
    if (update.Clear) SetWindowTextW(memo, L"");
    for (std::size_t i = update.FirstAdded; i < state.MemoLines.size(); ++i) {
      // At the end of the text, after a line break unless it is the first
      // line; the memo scrolls to show it.
      const std::wstring added = (i > 0 ? L"\r\n" : L"") + FromUtf8(state.MemoLines[i]);
      const int end = GetWindowTextLengthW(memo);
      SendMessageW(memo, EM_SETSEL, static_cast<WPARAM>(end), end);
      SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
      SendMessageW(memo, EM_SCROLLCARET, 0, 0);
    }
    memoLines_ = state.MemoLines.size();
  }
  HWND progress = Control("ProgressBar");
  if (changed.Has(P::ProgressRange)) {
    SendMessageW(progress, PBM_SETRANGE32, static_cast<WPARAM>(state.ProgressMinimum),
                 state.ProgressMaximum);
  }
  if (changed.Has(P::ProgressPosition)) {
    SendMessageW(progress, PBM_SETPOS, static_cast<WPARAM>(state.ProgressPosition), 0);
  }
  if (changed.Has(P::ProgressBarVisible)) {
    ShowWindow(progress, state.ProgressBarVisible ? SW_SHOWNA : SW_HIDE);
  }
  if (changed.Has(P::RateLine)) {
    HWND label = Control("lblRate");
    setText(label, state.RateLine);
    ShowWindow(label, state.RateLine.empty() ? SW_HIDE : SW_SHOWNA);
  }
  if (changed.Has(P::ProgressWindow)) ShowProgressWindow(state);
  if (changed.Has(P::WindowEnabled)) {
    EnableWindow(hwnd_, state.WindowEnabled);
    if (state.WindowEnabled && IsWindowVisible(hwnd_)) {
      SetActiveWindow(hwnd_);
      // Disabling the window took the focus from its control; when it was
      // active all along, no activation gives it back.
      if (GetActiveWindow() == hwnd_ && (GetFocus() == nullptr || GetFocus() == hwnd_)) {
        GiveFocusBack();
      }
    }
  }
}

void TfrmMain::ShowRows(const FileRows& rows) {
  HWND grid = Control("grdFileList");
  if (grid == nullptr) return;
  for (int column = 0; column < FileGridColumns; ++column) {
    std::wstring heading = FromUtf8(rows.Headings[static_cast<std::size_t>(column)]);
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT;
    col.pszText = heading.data();
    ListView_SetColumn(grid, column, &col);
  }
  SendMessageW(grid, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(grid);
  const int count = static_cast<int>(rows.Rows.size());
  for (int row = 0; row < count; ++row) {
    const GridRow& cells = rows.Rows[static_cast<std::size_t>(row)];
    std::wstring first = FromUtf8(cells[0]);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = first.data();
    ListView_InsertItem(grid, &item);
    for (int column = 1; column < FileGridColumns; ++column) {
      std::wstring text = FromUtf8(cells[static_cast<std::size_t>(column)]);
      ListView_SetItemText(grid, row, column, text.data());
    }
  }
  if (rows.Current) {
    ListView_SetItemState(grid, *rows.Current, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(grid, *rows.Current, FALSE);
  }
  SendMessageW(grid, WM_SETREDRAW, TRUE, 0);
  // No name or date is cut, at any density.
  FitGridColumns();
}

void TfrmMain::ShowProgressWindow(const MainWindowState& state) {
  frmMsg_.Follow(
      state,
      [this, &state] {
        return std::make_unique<TfrmMsg>(hwnd_, MainWindowOrigin(), dpi_,
                                         state.ProgressWindowCaption,
                                         [this] { logic_.btnWCancelClick(); });
      },
      [](TfrmMsg& frmMsg) { frmMsg.Hide(); });
}

ScreenPoint TfrmMain::MainWindowOrigin() {
  RECT r{};
  GetWindowRect(hwnd_, &r);
  return ScreenPoint{r.left, r.top};
}

int TfrmMain::RunMessageBox(const MessageBoxRequest& box) {
  HWND owner = OwnerWindow(box.Owner);
  // Laid out at its owner's density: the main window's is the one it lays
  // itself out at (it follows WM_DPICHANGED). Its offset from the main window
  // is taken at the main window's.
  const ScreenPoint at = MessageBoxPlace(box.X, box.Y, MainWindowOrigin(), dpi_);
  return win32::RunMessageBox(owner, box.Look, at.X, at.Y,
                              owner == hwnd_ ? dpi_ : WindowDpi(owner));
}

std::optional<std::string> TfrmMain::RunFolderDialog(const std::string& initialFolder) {
  if (options_.FolderDialog) return options_.FolderDialog(hwnd_, initialFolder);
  return RunSelectDirectoryDialog(hwnd_, initialFolder);
}

int TfrmMain::RunConfigDialog(ConfigDialogLogic& dialog) {
  TfrmConfig frmConfig(dialog);
  frmConfig_ = &frmConfig;
  const struct Forget {
    const TfrmConfig*& Dialog;
    ~Forget() { Dialog = nullptr; }
  } forget{frmConfig_};
  return frmConfig.ShowModal(hwnd_);
}

void TfrmMain::CloseWindow() {
  PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

}  // namespace morvel::win32
