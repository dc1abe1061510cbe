// The main window's behaviours written once, as a table of scenarios: the
// user's actions, then what the window shows. Each window (Qt, Win32) runs the
// same table through a small driver of its own, so a behaviour that one window
// loses fails that window's run.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/lamp.h"
#include "base/message_box.h"

namespace morvel::testing_support {

// The keys a scenario presses on the focused control: AltLetter is Alt with
// a letter, Letter the letter alone.
enum class Key { Tab, Enter, Escape, Down, AltLetter, Letter };

// How the main window becomes the active window again after another one was.
enum class Activation {
  FromAnotherWindow,  // brought to the front, as Alt+Tab does
  CaptionClick,       // a click on its title bar
};

// How a modal window is answered when it shows.
enum class Answer {
  Enter,           // the Enter key
  Escape,          // the Esc key
  CloseBox,        // the title bar's close button
  Cancel,          // a click on its Cancel button (the progress window's)
  ProgressEscape,  // the Esc key in the progress window (which is not modal)
  Look,            // only looked at; it goes away by itself
};

// What a modal window showed when it came up, and the main window then.
struct SeenWindow {
  std::string Caption;
  // A box's text (CR LF line breaks), the progress window's label; empty for other windows.
  std::string Text;
  std::vector<std::string> Buttons;  // captions left to right, "&" removed
  Lamp LampThen = Lamp::Ready;
  std::string GuidanceThen;
  bool MainTookInput = true;
  // Whether WRITE looked enabled (a write disables the window as a whole and
  // greys no control).
  bool WriteLookedEnabled = false;
  // The window that owns it, by its name in the layout table ("frmMain",
  // "frmConfig", "frmMsg"); its caption for any other window. Compared when
  // a scenario names one.
  std::string Owner;
  // The control of the window that had the focus after each key pressed in
  // it before it was answered (its name in the layout table; empty once the
  // window has gone). Compared when a scenario names keys.
  std::vector<std::string> FocusTrail;
  // The rate line under the main window's progress bar then, as ReadRateLine
  // gives it. Compared when a scenario names one.
  std::optional<std::string> RateLineThen;
  // Where the window's outer top-left corner stood, in pixels from the main
  // window's. Compared when a scenario names one.
  std::optional<std::pair<int, int>> Place;
  // For a window answered with Cancel: whether the main window stayed open
  // when it was closed from its title bar while this window showed.
  // Compared when a scenario names it.
  std::optional<bool> MainStayedOpen;
};

// The radio behind the window's port.
enum class Radio {
  Absent,  // no radio on the port: an attempt fails at once
  Ready,   // a radio that answers every block
  Slow,    // a radio that takes its time over each answer
};

// What a window's driver does for the table.
class WindowDriver {
 public:
  virtual ~WindowDriver() = default;
  // Why this driver cannot run a scenario with this radio (empty: it can).
  virtual std::string CannotUse(Radio radio) = 0;
  // The folder the window will list (it exists before Open).
  virtual std::filesystem::path FolderOfFiles() = 0;
  // Opens the main window in a folder of these files (each a small image),
  // with the radio as said. Its port is COM9 and the configuration dialog
  // offers COM1, COM9 and COM12; with a radio whose port is connected the
  // port is the radio's. connected false: the radio waits on another port
  // until WhenShown connects it. replyTimeout, when positive, is the radio
  // link's wait for an answer in place of its own.
  virtual void Open(const std::vector<std::string>& files, Radio radio, bool connected,
                    std::chrono::milliseconds replyTimeout) = 0;
  // Deletes one of the files from the folder behind the window's back (the
  // list still shows it).
  virtual void RemoveFile(const std::string& name) = 0;

