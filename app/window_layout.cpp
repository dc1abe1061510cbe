/*
 * The three windows' layouts as constant tables of controls, with the rules that every front end
 * applies to them. MainWindow, ProgressWindow and ConfigDialog hand out WindowSpecs whose Controls
 * spans point into the arrays below. FindControl, ClientRect and TabOrder read those tables by
 * control name, parent and keyboard order. WindowPosition, FittingFontHeight, FittedGridColumns
 * and Shortcut work out placement, font size, column widths and Alt letters from a table's values
 * and what the toolkit measures.
 */
#include "app/window_layout.h"

#include <algorithm>
#include <array>

#include "app/dpi_scale.h"
#include "app/main_window.h"
#include "base/lamp.h"

// Each table entry names only what differs from a control's defaults.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

namespace morvel::layout {

namespace {

// Fonts that several tables share; a control that names no font gets FontSpec's defaults, which
// equal Arial12.
constexpr FontSpec Arial12{FontFace::Arial, 12, false};
constexpr FontSpec Arial12Bold{FontFace::Arial, 12, true};
constexpr FontSpec System12Bold{FontFace::System, 12, true};
constexpr FontSpec Tahoma11{FontFace::Tahoma, 11, false};
constexpr FontSpec Courier11{FontFace::CourierNew, 11, false};

using K = ControlKind;

// The main window. Panel1 holds every visible control and reaches 3 pixels
// below the client area (the window clips it).
constexpr std::array MainControls{
    ControlSpec{.Name = "Panel1", .Kind = K::Panel, .Bounds = {0, 0, 617, 400}},
    ControlSpec{.Name = "grdFileList",
                .Kind = K::Grid,
                .Parent = "Panel1",
                .Bounds = {12, 12, 341, 161},
                .TabIndex = 0,
                .AccessibleName = "Firmware files"},
    ControlSpec{.Name = "btnReload",
                .Kind = K::Button,
                .Parent = "Panel1",
                .Bounds = {368, 12, 98, 25},
                .Caption = "&Reload",
                .TabIndex = 3},
    ControlSpec{.Name = "btnConfig",
                .Kind = K::Button,
                .Parent = "Panel1",
                .Bounds = {504, 12, 98, 25},
                .Caption = "&Configure",
                .TabIndex = 5},
    ControlSpec{.Name = "Label3",
                .Kind = K::Label,
                .Parent = "Panel1",
                .Bounds = {498, 42, 110, 15},
                .Caption = "COM Port:COM1",
                .Font = Arial12Bold,
                .Align = TextAlign::Center},
    ControlSpec{.Name = "btnBrowse",
                .Kind = K::Button,
                .Parent = "Panel1",
                .Bounds = {368, 60, 98, 25},
                .Caption = "&Browse",
                .TabIndex = 4},
    ControlSpec{.Name = "Label2",
                .Kind = K::Label,
                .Parent = "Panel1",
                .Bounds = {463, 95, 141, 15},
                .Caption = "MORVEL x.xx",
                .Font = System12Bold,
                .Align = TextAlign::Center},
    ControlSpec{.Name = "Image1",
                .Kind = K::Picture,
                .Parent = "Panel1",
                .Bounds = {463, 112, 141, 29},
                .AccessibleName = "MORVEL logo"},
    ControlSpec{.Name = "btnWRITE",
                .Kind = K::Button,
                .Parent = "Panel1",
                .Bounds = {368, 147, 98, 25},
                .Caption = "&WRITE",
                .TabIndex = 1,
                .Enabled = false},
    ControlSpec{.Name = "btnClose",
                .Kind = K::Button,
                .Parent = "Panel1",
                .Bounds = {502, 147, 98, 25},
                .Caption = "Cl&ose",
                .TabIndex = 2},
    // The write log: read-only, but enabled so that its text can be selected
    // and copied, with the mouse or from the keyboard (last in the keyboard order).
    ControlSpec{.Name = "Memo1",
                .Kind = K::Memo,
                .Parent = "Panel1",
                .Bounds = {12, 190, 341, 176},
                .Font = Courier11,
                .TabIndex = 6,
                .ReadOnly = true,
                .AccessibleName = "Write log"},
    ControlSpec{.Name = "Panel7",
                .Kind = K::BevelPanel,
                .Parent = "Panel1",
                .Bounds = {368, 190, 235, 177},
                .AccessibleName = "Guidance"},
    ControlSpec{.Name = "Label1",
                .Kind = K::Label,
                .Parent = "Panel7",
                .Bounds = {2, 2, 227, 169},
                .Font = Tahoma11,
                .WordWrap = true},
    ControlSpec{.Name = "ProgressBar",
                .Kind = K::ProgressBar,
                .Parent = "Panel7",
                .Bounds = {10, 74, 207, 25},
                .Visible = false,
                .AccessibleName = "Write progress"},
    // Under the progress bar while a write runs: block, speed and time left.
    ControlSpec{.Name = "lblRate",
                .Kind = K::Label,
                .Parent = "Panel7",
                .Bounds = {2, 104, 227, 16},
                .Font = Tahoma11,
                .Visible = false,
                .Align = TextAlign::Center},
    ControlSpec{.Name = "StatusBar1",
                .Kind = K::StatusBar,
                .Parent = "Panel1",
                .Bounds = {1, 370, 615, 28},
                .AccessibleName = "Status"},
    // The lamp: the picture shown names the state.
    ControlSpec{.Name = "imgGreen",
                .Kind = K::Picture,
                .Parent = "StatusBar1",
                .Bounds = {592, 7, 16, 16},
                .AccessibleName = LampName(Lamp::Ready)},
    ControlSpec{.Name = "imgRed",
                .Kind = K::Picture,
                .Parent = "StatusBar1",
                .Bounds = {592, 7, 16, 16},
                .Visible = false,
                .AccessibleName = LampName(Lamp::Writing)},
    ControlSpec{.Name = "imgYellow",
                .Kind = K::Picture,
                .Parent = "StatusBar1",
                .Bounds = {592, 7, 16, 16},
                .Visible = false,
                .AccessibleName = LampName(Lamp::Trouble)},
};

// These controls have no Parent, so their Bounds are in the progress window's client area; only
// the Cancel button takes the focus, since Label1 keeps TabIndex -1.
constexpr std::array ProgressControls{
    ControlSpec{.Name = "Label1",
                .Kind = K::Label,
                .Bounds = {14, 24, 158, 17},
                .Caption = "Now writing..."},
    ControlSpec{.Name = "btnWCancel",
                .Kind = K::Button,
                .Bounds = {56, 56, 75, 25},
                .Caption = "Cancel",
                .TabIndex = 0},
};

// Panel2 captions the drop-down: Shortcut(" Com &Port") gives 'P', and FocusTarget sends that
// shortcut to cmbCom, because the caption panel itself takes no focus.
constexpr std::array ConfigControls{
    ControlSpec{.Name = "Panel1", .Kind = K::Panel, .Bounds = {0, 0, 311, 139}, .Font = Tahoma11},
    ControlSpec{.Name = "Panel2",
                .Kind = K::CaptionPanel,
                .Parent = "Panel1",
                .Bounds = {26, 26, 105, 21},
                .Caption = " Com &Port",
                .Font = Tahoma11,
                .FocusTarget = "cmbCom"},
    ControlSpec{.Name = "cmbCom",
                .Kind = K::DropDown,
                .Parent = "Panel1",
                .Bounds = {138, 26, 145, 21},
                .Font = Tahoma11,
                .TabIndex = 2,
                .AccessibleName = "Com Port"},
    ControlSpec{.Name = "btnOk",
                .Kind = K::Button,
                .Parent = "Panel1",
                .Bounds = {130, 90, 75, 25},
                .Caption = "&Ok",
                .Font = Tahoma11,
                .TabIndex = 0},
    ControlSpec{.Name = "btnCancel",
                .Kind = K::Button,
                .Parent = "Panel1",
                .Bounds = {210, 90, 75, 25},
                .Caption = "&Cancel",
                .Font = Tahoma11,
                .TabIndex = 1},
};

// Minimise and close but no maximise; DesktopCentre makes WindowPosition centre it on the work
// area.
constexpr WindowSpec MainSpec{.Name = "frmMain",
                              .Caption = DesignCaption,
                              .ClientWidth = 617,
                              .ClientHeight = 397,
                              .Font = Arial12,
                              .Controls = MainControls,
                              .Buttons = TitleButtons::MinimiseAndClose,
                              .Place = Placement::DesktopCentre};
// No caption and no title buttons, so there is no close box or system menu; the window stays above
// the others, 150 pixels (at 96 DPI) right of and below the main window's corner.
constexpr WindowSpec ProgressSpec{.Name = "frmMsg",
                                  .ClientWidth = 186,
                                  .ClientHeight = 104,
                                  .Font = Arial12,
                                  .Controls = ProgressControls,
                                  .Buttons = TitleButtons::None,
                                  .StaysOnTop = true,
                                  .Place = Placement::OffsetFromMain,
                                  .PlacementOffset = 150,
                                  .Role = WindowRole::Dialog};
// Centred over the window that opens it, or over the work area when WindowPosition is given no
// owner.
constexpr WindowSpec ConfigSpec{.Name = "frmConfig",
                                .Caption = ConfigDialogTitle,
                                .ClientWidth = 311,
                                .ClientHeight = 139,
                                .Font = Tahoma11,
                                .Controls = ConfigControls,
                                .Buttons = TitleButtons::Close,
                                .Place = Placement::OverOwner,
                                .Role = WindowRole::Dialog};

}  // namespace

// Each spec is a namespace-scope constexpr object, so the returned reference and its Controls span
// stay valid for the whole run.
const WindowSpec& MainWindow() {
  return MainSpec;
}
const WindowSpec& ProgressWindow() {
  return ProgressSpec;
}
const WindowSpec& ConfigDialog() {
  return ConfigSpec;
}

ScreenPoint WindowPosition(const WindowSpec& window, ScreenSize outer, ScreenRect workArea,
                           std::optional<ScreenRect> owner, ScreenPoint mainOrigin, int dpi) {
  switch (window.Place) {
    // Only this case uses mainOrigin and dpi, and it ignores the outer size and the work area.
    case Placement::OffsetFromMain: {
      const int offset = ScaleToDpi(window.PlacementOffset, dpi);
      return ScreenPoint{mainOrigin.X + offset, mainOrigin.Y + offset};
    }
    case Placement::OverOwner:
      return CentredIn(outer, owner.value_or(workArea));
    // DesktopCentre, and any value outside the enum, falls through to centring on the work area.
    case Placement::DesktopCentre:
      break;
  }
  return CentredIn(outer, workArea);
}

bool NeedsAccessibleName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Button:
    case ControlKind::Label:
    case ControlKind::CaptionPanel:
    case ControlKind::Panel:
      return false;
    case ControlKind::BevelPanel:
    case ControlKind::Grid:
    case ControlKind::Picture:
    case ControlKind::Memo:
    case ControlKind::ProgressBar:
    case ControlKind::StatusBar:
    case ControlKind::DropDown:
      return true;
  }
  // A value outside the enum counts as needing a name.
  return true;
}

