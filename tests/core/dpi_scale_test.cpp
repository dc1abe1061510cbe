#include "app/dpi_scale.h"

#include <gtest/gtest.h>

#include <string>

#include "app/window_layout.h"

namespace morvel::layout {
namespace {

constexpr int Densities[] = {96, 120, 144, 168, 192, 240, 288};

TEST(ScaleToDpi, PixelsRoundToNearestHalvesAwayFromZero) {
  struct Case {
    int Pixels;
    int Dpi;
    int Expected;
  };
  const Case cases[] = {
      {617, 96, 617},
      {617, 144, 926},  // 925.5
      {397, 144, 596},  // 595.5
      {617, 192, 1234},
      {617, 120, 771},  // 771.25
      {11, 144, 17},    // 16.5
      {-11, 144, -17},
      {1, 120, 1},  // 1.25
      {2, 120, 3},  // 2.5
      {-2, 120, -3},
      {0, 144, 0},
      {12, 72, 9},  // below the design density
      {617, 0, 617},
      {617, -144, 617},             // a failed query: laid out at 96
      {1'000'000, 480, 5'000'000},  // no overflow on the way
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleToDpi(c.Pixels, c.Dpi), c.Expected) << c.Pixels << " at " << c.Dpi;
  }
}

TEST(ScaleToDpi, RectanglesScaleTheirEdges) {
  const Rect grid = ScaleToDpi(Rect{12, 12, 341, 161}, 144);
  EXPECT_EQ(grid.Left, 18);
  EXPECT_EQ(grid.Top, 18);
  EXPECT_EQ(grid.Right(), 530);   // 353 * 1.5 = 529.5
  EXPECT_EQ(grid.Bottom(), 260);  // 173 * 1.5 = 259.5
  // Scaling the width (11 * 1.5 = 16.5, so 17) would end this one at 46, on
  // top of a neighbour that starts at 30 (45): the edges decide, so it is 16.
  const Rect odd = ScaleToDpi(Rect{19, 0, 11, 1}, 144);
  EXPECT_EQ(odd.Left, 29);  // 28.5
  EXPECT_EQ(odd.Width, 16);
  EXPECT_EQ(ScaleToDpi(Rect{30, 0, 5, 1}, 144).Left, odd.Right());
  EXPECT_EQ(ScaleToDpi(Rect{5, 6, 7, 8}, 96).Width, 7);
}

TEST(DesignPixel, DevicePixelsMapBackToTheTablesPixels) {
  struct Case {
    int Device;
    int Dpi;
    int Expected;
  };
  const Case cases[] = {
      {150, 144, 100}, {151, 144, 100}, {149, 144, 99}, {0, 144, 0},     {-1, 144, -1},
      {-2, 144, -1},   {-3, 144, -2},   {617, 96, 617}, {925, 144, 616}, {617, 0, 617},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesignPixel(c.Device, c.Dpi), c.Expected) << c.Device << " at " << c.Dpi;
  }
  // A device pixel lies in a scaled control exactly when its design pixel
  // lies in the table's control: every edge of every window, every density.
  for (const WindowSpec* window : {&MainWindow(), &ProgressWindow(), &ConfigDialog()}) {
    for (const ControlSpec& c : window->Controls) {
      const Rect r = *ClientRect(*window, c.Name);
      for (const int dpi : Densities) {
        const Rect scaled = ScaleToDpi(r, dpi);
        for (int x = scaled.Left - 2; x <= scaled.Right() + 2; ++x) {
          EXPECT_EQ(scaled.Contains(x, scaled.Top), r.Contains(DesignPixel(x, dpi), r.Top))
              << c.Name << " x " << x << " at " << dpi;
        }
        for (int y = scaled.Top - 2; y <= scaled.Bottom() + 2; ++y) {
          EXPECT_EQ(scaled.Contains(scaled.Left, y), r.Contains(r.Left, DesignPixel(y, dpi)))
              << c.Name << " y " << y << " at " << dpi;
        }
      }
    }
  }
}

TEST(ScaleToDpi, FontsKeepFaceAndWeight) {
  const FontSpec tahoma{FontFace::Tahoma, 11, false};
  const FontSpec scaled = ScaleToDpi(tahoma, 144);
  EXPECT_EQ(scaled.PixelHeight, 17);
  EXPECT_EQ(scaled.Face, FontFace::Tahoma);
  EXPECT_FALSE(scaled.Bold);
  EXPECT_TRUE(ScaleToDpi(FontSpec{FontFace::Arial, 12, true}, 192).Bold);
  EXPECT_EQ(ScaleToDpi(FontSpec{FontFace::Arial, 12, true}, 192).PixelHeight, 24);
}

TEST(ScaledClientSize, MainWindowAt144IsAboutHalfAsLargeAgain) {
  EXPECT_EQ(ScaledClientSize(MainWindow(), 144), (ClientSize{926, 596}));
  EXPECT_EQ(ScaledClientSize(MainWindow(), 96), (ClientSize{617, 397}));
  EXPECT_EQ(ScaledClientSize(MainWindow(), 0), (ClientSize{617, 397}));
  EXPECT_EQ(ScaledClientSize(MainWindow(), 192), (ClientSize{1234, 794}));
}

// At every density, each window keeps what the table promises at 96 DPI:
// a control that lies inside the client area still does (nothing clipped),
// controls that touch still touch, and controls apart stay apart.
TEST(ScaledLayout, EveryWindowKeepsItsShapeAtEveryDensity) {
  for (const WindowSpec* window : {&MainWindow(), &ProgressWindow(), &ConfigDialog()}) {
    const Rect client{0, 0, window->ClientWidth, window->ClientHeight};
    for (const int dpi : Densities) {
      const ClientSize size = ScaledClientSize(*window, dpi);
      const Rect scaledClient{0, 0, size.Width, size.Height};
      for (const ControlSpec& a : window->Controls) {
        const auto ra = ClientRect(*window, a.Name);
        ASSERT_TRUE(ra);
        const Rect sa = ScaleToDpi(*ra, dpi);
        const std::string where =
            std::string(window->Name) + "." + std::string(a.Name) + " at " + std::to_string(dpi);
        EXPECT_EQ(client.Contains(*ra), scaledClient.Contains(sa)) << where;
        EXPECT_GE(sa.Width, ra->Width) << where;
        EXPECT_GE(sa.Height, ra->Height) << where;
        for (const ControlSpec& b : window->Controls) {
          const Rect sb = ScaleToDpi(*ClientRect(*window, b.Name), dpi);
          const Rect rb = *ClientRect(*window, b.Name);
          EXPECT_EQ(ra->Right() == rb.Left, sa.Right() == sb.Left) << where << " / " << b.Name;
          EXPECT_EQ(ra->Bottom() == rb.Top, sa.Bottom() == sb.Top) << where << " / " << b.Name;
          EXPECT_EQ(ra->Overlaps(rb), sa.Overlaps(sb)) << where << " / " << b.Name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace morvel::layout