  // --- The user's actions ---
  // The pointer to a point of the main window's client area (pixels of the layout).
  virtual void MoveTo(int x, int y) = 0;
  // A click with the pointer at a point of a control (its own coordinates).
  virtual void ClickAt(std::string_view control, int x, int y) = 0;
  virtual void Focus(std::string_view control) = 0;
  // A key on the focused control; letter is the shortcut's letter for AltLetter.
  virtual void Press(Key key, char letter) = 0;
  // Answers the next modal window with this caption as said, recording what it
  // showed in *seen; with connectRadio the radio's port becomes the port in
  // use first (as if the cable were moved). Before it is answered, the keys
  // are pressed in it one by one: a lower-case letter alone, an upper-case
  // one with Alt; the focus after each goes to seen->FocusTrail.
  virtual void WhenShown(std::string_view caption, Answer how, SeenWindow* seen, bool connectRadio,
                         std::string_view keys) = 0;
  // Forgets the windows it still waits for (a scenario that shows a window
  // must not come).
  virtual void StopWaiting() = 0;
  // Another window of the desktop becomes the active one, then the main
  // window is activated again as said.
  virtual void Reactivate(Activation how) = 0;
  // Another window of the desktop becomes the active one, then the program is
  // started again: the new start finds the running copy and asks it to show
  // its window (AskHolderToShow, as the program's own second start does).
  virtual void StartAgain() = 0;
  // A press of the mouse button on row `fromRow` of the list (0: the first
  // file), the pointer moved across the rows down to row `toRow` with the
  // button held, and the button released there.
  virtual void DragRows(int fromRow, int toRow) = 0;
  // A box of the window's user interface, as the core shows it; its result.
  virtual int ShowBox(int kind, MsgButtons buttons) = 0;
  // Waits until every modal window asked for was answered (false on a time-out).
  virtual bool AllAnswered() = 0;