// A linear search that returns the first control with that name; names such as Label1 and Panel1
// repeat only across windows, and each search stays within one window.
const ControlSpec* FindControl(const WindowSpec& window, std::string_view name) {
  for (const ControlSpec& control : window.Controls) {
    if (control.Name == name) return &control;
  }
  return nullptr;
}

// Only Left and Top are shifted; the size stays the table's. For example, lblRate at (2, 104) in
// Panel7 at (368, 190), which is a bevel panel and adds 1, becomes (371, 295); Panel1 at (0, 0)
// then adds nothing. A Parent that names no control gives nullopt.
std::optional<Rect> ClientRect(const WindowSpec& window, std::string_view name) {
  const ControlSpec* control = FindControl(window, name);
  if (control == nullptr) return std::nullopt;
  Rect rect = control->Bounds;
  // Walk up the parents; a table never nests deeper than its control count.
  std::size_t depth = 0;
  // A cycle of Parent names ends after as many steps as the table has controls, and what has been
  // added so far is returned rather than the walk looping for ever.
  while (!control->Parent.empty() && depth++ < window.Controls.size()) {
    const ControlSpec* parent = FindControl(window, control->Parent);
    if (parent == nullptr) return std::nullopt;
    // A bevel panel's children start inside its single-pixel border; plain panels add no inset.
    const int inset = parent->Kind == ControlKind::BevelPanel ? BevelPanelBorder : 0;
    rect.Left += parent->Bounds.Left + inset;
    rect.Top += parent->Bounds.Top + inset;
    control = parent;
  }
  return rect;
}

