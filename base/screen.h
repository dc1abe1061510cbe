// Points, sizes and rectangles in screen pixels, free of any window toolkit.
#pragma once

namespace morvel {

struct ScreenPoint {
  int x = 0;
  int y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

struct ScreenSize {
  int width = 0;
  int height = 0;
  bool operator==(const ScreenSize&) const = default;
};

struct ScreenRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// The top-left corner that centres a window of outer size `size` in `area`.
constexpr ScreenPoint CentredIn(ScreenSize size, ScreenRect area) {
  return ScreenPoint{area.left + (area.width - size.width) / 2,
                     area.top + (area.height - size.height) / 2};
}

}  // namespace morvel
