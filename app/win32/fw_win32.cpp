#include "app/win32/fw_win32.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>

#include "app/lamp_name.h"
#include "app/win32/U_Config_win32.h"
#include "app/win32/folder_dialog_win32.h"
#include "app/win32/message_box_win32.h"
#include "app/win32/text_win32.h"
#include "app/window_layout.h"
#include "base/lamp.h"

namespace morvel::win32 {

namespace {

DWORD Style() {
  return WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN | TitleStyle(layout::MainWindow());
}
// The main window carries the program's taskbar button.
DWORD ExStyle() {
  return WS_EX_APPWINDOW | WS_EX_CONTROLPARENT | TopmostExStyle(layout::MainWindow());
}
constexpr UINT_PTR SubclassId = 1;

COLORREF LampColour(int state) {
  switch (state) {
    case LampWriting:
      return RGB(225, 30, 30);
    case LampTrouble:
      return RGB(240, 200, 20);
    default:
      return RGB(40, 190, 40);
  }
}

COLORREF Darker(COLORREF c, int percent) {
  return RGB(GetRValue(c) * percent / 100, GetGValue(c) * percent / 100,
             GetBValue(c) * percent / 100);
}

}  // namespace

TfrmMain::TfrmMain(MainWindowOptions options)
    : options_(std::move(options)), logic_(*this, options_) {
  if (options_.ReplyTimeoutMs > 0) {
    logic_.Link().SetReplyTimeout(std::chrono::milliseconds(options_.ReplyTimeoutMs));
  }
}

TfrmMain::~TfrmMain() {
  frmMsg_.reset();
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
  const SIZE outer = ScaledOuterSize(spec, Style(), ExStyle(), SystemDpi());
  const POINT at = InitialPosition(spec, outer, nullptr, POINT{});
  const std::wstring caption = Widen(spec.Caption);
  CreateWindowExW(ExStyle(), ClassName, caption.c_str(), Style(), at.x, at.y, outer.cx, outer.cy,
                  nullptr, nullptr, instance, this);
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
  return hwnd_ != nullptr && IsDialogMessageW(hwnd_, &msg);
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
    case WM_ACTIVATE:
      // Activated while disabled: the program's foremost usable window takes it.
      if (LOWORD(wParam) == WA_ACTIVE && !IsWindowEnabled(hwnd)) {
        OnActivate(hwnd, LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

BOOL TfrmMain::OnCreate(HWND hwnd, LPCREATESTRUCT) {
  hwnd_ = hwnd;
  dpi_ = WindowDpi(hwnd);
  SendMessageW(
      hwnd, WM_SETFONT,
      reinterpret_cast<WPARAM>(fonts_.Get(layout::ScaleToDpi(layout::MainWindow().Font, dpi_))),
      FALSE);
  CreateWindowControls();
  logic_.ShowGrid();
  logic_.FormCreate();
  return TRUE;
}

void TfrmMain::OnDestroy(HWND) {
  frmMsg_.reset();
  hwnd_ = nullptr;
  if (options_.EndsMessageLoop) PostQuitMessage(0);
}

void TfrmMain::OnClose(HWND hwnd) {
  if (logic_.CanClose()) DestroyWindow(hwnd);
}

void TfrmMain::OnCommand(HWND, int id, HWND control, UINT code) {
  if (control == nullptr || code != BN_CLICKED) return;  // Enter/Esc without a button: nothing
  const std::string_view name = controls_.NameOf(id);
  if (name == "btnWRITE") {
    logic_.btnWRITEClick();
  } else if (name == "btnClose") {
    logic_.btnCloseClick();
  } else if (name == "btnReload") {
    logic_.btnReloadClick();
  } else if (name == "btnBrowse") {
    logic_.btnBrowseClick();
  } else if (name == "btnConfig") {
    logic_.btnConfigClick();
  }
}

LRESULT TfrmMain::OnNotify(HWND, int, NMHDR* header) {
  if (header->hwndFrom == Control("grdFileList") && header->code == LVN_ITEMCHANGED) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    if ((change->uNewState & LVIS_SELECTED) != 0 && (change->uOldState & LVIS_SELECTED) == 0) {
      logic_.GridRowBecameCurrent(change->iItem);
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
    const layout::Rect r = layout::ScaleToDpi(*logo, dpi_);
    DrawLogo(dc, RECT{r.Left, r.Top, r.Right(), r.Bottom()});
  }
  EndPaint(hwnd, &paint);
}

void TfrmMain::DrawLogo(HDC dc, const RECT& area) const {
  // The logo picture: 141 x 24 (at 96 DPI), drawn over the window's background.
  const auto scaled = [this](int pixels) { return layout::ScaleToDpi(pixels, dpi_); };
  RECT logo{area.left, area.top, area.right, area.top + scaled(24)};
  HFONT font = CreateFontW(-scaled(22), 0, 0, 0, FW_HEAVY, TRUE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                           DEFAULT_PITCH | FF_SWISS, L"Arial");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  RECT shadow = logo;
  OffsetRect(&shadow, scaled(1), scaled(1));
  SetTextColor(dc, RGB(170, 180, 200));
  DrawTextW(dc, L"MORVEL", -1, &shadow, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SetTextColor(dc, RGB(16, 48, 120));
  DrawTextW(dc, L"MORVEL", -1, &logo, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
  DeleteObject(font);
  // A thin red rule under the name.
  RECT rule{logo.left + scaled(14), logo.bottom + scaled(1), logo.right - scaled(14),
            logo.bottom + scaled(3)};
  HBRUSH red = CreateSolidBrush(RGB(200, 30, 40));
  FillRect(dc, &rule, red);
  DeleteObject(red);
}

void TfrmMain::DrawLamp(HDC dc, int left, int top) const {
  // 16 x 16 at 96 DPI.
  const auto scaled = [this](int pixels) { return layout::ScaleToDpi(pixels, dpi_); };
  const COLORREF colour = LampColour(lamp_);
  HPEN pen = CreatePen(PS_SOLID, 1, Darker(colour, 45));
  HBRUSH body = CreateSolidBrush(colour);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, body);
  Ellipse(dc, left + scaled(1), top + scaled(1), left + scaled(layout::LampSize - 1),
          top + scaled(layout::LampSize - 1));
  // A small highlight, as on a glass lamp.
  HBRUSH shine = CreateSolidBrush(RGB(255, 255, 255));
  HPEN none = static_cast<HPEN>(GetStockObject(NULL_PEN));
  SelectObject(dc, none);
  SelectObject(dc, shine);
  Ellipse(dc, left + scaled(4), top + scaled(4), left + scaled(8), top + scaled(7));
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(shine);
  DeleteObject(body);
  DeleteObject(pen);
}

void TfrmMain::OnDrawItem(HWND, const DRAWITEMSTRUCT* item) {
  // The lamp: a window of its own over the status bar's second panel, so
  // that it carries its state's name for assistive technology.
  if (item->hwndItem != lampWindow_) return;
  FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
  DrawLamp(item->hDC, item->rcItem.left, item->rcItem.top);
}

void TfrmMain::OnMouseMove(HWND, int x, int y, UINT) {
  // The layout table's pixels are at 96 DPI.
  BackgroundMouseMove(layout::DesignPixel(x, dpi_), layout::DesignPixel(y, dpi_));
}

void TfrmMain::OnDpiChanged(HWND hwnd, int dpi, const RECT* suggested) {
  dpi_ = layout::UsableDpi(dpi);
  // The system's rectangle keeps the window where the user sees it; the size
  // is the table's at the new density all the same.
  const SIZE outer = ScaledOuterSize(layout::MainWindow(), Style(), ExStyle(), dpi_);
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
  for (int column = 0; column < layout::GridColumnCount; ++column) {
    ListView_SetColumnWidth(grid, column, scaled(layout::GridColumnWidths[column]));
  }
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

LRESULT CALLBACK TfrmMain::ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR data) {
  if (message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE) {
    auto* self = reinterpret_cast<TfrmMain*>(data);
    HWND control = hwnd;
    // The grid's heading belongs to the grid.
    if (GetParent(hwnd) == self->Control("grdFileList")) control = GetParent(hwnd);
    self->ControlMouseMove(control);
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

void TfrmMain::CreateWindowControls() {
  const layout::WindowSpec& spec = layout::MainWindow();
  CreateControls(hwnd_, spec, fonts_, controls_, dpi_);

  // The grid: three columns, grid lines, whole rows selected.
  HWND grid = Control("grdFileList");
  ListView_SetExtendedListViewStyle(grid, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  for (int column = 0; column < layout::GridColumnCount; ++column) {
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_FMT;
    col.fmt = LVCFMT_LEFT;
    col.cx = layout::GridColumnWidths[column];
    col.pszText = const_cast<wchar_t*>(L"");
    ListView_InsertColumn(grid, column, &col);
  }

  // The status bar's second panel stays empty: the lamp lies over it.
  lampWindow_ = CreateLampWindow(hwnd_, LampAccessibleName(lamp_));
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
  for (HWND over : {progress, Control("lblRate")}) {
    SetWindowPos(over, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  SetWindowSubclass(Control("Memo1"), MemoProc, SubclassId, 0);

  // The guidance texts follow the mouse over these controls.
  for (std::string_view name : {"grdFileList", "btnConfig", "btnWRITE", "btnClose"}) {
    SetWindowSubclass(Control(name), ControlProc, SubclassId, reinterpret_cast<DWORD_PTR>(this));
  }
  if (HWND heading = ListView_GetHeader(grid)) {
    SetWindowSubclass(heading, ControlProc, SubclassId, reinterpret_cast<DWORD_PTR>(this));
  }
}

void TfrmMain::ControlMouseMove(HWND control) {
  const std::string_view name = controls_.NameOf(GetDlgCtrlID(control));
  logic_.MouseMovedOver(MainControlNamed(name), IsWindowEnabled(control) != FALSE);
}

void TfrmMain::BackgroundMouseMove(int x, int y) {
  // The control under the point: one that has no window of its own (a
  // picture, the guidance panel), a label, or a disabled control, which takes
  // no mouse input and leaves the move to the window. None: the bare panel.
  const layout::WindowSpec& spec = layout::MainWindow();
  for (const layout::ControlSpec& c : spec.Controls) {
    if (c.Name == "Panel1" || c.Parent == "StatusBar1") continue;
    const auto rect = layout::ClientRect(spec, c.Name);
    if (!rect || !rect->Contains(x, y)) continue;
    HWND hwnd = Control(c.Name);
    if (hwnd != nullptr && !IsWindowVisible(hwnd)) continue;
    logic_.MouseMovedOver(MainControlNamed(c.Name), hwnd == nullptr || IsWindowEnabled(hwnd));
    return;
  }
  logic_.MouseMovedOver(MainControl::Background, true);
}

HWND TfrmMain::BoxOwner() const {
  HWND active = GetActiveWindow();
  if (active != nullptr && active != hwnd_ && IsWindowVisible(active) && IsWindowEnabled(active)) {
    return active;
  }
  return hwnd_;
}

// --- UserInterface ---

void TfrmMain::SetStatusLamp(int state) {
  if (!IsLampState(state)) return;
  lamp_ = state;
  if (lampWindow_ != nullptr) {
    SetWindowTextW(lampWindow_, Widen(LampAccessibleName(state)).c_str());
    InvalidateRect(lampWindow_, nullptr, FALSE);
    UpdateWindow(lampWindow_);
  }
}

void TfrmMain::SetGuidanceText(std::string_view text) {
  std::wstring shown = Widen(text);
  if (shown == guidance_) return;
  guidance_ = shown;
  SetWindowTextW(Control("Label1"), shown.c_str());
}

void TfrmMain::SetMainWindowEnabled(bool enabled) {
  EnableWindow(hwnd_, enabled);
  if (enabled && IsWindowVisible(hwnd_)) SetActiveWindow(hwnd_);
}

ScreenPoint TfrmMain::MainWindowOrigin() {
  RECT r{};
  GetWindowRect(hwnd_, &r);
  return ScreenPoint{r.left, r.top};
}

void TfrmMain::SetProgressRange(int minimum, int maximum) {
  SendMessageW(Control("ProgressBar"), PBM_SETRANGE32, static_cast<WPARAM>(minimum), maximum);
}

void TfrmMain::SetProgressPosition(int position) {
  SendMessageW(Control("ProgressBar"), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void TfrmMain::ShowProgressBar(bool visible) {
  ShowWindow(Control("ProgressBar"), visible ? SW_SHOWNA : SW_HIDE);
}

void TfrmMain::SetRateLine(std::string_view text) {
  HWND label = Control("lblRate");
  SetWindowTextW(label, Widen(text).c_str());
  ShowWindow(label, text.empty() ? SW_HIDE : SW_SHOWNA);
}

void TfrmMain::CreateProgressWindow(std::string_view caption) {
  frmMsg_.reset();
  frmMsg_ = std::make_unique<TfrmMsg>(hwnd_, MainWindowOrigin(), caption,
                                      [this] { logic_.btnWCancelClick(); });
}

void TfrmMain::HideProgressWindow() {
  if (frmMsg_) frmMsg_->Hide();
}

void TfrmMain::ReleaseProgressWindow() {
  frmMsg_.reset();
}

int TfrmMain::ShowMessageAt(std::string_view text, int kind, MsgButtons buttons, int x, int y) {
  return RunMessageBox(BoxOwner(), DescribeMessageBox(text, kind, buttons), x, y);
}

void TfrmMain::ShowErrorReport(std::string_view text) {
  RunMessageBox(BoxOwner(), DescribeErrorReport(text), -1, -1);
}

// --- StartupView ---

void TfrmMain::SetVersionLabel(std::string_view text) {
  SetWindowTextW(Control("Label2"), Widen(text).c_str());
}

void TfrmMain::SetWindowCaption(std::string_view text) {
  SetWindowTextW(hwnd_, Widen(text).c_str());
}

void TfrmMain::SetPortLabel(std::string_view text) {
  SetWindowTextW(Control("Label3"), Widen(text).c_str());
}

// --- FirmwareListView ---

void TfrmMain::GridChanged() {
  HWND grid = Control("grdFileList");
  if (grid == nullptr) return;
  const FirmwareList& files = logic_.Files();
  for (int column = 0; column < layout::GridColumnCount; ++column) {
    std::wstring heading = Widen(files.Heading(column));
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT;
    col.pszText = heading.data();
    ListView_SetColumn(grid, column, &col);
  }
  SendMessageW(grid, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(grid);
  const int rows = files.ViewRowCount();
  for (int row = 0; row < rows; ++row) {
    const GridRow& cells = files.ViewRow(row);
    std::wstring first = Widen(cells[0]);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = first.data();
    ListView_InsertItem(grid, &item);
    for (int column = 1; column < layout::GridColumnCount; ++column) {
      std::wstring text = Widen(cells[static_cast<std::size_t>(column)]);
      ListView_SetItemText(grid, row, column, text.data());
    }
  }
  const std::optional<int> current = files.ViewCurrentRow();
  if (current && *current < rows) {
    ListView_SetItemState(grid, *current, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(grid, *current, FALSE);
  }
  SendMessageW(grid, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(grid, nullptr, TRUE);
}

void TfrmMain::WriteEnabledChanged(bool enabled) {
  EnableWindow(Control("btnWRITE"), enabled);
}

void TfrmMain::StatusTextChanged(std::string_view text) {
  SendMessageW(Control("StatusBar1"), SB_SETTEXTW, 0,
               reinterpret_cast<LPARAM>(Widen(text).c_str()));
}

void TfrmMain::AppendMemoLine(std::string_view line) {
  HWND memo = Control("Memo1");
  // At the end of the text, after a line break unless it is the first line;
  // the memo scrolls to show it.
  const std::wstring added = (memoHasLines_ ? L"\r\n" : L"") + Widen(line);
  memoHasLines_ = true;
  const int end = GetWindowTextLengthW(memo);
  SendMessageW(memo, EM_SETSEL, static_cast<WPARAM>(end), end);
  SendMessageW(memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
  SendMessageW(memo, EM_SCROLLCARET, 0, 0);
}

void TfrmMain::MemoCleared() {
  SetWindowTextW(Control("Memo1"), L"");
  memoHasLines_ = false;
}

// --- MainWindowView ---

std::optional<std::string> TfrmMain::RunFolderDialog(const std::string& initialFolder) {
  if (options_.FolderDialog) return options_.FolderDialog(hwnd_, initialFolder);
  return RunSelectDirectoryDialog(hwnd_, initialFolder);
}

int TfrmMain::RunConfigDialog(ConfigDialogLogic& dialog) {
  TfrmConfig frmConfig(dialog);
  return frmConfig.ShowModal(hwnd_);
}

void TfrmMain::CloseWindow() {
  PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

}  // namespace morvel::win32
