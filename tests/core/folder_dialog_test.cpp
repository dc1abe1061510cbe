#include "app/folder_dialog.h"

#include <gtest/gtest.h>

namespace morvel {
namespace {

TEST(FolderDialog, CentredOnTheWorkArea) {
  struct Case {
    layout::Rect Area;
    int Width;
    int Height;
    ScreenOrigin Expected;
  };
  const Case cases[] = {
      {{0, 0, 1024, 768}, 400, 300, {312, 234}},
      {{0, 0, 1024, 738}, 400, 300, {312, 219}},       // a task bar below
      {{60, 0, 964, 768}, 400, 300, {342, 234}},       // a task bar on the left
      {{0, 0, 1024, 768}, 401, 301, {311, 233}},       // odd sizes: half a pixel up and left
      {{1920, 0, 1280, 1024}, 400, 300, {2360, 362}},  // the work area of a second screen
      {{0, 0, 800, 600}, 1000, 700, {0, 0}},           // larger: the title bar stays on screen
      {{0, 0, 800, 600}, 1000, 300, {0, 150}},
      {{-1280, 0, 1280, 1024}, 1400, 300, {-1280, 362}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CentredOn(c.Area, c.Width, c.Height), c.Expected)
        << c.Area.Left << "," << c.Area.Top << " " << c.Width << "x" << c.Height;
  }
}

}  // namespace
}  // namespace morvel
