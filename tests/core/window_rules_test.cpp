// The window rules that both windows take from the logic: the control under
// the pointer, where each window first shows, how a message box is laid out,
// how wide the port list opens, the configuration dialog's keys, the buttons'
// commands, the memo's update and the pictures both windows draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/config_dialog.h"
#include "app/main_window.h"
#include "app/message_box_layout.h"
#include "app/pictures.h"
#include "app/window_layout.h"

namespace morvel {
namespace {

// Every control shows and is enabled unless the map says otherwise.
std::function<ControlShown(std::string_view)> States(std::map<std::string, ControlShown> states) {
  return [states = std::move(states)](std::string_view name) {
    const auto found = states.find(std::string(name));
    return found == states.end() ? ControlShown{} : found->second;
  };
}

TEST(MainControlAt, FindsTheControlUnderThePointOverTheLayoutTable) {
  const layout::WindowSpec& spec = layout::MainWindow();
  const auto centre = [&](std::string_view name) {
    const layout::Rect r = *layout::ClientRect(spec, name);
    return std::pair{r.Left + r.Width / 2, r.Top + r.Height / 2};
  };
  struct Case {
    const char* Name;
    MainControl Expected;
  };
  const Case cases[] = {
      {"grdFileList", MainControl::FileList}, {"btnConfig", MainControl::Configure},
      {"btnWRITE", MainControl::Write},       {"btnClose", MainControl::Close},
      {"btnReload", MainControl::Other},      {"btnBrowse", MainControl::Other},
      {"Label3", MainControl::Other},         {"Image1", MainControl::Other},
      {"Label1", MainControl::Other},         {"Memo1", MainControl::Other},
      {"imgGreen", MainControl::Other},  // a picture of the status bar is the bar's
  };
  const auto all = States({});
  for (const Case& c : cases) {
    const auto [x, y] = centre(c.Name);
    EXPECT_EQ(MainControlAt(x, y, all), (ControlHit{c.Expected, true})) << c.Name;
  }
  // The bare background, and outside every control.
  EXPECT_EQ(MainControlAt(360, 5, all), (ControlHit{MainControl::Background, true}));
  // A disabled control is found with its state; a hidden one is looked through.
  const auto [wx, wy] = centre("btnWRITE");
  EXPECT_EQ(MainControlAt(wx, wy, States({{"btnWRITE", {true, false}}})),
            (ControlHit{MainControl::Write, false}));
  EXPECT_EQ(MainControlAt(wx, wy, States({{"btnWRITE", {false, true}}})),
            (ControlHit{MainControl::Background, true}));
  // The progress bar lies over the guidance text while it shows.
  const auto [px, py] = centre("ProgressBar");
  EXPECT_EQ(MainControlAt(px, py, all).Control, MainControl::Other);
}

TEST(MainCommandNamed, TheFiveButtonsAndNothingElse) {
  EXPECT_EQ(MainCommandNamed("btnWRITE"), MainCommand::Write);
  EXPECT_EQ(MainCommandNamed("btnClose"), MainCommand::Close);
  EXPECT_EQ(MainCommandNamed("btnReload"), MainCommand::Reload);
  EXPECT_EQ(MainCommandNamed("btnBrowse"), MainCommand::Browse);
  EXPECT_EQ(MainCommandNamed("btnConfig"), MainCommand::Configure);
  EXPECT_EQ(MainCommandNamed("grdFileList"), std::nullopt);
  EXPECT_EQ(MainCommandNamed("btnWCancel"), std::nullopt);
}

TEST(WindowPosition, OneRuleForEveryWindow) {
  const ScreenRect workArea{0, 0, 1280, 984};  // a taskbar of 40 pixels below
  const ScreenSize outer{623, 426};
  // The main window: centred on the work area, not the whole screen.
  EXPECT_EQ(layout::WindowPosition(layout::MainWindow(), outer, workArea, std::nullopt, {}),
            (ScreenPoint{328, 279}));
  // The progress window: 150 pixels right of and below the main window's corner.
  EXPECT_EQ(layout::WindowPosition(layout::ProgressWindow(), ScreenSize{192, 130}, workArea,
                                   std::nullopt, ScreenPoint{328, 279}),
            (ScreenPoint{478, 429}));
  // The configuration dialog: centred over its owner, else on the work area.
  const ScreenRect owner{328, 279, 623, 426};
  EXPECT_EQ(
      layout::WindowPosition(layout::ConfigDialog(), ScreenSize{317, 168}, workArea, owner, {}),
      (ScreenPoint{481, 408}));
  EXPECT_EQ(layout::WindowPosition(layout::ConfigDialog(), ScreenSize{317, 168},
                                   ScreenRect{0, 0, 1000, 800}, std::nullopt, {}),
            (ScreenPoint{341, 316}));
}

// A window laid out in device pixels takes the offset at the main window's
// density, so the progress window keeps its place over the scaled main window.
TEST(WindowPosition, TheProgressWindowsOffsetScalesWithTheDensity) {
  const ScreenRect workArea{0, 0, 1920, 1080};
  const ScreenPoint main{100, 50};
  const struct {
    int Dpi;
    int Offset;
  } cases[] = {{96, 150}, {120, 188}, {144, 225}, {192, 300}, {0, 150}};
  for (const auto& c : cases) {
    EXPECT_EQ(layout::WindowPosition(layout::ProgressWindow(), ScreenSize{280, 195}, workArea,
                                     std::nullopt, main, c.Dpi),
              (ScreenPoint{100 + c.Offset, 50 + c.Offset}))
        << c.Dpi;
  }
  // The centred windows do not move with it.
  EXPECT_EQ(layout::WindowPosition(layout::ConfigDialog(), ScreenSize{317, 168},
                                   ScreenRect{0, 0, 1000, 800}, std::nullopt, {}, 144),
            (ScreenPoint{341, 316}));
}

TEST(LayOutMessageBox, IconTextAndButtonsWhereBothWindowsPutThem) {
  const MessageBoxMetrics design;
  const MessageBoxLook look = DescribeMessageBox("Problem on COM port", mtError, mbOKCancel);
  const std::vector<int> captions{20, 90};  // "OK", and a caption wider than a button
  const MessageBoxGeometry box = LayOutMessageBox(look, ScreenSize{120, 15}, captions);
  ASSERT_TRUE(box.Icon.has_value());
  EXPECT_EQ(*box.Icon, (ScreenRect{12, 12, 32, 32}));
  // The text beside the icon, centred on the icon's height.
  EXPECT_EQ(box.Text, (ScreenRect{12 + 32 + 14, 12 + (32 - 15) / 2, 122, 15}));
  ASSERT_EQ(box.Buttons.size(), 2u);
  EXPECT_EQ(box.Buttons[0].Width, design.ButtonWidth);
  EXPECT_EQ(box.Buttons[1].Width, 90 + design.ButtonPadding);
  EXPECT_EQ(box.Buttons[0].Top, 12 + 32 + 16);
  EXPECT_EQ(box.Buttons[1].Left, box.Buttons[0].Left + box.Buttons[0].Width + design.ButtonGap);
  // The client is as wide as the wider of the text row and the button row, the
  // buttons centred in it.
  const int row = box.Buttons[1].Left + box.Buttons[1].Width - box.Buttons[0].Left;
  EXPECT_EQ(box.Client.Width, std::max(58 + 122 + 12, row + 24));
  EXPECT_EQ(box.Buttons[0].Left, (box.Client.Width - row) / 2);
  EXPECT_EQ(box.Client.Height, 12 + 32 + 16 + 25 + 10);

  // No icon: the text starts at the margin; a tall text sets the height.
  const MessageBoxGeometry plain =
      LayOutMessageBox(DescribeMessageBox("x", mtCustom, mbOKOnly), ScreenSize{400, 60}, {{10}});
  EXPECT_FALSE(plain.Icon.has_value());
  EXPECT_EQ(plain.Text, (ScreenRect{12, 12, 402, 60}));
  EXPECT_EQ(plain.Client.Height, 12 + 60 + 16 + 25 + 10);
  EXPECT_EQ(MessageBoxWrapWidth(ScreenRect{0, 0, 1920, 1080}), 960);
}

TEST(MessageBoxMetricsAt, EveryMetricScaledFrom96Dpi) {
  const MessageBoxMetrics design;
  EXPECT_EQ(MessageBoxMetricsAt(96), design);
  EXPECT_EQ(MessageBoxMetricsAt(0), design);  // a density that could not be read
  EXPECT_EQ(MessageBoxMetricsAt(144), (MessageBoxMetrics{.Margin = 18,
                                                         .BottomMargin = 15,
                                                         .IconSize = 48,
                                                         .IconGap = 21,
                                                         .ButtonWidth = 113,  // 112.5
                                                         .ButtonHeight = 38,  // 37.5
                                                         .ButtonPadding = 24,
                                                         .ButtonGap = 12,
                                                         .RowGap = 24,
                                                         .TextSlack = 3}));
  const MessageBoxMetrics at120 = MessageBoxMetricsAt(120);
  EXPECT_EQ(at120.ButtonWidth, 94);   // 93.75
  EXPECT_EQ(at120.ButtonHeight, 31);  // 31.25
  EXPECT_EQ(at120.IconSize, 40);
}

// At 144 DPI a box is laid out with the scaled metrics around the text as the
// box's font measured it there: nothing of the 96-DPI sizes is left.
TEST(LayOutMessageBox, AtAHigherDensityEveryPartIsScaled) {
  const MessageBoxLook look = DescribeMessageBox("Problem on COM port", mtError, mbOKCancel);
  const std::vector<int> captions{30, 135};  // "OK", and "キャンセル" wider than a button
  const MessageBoxGeometry box =
      LayOutMessageBox(look, ScreenSize{180, 23}, captions, MessageBoxMetricsAt(144));
  ASSERT_TRUE(box.Icon.has_value());
  EXPECT_EQ(*box.Icon, (ScreenRect{18, 18, 48, 48}));
  EXPECT_EQ(box.Text, (ScreenRect{18 + 48 + 21, 18 + (48 - 23) / 2, 183, 23}));
  ASSERT_EQ(box.Buttons.size(), 2u);
  EXPECT_EQ(box.Buttons[0].Width, 113);
  EXPECT_EQ(box.Buttons[0].Height, 38);
  EXPECT_EQ(box.Buttons[1].Width, 135 + 24);
  EXPECT_EQ(box.Buttons[0].Top, 18 + 48 + 24);
  EXPECT_EQ(box.Buttons[1].Left, box.Buttons[0].Left + 113 + 12);
  const int row = 113 + 12 + 159;
  EXPECT_EQ(box.Client.Width, std::max(87 + 183 + 18, row + 36));
  EXPECT_EQ(box.Client.Height, 18 + 48 + 24 + 38 + 15);
  // Every part lies inside the client area.
  for (const ScreenRect& part : box.Buttons) {
    EXPECT_LE(part.Left + part.Width, box.Client.Width);
    EXPECT_LE(part.Top + part.Height, box.Client.Height);
  }
  EXPECT_LE(box.Text.Left + box.Text.Width, box.Client.Width);
}

TEST(MessageBoxPlace, TheOffsetFromTheMainWindowScalesWithItsDensity) {
  const ScreenPoint main{200, 100};
  // "Problem on COM port" at the corner + 150, "Ok ?" at + 250, 150.
  EXPECT_EQ(MessageBoxPlace(350, 250, main, 96), (ScreenPoint{350, 250}));
  EXPECT_EQ(MessageBoxPlace(350, 250, main, 144), (ScreenPoint{425, 325}));
  EXPECT_EQ(MessageBoxPlace(450, 250, main, 144), (ScreenPoint{575, 325}));
  EXPECT_EQ(MessageBoxPlace(450, 250, main, 0), (ScreenPoint{450, 250}));
  // Centred in a direction stays centred; a box at the corner stays there.
  EXPECT_EQ(MessageBoxPlace(-1, 250, main, 144), (ScreenPoint{-1, 325}));
  EXPECT_EQ(MessageBoxPlace(350, -1, main, 192), (ScreenPoint{500, -1}));
  EXPECT_EQ(MessageBoxPlace(200, 100, main, 144), (ScreenPoint{200, 100}));
  // A main window partly off the screen's left or top edge.
  EXPECT_EQ(MessageBoxPlace(110, 50, ScreenPoint{-40, -100}, 144), (ScreenPoint{185, 125}));
}

TEST(PortListWidth, TheOpenListShowsTheWidestLabelWhole) {
  // A Linux label is wider than the closed box: the open list widens.
  EXPECT_EQ(PortListWidth(145, std::vector<int>{40, 201}, 17), 201 + 2 * PortListPadding + 17);
  // Short labels: the open list is as wide as the closed box.
  EXPECT_EQ(PortListWidth(145, std::vector<int>{30, 40}, 17), 145);
  EXPECT_EQ(PortListWidth(145, std::vector<int>{}, 17), 145);
}

TEST(ConfigDialogKey, OneRuleForEnterEscAndTheShortcut) {
  EXPECT_EQ(ConfigDialogKey('\r', false), ConfigKeyAction::PressFocusedButton);
  EXPECT_EQ(ConfigDialogKey('\x1b', false), ConfigKeyAction::Cancel);
  EXPECT_EQ(ConfigDialogKey('P', true), ConfigKeyAction::FocusPortList);
  EXPECT_EQ(ConfigDialogKey('P', false), ConfigKeyAction::None);
  EXPECT_EQ(ConfigDialogKey('\r', true), ConfigKeyAction::None);
  // The buttons' shortcuts come from their captions ("&Ok", "&Cancel").
  EXPECT_EQ(ConfigDialogKey('O', true), ConfigKeyAction::PressOk);
  EXPECT_EQ(ConfigDialogKey('C', true), ConfigKeyAction::PressCancel);
  EXPECT_EQ(ConfigDialogKey('X', true), ConfigKeyAction::None);
  // A letter alone is no shortcut: the focused control keeps it.
  for (char letter : {'O', 'C', 'P'}) {
    EXPECT_EQ(ConfigDialogKey(letter, false), ConfigKeyAction::None) << letter;
  }
}

TEST(MainWindowShortcut, AltWithTheLetterOfAButtonsCaptionOnly) {
  const struct {
    char Key;
    MainCommand Command;
  } shortcuts[] = {{'W', MainCommand::Write},
                   {'O', MainCommand::Close},
                   {'R', MainCommand::Reload},
                   {'B', MainCommand::Browse},
                   {'C', MainCommand::Configure}};
  for (const auto& s : shortcuts) {
    EXPECT_EQ(MainWindowShortcut(s.Key, true), s.Command) << s.Key;
    // The letter alone does nothing, whichever control has the focus.
    EXPECT_EQ(MainWindowShortcut(s.Key, false), std::nullopt) << s.Key;
    EXPECT_EQ(MainCommandControl(s.Command).empty(), false);
    EXPECT_EQ(MainCommandNamed(MainCommandControl(s.Command)), s.Command);
  }
  EXPECT_EQ(MainWindowShortcut('L', true), std::nullopt);  // "Cl&ose": the O, not the C or L
  EXPECT_EQ(MainWindowShortcut('X', true), std::nullopt);
  EXPECT_EQ(MainWindowShortcut(0, true), std::nullopt);
}

TEST(FocusOnActivation, TheControlThatHadItWhileItCanTakeIt) {
  std::vector<std::string> usable{"grdFileList", "btnWRITE",  "btnClose",
                                  "btnReload",   "btnBrowse", "btnConfig"};
  const auto can = [&usable](std::string_view name) {
    return std::find(usable.begin(), usable.end(), name) != usable.end();
  };
  EXPECT_EQ(FocusOnActivation("btnConfig", can), "btnConfig");
  EXPECT_EQ(FocusOnActivation("btnWRITE", can), "btnWRITE");
  // Nothing had it yet, or a name of no control: the first of the keyboard order.
  EXPECT_EQ(FocusOnActivation("", can), "grdFileList");
  EXPECT_EQ(FocusOnActivation("frmMain", can), "grdFileList");
  // WRITE was disabled meanwhile (a listing found nothing): the first that can take it.
  usable.erase(usable.begin() + 1);
  EXPECT_EQ(FocusOnActivation("btnWRITE", can), "grdFileList");
  usable.erase(usable.begin());
  EXPECT_EQ(FocusOnActivation("btnWRITE", can), "btnClose");
  usable.clear();
  EXPECT_EQ(FocusOnActivation("btnWRITE", can), "");
}

TEST(GridRowAt, TheRowUnderThePointOrNone) {
  // A list 337 wide and 157 high, its rows from 19 down, 18 high, 14 rows of
  // which the third is at the top.
  const GridRowsDrawn rows{
      .Width = 337, .Height = 157, .RowsTop = 19, .RowHeight = 18, .FirstShown = 2, .RowCount = 14};
  EXPECT_EQ(GridRowAt(rows, 40, 19), 2);
  EXPECT_EQ(GridRowAt(rows, 40, 36), 2);
  EXPECT_EQ(GridRowAt(rows, 40, 37), 3);
  EXPECT_EQ(GridRowAt(rows, 336, 156), 9);
  EXPECT_EQ(GridRowAt(rows, 40, 18), std::nullopt);   // the heading
  EXPECT_EQ(GridRowAt(rows, 40, 157), std::nullopt);  // below the list
  EXPECT_EQ(GridRowAt(rows, -1, 40), std::nullopt);   // left of it
  EXPECT_EQ(GridRowAt(rows, 337, 40), std::nullopt);  // right of it
  // Two rows: the empty part below them is no row.
  GridRowsDrawn two = rows;
  two.FirstShown = 0;
  two.RowCount = 2;
  EXPECT_EQ(GridRowAt(two, 40, 19 + 18 + 5), 1);
  EXPECT_EQ(GridRowAt(two, 40, 19 + 36), std::nullopt);
  EXPECT_EQ(GridRowAt(GridRowsDrawn{}, 0, 0), std::nullopt);
}

TEST(FittingFontHeight, TheTablesHeightWhereItFitsElseTheLargestThatFits) {
  // A text of 13 lines in a font h high: lines of h + h / 3 pixels.
  const auto thirteenLines = [](int h) { return 13 * (h + h / 3); };
  // 11: 13 x 14 = 182 > 169; 10: 13 x 13 = 169 fits.
  EXPECT_EQ(layout::FittingFontHeight(11, 7, 169, thirteenLines), 10);
  EXPECT_EQ(layout::FittingFontHeight(11, 7, 182, thirteenLines), 11);
  // None fits: the smallest.
  EXPECT_EQ(layout::FittingFontHeight(11, 7, 20, thirteenLines), 7);
  // A design height below the smallest stays.
  EXPECT_EQ(layout::FittingFontHeight(6, 7, 20, thirteenLines), 6);
  // Each height is measured at most once, from the largest down.
  std::vector<int> asked;
  layout::FittingFontHeight(11, 7, 169, [&asked](int h) {
    asked.push_back(h);
    return 13 * (h + h / 3);
  });
  EXPECT_EQ(asked, (std::vector<int>{11, 10}));
}

// A text drawn wider than the label at some heights does not fit there,
// however few lines it has.
TEST(FittingFontHeight, ATextDrawnWiderThanTheLabelDoesNotFit) {
  // Two lines of h + 3 pixels; at 14 the first line is drawn 4 pixels past
  // the label's 284, at 13 within it.
  const auto drawn = [](int h) { return layout::DrawnSize{h == 14 ? 288 : 270, 2 * (h + 3)}; };
  EXPECT_EQ(layout::FittingFontHeight(14, 9, layout::DrawnSize{284, 211}, drawn), 13);
  EXPECT_EQ(layout::FittingFontHeight(14, 9, layout::DrawnSize{290, 211}, drawn), 14);
  // Too tall at 14 and 13: 12.
  EXPECT_EQ(layout::FittingFontHeight(14, 9, layout::DrawnSize{290, 30}, drawn), 12);
}

TEST(MemoChange, AppendsNewLinesAndStartsOverWhenEmptied) {
  const std::vector<std::string> lines{"Write 1: a.dat", "  failed"};
  EXPECT_EQ(MemoChange(0, lines).Clear, false);
  EXPECT_EQ(MemoChange(1, lines).FirstAdded, 1u);
  EXPECT_EQ(MemoChange(2, lines).FirstAdded, 2u);  // nothing new
  EXPECT_TRUE(MemoChange(2, {}).Clear);
  EXPECT_TRUE(MemoChange(0, {}).Clear);  // emptied, whatever the memo shows
  EXPECT_TRUE(MemoChange(3, lines).Clear);
  EXPECT_EQ(MemoChange(3, lines).FirstAdded, 0u);
}

TEST(ProgressWindowChangeFor, ANewWindowForEachAttemptHiddenAtTheBoxGoneAfter) {
  MainWindowState state;
  EXPECT_FALSE(ProgressWindowChangeFor(false, 0, state).Exists);
  state.ProgressWindow = ProgressWindowState::Shown;
  state.ProgressWindowSerial = 1;
  const ProgressWindowChange first = ProgressWindowChangeFor(false, 0, state);
  EXPECT_TRUE(first.Exists && first.Create && first.Shown);
  const ProgressWindowChange same = ProgressWindowChangeFor(true, 1, state);
  EXPECT_TRUE(same.Exists && same.Shown);
  EXPECT_FALSE(same.Create);
  state.ProgressWindow = ProgressWindowState::Hidden;
  const ProgressWindowChange hidden = ProgressWindowChangeFor(true, 1, state);
  EXPECT_TRUE(hidden.Exists);
  EXPECT_FALSE(hidden.Create || hidden.Shown);
  // The next attempt's window replaces the one still held.
  state.ProgressWindow = ProgressWindowState::Shown;
  state.ProgressWindowSerial = 2;
  EXPECT_TRUE(ProgressWindowChangeFor(true, 1, state).Create);
  state.ProgressWindow = ProgressWindowState::None;
  EXPECT_FALSE(ProgressWindowChangeFor(true, 2, state).Exists);
}

std::uint8_t Red(std::uint32_t p) {
  return static_cast<std::uint8_t>(p >> 16);
}
std::uint8_t Green(std::uint32_t p) {
  return static_cast<std::uint8_t>(p >> 8);
}
std::uint8_t Blue(std::uint32_t p) {
  return static_cast<std::uint8_t>(p);
}
std::uint8_t Alpha(std::uint32_t p) {
  return static_cast<std::uint8_t>(p >> 24);
}

TEST(Pictures, OneLogoAndThreeLamps) {
  const PixelPicture& logo = LogoPicture();
  EXPECT_EQ(logo.Width, 141);
  EXPECT_EQ(logo.Height, 24);
  ASSERT_EQ(logo.Pixels.size(), 141u * 24u);
  // Transparent beyond its rounded corners, opaque inside, with white letters.
  EXPECT_EQ(Alpha(logo.At(0, 0)), 0);
  EXPECT_EQ(Alpha(logo.At(70, 12)), 255);
  int white = 0;
  for (std::uint32_t p : logo.Pixels) white += (p & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
  EXPECT_GT(white, 100);

  for (Lamp lamp : {Lamp::Ready, Lamp::Writing, Lamp::Trouble}) {
    const PixelPicture& picture = LampPicture(lamp);
    EXPECT_EQ(picture.Width, LampPictureSize);
    EXPECT_EQ(picture.Height, LampPictureSize);
    EXPECT_EQ(Alpha(picture.At(0, 0)), 0) << LampName(lamp);
    EXPECT_EQ(Alpha(picture.At(8, 8)), 255) << LampName(lamp);
  }
  // Each lamp in its own colour, well apart from the others.
  const std::uint32_t green = LampPicture(Lamp::Ready).At(8, 10);
  const std::uint32_t red = LampPicture(Lamp::Writing).At(8, 10);
  const std::uint32_t yellow = LampPicture(Lamp::Trouble).At(8, 10);
  EXPECT_GT(Green(green), Red(green) + 80);
  EXPECT_GT(Red(red), Green(red) + 80);
  EXPECT_GT(Red(yellow), Blue(yellow) + 80);
  EXPECT_GT(Green(yellow), Blue(yellow) + 80);
  // Laid over a background, every pixel is opaque and the corners take its colour.
  const PixelPicture over = LampPicture(Lamp::Ready).Over(0x102030);
  EXPECT_EQ(over.At(0, 0), 0xFF102030u);
  EXPECT_EQ(Alpha(over.At(8, 8)), 255);
}

TEST(Lamp, TheStatesKeepTheirCodesAndNames) {
  EXPECT_EQ(static_cast<int>(LampReady), 5);
  EXPECT_EQ(static_cast<int>(LampWriting), 2);
  EXPECT_EQ(static_cast<int>(LampTrouble), 4);
  EXPECT_EQ(LampName(Lamp::Trouble), "Last write failed");
}

}  // namespace
}  // namespace morvel
