/*
 * Turns the design metrics of a message box into pixels for a DPI, maps a box position asked for
 * in design units to that DPI, and lays out the box's icon, text and button row. LayOutMessageBox
 * takes metrics already scaled by MessageBoxMetricsAt and text and caption sizes measured by the
 * caller.
 */
#include "app/message_box_layout.h"

#include <algorithm>

#include "app/dpi_scale.h"

namespace morvel {

MessageBoxMetrics MessageBoxMetricsAt(int dpi) {
  const auto scaled = [dpi](int pixels) { return layout::ScaleToDpi(pixels, dpi); };
  const MessageBoxMetrics design;
  return MessageBoxMetrics{.Margin = scaled(design.Margin),
                           .BottomMargin = scaled(design.BottomMargin),
                           .IconSize = scaled(design.IconSize),
                           .IconGap = scaled(design.IconGap),
                           .ButtonWidth = scaled(design.ButtonWidth),
                           .ButtonHeight = scaled(design.ButtonHeight),
                           .ButtonPadding = scaled(design.ButtonPadding),
                           .ButtonGap = scaled(design.ButtonGap),
                           .RowGap = scaled(design.RowGap),
                           .TextSlack = scaled(design.TextSlack)};
}

// Only the offset from the main window's origin is scaled, so the box keeps its place relative to
// that window; a negative coordinate passes through unchanged.
ScreenPoint MessageBoxPlace(int x, int y, ScreenPoint mainOrigin, int dpi) {
  const auto place = [dpi](int at, int origin) {
    return at < 0 ? at : origin + layout::ScaleToDpi(at - origin, dpi);
  };
  return ScreenPoint{place(x, mainOrigin.X), place(y, mainOrigin.Y)};
}

MessageBoxGeometry LayOutMessageBox(const MessageBoxLook& look, ScreenSize text,
                                    std::span<const int> captionWidths,
                                    const MessageBoxMetrics& metrics) {
  const MessageBoxMetrics& m = metrics;
  MessageBoxGeometry box;
  int left = m.Margin;
  int contentHeight = text.Height;
  if (look.Icon != MsgIcon::None) {
    box.Icon = ScreenRect{m.Margin, m.Margin, m.IconSize, m.IconSize};
    left += m.IconSize + m.IconGap;
    contentHeight = std::max(contentHeight, m.IconSize);
  }
  // With an icon taller than the text, the text is centred on it: a 32-pixel icon and 20-pixel
  // text put the text 6 pixels below the margin.
  box.Text = ScreenRect{left, m.Margin + (contentHeight - text.Height) / 2,
                        text.Width + m.TextSlack, text.Height};

  std::vector<int> widths;
  int rowWidth = 0;
  for (std::size_t i = 0; i < look.Buttons.size(); ++i) {
    // A button without a measured caption counts as caption width 0, so it gets at least
    // ButtonWidth.
    const int caption = i < captionWidths.size() ? captionWidths[i] : 0;
    const int width = std::max(m.ButtonWidth, caption + m.ButtonPadding);
    if (!widths.empty()) rowWidth += m.ButtonGap;
    widths.push_back(width);
    rowWidth += width;
  }
  // Wide enough for the icon and text line and for the button row, each with a margin on both
  // sides.
  box.Client.Width = std::max(left + box.Text.Width + m.Margin, rowWidth + 2 * m.Margin);
  const int buttonTop = m.Margin + contentHeight + m.RowGap;
  box.Client.Height = buttonTop + m.ButtonHeight + m.BottomMargin;
  // The row is centred; an odd leftover pixel goes to the right.
  int x = (box.Client.Width - rowWidth) / 2;
  for (int width : widths) {
    box.Buttons.push_back(ScreenRect{x, buttonTop, width, m.ButtonHeight});
    x += width + m.ButtonGap;
  }
  return box;
}

}  // namespace morvel
