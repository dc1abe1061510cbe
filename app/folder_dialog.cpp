/*
 * Centres a window of the given outer size in an area, clamping it to the area's left and top
 * edges when it is larger.
 */
#include "app/folder_dialog.h"

namespace morvel {

ScreenOrigin CentredOn(const layout::Rect& area, int outerWidth, int outerHeight) {
  const int x = area.Left + (area.Width - outerWidth) / 2;
  const int y = area.Top + (area.Height - outerHeight) / 2;
  return ScreenOrigin{x < area.Left ? area.Left : x, y < area.Top ? area.Top : y};
}

}  // namespace morvel
