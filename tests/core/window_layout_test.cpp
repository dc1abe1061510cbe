/*
 * Checks the window descriptions: each WindowSpec lists ControlSpecs with name, parent, kind,
 * bounds, keyboard index, caption and flags. The tests read them through TabOrder, FindControl,
 * ClientRect, Shortcut, NeedsAccessibleName and FittedGridColumns. ClientRect gives a control's
 * rectangle in the window's client area, so the containment and overlap checks compare rectangles
 * in one space. Most tests loop over every window to check one rule of the table; the rest pin
 * down values in the main window or the configuration dialog.
 */
#include "app/window_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <string_view>

namespace morvel::layout {
namespace {

// The three windows the looping tests check; a window left out of this list is covered by none of
// them.
const WindowSpec* const AllWindows[] = {&MainWindow(), &ProgressWindow(), &ConfigDialog()};

// Turning the controls into names lets EXPECT_EQ print readable lists when a keyboard order
// differs.
std::vector<std::string_view> Names(const std::vector<const ControlSpec*>& controls) {
  std::vector<std::string_view> names;
  for (const ControlSpec* c : controls) names.push_back(c->Name);
  return names;
}

TEST(WindowLayout, KeyboardOrderOfEachWindow) {
  EXPECT_EQ(Names(TabOrder(MainWindow())),
            (std::vector<std::string_view>{"grdFileList", "btnWRITE", "btnClose", "btnReload",
                                           "btnBrowse", "btnConfig", "Memo1"}));
  EXPECT_EQ(Names(TabOrder(ConfigDialog())),
            (std::vector<std::string_view>{"btnOk", "btnCancel", "cmbCom"}));
  EXPECT_EQ(Names(TabOrder(ProgressWindow())), (std::vector<std::string_view>{"btnWCancel"}));
}

TEST(WindowLayout, NamesAreUniqueAndParentsExist) {
  for (const WindowSpec* window : AllWindows) {
    std::set<std::string_view> seen;
    for (const ControlSpec& control : window->Controls) {
      // insert().second is false for a name already seen, so a duplicate is reported once per
      // repeat. An empty Parent marks a top-level control.
      EXPECT_TRUE(seen.insert(control.Name).second) << window->Name << ": " << control.Name;
      if (!control.Parent.empty()) {
        EXPECT_NE(FindControl(*window, control.Parent), nullptr)
            << window->Name << ": " << control.Name << " has no parent " << control.Parent;
      }
    }
  }
}

TEST(WindowLayout, KeyboardIndexesAreDistinctAndOnlyOnFocusableKinds) {
  for (const WindowSpec* window : AllWindows) {
    std::set<int> indexes;
    for (const ControlSpec& control : window->Controls) {
      // A negative TabIndex keeps a control out of the keyboard order. Controls with an index must
      // have distinct values and be a button, grid, drop-down or memo.
      if (control.TabIndex < 0) continue;
      EXPECT_TRUE(indexes.insert(control.TabIndex).second) << control.Name;
      EXPECT_TRUE(control.Kind == ControlKind::Button || control.Kind == ControlKind::Grid ||
                  control.Kind == ControlKind::DropDown || control.Kind == ControlKind::Memo)
          << window->Name << ": " << control.Name << " takes the focus";
    }
  }
  // The rate line takes no focus from the keyboard.
  EXPECT_LT(FindControl(MainWindow(), "lblRate")->TabIndex, 0);
}

TEST(WindowLayout, EveryControlLiesInsideItsParent) {
  for (const WindowSpec* window : AllWindows) {
    for (const ControlSpec& control : window->Controls) {
      const Rect rect = *ClientRect(*window, control.Name);
      if (control.Parent.empty()) {
        // A top-level panel covers the client area; the window clips what is below it.
        const Rect client{0, 0, window->ClientWidth, window->ClientHeight};
        // A top-level panel must cover the whole client area, while any other top-level control
        // must lie inside it.
        if (control.Kind == ControlKind::Panel) {
          EXPECT_TRUE(rect.Contains(client)) << window->Name << ": " << control.Name;
        } else {
          EXPECT_TRUE(client.Contains(rect)) << window->Name << ": " << control.Name;
        }
        continue;
      }
      const ControlSpec& parent = *FindControl(*window, control.Parent);
      Rect inner = *ClientRect(*window, parent.Name);
      // Children of a bevel panel must also clear its border on every side. If BevelPanelBorder
      // were 2, a 100-wide panel at Left 10 would leave 96 from Left 12.
      if (parent.Kind == ControlKind::BevelPanel) {
        inner = Rect{inner.Left + BevelPanelBorder, inner.Top + BevelPanelBorder,
                     inner.Width - 2 * BevelPanelBorder, inner.Height - 2 * BevelPanelBorder};
      }
      EXPECT_TRUE(inner.Contains(rect)) << window->Name << ": " << control.Name;
    }
  }
}

TEST(WindowLayout, WhatTheUserWorksWithLiesInsideTheClientArea) {
  for (const WindowSpec* window : AllWindows) {
    const Rect client{0, 0, window->ClientWidth, window->ClientHeight};
    for (const ControlSpec& control : window->Controls) {
      // Only controls the user deals with are checked here: those in the keyboard order, plus
      // labels and pictures. Other panels may reach past the client area.
      if (control.TabIndex < 0 && control.Kind != ControlKind::Label &&
          control.Kind != ControlKind::Picture)
        continue;
      EXPECT_TRUE(client.Contains(*ClientRect(*window, control.Name)))
          << window->Name << ": " << control.Name;
    }
  }
}

TEST(WindowLayout, NoTwoFocusableControlsOverlap) {
  for (const WindowSpec* window : AllWindows) {
    const auto order = TabOrder(*window);
    for (std::size_t i = 0; i < order.size(); ++i) {
      // Starting j at i + 1 tests each pair of focusable controls once and never a control against
      // itself.
      for (std::size_t j = i + 1; j < order.size(); ++j) {
        EXPECT_FALSE(
            ClientRect(*window, order[i]->Name)->Overlaps(*ClientRect(*window, order[j]->Name)))
            << window->Name << ": " << order[i]->Name << " and " << order[j]->Name;
      }
    }
  }
}

TEST(WindowLayout, ShortcutsOfAWindowAreDistinct) {
  for (const WindowSpec* window : AllWindows) {
    std::set<char> letters;
    for (const ControlSpec& control : window->Controls) {
      // Shortcut returns 0 when a caption has none, so the condition skips those captions. Within
      // a window, each letter may be used only once.
      if (const char letter = Shortcut(control.Caption)) {
        EXPECT_TRUE(letters.insert(letter).second) << window->Name << ": " << control.Name;
      }
    }
  }
  std::string mainLetters;
  for (const ControlSpec* c : TabOrder(MainWindow())) {
    if (const char letter = Shortcut(c->Caption)) mainLetters += letter;
  }
  // Read in keyboard order, the main window's shortcut letters spell this sequence.
  EXPECT_EQ(mainLetters, "WORBC");
}

TEST(WindowLayout, ACaptionsShortcutLeadsToAFocusableControl) {
  for (const WindowSpec* window : AllWindows) {
    for (const ControlSpec& control : window->Controls) {
      // A control with a FocusTarget passes its shortcut on to another control. It must have a
      // shortcut letter, and the target must exist and be in the keyboard order.
      if (control.FocusTarget.empty()) continue;
      EXPECT_NE(Shortcut(control.Caption), 0) << control.Name;
      const ControlSpec* target = FindControl(*window, control.FocusTarget);
      ASSERT_NE(target, nullptr) << control.Name;
      EXPECT_GE(target->TabIndex, 0) << control.Name;
    }
  }
  EXPECT_EQ(FindControl(ConfigDialog(), "Panel2")->FocusTarget, "cmbCom");
}

TEST(WindowLayout, ShortcutLetter) {
  // The letter after a single '&' is returned in upper case. "&&" stands for a literal ampersand,
  // so "A&&B" has no shortcut while "A&&B&c" gives 'C'. A trailing '&' gives 0.
  EXPECT_EQ(Shortcut("Cl&ose"), 'O');
  EXPECT_EQ(Shortcut(" Com &Port"), 'P');
  EXPECT_EQ(Shortcut("Cancel"), 0);
  EXPECT_EQ(Shortcut("A&&B"), 0);
  EXPECT_EQ(Shortcut("A&&B&c"), 'C');
  EXPECT_EQ(Shortcut("end&"), 0);
}

TEST(WindowLayout, LampsShareOnePlaceInTheStatusBarsLampPanel) {
  const WindowSpec& main = MainWindow();
  // The three lamp pictures sit at one place and only green starts visible, so showing one lamp
  // and hiding the others changes the state in place.
  const Rect green = *ClientRect(main, "imgGreen");
  for (std::string_view lamp : {"imgRed", "imgYellow"}) {
    const Rect other = *ClientRect(main, lamp);
    EXPECT_EQ(other.Left, green.Left);
    EXPECT_EQ(other.Top, green.Top);
    EXPECT_FALSE(FindControl(main, lamp)->Visible);
  }
  EXPECT_TRUE(FindControl(main, "imgGreen")->Visible);
  // Inside the second status panel, which starts after the first.
  const ControlSpec& bar = *FindControl(main, "StatusBar1");
  // Bounds.Left is compared with the status panel widths, so the lamp must lie within the second
  // panel: at or after the first panel's width, and ending by the sum of the first two.
  const int lampLeft = FindControl(main, "imgGreen")->Bounds.Left;
  EXPECT_GE(lampLeft, StatusPanelWidths[0]);
  EXPECT_LE(lampLeft + LampSize, StatusPanelWidths[0] + StatusPanelWidths[1]);
  EXPECT_LE(StatusPanelWidths[0] + StatusPanelWidths[1], bar.Bounds.Width);
}

TEST(WindowLayout, GridColumnsFitTheGrid) {
  int total = 0;
  // The default column widths added together must not exceed the grid's own width.
  for (int width : GridColumnWidths) total += width;
  EXPECT_LE(total, FindControl(MainWindow(), "grdFileList")->Bounds.Width);
}

TEST(WindowLayout, ProgressBarLiesOverTheGuidanceTextAndStartsHidden) {
  const WindowSpec& main = MainWindow();
  // At the start the progress bar lies inside the guidance label and is hidden, and the write
  // button is disabled.
  EXPECT_TRUE(ClientRect(main, "Label1")->Contains(*ClientRect(main, "ProgressBar")));
  EXPECT_FALSE(FindControl(main, "ProgressBar")->Visible);
  EXPECT_FALSE(FindControl(main, "btnWRITE")->Enabled);
}

TEST(WindowLayout, TheRateLineStartsHiddenUnderTheProgressBar) {
  const WindowSpec& main = MainWindow();
  const ControlSpec& rate = *FindControl(main, "lblRate");
  EXPECT_EQ(rate.Kind, ControlKind::Label);
  EXPECT_EQ(rate.Parent, "Panel7");
  EXPECT_FALSE(rate.Visible);
  const Rect line = *ClientRect(main, "lblRate");
  const Rect bar = *ClientRect(main, "ProgressBar");
  // The rate line starts below the bar and spans at least its width, so when shown it does not
  // hide any part of the bar.
  EXPECT_GE(line.Top, bar.Bottom());
  EXPECT_LE(line.Left, bar.Left);
  EXPECT_GE(line.Right(), bar.Right());
}

TEST(WindowLayout, TheMemoIsReadOnlyButEnabled) {
  const ControlSpec& memo = *FindControl(MainWindow(), "Memo1");
  EXPECT_TRUE(memo.ReadOnly);
  EXPECT_TRUE(memo.Enabled);
  for (const WindowSpec* window : AllWindows) {
    for (const ControlSpec& control : window->Controls) {
      // The read-only flag appears only on memos; the main memo is read-only but stays enabled.
      if (control.ReadOnly) {
        EXPECT_EQ(control.Kind, ControlKind::Memo) << window->Name << ": " << control.Name;
      }
    }
  }
}

// Assistive technology reads a name for every control: a button or label its
// caption, every other control the table's name; and a role for each window.
TEST(WindowLayout, EveryControlHasANameForAssistiveTechnology) {
  for (const WindowSpec* window : AllWindows) {
    std::set<std::string_view> names;
    for (const ControlSpec& control : window->Controls) {
      // Buttons and labels need no entry of their own because their caption is read. Every other
      // kind needs an AccessibleName that no other control of the window uses.
      if (!NeedsAccessibleName(control.Kind)) continue;
      EXPECT_FALSE(control.AccessibleName.empty()) << window->Name << ": " << control.Name;
      // Two controls of one window are told apart by their names; the lamp's
      // pictures name its three states.
      EXPECT_TRUE(names.insert(control.AccessibleName).second)
          << window->Name << ": " << control.Name << " " << control.AccessibleName;
    }
  }
  EXPECT_EQ(FindControl(MainWindow(), "grdFileList")->AccessibleName, "Firmware files");
  EXPECT_EQ(FindControl(MainWindow(), "Memo1")->AccessibleName, "Write log");
  EXPECT_EQ(FindControl(MainWindow(), "ProgressBar")->AccessibleName, "Write progress");
  EXPECT_EQ(FindControl(MainWindow(), "imgGreen")->AccessibleName, "Ready");
  EXPECT_EQ(FindControl(MainWindow(), "imgRed")->AccessibleName, "Writing");
  EXPECT_EQ(FindControl(MainWindow(), "imgYellow")->AccessibleName, "Last write failed");
  EXPECT_TRUE(NeedsAccessibleName(ControlKind::Grid));
  EXPECT_FALSE(NeedsAccessibleName(ControlKind::Button));
  EXPECT_FALSE(NeedsAccessibleName(ControlKind::Label));
  EXPECT_EQ(MainWindow().Role, WindowRole::Frame);
  EXPECT_EQ(ProgressWindow().Role, WindowRole::Dialog);
  EXPECT_EQ(ConfigDialog().Role, WindowRole::Dialog);
}

TEST(WindowLayout, UnknownNames) {
  EXPECT_EQ(FindControl(MainWindow(), "btnNothing"), nullptr);
  EXPECT_FALSE(ClientRect(MainWindow(), "btnNothing").has_value());
}

// The list's columns at a density where the texts need more than the table's
// widths scaled: the columns that would cut their texts are widened, the
// empty last one gives up what that took, and wider columns stay.
TEST(WindowLayout, GridColumnsAreWidenedToTheirTexts) {
  struct Case {
    std::array<int, FileGridColumns> Widths;
    std::array<int, FileGridColumns> Fitting;
    std::array<int, FileGridColumns> Expected;
  };
  // Each column that is cut is widened to its text, and the last column gives up what that took.
  // Row two: 198 to 214 takes 16, so 78 becomes 62. Row three takes 30 + 16 = 46, leaving 32. Row
  // four needs 112, so the last column stops at 0. In row five, 300 already exceeds 230 and stays.
  const Case cases[] = {
      {{200, 198, 78}, {150, 190, 0}, {200, 198, 78}},  // everything fits
      {{200, 198, 78}, {150, 214, 0}, {200, 214, 62}},  // the date is cut: its column widens
      {{200, 198, 78}, {230, 214, 0}, {230, 214, 32}},  // both, the last column gives up
      {{200, 198, 78}, {260, 250, 0}, {260, 250, 0}},   // not below nothing
      {{300, 198, 78}, {230, 214, 0}, {300, 214, 62}},  // a column dragged wider stays
      {{200, 198, 78}, {0, 0, 0}, {200, 198, 78}},      // nothing measured
  };
  for (const Case& c : cases) {
    // Each failure is labelled with the row's measured widths.
    EXPECT_EQ(FittedGridColumns(c.Widths, c.Fitting), c.Expected)
        << testing::PrintToString(c.Fitting);
  }
}

}  // namespace
}  // namespace morvel::layout
