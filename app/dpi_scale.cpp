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

FontSpec ScaleToDpi(const FontSpec& font, int dpi) {
  FontSpec scaled = font;
  scaled.PixelHeight = ScaleToDpi(font.PixelHeight, dpi);
  return scaled;
}

ClientSize ScaledClientSize(const WindowSpec& window, int dpi) {
  return ClientSize{ScaleToDpi(window.ClientWidth, dpi), ScaleToDpi(window.ClientHeight, dpi)};
}

}  // namespace morvel::layout
