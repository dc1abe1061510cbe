// The configuration dialog's decisions: what the list preselects, what Ok
// hands back, and the keys the dialog takes itself.
#include "app/config_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/message_box.h"
#include "support/recording_ui.h"

namespace morvel {
namespace {

using Ports = std::vector<PortOffer>;
using testing_support::RecordingUi;

// Each table case builds a dialog over its offered ports and checks three things: the labels are
// shown unchanged, which index is preselected, and that ChosenPort starts at the given port.
TEST(ConfigDialogLogic, PreselectsThePortByNameElseTheFirstLabel) {
  struct Case {
    const char* Name;
    int Port;
    Ports Offered;
    // The index into Offered that should be preselected, or nullopt when no entry is preselected.
    std::optional<std::size_t> Expected;
  };
  // Port 3 picks "COM3   (CBX-9)" at index 1 by its name before the blank. "COM30" is no match for
  // 3, so that case falls back to index 0. Port 1 matches "COM1" exactly, not "COM10". An empty
  // offer preselects nothing.
  const Case cases[] = {
      {"TaggedMatch", 3, {{1, "COM1"}, {3, "COM3   (CBX-9)"}, {30, "COM30"}}, 1},
      {"NoPrefixMatch", 3, {{1, "COM1"}, {30, "COM30"}}, 0},
      {"ExactNotLonger", 1, {{1, "COM1"}, {10, "COM10"}}, 0},
      {"DeviceAfterLabel", 5, {{4, "COM4"}, {5, "COM5   /dev/ttyUSB0"}}, 1},
      {"Empty", 3, {}, std::nullopt},
  };
  SharedState state;
  RecordingUi ui(state);
  for (const Case& c : cases) {
    const ConfigDialogLogic dialog(ui, c.Port, c.Offered);
    EXPECT_EQ(dialog.PortLabels(), LabelsOf(c.Offered)) << c.Name;
    EXPECT_EQ(dialog.InitialSelection(), c.Expected) << c.Name;
    EXPECT_EQ(dialog.ChosenPort, c.Port) << c.Name;
  }
}

TEST(ConfigDialogLogic, PortNameOfALabelIsItsTextUpToTheFirstBlank) {
  EXPECT_EQ(PortNameOfLabel("COM3   (CBX-9)"), "COM3");
  EXPECT_EQ(PortNameOfLabel("COM3"), "COM3");
}

TEST(ConfigDialogLogic, OkHandsBackTheSelectedLabelsNumber) {
  SharedState state;
  RecordingUi ui(state);
  ConfigDialogLogic dialog(ui, 1, {{1, "COM1"}, {12, "COM12   (CBX-7)"}});
  // Choosing index 1 sets ChosenPort to 12, the number paired with that label, replacing the
  // starting 1; no UI event is recorded.
  EXPECT_EQ(dialog.btnOkClick(1), mrOk);
  EXPECT_EQ(dialog.ChosenPort, 12);
  EXPECT_TRUE(ui.Events().empty());
}

TEST(ConfigDialogLogic, OkWithNothingSelectedReportsAndKeepsThePort) {
  SharedState state;
  RecordingUi ui(state);
  ConfigDialogLogic dialog(ui, 3, {});
  // With no selection, Ok still returns mrOk, shows one error box and leaves ChosenPort at 3.
  EXPECT_EQ(dialog.btnOkClick(std::nullopt), mrOk);
  EXPECT_EQ(dialog.ChosenPort, 3);
  EXPECT_EQ(ui.Events(),
            std::vector<std::string>{"box COM port Setting Error kind=1 buttons=4 at -1,-1"});
}

// The number comes with the port, never from its label's text.
TEST(ConfigDialogLogic, OkHandsBackThePortsNumberWhateverItsLabel) {
  SharedState state;
  RecordingUi ui(state);
  // "COMX" carries 9 and "COM1234" carries 1234, so the result cannot come from parsing the label.
  ConfigDialogLogic dialog(ui, 4, {{9, "COMX"}, {1234, "COM1234   /dev/ttyUSB0"}});
  EXPECT_EQ(dialog.btnOkClick(0), mrOk);
  EXPECT_EQ(dialog.ChosenPort, 9);
  EXPECT_EQ(dialog.btnOkClick(1), mrOk);
  EXPECT_EQ(dialog.ChosenPort, 1234);
  EXPECT_EQ(dialog.btnCancelClick(), mrCancel);
}

TEST(ConfigDialogLogic, AltPFocusesTheListAndEscCancels) {
  // With the second argument true, 'P' focuses the port list; Esc cancels only when that argument
  // is false.
  EXPECT_EQ(ConfigDialogKey('P', true), ConfigKeyAction::FocusPortList);
  EXPECT_EQ(ConfigDialogKey('P', false), ConfigKeyAction::None);
  EXPECT_EQ(ConfigDialogKey('\x1b', false), ConfigKeyAction::Cancel);
  EXPECT_EQ(ConfigDialogKey('\x1b', true), ConfigKeyAction::None);
  EXPECT_EQ(ConfigDialogKey('O', false), ConfigKeyAction::None);
  // Enter presses the focused button (there is no default button).
  EXPECT_EQ(ConfigDialogKey('\r', false), ConfigKeyAction::PressFocusedButton);
}

}  // namespace
}  // namespace morvel
