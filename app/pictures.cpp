#include "app/pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>

namespace morvel {

namespace {

// A colour with straight alpha, each part 0..1.
struct Colour {
  double R = 0, G = 0, B = 0, A = 0;
};

Colour Rgb(int r, int g, int b, double a = 1.0) {
  return Colour{r / 255.0, g / 255.0, b / 255.0, a};
}

Colour Scaled(Colour c, double factor) {
  return Colour{std::min(1.0, c.R * factor), std::min(1.0, c.G * factor),
                std::min(1.0, c.B * factor), c.A};
}

Colour Mix(Colour a, Colour b, double t) {
  return Colour{a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t,
                a.A + (b.A - a.A) * t};
}

// `top` laid over `bottom`.
Colour Over(Colour top, Colour bottom) {
  const double a = top.A + bottom.A * (1 - top.A);
  if (a <= 0) return Colour{};
  const auto part = [&](double t, double b) {
    return (t * top.A + b * bottom.A * (1 - top.A)) / a;
  };
  return Colour{part(top.R, bottom.R), part(top.G, bottom.G), part(top.B, bottom.B), a};
}

std::uint32_t Packed(Colour c) {
  const auto byte = [](double v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
  };
  return byte(c.A) << 24 | byte(c.R) << 16 | byte(c.G) << 8 | byte(c.B);
}

Colour Unpacked(std::uint32_t argb) {
  return Colour{((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                ((argb >> 24) & 0xFF) / 255.0};
}

// Each pixel is the average of 4 x 4 samples of `at` (points in pixel
// units), so that edges come out smooth.
PixelPicture Render(int width, int height, const std::function<Colour(double, double)>& at) {
  constexpr int Samples = 4;
  PixelPicture picture{width, height, {}};
  picture.Pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Averaged premultiplied, then back to straight alpha.
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < Samples; ++sy) {
        for (int sx = 0; sx < Samples; ++sx) {
          const Colour c = at(x + (sx + 0.5) / Samples, y + (sy + 0.5) / Samples);
          r += c.R * c.A;
          g += c.G * c.A;
          b += c.B * c.A;
          a += c.A;
        }
      }
      const Colour mean = a > 0 ? Colour{r / a, g / a, b / a, a / (Samples * Samples)} : Colour{};
      picture.Pixels.push_back(Packed(mean));
    }
  }
  return picture;
}

Colour LampBody(Lamp lamp) {
  return Unpacked(0xFF000000u | LampColour(lamp));
}

PixelPicture DrawLamp(Lamp lamp) {
  const Colour body = LampBody(lamp);
  const Colour light = Scaled(body, 1.75);
  const Colour dark = Scaled(body, 1 / 1.6);
  const Colour rim = Scaled(body, 1 / 2.2);
  return Render(LampPictureSize, LampPictureSize, [&](double x, double y) {
    const double centre = LampPictureSize / 2.0;
    const double distance = std::hypot(x - centre, y - centre);
    const double radius = centre - 1.0;
    if (distance > radius) return Colour{};
    if (distance > radius - 1.0) return rim;
    // Lit from the upper left.
    const double t = std::min(1.0, std::hypot(x - 6.0, y - 5.5) / 9.0);
    Colour c = t < 0.45 ? Mix(light, body, t / 0.45) : Mix(body, dark, (t - 0.45) / 0.55);
    // A small highlight, as on a glass lamp.
    const double hx = (x - 6.25) / 2.25, hy = (y - 5.0) / 1.5;
    if (hx * hx + hy * hy <= 1.0) c = Over(Rgb(255, 255, 255, 150 / 255.0), c);
    return c;
  });
}

// The letters of the product name, 5 x 7 cells each.
constexpr std::array<std::array<const char*, 7>, 6> NameGlyphs{{
    {"X...X", "XX.XX", "X.X.X", "X.X.X", "X...X", "X...X", "X...X"},  // M
    {".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."},  // O
    {"XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"},  // R
    {"X...X", "X...X", "X...X", "X...X", "X...X", ".X.X.", "..X.."},  // V
    {"XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"},  // E
    {"X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"},  // L
}};
constexpr int GlyphScale = 2;
constexpr int GlyphAdvance = 5 * GlyphScale + 3;
constexpr int NameLeft = 44;
constexpr int NameTop = (LogoHeight - 7 * GlyphScale) / 2;

// Whether a point lies on a letter of the name drawn from (left, top),
// slanted to the right.
bool OnName(double x, double y, double left, double top) {
  const double row = (y - top) / GlyphScale;
  if (row < 0 || row >= 7) return false;
  const double slant = (7 * GlyphScale - (y - top)) / 4.0;
  const double column = (x - left - slant) / GlyphScale;
  if (column < 0) return false;
  const int letter = static_cast<int>(column * GlyphScale) / GlyphAdvance;
  if (letter >= static_cast<int>(NameGlyphs.size())) return false;
  const double inLetter = column - letter * GlyphAdvance / static_cast<double>(GlyphScale);
  if (inLetter < 0 || inLetter >= 5) return false;
  return NameGlyphs[static_cast<std::size_t>(letter)][static_cast<std::size_t>(row)]
                   [static_cast<std::size_t>(inLetter)] == 'X';
}

// Whether a point lies inside the rounded rectangle (0, 0, w, h) with corner radius r.
bool InRoundedRect(double x, double y, double w, double h, double r) {
  if (x < 0 || y < 0 || x > w || y > h) return false;
  const double cx = std::clamp(x, r, w - r), cy = std::clamp(y, r, h - r);
  return std::hypot(x - cx, y - cy) <= r;
}

PixelPicture DrawLogo() {
  const Colour top = Rgb(70, 120, 200), middle = Rgb(20, 60, 150), bottom = Rgb(10, 35, 95);
  const Colour border = Rgb(8, 25, 70);
  const Colour gold = Rgb(255, 210, 60);
  return Render(LogoWidth, LogoHeight, [&](double x, double y) {
    // A rounded plate with a blue sheen and a dark border.
    if (!InRoundedRect(x, y, LogoWidth, LogoHeight, 5.0)) return Colour{};
    if (!InRoundedRect(x - 1, y - 1, LogoWidth - 2.0, LogoHeight - 2.0, 4.0)) return border;
    const double t = y / LogoHeight;
    Colour c = t < 0.5 ? Mix(top, middle, t / 0.5) : Mix(middle, bottom, (t - 0.5) / 0.5);
    // Three short waves and their source at the left end, for the radio.
    const double dx = x - 12.0, dy = y - 12.0, distance = std::hypot(dx, dy);
    const double angle = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
    if (distance <= 2.0) c = gold;
    for (int i = 0; i < 3; ++i) {
      const double radius = 4.0 + 3.5 * i;
      if (std::abs(angle) <= 50.0 && std::abs(distance - radius) <= 0.8) {
        c = Over(Colour{gold.R, gold.G, gold.B, (255 - 60 * i) / 255.0}, c);
      }
    }
    // The product name in white slanted capitals over a soft shadow.
    if (OnName(x - 1, y - 1, NameLeft, NameTop)) c = Over(Rgb(0, 0, 0, 110 / 255.0), c);
    if (OnName(x, y, NameLeft, NameTop)) c = Rgb(255, 255, 255);
    return c;
  });
}

}  // namespace

