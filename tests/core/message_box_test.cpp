// What a box shows and where it goes, decided before any window draws it.
#include "base/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvel {
namespace {

// Each message kind maps to a fixed caption and icon. The custom kind takes the application title,
// and the last row passes kind 9, which none of the named rows use, and expects an empty caption
// with no icon.
TEST(MessageBoxLook, CaptionAndIconFollowTheKind) {
  struct Case {
    int Kind;
    const char* Caption;
    MsgIcon Icon;
  };
  const Case cases[] = {{mtWarning, "警告", MsgIcon::Warning},
                        {mtError, "エラー", MsgIcon::Stop},
                        {mtInformation, "情報", MsgIcon::Information},
                        {mtConfirmation, "確認", MsgIcon::Question},
                        {mtCustom, "MORVEL for ZR-484 Series", MsgIcon::None},
                        {9, "", MsgIcon::None}};
  // The text passes through unchanged whatever the kind, and every row checks it.
  for (const Case& c : cases) {
    const MessageBoxLook look = DescribeMessageBox("text", c.Kind, mbOKOnly);
    EXPECT_EQ(look.Caption, c.Caption) << c.Kind;
    EXPECT_EQ(look.Icon, c.Icon) << c.Kind;
    EXPECT_EQ(look.Text, "text");
  }
}

// Gathers the button captions in display order so that a whole button row compares in one
// EXPECT_EQ.
std::vector<std::string> Captions(const MessageBoxLook& look) {
  std::vector<std::string> captions;
  for (const MsgBoxButton& b : look.Buttons) captions.emplace_back(b.Caption);
  return captions;
}

// Buttons come out in ascending bit order. Each row names which one answers Enter and which one
// answers Escape, as indexes into that order.
TEST(MessageBoxLook, ButtonsInBitOrderWithEnterAndEscapeButtons) {
  struct Case {
    const char* Name;
    MsgButtons Buttons;
    std::vector<std::string> Captions;
    std::vector<int> Results;
    int Enter;   // index into the buttons, -1 for none
    int Escape;  // the same
  };
  // With OK alone, the one button answers both Enter and Escape (index 0). Retry/Ignore has a
  // default but no Escape button. Abort/Help has neither, and Help closes nothing, so its result
  // is mrNone. An empty mask gives no buttons and -1 for both.
  const Case cases[] = {
      {"Ok", mbOKOnly, {"OK"}, {mrOk}, 0, 0},
      {"OkCancel", mbOKCancel, {"OK", "キャンセル"}, {mrOk, mrCancel}, 0, 1},
      {"YesNo",
       ButtonBit(mbYes) | ButtonBit(mbNo),
       {"はい(&Y)", "いいえ(&N)"},
       {mrYes, mrNo},
       0,
       1},
      {"RetryIgnore",
       ButtonBit(mbRetry) | ButtonBit(mbIgnore),
       {"再試行(&R)", "無視(&I)"},
       {mrRetry, mrIgnore},
       0,
       -1},
      {"AbortHelp",
       ButtonBit(mbAbort) | ButtonBit(mbHelp),
       {"中止(&A)", "ヘルプ(&H)"},
       {mrAbort, mrNone},
       -1,
       -1},
      {"None", 0, {}, {}, -1, -1},
  };
  for (const Case& c : cases) {
    const MessageBoxLook look = DescribeMessageBox("t", mtError, c.Buttons);
    EXPECT_EQ(Captions(look), c.Captions) << c.Name;
    std::vector<int> results;
    for (const MsgBoxButton& b : look.Buttons) results.push_back(b.Result);
    EXPECT_EQ(results, c.Results) << c.Name;
    EXPECT_EQ(look.DefaultButton, c.Enter) << c.Name;
    EXPECT_EQ(look.EscapeButton, c.Escape) << c.Name;
    // Closing the box by its frame gives mrCancel on every row, even where no Cancel button is
    // shown.
    EXPECT_EQ(look.CloseResult, mrCancel) << c.Name;
  }
  // Sets the MsgButtonCount low bits, (1 << count) - 1. For a count of 4 that is 16 - 1 = 0b1111,
  // so every button is requested at once.
  const MessageBoxLook all =
      DescribeMessageBox("t", mtError, (MsgButtons{1} << MsgButtonCount) - 1);
  ASSERT_EQ(all.Buttons.size(), static_cast<std::size_t>(MsgButtonCount));
  // Bit equals the index here only because every bit is set and buttons come in bit order.
  for (int bit = 0; bit < MsgButtonCount; ++bit) {
    EXPECT_EQ(all.Buttons[static_cast<std::size_t>(bit)].Bit, bit);
  }
  // With every button present, OK wins Enter and Cancel wins Escape over the other candidates such
  // as Yes and No.
  EXPECT_EQ(all.Buttons[static_cast<std::size_t>(all.DefaultButton)].Bit, mbOK);
  EXPECT_EQ(all.Buttons[static_cast<std::size_t>(all.EscapeButton)].Bit, mbCancel);
}

TEST(MessageBoxLook, ErrorReportHasTheApplicationTitleAStopIconAndOk) {
  const MessageBoxLook look = DescribeErrorReport("I/O error 5");
  EXPECT_EQ(look.Caption, "MORVEL for ZR-484 Series");
  EXPECT_EQ(look.Icon, MsgIcon::Stop);
  EXPECT_EQ(look.Text, "I/O error 5");
  EXPECT_EQ(Captions(look), std::vector<std::string>{"OK"});
}

// A negative coordinate centres the box on that axis and a non-negative one is used as given:
// (1000 - 200) / 2 = 400 and (800 - 100) / 2 = 350. The offset screen gives -1000 + 400 = -600 and
// 100 + 350 = 450, so ScreenRect is read as an origin plus a width and height.
TEST(MessageBoxPosition, CentredThenEachCoordinateThatIsNotNegative) {
  const ScreenRect screen{0, 0, 1000, 800};
  const ScreenSize box{200, 100};
  EXPECT_EQ(MessageBoxPosition(box, screen, -1, -1), (ScreenPoint{400, 350}));
  // Zero counts as a given coordinate and is not taken as "centre", while -5 centres just as -1
  // does.
  EXPECT_EQ(MessageBoxPosition(box, screen, 0, -5), (ScreenPoint{0, 350}));
  EXPECT_EQ(MessageBoxPosition(box, screen, -1, 200), (ScreenPoint{400, 200}));
  EXPECT_EQ(MessageBoxPosition(box, screen, 250, 150), (ScreenPoint{250, 150}));
  // A screen that does not start at the origin.
  EXPECT_EQ(MessageBoxPosition(box, ScreenRect{-1000, 100, 1000, 800}, -1, -1),
            (ScreenPoint{-600, 450}));
}

}  // namespace
}  // namespace morvel
