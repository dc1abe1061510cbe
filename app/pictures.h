// The pictures the program draws itself, as pixel data free of any toolkit:
// the logo under the version label (141 x 24) and the three status lamps
// (16 x 16 each). Each is made once; both windows draw these same pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "base/lamp.h"

namespace morvel {

inline constexpr int LogoWidth = 141;
inline constexpr int LogoHeight = 24;
inline constexpr int LampPictureSize = 16;

// Pixels as 0xAARRGGBB (alpha not premultiplied), rows from the top.
struct PixelPicture {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;

  std::uint32_t At(int x, int y) const {
    return Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                  static_cast<std::size_t>(x)];
  }
  // The picture laid over an opaque background of colour 0xRRGGBB: every pixel opaque.
  PixelPicture Over(std::uint32_t background) const;
};

// The colour of a lamp's body, 0xRRGGBB.
std::uint32_t LampColour(Lamp lamp);

const PixelPicture& LogoPicture();
const PixelPicture& LampPicture(Lamp lamp);

}  // namespace morvel