// Heights are tried from design downwards, and the first that fits wins; `smallest` itself is
// never measured. With design 11, smallest 7 and a label 169 high, a wrapped height of 180 at 11
// and 160 at 10 gives 10. If nothing fits down to 8, the result is 7. If design ≤ smallest, design
// is returned untried.
int FittingFontHeight(int design, int smallest, int labelHeight,
                      const std::function<int(int pixelHeight)>& wrappedHeight) {
  for (int height = design; height > smallest; --height) {
    if (wrappedHeight(height) <= labelHeight) return height;
  }
  return std::min(design, smallest);
}

int FittingFontHeight(int design, int smallest, DrawnSize label,
                      const std::function<DrawnSize(int pixelHeight)>& drawn) {
  // Width is folded into the height test: with a label of {227, 169}, a drawing of {230, 150}
  // reports 170, and that height is rejected.
  return FittingFontHeight(design, smallest, label.Height, [&](int pixelHeight) {
    const DrawnSize size = drawn(pixelHeight);
    // Too wide counts as too tall: it does not fit at this height.
    return size.Width > label.Width ? label.Height + 1 : size.Height;
  });
}

// Controls with a negative TabIndex are left out. The stable sort keeps table order among equal
// indices, so the main window reads grid, WRITE, Close, Reload, Browse, Configure, then the log.
std::vector<const ControlSpec*> TabOrder(const WindowSpec& window) {
  std::vector<const ControlSpec*> order;
  for (const ControlSpec& control : window.Controls) {
    if (control.TabIndex >= 0) order.push_back(&control);
  }
  std::stable_sort(order.begin(), order.end(), [](const ControlSpec* a, const ControlSpec* b) {
    return a->TabIndex < b->TabIndex;
  });
  return order;
}

