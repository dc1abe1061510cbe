// Points, sizes and rectangles in screen pixels, free of any window toolkit.
#pragma once

namespace morvel {

struct ScreenPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

struct ScreenSize {
  int Width = 0;
  int Height = 0;
  bool operator==(const ScreenSize&) const = default;
};

struct ScreenRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// The top-left corner that centres a window of outer size `size` in `area`.
constexpr ScreenPoint CentredIn(ScreenSize size, ScreenRect area) {
  return ScreenPoint{area.Left + (area.Width - size.Width) / 2,
                     area.Top + (area.Height - size.Height) / 2};
}

}  // namespace morvel
