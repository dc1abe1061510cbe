#include "app/message_box_layout.h"

#include <algorithm>

namespace morvel {

MessageBoxGeometry LayOutMessageBox(const MessageBoxLook& look, ScreenSize text,
                                    std::span<const int> captionWidths) {
  using M = MessageBoxMetrics;
  MessageBoxGeometry box;
  int left = M::Margin;
  int contentHeight = text.height;
  if (look.Icon != MsgIcon::None) {
    box.Icon = ScreenRect{M::Margin, M::Margin, M::IconSize, M::IconSize};
    left += M::IconSize + M::IconGap;
    contentHeight = std::max(contentHeight, M::IconSize);
  }
  box.Text =
      ScreenRect{left, M::Margin + (contentHeight - text.height) / 2, text.width + 2, text.height};

  std::vector<int> widths;
  int rowWidth = 0;
  for (std::size_t i = 0; i < look.Buttons.size(); ++i) {
    const int caption = i < captionWidths.size() ? captionWidths[i] : 0;
    const int width = std::max(M::ButtonWidth, caption + M::ButtonPadding);
    if (!widths.empty()) rowWidth += M::ButtonGap;
    widths.push_back(width);
    rowWidth += width;
  }
  box.Client.width = std::max(left + box.Text.width + M::Margin, rowWidth + 2 * M::Margin);
  const int buttonTop = M::Margin + contentHeight + M::RowGap;
  box.Client.height = buttonTop + M::ButtonHeight + M::BottomMargin;
  int x = (box.Client.width - rowWidth) / 2;
  for (int width : widths) {
    box.Buttons.push_back(ScreenRect{x, buttonTop, width, M::ButtonHeight});
    x += width + M::ButtonGap;
  }
  return box;
}

}  // namespace morvel
