/*
 * Turns the layout table into native Win32 controls and keeps track of them. CreateControls
 * creates a window for each table entry of a native kind, with ids counted by table position,
 * records them by name in a ControlSet, and then orders the child windows so that tab order and
 * caption shortcuts follow the table. LayOutControls later moves and re-fonts the same controls
 * for a new DPI. FontSet caches the fonts by face, pixel height and weight, and owns them. The DPI
 * helpers try per-monitor user32 functions looked up at run time and fall back to system-wide
 * values.
 */
#include "app/win32/controls_win32.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <vector>

#include "base/wide_text_win32.h"

namespace morvel::win32 {

using layout::ControlKind;
using layout::ControlSpec;

FontSet::~FontSet() {
  // Each cached font is deleted here, so the HFONTs that Get handed out stop being valid when the
  // set is destroyed.
  for (auto& [key, font] : fonts_) DeleteObject(font);
}

HFONT FontSet::Get(const layout::FontSpec& spec) {
  // Fonts are shared by face, height and weight; the same triple returns the cached handle instead
  // of creating another.
  const auto key = std::make_tuple(static_cast<int>(spec.Face), spec.PixelHeight, spec.Bold);
  if (auto found = fonts_.find(key); found != fonts_.end()) return found->second;
  // Arial stays the face for any FontFace outside the four cases.
  const wchar_t* face = L"Arial";
  switch (spec.Face) {
    case layout::FontFace::Arial:
      face = L"Arial";
      break;
    case layout::FontFace::Tahoma:
      face = L"Tahoma";
      break;
    case layout::FontFace::CourierNew:
      face = L"Courier New";
      break;
    case layout::FontFace::System:
      face = L"System";
      break;
  }
  // A negative height asks for the character height in pixels.
  HFONT font = CreateFontW(-spec.PixelHeight, 0, 0, 0, spec.Bold ? FW_BOLD : FW_NORMAL, FALSE,
                           FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
  fonts_.emplace(key, font);
  return font;
}

HWND ControlSet::Get(std::string_view name) const {
  auto found = controls_.find(name);
  // Null for names never added, including table entries that got no native window.
  return found == controls_.end() ? nullptr : found->second.first;
}

int ControlSet::Id(std::string_view name) const {
  auto found = controls_.find(name);
  // 0 for unknown names.
  return found == controls_.end() ? 0 : found->second.second;
}

std::string_view ControlSet::NameOf(int id) const {
  // A linear search; an empty view when no control has that id.
  for (const auto& [name, entry] : controls_) {
    if (entry.second == id) return name;
  }
  return {};
}

void ControlSet::Add(std::string_view name, HWND hwnd, int id) {
  // Adding a name again replaces its window and id.
  controls_[std::string(name)] = {hwnd, id};
}

HWND ControlSet::NameLabel(std::string_view name) const {
  auto found = nameLabels_.find(name);
  return found == nameLabels_.end() ? nullptr : found->second;
}

void ControlSet::AddNameLabel(std::string_view name, HWND label) {
  nameLabels_[std::string(name)] = label;
}

void RaiseControl(const ControlSet& controls, std::string_view name) {
  // The control is raised first and its name label after it, so the label ends up just before the
  // control in the child order.
  constexpr UINT Flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  if (HWND control = controls.Get(name)) SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, Flags);
  if (HWND label = controls.NameLabel(name)) SetWindowPos(label, HWND_TOP, 0, 0, 0, 0, Flags);
}

namespace {

// How much taller than its selection field a drop-down list's window is:
// the room of its open list (at 96 DPI).
constexpr int DropDownListHeight = 160;
// The selection field's item height below the control's height (at 96 DPI).
constexpr int DropDownFieldInset = 6;

int DropDownWindowHeight(const layout::Rect& r, int dpi) {
  return r.Height + layout::ScaleToDpi(DropDownListHeight, dpi);
}

HWND CreateNative(HWND window, const ControlSpec& c, const layout::Rect& r, int id, int dpi) {
  // A TabIndex below 0 leaves the control out of the tab stops.
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
  DWORD exStyle = 0;
  const wchar_t* cls = nullptr;
  if (c.Visible) style |= WS_VISIBLE;
  if (!c.Enabled) style |= WS_DISABLED;
  if (c.TabIndex >= 0) style |= WS_TABSTOP;
  switch (c.Kind) {
    case ControlKind::Panel:
    case ControlKind::BevelPanel:
    case ControlKind::Picture:
      // No native window. CreateControls skips these and never adds them to the ControlSet, though
      // they still take up an id.
      return nullptr;
    case ControlKind::Button:
      cls = WC_BUTTONW;
      style |= BS_PUSHBUTTON;
      break;
    case ControlKind::Label:
      cls = WC_STATICW;
      style |= (c.Align == layout::TextAlign::Center ? SS_CENTER : SS_LEFT);
      if (!c.WordWrap && c.Align != layout::TextAlign::Center) style |= SS_LEFTNOWORDWRAP;
      // A label without a shortcut shows its texts as they are ("&" included).
      if (c.WordWrap || layout::Shortcut(c.Caption) == 0) style |= SS_NOPREFIX;
      break;
    case ControlKind::CaptionPanel:
      cls = WC_STATICW;
      style |= SS_LEFT | SS_CENTERIMAGE | SS_SUNKEN;
      break;
    case ControlKind::Grid:
      cls = WC_LISTVIEWW;
      style |= LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER;
      exStyle |= WS_EX_CLIENTEDGE;
      break;
    case ControlKind::Memo:
      cls = WC_EDITW;
      style |= ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL;
      if (c.ReadOnly) style |= ES_READONLY;
      exStyle |= WS_EX_CLIENTEDGE;
      break;
    case ControlKind::ProgressBar:
      cls = PROGRESS_CLASSW;
      break;
    case ControlKind::StatusBar:
      cls = STATUSCLASSNAMEW;
      // The table places the status bar; it neither docks itself to the parent's bottom edge nor
      // resizes.
      style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
      break;
    case ControlKind::DropDown:
      cls = WC_COMBOBOXW;
      // CBS_DROPDOWNLIST allows choosing from the list only, with no typed text.
      style |= CBS_DROPDOWNLIST | WS_VSCROLL;
      break;
  }
  // A drop-down list's height includes its open list.
  const int height = c.Kind == ControlKind::DropDown ? DropDownWindowHeight(r, dpi) : r.Height;
  // The list and the progress bar draw no window text: theirs is their name
  // for assistive technology.
  const bool textIsName = c.Kind == ControlKind::Grid || c.Kind == ControlKind::ProgressBar;
  const std::wstring caption = FromUtf8(textIsName ? c.AccessibleName : c.Caption);
  // The id travels in the menu parameter, as it does for child windows, so WM_COMMAND reports it.
  return CreateWindowExW(exStyle, cls, caption.c_str(), style, r.Left, r.Top, r.Width, height,
                         window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

// The control's rectangle in the window's client area at dpi.
layout::Rect PlaceAt(const layout::WindowSpec& spec, const ControlSpec& c, int dpi) {
  // The client rectangle that ClientRect works out for the name takes precedence over the table's
  // fixed Bounds; only when it has none are Bounds used.
  return layout::ScaleToDpi(layout::ClientRect(spec, c.Name).value_or(c.Bounds), dpi);
}

// Assistive technology (MSAA, UI Automation) names a list, a text box or a
// progress bar by the label that comes right before it among its window's
// controls. Such a control gets a label of no size with its name from the
// table; the caption panel before the drop-down list is a label already.
bool TakesNameLabel(const ControlSpec& c) {
  switch (c.Kind) {
    case ControlKind::Grid:
    case ControlKind::Memo:
    case ControlKind::ProgressBar:
      return !c.AccessibleName.empty();
    default:
      return false;
  }
}

HWND CreateNameLabel(HWND window, const ControlSpec& c) {
  const std::wstring name = FromUtf8(c.AccessibleName);
  return CreateWindowExW(0, WC_STATICW, name.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                         0, 0, 0, 0, window, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Index -1 sets the height of the selection field, not of the list items: the control's height
// less the scaled inset.
void SetDropDownFieldHeight(HWND list, const layout::Rect& r, int dpi) {
  // The closed list's height is that of its selection field.
  SendMessageW(list, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
               r.Height - layout::ScaleToDpi(DropDownFieldInset, dpi));
}

}  // namespace

void CreateControls(HWND window, const layout::WindowSpec& spec, FontSet& fonts,
                    ControlSet& controls, int dpi) {
  int index = 0;
  for (const ControlSpec& c : spec.Controls) {
    // Ids count every table entry, skipped ones included, so a control's id is FirstControlId plus
    // its position in the table.
    const int id = FirstControlId + index++;
    const layout::Rect r = PlaceAt(spec, c, dpi);
    // Created first, so that it comes right before its control.
    if (TakesNameLabel(c)) controls.AddNameLabel(c.Name, CreateNameLabel(window, c));
    HWND hwnd = CreateNative(window, c, r, id, dpi);
    if (hwnd == nullptr) continue;
    SendMessageW(hwnd, WM_SETFONT,
                 reinterpret_cast<WPARAM>(fonts.Get(layout::ScaleToDpi(c.Font, dpi))), FALSE);
    // A memo holds as much text as it is given.
    if (c.Kind == ControlKind::Memo) SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);
    if (c.Kind == ControlKind::DropDown) SetDropDownFieldHeight(hwnd, r, dpi);
    controls.Add(c.Name, hwnd, id);
  }
  // The order of the child windows is the keyboard order: the focusable
  // controls first, each preceded by a caption whose shortcut leads to it
  // and by its name label.
  std::vector<HWND> order;
  // For each control in tab order, the captions that name it as FocusTarget come first, so that
  // their shortcut leads to it; its name label follows, then the control.
  for (const ControlSpec* c : layout::TabOrder(spec)) {
    for (const ControlSpec& caption : spec.Controls) {
      if (caption.FocusTarget == c->Name) {
        if (HWND h = controls.Get(caption.Name)) order.push_back(h);
      }
    }
    if (HWND label = controls.NameLabel(c->Name)) order.push_back(label);
    if (HWND h = controls.Get(c->Name)) order.push_back(h);
  }
  // Each window is placed right after the previous one, starting at the top, so the list's order
  // becomes the child order. Windows outside the list keep their places after them.
  HWND after = HWND_TOP;
  for (HWND h : order) {
    SetWindowPos(h, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = h;
  }
}

void LayOutControls(HWND window, const layout::WindowSpec& spec, FontSet& fonts,
                    const ControlSet& controls, int dpi) {
  SendMessageW(window, WM_SETFONT,
               reinterpret_cast<WPARAM>(fonts.Get(layout::ScaleToDpi(spec.Font, dpi))), FALSE);
  for (const ControlSpec& c : spec.Controls) {
    HWND hwnd = controls.Get(c.Name);
    if (hwnd == nullptr) continue;
    const layout::Rect r = PlaceAt(spec, c, dpi);
    const int height = c.Kind == ControlKind::DropDown ? DropDownWindowHeight(r, dpi) : r.Height;
    SetWindowPos(hwnd, nullptr, r.Left, r.Top, r.Width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(hwnd, WM_SETFONT,
                 reinterpret_cast<WPARAM>(fonts.Get(layout::ScaleToDpi(c.Font, dpi))), FALSE);
    if (c.Kind == ControlKind::DropDown) SetDropDownFieldHeight(hwnd, r, dpi);
  }
  // Frames and all children are redrawn in one pass after the moves.
  RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

namespace {

// The per-monitor calls of Windows 10 1607 and later, looked up at run time
// so that the program still starts on older systems.
template <typename Function>
Function User32Function(const char* name) {
  // GetModuleHandleW only finds user32, it does not load it. A missing function gives null, which
  // callers take as the signal to fall back.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

}  // namespace

int SystemDpi() {
  using GetDpiForSystemFunction = UINT(WINAPI*)();
  // Looked up once and kept in a static for later calls.
  static const auto getDpiForSystem = User32Function<GetDpiForSystemFunction>("GetDpiForSystem");
  if (getDpiForSystem != nullptr) return layout::UsableDpi(static_cast<int>(getDpiForSystem()));
  HDC screen = GetDC(nullptr);
  // Without a screen DC the value 0 goes to UsableDpi.
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return layout::UsableDpi(dpi);
}

int WindowDpi(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  // A null window also falls back to the system DPI.
  if (getDpiForWindow != nullptr && window != nullptr) {
    return layout::UsableDpi(static_cast<int>(getDpiForWindow(window)));
  }
  return SystemDpi();
}

LOGFONTW MessageFontAt(int dpi) {
  using ParametersForDpiFunction = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  static const auto parametersForDpi =
      User32Function<ParametersForDpiFunction>("SystemParametersInfoForDpi");
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (parametersForDpi != nullptr &&
      parametersForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0,
                       static_cast<UINT>(layout::UsableDpi(dpi)))) {
    return metrics.lfMessageFont;
  }
  // Older systems give the font at the system's density.
  metrics = NONCLIENTMETRICSW{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  LOGFONTW font = metrics.lfMessageFont;
  // MulDiv scales and rounds: a height of -12 at a system DPI of 96 becomes -18 for a usable DPI
  // of 144.
  font.lfHeight = MulDiv(font.lfHeight, layout::UsableDpi(dpi), SystemDpi());
  return font;
}

HWND CreateLampWindow(HWND window, std::string_view name) {
  const std::wstring text = FromUtf8(name);
  // Zero size and owner-drawn: it draws nothing by itself and carries the name as its text,
  // leaving the sizing and drawing to the parent.
  return CreateWindowExW(0, WC_STATICW, text.c_str(),
                         WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_OWNERDRAW, 0, 0, 0, 0, window,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

void DrawWithoutVisualStyles(HWND control) {
  // Theme names that match no class turn visual styles off for this control only.
  SetWindowTheme(control, L" ", L" ");
}

DWORD TitleStyle(const layout::WindowSpec& spec) {
  switch (spec.Buttons) {
    case layout::TitleButtons::None:
      return 0;
    case layout::TitleButtons::Close:
      return WS_SYSMENU;
    case layout::TitleButtons::MinimiseAndClose:
      return WS_SYSMENU | WS_MINIMIZEBOX;
  }
  // A value outside the enum adds no title buttons.
  return 0;
}

DWORD TopmostExStyle(const layout::WindowSpec& spec) {
  return spec.StaysOnTop ? WS_EX_TOPMOST : 0;
}

POINT InitialPosition(const layout::WindowSpec& spec, SIZE outer, HWND owner, POINT mainOrigin,
                      int dpi) {
  const RECT area = WorkArea();
  std::optional<ScreenRect> over;
  // Without an owner, or when its rectangle cannot be read, the position is worked out with no
  // window to centre over.
  if (RECT r{}; owner != nullptr && GetWindowRect(owner, &r)) {
    over = ScreenRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
  }
  const ScreenPoint at = layout::WindowPosition(
      spec, ScreenSize{outer.cx, outer.cy},
      ScreenRect{area.left, area.top, area.right - area.left, area.bottom - area.top}, over,
      ScreenPoint{mainOrigin.x, mainOrigin.y}, dpi);
  return POINT{at.X, at.Y};
}

SIZE OuterSize(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, int dpi) {
  using AdjustFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = User32Function<AdjustFunction>("AdjustWindowRectExForDpi");
  RECT r{0, 0, clientWidth, clientHeight};
  if (adjustForDpi == nullptr ||
      !adjustForDpi(&r, style, FALSE, exStyle, static_cast<UINT>(layout::UsableDpi(dpi)))) {
    // Reset before the fallback because the failed call may have changed r. AdjustWindowRectEx
    // then works at the system DPI rather than at dpi.
    r = RECT{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
  }
  return SIZE{r.right - r.left, r.bottom - r.top};
}

SIZE ScaledOuterSize(const layout::WindowSpec& spec, DWORD style, DWORD exStyle, int dpi) {
  const layout::ClientSize client = layout::ScaledClientSize(spec, dpi);
  return OuterSize(client.Width, client.Height, style, exStyle, dpi);
}

RECT WorkArea() {
  // The whole primary screen is the starting value for the work area query.
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

std::string WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  // Room is made for the NUL. The text is then cut to the characters actually copied: fewer if the
  // text changed in between, none on failure.
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return ToUtf8(text);
}

}  // namespace morvel::win32
