// The layout tables' pixels are at 96 dots per inch. A window that lays its
// controls out itself (the Win32 window) scales every position, size and font
// height to the dots per inch of the monitor it is on, at start and again when
// it moves to a monitor of another density.
#pragma once

#include "app/window_layout.h"

namespace morvel::layout {

// The density the layout tables are drawn for.
inline constexpr int DesignDpi = 96;

// A density to lay out at: dpi, or DesignDpi when dpi is not a usable value
// (0 or negative, as a failed query returns).
int UsableDpi(int dpi);

// pixels (at 96 DPI) at dpi, rounded to the nearest pixel, halves away from
// zero (as the system's MulDiv rounds): 617 at 144 DPI is 926, -11 is -17.
int ScaleToDpi(int pixels, int dpi);

// A rectangle at dpi. Its edges are scaled, not its size, so controls that
// touch at 96 DPI touch at every density and nothing gains or loses a pixel
// of overlap: {12, 12, 341, 161} at 144 DPI is {18, 18, 512, 241}.
Rect ScaleToDpi(const Rect& rect, int dpi);

// The pixel at 96 DPI whose scaled span holds a device pixel at dpi (a mouse
// position turned into the table's coordinates): a point lies in a scaled
// rectangle exactly when its design pixel lies in the table's rectangle.
// 150 at 144 DPI is 100, 151 is 100, -1 is -1.
int DesignPixel(int devicePixel, int dpi);

// A font at dpi: the character height scaled, face and weight kept.
FontSpec ScaleToDpi(const FontSpec& font, int dpi);

// The client area's size at dpi, for a window of the table.
struct ClientSize {
  int Width = 0;
  int Height = 0;
  friend bool operator==(const ClientSize&, const ClientSize&) = default;
};
ClientSize ScaledClientSize(const WindowSpec& window, int dpi);

}  // namespace morvel::layout