// For example, widths {133, 132, 52} with fitting {150, 140, 0} widen the first two columns by 17
// and 8, so the last column gets 52 − 25 = 27. The total stays 317.
std::array<int, FileGridColumns> FittedGridColumns(
    const std::array<int, FileGridColumns>& widths,
    const std::array<int, FileGridColumns>& fitting) {
  std::array<int, FileGridColumns> fitted = widths;
  int added = 0;
  // Every column but the last is widened to its fitting width when narrower; wider columns are
  // kept, and `added` counts the pixels taken.
  for (std::size_t column = 0; column + 1 < fitted.size(); ++column) {
    if (fitted[column] < fitting[column]) {
      added += fitting[column] - fitted[column];
      fitted[column] = fitting[column];
    }
  }
  // The last column shrinks by what was added, but not below zero or below its own fitting width.
  // So fitting {150, 120, 40} gives max(40, 35) = 40, and the total grows by 5.
  fitted.back() = std::max(fitting.back(), std::max(0, fitted.back() - added));
  return fitted;
}

char Shortcut(std::string_view caption) {
  // The loop stops one character short of the end, so a lone trailing '&' never yields a letter.
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    // "&&" is a literal ampersand: skip both characters, so "A && B" yields 0.
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    const char c = caption[i + 1];
    // Only ASCII a–z are raised to upper case ("Cl&ose" gives 'O'); digits and other characters
    // come back unchanged.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return 0;
}

}  // namespace morvel::layout