  // --- What the window shows ---
  virtual std::string Guidance() = 0;
  virtual Lamp LampShown() = 0;
  // The control with the keyboard focus, by its name in the layout table.
  virtual std::string Focused() = 0;
  // The list's highlighted row (0: the first file), nullopt for none.
  virtual std::optional<int> HighlightedRow() = 0;
  // Whether the list shows this row whole (it is scrolled into view).
  virtual bool RowShown(int row) = 0;
  virtual std::string SelectedFile() = 0;
  virtual std::string PortLabel() = 0;
  // The text of the memo below the list (the write log), CR LF between lines.
  virtual std::string Memo() = 0;
  // The rate line under the progress bar: its text while it shows, empty
  // while it is hidden.
  virtual std::string ReadRateLine() = 0;
  // The rate line each time the progress bar moved on to a position past
  // its first while it showed, since the window opened (an empty text for a
  // move while the line was hidden).
  virtual std::vector<std::string> RateLinesAsTheBarMoved() = 0;
  // Whether the main window takes the user's input (a write disables it);
  // the trial may make another row of the list current.
  virtual bool TakesInput() = 0;
  virtual bool WindowOpen() = 0;
  // Whether the main window is the active window (it has the keyboard).
  virtual bool Active() = 0;
};

// One step of a scenario: an action or a check.
struct Step {
  enum class Op {
    MoveOver,     // pointer to the centre of `Control`
    MoveTo,       // pointer to (X, Y) of the client area
    ClickAt,      // click at (X, Y) of `Control`
    Focus,        // focus `Control`
    RemoveFile,   // delete file `Text` from the folder
    ReplaceFile,  // file `Text` of the folder gets the bytes `Bytes` (the list still shows it)
    Press,        // PressedKey (Letter)
    WhenShown,  // answer the next window `Text` as `BoxAnswer` after `Keys` (record it as window N)
    NotShown,   // window `Text` must not show (answered with Esc if it does)
    Reactivate,           // another window is activated, then the main window as `Activated`
    StartAgain,           // another window is activated, then the program is started again
    DragRows,             // drag in the list from row X to row Y
    ShowBox,              // run a box of kind X with buttons Y; its result is kept
    ExpectGuidance,       // the guidance text is `Text`
    ExpectGuidanceStart,  // the guidance text starts with `Text`
    ExpectGuidanceHas,    // the guidance text holds `Text`
    ExpectGuidanceLacks,  // the guidance text does not hold `Text`
    ExpectLamp,
    ExpectFocus,         // `Control` has the focus
    ExpectHighlight,     // row X highlighted (-1: none)
    ExpectRowShown,      // row X is scrolled into view
    ExpectSelectedFile,  // `Text`
    ExpectPortLabel,     // `Text`
    ExpectOpen,          // the window is open (X = 1) or closed (X = 0)
    ExpectResult,        // the last box returned X
    ExpectSeen,          // window N (order of WhenShown) showed as `Seen`
    ExpectNotSeen,       // window N (a NotShown) did not show; nothing is waited for any more
    ExpectMemo,          // the memo shows `Text` exactly
    ExpectMemoHas,       // the memo's text holds `Text`
    ExpectMemoStart,     // the memo's text starts with `Text`
    ExpectMemoEnd,       // the memo's text ends with `Text`
    ExpectMemoHasPort,   // the memo holds `Text` and the port the port label names after it
    ExpectRateLine,      // the rate line shows `Text` (empty: hidden)
    ExpectRateLines,     // the rate lines as the bar moved: one for each of `Lines`, starting
                         // with it; the last one also holds `Text`
    ExpectTakesInput,    // the main window takes input (X = 1) or not (X = 0); a last step
    ExpectActive,        // the main window is the active window
  };
  Op Action = Op::MoveOver;
  std::string Control;
  std::string Text;
  int X = 0;
  int Y = 0;
  Key PressedKey = Key::Enter;
  char Letter = 0;
  Answer BoxAnswer = Answer::Enter;
  std::string Keys;
  Activation Activated = Activation::FromAnotherWindow;
  bool ConnectRadio = false;
  Lamp ShownLamp = Lamp::Ready;
  SeenWindow Seen;  // for ExpectSeen; Text and GuidanceThen compared as prefixes
  std::vector<std::string> Lines;
  int N = 0;
  std::vector<std::uint8_t> Bytes;
};

// A file of a scenario with contents of its own, written before the window
// opens; the first of a scenario's own files is the newest, each next one a
// day older, so the list shows them in this order.
struct ScenarioFile {
  std::string Name;  // UTF-8
  std::vector<std::uint8_t> Bytes;
};

struct Scenario {
  std::string Name;
  std::vector<std::string> Files;  // small images the driver makes
  std::vector<ScenarioFile> OwnFiles;
  Radio RadioBehind = Radio::Absent;
  bool RadioConnected = true;
  // When positive, how long the window waits for the radio's answer: shorter
  // than a slow radio takes, its silence fails the attempt after the start byte.
  std::chrono::milliseconds ReplyTimeout{0};
  std::vector<Step> Steps;
};

// The table.
const std::vector<Scenario>& WindowScenarios();

// Every text the guidance panel shows: the texts under the pointer, the
// writing procedure's, the checksum with the closing instructions.
std::vector<std::string> EveryGuidanceText();

// Runs a scenario's steps on an opened window; a check that fails is a test failure.
void RunScenario(const Scenario& scenario, WindowDriver& driver);

// For test names: the scenario's name.
std::string ScenarioName(const Scenario& scenario);

// The table as a parameterised test, so that a window's test file names only
// its driver:
//   class WindowScenarios : public testing_support::ScenarioTest {};
//   TEST_P(WindowScenarios, OnTheQtWindow) {
//     QtWindowDriver driver;
//     RunOn(driver);
//   }
//   INSTANTIATE_TEST_SUITE_P(Table, WindowScenarios, testing_support::ScenarioIndexes(),
//                            testing_support::ScenarioTestName);
class ScenarioTest : public ::testing::TestWithParam<std::size_t> {
 protected:
  // Opens the driver's window for the scenario of the test's index and runs
  // it; skipped, with the driver's reason, when the driver cannot use its radio.
  void RunOn(WindowDriver& driver);
};
// The index of every scenario of the table.
inline auto ScenarioIndexes() {
  return ::testing::Range<std::size_t>(0, WindowScenarios().size());
}
// The test's name: its scenario's.
std::string ScenarioTestName(const ::testing::TestParamInfo<std::size_t>& tested);

}  // namespace morvel::testing_support
