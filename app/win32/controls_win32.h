// Creating a window's controls from its layout table (app/window_layout.h):
// the native control for each kind, its font, its start-up state, and the
// keyboard order (the order of the child windows). The table's pixels are at
// 96 DPI; controls and fonts are laid out at the window's own density
// (app/dpi_scale.h), at creation and again when the density changes.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "app/dpi_scale.h"
#include "app/window_layout.h"

namespace morvel::win32 {

// The fonts of one window, created once per spec (face, character height in
// pixels at the density they are used at, weight) and deleted with the set.
class FontSet {
 public:
  FontSet() = default;
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;
  ~FontSet();
  HFONT Get(const layout::FontSpec& spec);

 private:
  std::map<std::tuple<int, int, bool>, HFONT> fonts_;
};

// The native controls of one window by name. Panels, bevel panels and
// pictures have no window of their own: the window paints them.
class ControlSet {
 public:
  HWND Get(std::string_view name) const;
  int Id(std::string_view name) const;
  // The control name of a child window's id, or empty.
  std::string_view NameOf(int id) const;
  void Add(std::string_view name, HWND hwnd, int id);
  // The label that names a control for assistive technology (CreateControls
  // gives one to a control without a caption of its own), or nullptr.
  HWND NameLabel(std::string_view name) const;
  void AddNameLabel(std::string_view name, HWND label);

 private:
  std::map<std::string, std::pair<HWND, int>, std::less<>> controls_;
  std::map<std::string, HWND, std::less<>> nameLabels_;
};

// Puts a control above its siblings, with its name label (if any) right
// before it, where MSAA and UI Automation look for it.
void RaiseControl(const ControlSet& controls, std::string_view name);

// The first id given to a window's controls: FirstControlId + table index.
inline constexpr int FirstControlId = 1000;

// Creates every control of the table that has a window of its own, as
// children of `window`, laid out at dpi, and orders them for the keyboard.
void CreateControls(HWND window, const layout::WindowSpec& spec, FontSet& fonts,
                    ControlSet& controls, int dpi = layout::DesignDpi);

// Moves and sizes every control of the table to its place at dpi and gives it
// (and the window itself) the table's font at dpi; redraws the window.
void LayOutControls(HWND window, const layout::WindowSpec& spec, FontSet& fonts,
                    const ControlSet& controls, int dpi);

// The density the window is laid out at: the dots per inch of its monitor
// (per-monitor aware), or of the system where the system cannot tell a
// window's own; 96 when neither answers.
int WindowDpi(HWND window);
// The system's density (that of the primary monitor at start).
int SystemDpi();
// The system's message font at dpi.
LOGFONTW MessageFontAt(int dpi);

// The status lamp's window: an owner-drawn static child of `window` (its
// parent draws it on WM_DRAWITEM), named for assistive technology by its text.
HWND CreateLampWindow(HWND window, std::string_view name);

// Drawn in the classic look, without the visual style of the theme, so that
// the colours the window gives it (a progress bar's PBM_SETBARCOLOR) are the
// ones shown. The class list is a single blank, which names no class of any
// theme: an empty one is taken by Wine as "no list given", and the control
// keeps the theme's own look (a blue bar under Wine's default theme).
void DrawWithoutVisualStyles(HWND control);

// The title-bar part of a window's style from its table: system menu,
// minimise box (dialogs get the close box with the system menu).
DWORD TitleStyle(const layout::WindowSpec& spec);
// WS_EX_TOPMOST for a window that stays on top.
DWORD TopmostExStyle(const layout::WindowSpec& spec);
// The top-left corner where the window first shows, for its outer size:
// centred on the work area, centred over `owner`, or offset from `mainOrigin`.
POINT InitialPosition(const layout::WindowSpec& spec, SIZE outer, HWND owner, POINT mainOrigin,
                      int dpi);

// A window style's outer size for the given client size (in pixels at dpi:
// the frame and title bar are those of that density).
SIZE OuterSize(int clientWidth, int clientHeight, DWORD style, DWORD exStyle,
               int dpi = layout::DesignDpi);
// The outer size of a window of the table at dpi.
SIZE ScaledOuterSize(const layout::WindowSpec& spec, DWORD style, DWORD exStyle, int dpi);

// The work area of the primary monitor.
RECT WorkArea();

// A window's text as UTF-8.
std::string WindowText(HWND hwnd);

}  // namespace morvel::win32