PixelPicture PixelPicture::Over(std::uint32_t background) const {
  PixelPicture opaque{Width, Height, {}};
  opaque.Pixels.reserve(Pixels.size());
  const Colour ground = Unpacked(0xFF000000u | background);
  for (std::uint32_t pixel : Pixels)
    opaque.Pixels.push_back(Packed(morvel::Over(Unpacked(pixel), ground)));
  return opaque;
}

std::uint32_t LampColour(Lamp lamp) {
  switch (lamp) {
    case Lamp::Writing:
      return 0xE11E1E;  // red
    case Lamp::Trouble:
      return 0xF0C814;  // yellow
    case Lamp::Ready:
      break;
  }
  return 0x28BE28;  // green
}

const PixelPicture& LogoPicture() {
  static const PixelPicture logo = DrawLogo();
  return logo;
}

const PixelPicture& LampPicture(Lamp lamp) {
  static const PixelPicture ready = DrawLamp(Lamp::Ready);
  static const PixelPicture writing = DrawLamp(Lamp::Writing);
  static const PixelPicture trouble = DrawLamp(Lamp::Trouble);
  switch (lamp) {
    case Lamp::Writing:
      return writing;
    case Lamp::Trouble:
      return trouble;
    case Lamp::Ready:
      break;
  }
  return ready;
}

}  // namespace morvel
