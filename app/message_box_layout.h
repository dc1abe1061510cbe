// How a message box is laid out, free of the toolkit: its metrics, where the
// text wraps, and where the icon, the text and each button go. A window
// measures the text and the button captions in its own font and places the
// parts where this says; MessageBoxPosition (base/message_box.h) places the box.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "base/message_box.h"
#include "base/screen.h"

namespace morvel {

struct MessageBoxMetrics {
  static constexpr int Margin = 12;        // around the content, left, top and right
  static constexpr int BottomMargin = 10;  // below the buttons
  static constexpr int IconSize = 32;
  static constexpr int IconGap = 14;  // between the icon and the text
  static constexpr int ButtonWidth = 75;
  static constexpr int ButtonHeight = 25;
  static constexpr int ButtonPadding = 16;  // a caption's width plus this, when wider
  static constexpr int ButtonGap = 8;
  static constexpr int RowGap = 16;  // between the content and the buttons
};

// The width at which a box's text wraps: half the screen's width.
constexpr int MessageBoxWrapWidth(ScreenRect screen) {
  return screen.width / 2;
}

struct MessageBoxGeometry {
  ScreenSize Client;
  std::optional<ScreenRect> Icon;   // none for a box without an icon
  ScreenRect Text;                  // the wrapped text, centred beside the icon
  std::vector<ScreenRect> Buttons;  // left to right, as look.Buttons
};

// text: the wrapped text's size in the box's font; captionWidths: each
// button caption's width in it, in the order of look.Buttons.
MessageBoxGeometry LayOutMessageBox(const MessageBoxLook& look, ScreenSize text,
                                    std::span<const int> captionWidths);

}  // namespace morvel
