// How a message box is laid out, free of the toolkit: its metrics, where the
// text wraps, and where the icon, the text and each button go. A window
// measures the text and the button captions in its own font and places the
// parts where this says; MessageBoxPosition (base/message_box.h) places the box.
// The metrics are pixels at 96 dots per inch; a window that lays its boxes out
// in device pixels (the Win32 one) takes them at its owner's density.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "base/message_box.h"
#include "base/screen.h"

namespace morvel {

struct MessageBoxMetrics {
  int Margin = 12;        // around the content, left, top and right
  int BottomMargin = 10;  // below the buttons
  int IconSize = 32;
  int IconGap = 14;  // between the icon and the text
  int ButtonWidth = 75;
  int ButtonHeight = 25;
  int ButtonPadding = 16;  // a caption's width plus this, when wider
  int ButtonGap = 8;
  int RowGap = 16;    // between the content and the buttons
  int TextSlack = 2;  // added to the text's measured width, so that no letter is cut
  bool operator==(const MessageBoxMetrics&) const = default;
};

// The metrics at dpi (every one scaled from 96 DPI as the layout tables are;
// 96 DPI when dpi is not a usable value): at 144 DPI a button is 113 x 38.
MessageBoxMetrics MessageBoxMetricsAt(int dpi);

// The width at which a box's text wraps: half the screen's width.
constexpr int MessageBoxWrapWidth(ScreenRect screen) {
  return screen.Width / 2;
}

// Where a positioned box goes on a main window laid out at dpi. The writing
// procedure places its boxes at the main window's outer corner plus an offset
// in pixels at 96 DPI (x, y as UserInterface::ShowMessageAt takes them); the
// offset is taken at dpi, as the main window's own pixels are, and a negative
// coordinate (centred on the screen) stays as it is. At 144 DPI a box at the
// corner + 150 goes to the corner + 225, where the progress window shows.
ScreenPoint MessageBoxPlace(int x, int y, ScreenPoint mainOrigin, int dpi);

struct MessageBoxGeometry {
  ScreenSize Client;
  std::optional<ScreenRect> Icon;   // none for a box without an icon
  ScreenRect Text;                  // the wrapped text, centred beside the icon
  std::vector<ScreenRect> Buttons;  // left to right, as look.Buttons
};

// text: the wrapped text's size in the box's font; captionWidths: each
// button caption's width in it, in the order of look.Buttons; all in the
// pixels of the metrics.
MessageBoxGeometry LayOutMessageBox(const MessageBoxLook& look, ScreenSize text,
                                    std::span<const int> captionWidths,
                                    const MessageBoxMetrics& metrics = {});

}  // namespace morvel
