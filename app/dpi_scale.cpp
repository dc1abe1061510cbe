#include "app/dpi_scale.h"

#include <cstdint>

namespace morvel::layout {

int UsableDpi(int dpi) {
  return dpi > 0 ? dpi : DesignDpi;
}

int ScaleToDpi(int pixels, int dpi) {
  const std::int64_t product = static_cast<std::int64_t>(pixels) * UsableDpi(dpi);
  const std::int64_t half = DesignDpi / 2;
  const std::int64_t rounded =
      product >= 0 ? (product + half) / DesignDpi : -((-product + half) / DesignDpi);
  return static_cast<int>(rounded);
}

Rect ScaleToDpi(const Rect& rect, int dpi) {
  const int left = ScaleToDpi(rect.Left, dpi);
  const int top = ScaleToDpi(rect.Top, dpi);
  return Rect{left, top, ScaleToDpi(rect.Right(), dpi) - left,
              ScaleToDpi(rect.Bottom(), dpi) - top};
}

int DesignPixel(int devicePixel, int dpi) {
  // The estimate rounded down, then moved onto the pixel whose scaled span
  // [ScaleToDpi(p), ScaleToDpi(p + 1)) holds the device pixel, so that a
  // point lies in a scaled rectangle exactly when its design pixel lies in
  // the table's rectangle.
  const std::int64_t product = static_cast<std::int64_t>(devicePixel) * DesignDpi;
  const std::int64_t usable = UsableDpi(dpi);
  std::int64_t quotient = product / usable;
  if (product % usable < 0) --quotient;
  int pixel = static_cast<int>(quotient);
  while (ScaleToDpi(pixel, dpi) > devicePixel) --pixel;
  while (ScaleToDpi(pixel + 1, dpi) <= devicePixel) ++pixel;
  return pixel;
}

FontSpec ScaleToDpi(const FontSpec& font, int dpi) {
  FontSpec scaled = font;
  scaled.PixelHeight = ScaleToDpi(font.PixelHeight, dpi);
  return scaled;
}

ClientSize ScaledClientSize(const WindowSpec& window, int dpi) {
  return ClientSize{ScaleToDpi(window.ClientWidth, dpi), ScaleToDpi(window.ClientHeight, dpi)};
}

}  // namespace morvel::layout
