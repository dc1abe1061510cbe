// The layout of the program's three windows as data: the main window, the
// progress window and the port configuration dialog. Each control has its
// kind, parent, position and size (pixels, relative to the parent's client
// area), caption, font, keyboard order and start-up state. A window front end
// creates its controls from these tables and nothing else, so every front end
// lays the windows out alike.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/screen.h"
#include "files/firmware_list.h"

namespace morvel::layout {

enum class ControlKind {
  Panel,         // a plain container (no border)
  BevelPanel,    // single border, lowered outer and raised inner bevel
  CaptionPanel,  // a sunken panel used as a caption, with text
  Grid,          // the file list: a report list with column headings
  Button,
  Label,
  Picture,
  Memo,  // multi-line text box
  ProgressBar,
  StatusBar,
  DropDown,  // drop-down list without typing
};

enum class FontFace { Arial, Tahoma, CourierNew, System };

// Character height in pixels at 96 dots per inch.
struct FontSpec {
  FontFace Face = FontFace::Arial;
  int PixelHeight = 12;
  bool Bold = false;
};

enum class TextAlign { Left, Center };

struct Rect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
  bool Contains(const Rect& inner) const {
    return inner.Left >= Left && inner.Top >= Top && inner.Right() <= Right() &&
           inner.Bottom() <= Bottom();
  }
  bool Contains(int x, int y) const { return x >= Left && y >= Top && x < Right() && y < Bottom(); }
  bool Overlaps(const Rect& other) const {
    return Left < other.Right() && other.Left < Right() && Top < other.Bottom() &&
           other.Top < Bottom();
  }
};

struct ControlSpec {
  std::string_view Name;
  ControlKind Kind = ControlKind::Label;
  std::string_view Parent;   // empty: the window's client area
  Rect Bounds;               // relative to the parent's client area
  std::string_view Caption;  // "&" marks the Alt shortcut
  FontSpec Font;
  int TabIndex = -1;    // keyboard order; -1: takes no focus
  bool Enabled = true;  // at creation
  bool Visible = true;  // at creation
  TextAlign Align = TextAlign::Left;
  bool WordWrap = false;
  // A memo whose text can be selected and copied but not edited.
  bool ReadOnly = false;
  // A caption's shortcut moves the focus to this control.
  std::string_view FocusTarget;
  // The name assistive technology (AT-SPI, MSAA, UI Automation) reads for a
  // control that shows no caption of its own (the list, the write log, the
  // progress bar, a picture, a panel). A button or label is named by its text.
  std::string_view AccessibleName;
};

// What a window is to assistive technology.
enum class WindowRole {
  Frame,   // the program's main window
  Dialog,  // a window that serves the main window for a while
};

// The buttons in a window's title bar (its border is fixed: not resizable).
enum class TitleButtons {
  None,              // a caption only: no system menu, no close box
  Close,             // the close box
  MinimiseAndClose,  // system menu, minimise and close; no maximise
};

// Where a window first shows.
enum class Placement {
  DesktopCentre,   // centred on the desktop
  OverOwner,       // centred over the window that opens it
  OffsetFromMain,  // PlacementOffset right of and below the main window's top-left corner
};

struct WindowSpec {
  std::string_view Name;
  std::string_view Caption;  // design caption (the program may replace it)
  int ClientWidth = 0;
  int ClientHeight = 0;
  FontSpec Font;
  std::span<const ControlSpec> Controls;
  TitleButtons Buttons = TitleButtons::Close;
  bool StaysOnTop = false;
  Placement Place = Placement::DesktopCentre;
  int PlacementOffset = 0;
  WindowRole Role = WindowRole::Frame;
};

// The main window's file grid: the widths of its columns (FileGridColumns,
// files/firmware_list.h) and the row height (the cells' height, the grid line
// not counted).
inline constexpr int GridColumnWidths[FileGridColumns] = {133, 132, 52};
inline constexpr int GridRowHeight = 18;
// The file list's columns made wide enough for what they show, at any
// density and in any font: a column narrower than fitting (the width the list
// needs for the column's heading and cells, as the toolkit measures them; 0
// when it does not know) is widened to it, and the last column, which shows
// nothing, gives up as much of its width as that took (down to nothing), so
// the columns fill the list as before. Wider columns (the table's, or a
// divider the user dragged) are kept.
std::array<int, FileGridColumns> FittedGridColumns(const std::array<int, FileGridColumns>& widths,
                                                   const std::array<int, FileGridColumns>& fitting);
// The main window's status bar: the folder panel and the lamp panel.
inline constexpr int StatusPanelWidths[2] = {580, 30};
// Inside a bevel panel its children start after the single border.
inline constexpr int BevelPanelBorder = 1;
// The lamp pictures in the status bar, 16 x 16 each.
inline constexpr int LampSize = 16;
// The progress bar's colour while a write runs: red, green, blue.
inline constexpr int ProgressBarColour[3] = {107, 194, 46};

const WindowSpec& MainWindow();
const WindowSpec& ProgressWindow();
const WindowSpec& ConfigDialog();

// Where a window of outer size `outer` first shows (its outer top-left
// corner), as its table's placement says: centred on the work area (the
// desktop without the taskbar), centred over its owner's outer rectangle (on
// the work area when it has none), or offset from the main window's outer
// top-left corner. The one rule of every window, whichever toolkit draws it.
// The offset is the table's, at 96 dots per inch, taken at dpi (the main
// window's density, for a window that places itself in device pixels).
ScreenPoint WindowPosition(const WindowSpec& window, ScreenSize outer, ScreenRect workArea,
                           std::optional<ScreenRect> owner, ScreenPoint mainOrigin, int dpi = 96);

// Whether a control of this kind needs an AccessibleName: every kind but those
// named by the caption they show (buttons, labels, caption panels) and the
// plain panel, which only holds other controls.
bool NeedsAccessibleName(ControlKind kind);

// A word-wrapped text is read whole, whatever font the system draws it in:
// where it does not fit its label at the table's character height it is
// drawn smaller. The largest height from `design` down to `smallest` at which
// the text, wrapped to the label's width, is no taller than the label
// (wrappedHeight(h): its height in a font h pixels high); `smallest` when
// none fits. Where the table's height fits, the text keeps it.
int FittingFontHeight(int design, int smallest, int labelHeight,
                      const std::function<int(int pixelHeight)>& wrappedHeight);
// The same where the text as drawn may reach past the width it is wrapped to
// (Wine draws its own Tahoma wider than its measures at some sizes: at 14
// pixels a line measured 279 pixels wide covers 288, and the label cuts its
// last word): drawn(h) is the width and height the text covers when it is
// drawn wrapped to the label's width in a font h pixels high, and the text
// fits where both lie within the label.
struct DrawnSize {
  int Width = 0;
  int Height = 0;
};
int FittingFontHeight(int design, int smallest, DrawnSize label,
                      const std::function<DrawnSize(int pixelHeight)>& drawn);
// The smallest character height of the guidance texts (at 96 DPI).
inline constexpr int SmallestGuidanceFont = 7;

// The control of that name, or nullptr.
const ControlSpec* FindControl(const WindowSpec& window, std::string_view name);
// The control's rectangle in the window's client coordinates (parents'
// positions and bevel borders added).
std::optional<Rect> ClientRect(const WindowSpec& window, std::string_view name);
// The controls that take the focus, in keyboard order.
std::vector<const ControlSpec*> TabOrder(const WindowSpec& window);
// The Alt shortcut letter of a caption (upper case), or 0: the letter after a
// single "&" ("&&" is a literal ampersand).
char Shortcut(std::string_view caption);

}  // namespace morvel::layout
