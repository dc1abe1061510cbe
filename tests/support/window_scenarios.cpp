#include "support/window_scenarios.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <utility>

#include "app/main_window.h"
#include "app/window_layout.h"
#include "base/sha256.h"
#include "radio/U_Radio.h"
#include "serial/port_setting.h"

// Each step names only what it uses.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

namespace morvel::testing_support {

namespace {

using Op = Step::Op;

const std::vector<std::string> TwoFiles{"QB318_V0211.dat", "QB318_V0210.dat"};
// Names in Japanese among plain ones. Every file of a scenario has the same
// date, so the rows are in descending order of their names' bytes: the
// Japanese names (UTF-8) come first.
const std::vector<std::string> JapaneseFiles{"QB318_V0211.dat", "QB318_Vあいうえ.dat",
                                             "QB318_V試験版1.dat", "QB318_V0210.dat",
                                             "QB318_V0209.dat"};
// More rows than the list shows at once.
std::vector<std::string> LongList() {
  std::vector<std::string> files{"QB318_V試験版1.dat", "QB318_Vあいうえ.dat"};
  for (int i = 0; i < 12; ++i) files.push_back("QB318_V02" + std::to_string(10 + i) + ".dat");
  return files;
}

Step MoveOver(std::string control) {
  return Step{.Action = Op::MoveOver, .Control = std::move(control)};
}
Step MoveTo(int x, int y) {
  return Step{.Action = Op::MoveTo, .X = x, .Y = y};
}
Step ClickAt(std::string control, int x, int y) {
  return Step{.Action = Op::ClickAt, .Control = std::move(control), .X = x, .Y = y};
}
Step Focus(std::string control) {
  return Step{.Action = Op::Focus, .Control = std::move(control)};
}
Step RemoveFile(std::string name) {
  return Step{.Action = Op::RemoveFile, .Text = std::move(name)};
}
Step ReplaceFile(std::string name, std::vector<std::uint8_t> bytes) {
  return Step{.Action = Op::ReplaceFile, .Text = std::move(name), .Bytes = std::move(bytes)};
}
Step Press(Key key, char letter = 0) {
  return Step{.Action = Op::Press, .PressedKey = key, .Letter = letter};
}
Step WhenShown(std::string_view caption, Answer answer, bool connectRadio = false) {
  return Step{.Action = Op::WhenShown,
              .Text = std::string(caption),
              .BoxAnswer = answer,
              .ConnectRadio = connectRadio};
}
// Answered as said after the keys (lower case: the letter alone; upper case: with Alt).
Step WhenShownAfterKeys(std::string_view caption, std::string keys, Answer answer) {
  return Step{.Action = Op::WhenShown,
              .Text = std::string(caption),
              .BoxAnswer = answer,
              .Keys = std::move(keys)};
}
Step NotShown(std::string_view caption) {
  return Step{.Action = Op::NotShown, .Text = std::string(caption)};
}
Step NotSeen(int n) {
  return Step{.Action = Op::ExpectNotSeen, .N = n};
}
Step Reactivate(Activation how) {
  return Step{.Action = Op::Reactivate, .Activated = how};
}
Step StartAgain() {
  return Step{.Action = Op::StartAgain};
}
Step Active() {
  return Step{.Action = Op::ExpectActive};
}
Step DragRows(int fromRow, int toRow) {
  return Step{.Action = Op::DragRows, .X = fromRow, .Y = toRow};
}
Step RowShown(int row) {
  return Step{.Action = Op::ExpectRowShown, .X = row};
}
Step ShowBox(int kind, MsgButtons buttons) {
  return Step{.Action = Op::ShowBox, .X = kind, .Y = static_cast<int>(buttons)};
}
Step Guidance(std::string_view text) {
  return Step{.Action = Op::ExpectGuidance, .Text = std::string(text)};
}
Step GuidanceStart(std::string_view text) {
  return Step{.Action = Op::ExpectGuidanceStart, .Text = std::string(text)};
}
Step GuidanceHas(std::string_view text) {
  return Step{.Action = Op::ExpectGuidanceHas, .Text = std::string(text)};
}
Step GuidanceLacks(std::string_view text) {
  return Step{.Action = Op::ExpectGuidanceLacks, .Text = std::string(text)};
}
Step LampIs(Lamp lamp) {
  return Step{.Action = Op::ExpectLamp, .ShownLamp = lamp};
}
Step FocusOn(std::string control) {
  return Step{.Action = Op::ExpectFocus, .Control = std::move(control)};
}
Step Highlight(int row) {
  return Step{.Action = Op::ExpectHighlight, .X = row};
}
Step SelectedFile(std::string name) {
  return Step{.Action = Op::ExpectSelectedFile, .Text = std::move(name)};
}
Step PortLabel(std::string text) {
  return Step{.Action = Op::ExpectPortLabel, .Text = std::move(text)};
}
Step Open(bool open) {
  return Step{.Action = Op::ExpectOpen, .X = open ? 1 : 0};
}
Step Result(int result) {
  return Step{.Action = Op::ExpectResult, .X = result};
}
Step Seen(int n, SeenWindow seen) {
  return Step{.Action = Op::ExpectSeen, .Seen = std::move(seen), .N = n};
}
Step Memo(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\r\n") + line;
  return Step{.Action = Op::ExpectMemo, .Text = std::move(text)};
}
Step MemoHas(std::string text) {
  return Step{.Action = Op::ExpectMemoHas, .Text = std::move(text)};
}
Step MemoStart(std::string text) {
  return Step{.Action = Op::ExpectMemoStart, .Text = std::move(text)};
}
Step MemoEnd(std::string text) {
  return Step{.Action = Op::ExpectMemoEnd, .Text = std::move(text)};
}
Step MemoHasPort(std::string text) {
  return Step{.Action = Op::ExpectMemoHasPort, .Text = std::move(text)};
}
Step RateLine(std::string text) {
  return Step{.Action = Op::ExpectRateLine, .Text = std::move(text)};
}
Step RateLines(std::vector<std::string> starts, std::string lastHolds) {
  return Step{
      .Action = Op::ExpectRateLines, .Text = std::move(lastHolds), .Lines = std::move(starts)};
}
Step TakesInput(bool takes) {
  return Step{.Action = Op::ExpectTakesInput, .X = takes ? 1 : 0};
}

// The byte sum of a file, summed here rather than by the program.
std::uint32_t SumOf(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t sum = 0;
  for (const std::uint8_t byte : bytes) sum += byte;
  return sum;
}
// The same as eight upper-case hexadecimal digits.
std::string SumDigits(const std::vector<std::uint8_t>& bytes) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(SumOf(bytes)));
  return digits;
}
// The image facts' SHA-256 line for the bytes.
std::string ShaLine(const std::vector<std::uint8_t>& bytes) {
  return "  SHA-256 " + Sha256Hex(Sha256(bytes).value());
}
std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
  return bytes;
}

// A box's caption and buttons as the window shows them ("&" removed).
std::string Plain(std::string_view caption) {
  std::string plain;
  for (char c : caption) {
    if (c != '&') plain += c;
  }
  return plain;
}
SeenWindow BoxOf(int kind, MsgButtons buttons, std::string_view text = {}) {
  SeenWindow seen;
  seen.Caption = std::string(KindCaption(kind));
  seen.Text = std::string(text);
  for (int bit = 0; bit < MsgButtonCount; ++bit) {
    if ((buttons & ButtonBit(static_cast<MsgButtonBit>(bit))) != 0) {
      seen.Buttons.push_back(Plain(ButtonCaption(static_cast<MsgButtonBit>(bit))));
    }
  }
  return seen;
}

// Enter, Esc and the close box on a box of a kind and buttons, and what each returns.
Scenario BoxKeys(const std::string& name, int kind, MsgButtons buttons, int enter, int escape) {
  Scenario s{.Name = name};
  const struct {
    Answer Key;
    int Expected;
  } answers[] = {{Answer::Enter, enter}, {Answer::Escape, escape}, {Answer::CloseBox, mrCancel}};
  int n = 0;
  for (const auto& a : answers) {
    s.Steps.push_back(WhenShown(KindCaption(kind), a.Key));
    s.Steps.push_back(ShowBox(kind, buttons));
    s.Steps.push_back(Result(a.Expected));
    SeenWindow box = BoxOf(kind, buttons, "Box text");
    box.Owner = "frmMain";
    s.Steps.push_back(Seen(n++, box));
  }
  return s;
}

std::vector<Scenario> MakeScenarios() {
  std::vector<Scenario> table;
  const layout::Rect grid = *layout::ClientRect(layout::MainWindow(), "grdFileList");

  // The guidance texts under the pointer: the four controls set theirs, the
  // bare background empties it, and over every other control the panel
  // explains the focused control (the list), never the one the pointer left.
  table.push_back(Scenario{.Name = "GuidanceUnderThePointer",
                           .Files = TwoFiles,
                           .Steps = {
                               Focus("grdFileList"),
                               MoveOver("grdFileList"),
                               Guidance(FileListGuidance),
                               MoveOver("btnConfig"),
                               Guidance(ConfigGuidance),
                               MoveOver("btnClose"),
                               Guidance(CloseGuidance),
                               MoveTo(grid.Left + 40, grid.Top + 6),
                               Guidance(FileListGuidance),  // the heading row
                               MoveOver("btnWRITE"),
                               Guidance(WriteGuidance),
                               MoveOver("btnReload"),
                               Guidance(FileListGuidance),
                               MoveOver("btnConfig"),
                               Guidance(ConfigGuidance),
                               MoveOver("btnBrowse"),
                               Guidance(FileListGuidance),
                               MoveOver("btnClose"),
                               MoveOver("Label3"),
                               Guidance(FileListGuidance),
                               MoveOver("btnWRITE"),
                               MoveOver("Label2"),
                               MoveOver("Image1"),
                               MoveOver("Label1"),
                               MoveOver("StatusBar1"),
                               MoveOver("Memo1"),
                               Guidance(FileListGuidance),
                               MoveTo(360, 5),
                               Guidance(""),
                           }});
  // The panel explains the control that takes the keyboard focus as it
  // explains the one under the pointer; the pointer wins while it moves.
  table.push_back(Scenario{.Name = "GuidanceFollowsTheKeyboardFocus",
                           .Files = TwoFiles,
                           .Steps = {
                               Focus("grdFileList"),
                               Guidance(""),
                               Press(Key::Tab),
                               FocusOn("btnWRITE"),
                               Guidance(WriteGuidance),
                               Press(Key::Tab),
                               FocusOn("btnClose"),
                               Guidance(CloseGuidance),
                               Press(Key::Tab),
                               FocusOn("btnReload"),
                               Guidance(""),
                               Press(Key::Tab),
                               Press(Key::Tab),
                               FocusOn("btnConfig"),
                               Guidance(ConfigGuidance),
                               MoveOver("btnWRITE"),
                               Guidance(WriteGuidance),
                               MoveOver("btnBrowse"),
                               Guidance(ConfigGuidance),
                               Press(Key::Tab),
                               FocusOn("Memo1"),
                               Guidance(""),
                               Press(Key::Tab),
                               FocusOn("grdFileList"),
                               Guidance(FileListGuidance),
                           }});
  // A disabled control takes no pointer: the move is the bare panel's.
  table.push_back(Scenario{.Name = "GuidanceOverADisabledWrite",
                           .Files = {},
                           .Steps = {
                               MoveOver("btnClose"),
                               Guidance(CloseGuidance),
                               MoveOver("btnWRITE"),
                               Guidance(""),
                           }});
  // A selection lasts until another row is made current.
  table.push_back(Scenario{.Name = "AClickOnTheListsEmptyPartKeepsTheRow",
                           .Files = TwoFiles,
                           .Steps = {
                               Highlight(0),
                               SelectedFile("QB318_V0211.dat"),
                               Focus("grdFileList"),
                               Press(Key::Down),
                               Highlight(1),
                               SelectedFile("QB318_V0210.dat"),
                               ClickAt("grdFileList", 40, grid.Height - 12),
                               Highlight(1),
                               SelectedFile("QB318_V0210.dat"),
                           }});
  // Tab goes round the table's keyboard order; the shortcuts press their buttons.
  table.push_back(Scenario{.Name = "KeyboardOrderAndShortcuts",
                           .Files = TwoFiles,
                           .Steps = {
                               Focus("grdFileList"),
                               Press(Key::Tab),
                               FocusOn("btnWRITE"),
                               Press(Key::Tab),
                               FocusOn("btnClose"),
                               Press(Key::Tab),
                               FocusOn("btnReload"),
                               Press(Key::Tab),
                               FocusOn("btnBrowse"),
                               Press(Key::Tab),
                               FocusOn("btnConfig"),
                               Press(Key::Tab),
                               FocusOn("Memo1"),  // the write log, to be read and copied
                               Press(Key::Tab),
                               FocusOn("grdFileList"),
                               WhenShown(ConfigDialogTitle, Answer::Escape),
                               Press(Key::AltLetter, 'C'),
                               PortLabel("COM Port:COM9"),
                               Open(true),
                               // Alt+R lists the folder again: a file gone from it
                               // goes from the list, and the new top row's facts show.
                               RemoveFile("QB318_V0211.dat"),
                               Focus("grdFileList"),
                               Press(Key::AltLetter, 'R'),
                               Highlight(0),
                               MemoStart("Image QB318_V0210.dat\r\n"),
                           }});
  // Close ends the window, pressed by its shortcut or by Enter on it.
  table.push_back(Scenario{.Name = "CloseByItsShortcut",
                           .Files = TwoFiles,
                           .Steps = {
                               Focus("grdFileList"),
                               Open(true),
                               Press(Key::AltLetter, 'O'),
                               Open(false),
                           }});
  table.push_back(Scenario{.Name = "CloseByEnterOnIt",
                           .Files = TwoFiles,
                           .Steps = {
                               Focus("btnClose"),
                               Press(Key::Enter),
                               Open(false),
                           }});
  // Enter, Esc and the close box in the configuration dialog: Enter presses
  // the focused Ok, Esc and the close box cancel; the port stays.
  for (const auto& [name, answer] : {std::pair{"ConfigurationDialogEnter", Answer::Enter},
                                     std::pair{"ConfigurationDialogEscape", Answer::Escape},
                                     std::pair{"ConfigurationDialogCloseBox", Answer::CloseBox}}) {
    table.push_back(Scenario{.Name = name,
                             .Files = TwoFiles,
                             .Steps = {
                                 WhenShown(ConfigDialogTitle, answer),
                                 ClickAt("btnConfig", 10, 10),
                                 PortLabel("COM Port:COM9"),
                                 Open(true),
                                 // The main window is active again, its button focused.
                                 FocusOn("btnConfig"),
                             }});
  }
  // A letter alone is no shortcut in the dialog: with Ok focused, "p" leaves
  // the focus, "o" does not confirm and "c" does not cancel; Alt+P moves the
  // focus to the list.
  SeenWindow lettered;
  lettered.Caption = std::string(ConfigDialogTitle);
  lettered.Buttons = {"Ok", "Cancel"};
  lettered.FocusTrail = {"btnOk", "btnOk", "btnOk", "cmbCom"};
  table.push_back(Scenario{.Name = "ConfigurationDialogLettersWithoutAlt",
                           .Files = TwoFiles,
                           .Steps = {
                               WhenShownAfterKeys(ConfigDialogTitle, "pocP", Answer::Escape),
                               ClickAt("btnConfig", 10, 10),
                               Seen(0, lettered),
                               PortLabel("COM Port:COM9"),
                               Open(true),
                               FocusOn("btnConfig"),
                           }});
  // A letter alone is no shortcut in the main window either: with WRITE
  // focused, w, o, c, r and b start no write, close nothing, open no dialog
  // and list nothing again (a listing would make the first row current); the
  // same letters with Alt do.
  table.push_back(Scenario{.Name = "LettersWithoutAltAreNoShortcuts",
                           .Files = JapaneseFiles,
                           .Steps = {
                               NotShown(KindCaption(mtError)),
                               NotShown(ConfigDialogTitle),
                               Focus("grdFileList"),
                               Press(Key::Down),
                               Highlight(1),
                               Focus("btnWRITE"),
                               Press(Key::Letter, 'w'),
                               Press(Key::Letter, 'o'),
                               Press(Key::Letter, 'c'),
                               Press(Key::Letter, 'r'),
                               Press(Key::Letter, 'b'),
                               NotSeen(0),
                               NotSeen(1),
                               Open(true),
                               Highlight(1),
                               SelectedFile("QB318_Vあいうえ.dat"),
                               FocusOn("btnWRITE"),
                               WhenShown(ConfigDialogTitle, Answer::Escape),
                               Press(Key::AltLetter, 'C'),
                               Seen(2, SeenWindow{.Caption = std::string(ConfigDialogTitle),
                                                  .Buttons = {"Ok", "Cancel"}}),
                               Press(Key::AltLetter, 'R'),
                               Highlight(0),
                               SelectedFile("QB318_V試験版1.dat"),
                               Press(Key::AltLetter, 'O'),
                               Open(false),
                           }});
  // The focus comes back to the control that had it whenever the main window
  // is activated again, and the keys act on it.
  table.push_back(Scenario{.Name = "FocusComesBackWhenTheWindowIsActivatedAgain",
                           .Files = JapaneseFiles,
                           .Steps = {
                               Focus("grdFileList"),
                               Reactivate(Activation::FromAnotherWindow),
                               FocusOn("grdFileList"),
                               Press(Key::Down),
                               Highlight(1),
                               SelectedFile("QB318_Vあいうえ.dat"),
                               Focus("btnReload"),
                               Reactivate(Activation::CaptionClick),
                               FocusOn("btnReload"),
                               Press(Key::Enter),
                               Highlight(0),
                               Focus("btnClose"),
                               Reactivate(Activation::FromAnotherWindow),
                               FocusOn("btnClose"),
                               Press(Key::Enter),
                               Open(false),
                           }});
  // A second start brings the running copy's window to the front, where the
  // keys act on the control that had the focus.
  table.push_back(Scenario{.Name = "ASecondStartBringsTheWindowToTheFront",
                           .Files = TwoFiles,
                           .Steps = {
                               Focus("grdFileList"),
                               StartAgain(),
                               Active(),
                               FocusOn("grdFileList"),
                               Press(Key::Down),
                               Highlight(1),
                               SelectedFile("QB318_V0210.dat"),
                           }});
  // The row under the pointer when the button is released becomes current,
  // after a drag across rows too.
  table.push_back(Scenario{.Name = "TheRowWhereADragEndsBecomesCurrent",
                           .Files = JapaneseFiles,
                           .Steps = {
                               Highlight(0),
                               SelectedFile("QB318_V試験版1.dat"),
                               DragRows(0, 3),
                               Highlight(3),
                               SelectedFile("QB318_V0210.dat"),
                               DragRows(3, 1),
                               Highlight(1),
                               SelectedFile("QB318_Vあいうえ.dat"),
                               FocusOn("grdFileList"),
                           }});
  // A list longer than the list shows: the keyboard walks it to its end and
  // the current row is scrolled into view.
  std::vector<Step> walk{Focus("grdFileList"), Press(Key::Down), Highlight(1),
                         SelectedFile("QB318_Vあいうえ.dat")};
  const int rows = static_cast<int>(LongList().size());
  for (int row = 2; row < rows; ++row) walk.push_back(Press(Key::Down));
  walk.push_back(Highlight(rows - 1));
  walk.push_back(SelectedFile("QB318_V0210.dat"));
  walk.push_back(RowShown(rows - 1));
  table.push_back(
      Scenario{.Name = "ALongListWalkedByKeyboard", .Files = LongList(), .Steps = walk});
  // The firmware name pattern, one character a "?" whatever the script: a
  // name with two emoji and one with four kana are listed, three kana, five
  // digits, a longer ending and another name are not, on either system.
  table.push_back(Scenario{
      .Name = "TheMaskListsTheSameRowsEverywhere",
      .Files = {"QB318_V1234.dat", "QB318_Vあいうえ.dat", "QB318_V\U0001F600\U0001F60012.dat",
                "QB318_Vあいう.dat", "QB318_V12345.dat", "QB318_V1234.datx", "x.data"},
      .Steps = {
          Highlight(0),
          SelectedFile("QB318_V\U0001F600\U0001F60012.dat"),
          Focus("grdFileList"),
          Press(Key::Down),
          Highlight(1),
          SelectedFile("QB318_Vあいうえ.dat"),
          Press(Key::Down),
          Highlight(2),
          SelectedFile("QB318_V1234.dat"),
          Press(Key::Down),
          Highlight(2),
          SelectedFile("QB318_V1234.dat"),
      }});
  // Enter, Esc and the close box in every kind of box.
  table.push_back(BoxKeys("ConfirmationBoxKeys", mtConfirmation, mbOKOnly, mrOk, mrOk));
  table.push_back(BoxKeys("ErrorBoxKeys", mtError, mbOKCancel, mrOk, mrCancel));
  table.push_back(
      BoxKeys("WarningBoxKeys", mtWarning, ButtonBit(mbYes) | ButtonBit(mbNo), mrYes, mrNo));
  table.push_back(BoxKeys("InformationBoxKeys", mtInformation,
                          ButtonBit(mbOK) | ButtonBit(mbCancel) | ButtonBit(mbHelp), mrOk,
                          mrCancel));

  // The three endings of a write.
  SeenWindow confirm = BoxOf(mtConfirmation, mbOKOnly, ConfirmText);
  confirm.LampThen = Lamp::Ready;
  confirm.GuidanceThen = "CHECKSUM\r\n";
  confirm.MainTookInput = false;
  confirm.WriteLookedEnabled = true;
  // The progress window is hidden under the write's boxes: they belong to the main window.
  confirm.Owner = "frmMain";
  // A five-block image: the rate line steps under the bar, the confirmation
  // comes at its place with the image's checksum, and the log tells the
  // write under the image's facts.
  const std::vector<std::uint8_t> fiveBlocks = Counting(5000);
  const std::string completed = FormatChecksumText(SumOf(fiveBlocks)) + std::string(CompletionText);
  SeenWindow confirmed = confirm;
  confirmed.GuidanceThen = completed;
  confirmed.RateLineThen = "";
  confirmed.Place = {250, 150};
  table.push_back(Scenario{
      .Name = "WriteCompletes",
      .OwnFiles = {{"QB318_V0211.dat", fiveBlocks}, {"QB318_V0210.dat", Counting(3000)}},
      .RadioBehind = Radio::Ready,
      .Steps = {
          WhenShown(KindCaption(mtConfirmation), Answer::Enter),
          Focus("btnWRITE"),
          Press(Key::Enter),
          Seen(0, confirmed),
          LampIs(Lamp::Ready),
          Guidance(completed),
          Open(true),
          // The main window is active again, WRITE focused.
          FocusOn("btnWRITE"),
          // The bar moves with every block the line counts: its value is the
          // line's block (1 to 5), so it moves already with the first.
          RateLines({"Block 1 of 5", "Block 2 of 5, ", "Block 3 of 5, ", "Block 4 of 5, ",
                     "Block 5 of 5, "},
                    " left"),
          RateLine(""),
          MemoStart("Image QB318_V0211.dat\r\n  5000 bytes, sent as 5 blocks\r\n  checksum " +
                    SumDigits(fiveBlocks) + " (PC)\r\n"),
          MemoHasPort("\r\nWrite 1: QB318_V0211.dat\r\n  5000 bytes in 5 blocks\r\n  port "),
          MemoHas("\r\n  completed in "),
          MemoEnd(", checksum " + SumDigits(fiveBlocks)),
          TakesInput(true),
      }});
  SeenWindow problem = BoxOf(mtError, mbOKCancel, ComProblemText);
  problem.LampThen = Lamp::Trouble;
  problem.GuidanceThen = std::string(FailureText);
  problem.MainTookInput = false;
  problem.WriteLookedEnabled = true;
  problem.Owner = "frmMain";
  // A port that does not open: the radio never heard a byte, so its box and
  // the guidance say that and why, with none of the radio's recovery steps
  // and no retry. Once the port is the radio's, WRITE writes; the log keeps
  // both attempts.
  SeenWindow notOpened = BoxOf(mtError, mbOKOnly, PortNotOpenedText);
  notOpened.LampThen = Lamp::Trouble;
  notOpened.GuidanceThen = std::string(NotStartedText) + "\r\n";
  notOpened.MainTookInput = false;
  notOpened.WriteLookedEnabled = true;
  notOpened.Owner = "frmMain";
  notOpened.Place = {150, 150};
  table.push_back(Scenario{.Name = "APortThatDoesNotOpenIsNoRadioFailure",
                           .Files = TwoFiles,
                           .RadioBehind = Radio::Ready,
                           .RadioConnected = false,
                           .Steps = {
                               WhenShown(KindCaption(mtError), Answer::Enter, true),
                               Focus("btnWRITE"),
                               Press(Key::Enter),
                               Seen(0, notOpened),
                               LampIs(Lamp::Trouble),
                               GuidanceStart(NotStartedText),
                               GuidanceHas("COM9"),
                               GuidanceHas(NotStartedPortStep),
                               GuidanceLacks("Disconnect the DC cable"),
                               WhenShown(KindCaption(mtConfirmation), Answer::Enter),
                               Focus("btnWRITE"),
                               Press(Key::Enter),
                               Seen(1, confirm),
                               LampIs(Lamp::Ready),
                               GuidanceStart("CHECKSUM\r\n"),
                               MemoStart("Image QB318_V0211.dat\r\n"),
                               MemoHas("\r\nWrite 1: QB318_V0211.dat\r\n  failed after "),
                               MemoHas(" s: "),
                               // The port has no device behind it: the port
                               // doctor's fix follows the reason (Linux: no
                               // node; Windows: not among the listed ports).
                               MemoHas("Port Open Error: COM9 ("),
                               MemoHas(". Plug the cable in"),
                               MemoHas("\r\nWrite 2: QB318_V0211.dat\r\n  3000 bytes in 3 "
                                       "blocks\r\n  port COM"),
                               MemoHas("\r\n  completed in "),
                               TakesInput(true),
                           }});
  // The radio heard the start byte and fell silent: its recovery steps and
  // the "Problem on COM port" box with its retry; Cancel there gives up. (A
  // slow radio and a short wait: it runs where slow radios do, beside the
  // cancelled writes.)
  table.push_back(Scenario{.Name = "SilenceAfterTheStartByteThenCancelledInTheBox",
                           .Files = TwoFiles,
                           .RadioBehind = Radio::Slow,
                           .ReplyTimeout = std::chrono::milliseconds(100),
                           .Steps = {
                               WhenShown(KindCaption(mtError), Answer::CloseBox),
                               Focus("btnWRITE"),
                               Press(Key::Enter),
                               Seen(0, problem),
                               LampIs(Lamp::Ready),
                               Guidance(FailureText),
                               RateLine(""),
                               // The attempt and how it ended, with its reason.
                               MemoStart("Image QB318_V0211.dat\r\n"),
                               MemoHas("\r\nWrite 1: QB318_V0211.dat\r\n"),
                               MemoHas("\r\n  failed after "),
                               MemoHas(": no answer to the start byte within 100 ms"),
                               TakesInput(true),
                           }});
  // A listed file that went from the folder: its "File read error" box shows
  // while the progress window does, over it (the progress window stays on top
  // and would cover a box of the main window). It is the only box: the radio
  // heard nothing, so nothing offers to try again, and the guidance says why
  // without the radio's recovery steps.
  SeenWindow unreadable = BoxOf(mtError, mbOKOnly, "File read error  File Name = ");
  unreadable.LampThen = Lamp::Writing;
  unreadable.GuidanceThen = std::string(NowWritingText);
  unreadable.MainTookInput = false;
  unreadable.WriteLookedEnabled = true;
  unreadable.Owner = "frmMsg";
  table.push_back(
      Scenario{.Name = "UnreadableFileReportedOverTheProgressWindow",
               .Files = TwoFiles,
               .Steps = {
                   RemoveFile("QB318_V0211.dat"),
                   WhenShown(KindCaption(mtError), Answer::Enter),
                   NotShown(KindCaption(mtError)),
                   Focus("btnWRITE"),
                   Press(Key::Enter),
                   NotSeen(1),
                   Seen(0, unreadable),
                   LampIs(Lamp::Trouble),
                   GuidanceStart(std::string(NotStartedText) + "\r\ncannot open the file "),
                   GuidanceHas("QB318_V0211.dat"),
                   GuidanceHas(NotStartedFileStep),
                   GuidanceLacks("Disconnect the DC cable"),
                   TakesInput(true),
               }});
  // What a write of the selected file sends, shown in the memo as soon as the
  // file is selected, before any write: at the start for the top row, then
  // for the row the user moves to. A name outside ASCII shows as it is.
  const std::vector<std::uint8_t> partial = Counting(5000);
  const std::vector<std::uint8_t> blank(2048, 0xFF);
  const std::string kana = "QB318_V\u30C7\u30FC\u30BF1.dat";
  table.push_back(Scenario{
      .Name = "ImageFactsShowWhenAFileIsSelected",
      .OwnFiles = {{kana, partial}, {"QB318_V0100.dat", blank}},
      .Steps = {
          Highlight(0),
          Memo({"Image " + kana, "  5000 bytes, sent as 5 blocks",
                "  checksum " + SumDigits(partial) + " (PC)", ShaLine(partial),
                "  1.3 s on the line at 38400 baud",
                "  warning: not a whole number of blocks: the last block is completed with "
                "zero bytes"}),
          Focus("grdFileList"),
          Press(Key::Down),
          Highlight(1),
          Memo({"Image QB318_V0100.dat", "  2048 bytes, sent as 3 blocks",
                "  checksum 0007F800 (PC)",
                "  SHA-256 d0ff1b294b5288d1ae1421eadf5b2d38a8752b76d472ff30bed9028e25b1c5b8",
                "  0.8 s on the line at 38400 baud",
                "  warning: every byte is 0xFF: a blank or truncated download?"}),
      }});
  // The facts stay at the head of the log; the write that follows sends
  // what they said and ends with their checksum.
  const std::vector<std::uint8_t> tiny{0x41, 0x82};
  SeenWindow done = BoxOf(mtConfirmation, mbOKOnly, ConfirmText);
  table.push_back(Scenario{
      .Name = "ImageFactsHeadTheWriteLog",
      .OwnFiles = {{"QB318_V0102.dat", tiny}},
      .RadioBehind = Radio::Ready,
      .Steps = {
          Memo({"Image QB318_V0102.dat", "  2 bytes, sent as 1 block", "  checksum 000000C3 (PC)",
                "  SHA-256 93dc37f36870208633e377bf810f8abc5ea962d79b0752b4ff6b75fe03fb35a8",
                "  0.3 s on the line at 38400 baud",
                "  warning: not a whole number of blocks: the last block is completed with "
                "zero bytes"}),
          WhenShown(KindCaption(mtConfirmation), Answer::Enter),
          Focus("btnWRITE"),
          Press(Key::Enter),
          Seen(0, done),
          MemoHas("\r\n  warning: not a whole number of blocks: the last block is completed "
                  "with zero bytes\r\nWrite 1: QB318_V0102.dat\r\n  2 bytes in 1 block\r\n"),
          MemoHas(", checksum 000000C3"),
      }});

  // A shortcut presses its button where the focus is: after Alt+W from the
  // list and the confirmation, the list has the focus and its arrows move the
  // selection again.
  table.push_back(Scenario{.Name = "AShortcutLeavesTheFocusWhereItWas",
                           .Files = TwoFiles,
                           .RadioBehind = Radio::Ready,
                           .Steps = {
                               WhenShown(KindCaption(mtConfirmation), Answer::Enter),
                               Focus("grdFileList"),
                               Press(Key::AltLetter, 'W'),
                               Seen(0, BoxOf(mtConfirmation, mbOKOnly, ConfirmText)),
                               FocusOn("grdFileList"),
                               Press(Key::Down),
                               Highlight(1),
                               SelectedFile("QB318_V0210.dat"),
                           }});
  // Esc in the progress window presses its Cancel: the write to a radio that
  // takes its time ends cancelled.
  table.push_back(Scenario{.Name = "WriteCancelledByEscapeInTheProgressWindow",
                           .Files = TwoFiles,
                           .RadioBehind = Radio::Slow,
                           .Steps = {
                               WhenShown("MORVEL", Answer::ProgressEscape),
                               Focus("btnWRITE"),
                               Press(Key::Enter),
                               Seen(0, SeenWindow{.Caption = "MORVEL", .Buttons = {"Cancel"}}),
                               MemoHas("\r\n  cancelled after "),
                               Open(true),
                               TakesInput(true),
                           }});
  // The file changes after its facts and checksum were shown (the same
  // length, two bytes swapped: the same byte sum): WRITE does not wake the
  // radio, a box says so, and the log shows the attempt that did not start
  // and the new facts under it; WRITE again writes the new bytes and ends
  // with their checksum.
  const std::vector<std::uint8_t> shownBytes = Counting(1500);
  std::vector<std::uint8_t> changedBytes = shownBytes;
  std::swap(changedBytes[3], changedBytes[1200]);
  const std::string changedName = "QB318_V0300.dat";
  SeenWindow changedBox = BoxOf(mtWarning, mbOKOnly, ImageChangedBoxText);
  changedBox.Owner = "frmMain";
  table.push_back(Scenario{
      .Name = "AFileChangedSinceItWasShownIsNotWritten",
      .OwnFiles = {{changedName, shownBytes}, {"QB318_V0299.dat", Counting(100)}},
      .RadioBehind = Radio::Ready,
      .Steps = {
          MemoStart("Image " + changedName + "\r\n  1500 bytes, sent as 2 blocks\r\n  checksum " +
                    SumDigits(shownBytes) + " (PC)\r\n"),
          ReplaceFile(changedName, changedBytes),
          WhenShown(KindCaption(mtWarning), Answer::Enter),
          Focus("btnWRITE"),
          Press(Key::Enter),
          Seen(0, changedBox),
          LampIs(Lamp::Ready),
          GuidanceStart(ImageChangedText(changedName)),
          MemoHas("\r\nWrite 1: " + changedName + "\r\n  failed after "),
          MemoHas(ImageChangedText(changedName) + "\r\nImage " + changedName +
                  "\r\n  1500 bytes, sent as 2 blocks\r\n  checksum " + SumDigits(changedBytes) +
                  " (PC)\r\n"),
          WhenShown(KindCaption(mtConfirmation), Answer::Enter),
          Focus("btnWRITE"),
          Press(Key::Enter),
          Seen(1, done),
          MemoHas("\r\nWrite 2: " + changedName + "\r\n  1500 bytes in 2 blocks\r\n"),
          MemoEnd(", checksum " + SumDigits(changedBytes)),
          TakesInput(true),
      }});

  SeenWindow writing;
  writing.Caption = "MORVEL";
  writing.Text = std::string(layout::FindControl(layout::ProgressWindow(), "Label1")->Caption);
  writing.Buttons = {"Cancel"};
  writing.LampThen = Lamp::Writing;
  writing.GuidanceThen = std::string(NowWritingText);
  writing.MainTookInput = false;
  writing.WriteLookedEnabled = true;
  writing.Owner = "frmMain";
  // The main window refuses to close while the write runs.
  writing.MainStayedOpen = true;
  table.push_back(Scenario{.Name = "WriteCancelled",
                           .Files = TwoFiles,
                           .RadioBehind = Radio::Slow,
                           .Steps = {
                               WhenShown("MORVEL", Answer::Cancel),
                               Focus("btnWRITE"),
                               Press(Key::Enter),
                               Seen(0, writing),
                               LampIs(Lamp::Ready),
                               // What the write came to, and what the radio needs now.
                               GuidanceStart("The write was cancelled"),
                               GuidanceLacks(NowWritingText),
                               Open(true),
                               RateLine(""),
                               TakesInput(true),
                           }});
  return table;
}

}  // namespace

std::vector<std::string> EveryGuidanceText() {
  return {std::string(FileListGuidance),
          std::string(ConfigGuidance),
          std::string(CloseGuidance),
          std::string(WriteGuidance),
          std::string(NowWritingText),
          std::string(FailureText),
          CancelledGuidance(true),
          CancelledGuidance(false),
          NotStartedGuidance(NotStartedCause::File,
                             "cannot open the file QB318_V0211.dat (No such file or directory)"),
          NotStartedGuidance(NotStartedCause::Port,
                             "Port Open Error: COM3 (Permission denied: /dev/ttyUSB0 can be opened "
                             "by its owner root and the group dialout: add your user to the "
                             "dialout group and log in again)"),
          FormatChecksumText(0xFFFFFFFF) + std::string(CompletionText)};
}

const std::vector<Scenario>& WindowScenarios() {
  static const std::vector<Scenario> table = MakeScenarios();
  return table;
}

std::string ScenarioName(const Scenario& scenario) {
  return scenario.Name;
}

void ScenarioTest::RunOn(WindowDriver& driver) {
  const Scenario& scenario = WindowScenarios().at(GetParam());
  if (const std::string why = driver.CannotUse(scenario.RadioBehind); !why.empty()) {
    GTEST_SKIP() << why;
  }
  // The scenario's own files, newest first, a day apart.
  const auto now = std::filesystem::file_time_type::clock::now();
  int age = 0;
  for (const ScenarioFile& file : scenario.OwnFiles) {
    const std::filesystem::path path =
        driver.FolderOfFiles() /
        std::filesystem::path(std::u8string(file.Name.begin(), file.Name.end()));
    {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(file.Bytes.data()),
                static_cast<std::streamsize>(file.Bytes.size()));
      ASSERT_TRUE(out.good()) << file.Name;
    }
    std::filesystem::last_write_time(path, now - std::chrono::hours(24 * ++age));
  }
  driver.Open(scenario.Files, scenario.RadioBehind, scenario.RadioConnected, scenario.ReplyTimeout);
  RunScenario(scenario, driver);
}

std::string ScenarioTestName(const ::testing::TestParamInfo<std::size_t>& tested) {
  return ScenarioName(WindowScenarios().at(tested.param));
}

void RunScenario(const Scenario& scenario, WindowDriver& driver) {
  std::vector<std::unique_ptr<SeenWindow>> seen;
  int result = -1;
  const layout::WindowSpec& spec = layout::MainWindow();
  int index = 0;
  for (const Step& step : scenario.Steps) {
    SCOPED_TRACE("step " + std::to_string(index++) + " " + step.Control + step.Text);
    switch (step.Action) {
      case Op::MoveOver: {
        const auto r = layout::ClientRect(spec, step.Control);
        ASSERT_TRUE(r.has_value()) << step.Control;
        driver.MoveTo(r->Left + r->Width / 2, r->Top + r->Height / 2);
        break;
      }
      case Op::MoveTo:
        driver.MoveTo(step.X, step.Y);
        break;
      case Op::ClickAt:
        driver.ClickAt(step.Control, step.X, step.Y);
        break;
      case Op::Focus:
        driver.Focus(step.Control);
        break;
      case Op::RemoveFile:
        driver.RemoveFile(step.Text);
        break;
      case Op::ReplaceFile: {
        // Behind the window's back, as another program would rewrite it.
        std::ofstream out(driver.FolderOfFiles() / std::filesystem::path(std::u8string(
                                                       step.Text.begin(), step.Text.end())),
                          std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(step.Bytes.data()),
                  static_cast<std::streamsize>(step.Bytes.size()));
        ASSERT_TRUE(out.good()) << step.Text;
        break;
      }
      case Op::Press:
        driver.Press(step.PressedKey, step.Letter);
        break;
      case Op::WhenShown:
        seen.push_back(std::make_unique<SeenWindow>());
        driver.WhenShown(step.Text, step.BoxAnswer, seen.back().get(), step.ConnectRadio,
                         step.Keys);
        break;
      case Op::NotShown:
        seen.push_back(std::make_unique<SeenWindow>());
        driver.WhenShown(step.Text, Answer::Escape, seen.back().get(), false, {});
        break;
      case Op::Reactivate:
        driver.Reactivate(step.Activated);
        break;
      case Op::StartAgain:
        driver.StartAgain();
        break;
      case Op::DragRows:
        driver.DragRows(step.X, step.Y);
        break;
      case Op::ShowBox:
        result = driver.ShowBox(step.X, static_cast<MsgButtons>(step.Y));
        break;
      case Op::ExpectGuidance:
        EXPECT_EQ(driver.Guidance(), step.Text);
        break;
      case Op::ExpectGuidanceStart:
        EXPECT_TRUE(driver.Guidance().starts_with(step.Text)) << driver.Guidance();
        break;
      case Op::ExpectGuidanceHas:
        EXPECT_NE(driver.Guidance().find(step.Text), std::string::npos) << driver.Guidance();
        break;
      case Op::ExpectGuidanceLacks:
        EXPECT_EQ(driver.Guidance().find(step.Text), std::string::npos) << driver.Guidance();
        break;
      case Op::ExpectLamp:
        EXPECT_EQ(LampName(driver.LampShown()), LampName(step.ShownLamp));
        break;
      case Op::ExpectFocus:
        EXPECT_EQ(driver.Focused(), step.Control);
        break;
      case Op::ExpectHighlight:
        EXPECT_EQ(driver.HighlightedRow(), step.X < 0 ? std::nullopt : std::optional<int>(step.X));
        break;
      case Op::ExpectRowShown:
        EXPECT_TRUE(driver.RowShown(step.X)) << "row " << step.X;
        break;
      case Op::ExpectSelectedFile:
        EXPECT_EQ(driver.SelectedFile(), step.Text);
        break;
      case Op::ExpectPortLabel:
        EXPECT_EQ(driver.PortLabel(), step.Text);
        break;
      case Op::ExpectOpen:
        EXPECT_EQ(driver.WindowOpen(), step.X != 0);
        break;
      case Op::ExpectResult:
        EXPECT_EQ(result, step.X);
        break;
      case Op::ExpectMemo:
        EXPECT_EQ(driver.Memo(), step.Text);
        break;
      case Op::ExpectMemoHas:
        EXPECT_NE(driver.Memo().find(step.Text), std::string::npos) << driver.Memo();
        break;
      case Op::ExpectMemoStart:
        EXPECT_TRUE(driver.Memo().starts_with(step.Text)) << driver.Memo();
        break;
      case Op::ExpectMemoEnd:
        EXPECT_TRUE(driver.Memo().ends_with(step.Text)) << driver.Memo();
        break;
      case Op::ExpectMemoHasPort: {
        const std::string label = driver.PortLabel();
        ASSERT_TRUE(label.starts_with(PortLabelPrefix)) << label;
        const std::string port = "COM" + label.substr(PortLabelPrefix.size());
        EXPECT_NE(driver.Memo().find(step.Text + port), std::string::npos) << port << "\n"
                                                                           << driver.Memo();
        break;
      }
      case Op::ExpectRateLine:
        EXPECT_EQ(driver.ReadRateLine(), step.Text);
        break;
      case Op::ExpectRateLines: {
        const std::vector<std::string> lines = driver.RateLinesAsTheBarMoved();
        ASSERT_EQ(lines.size(), step.Lines.size()) << testing::PrintToString(lines);
        for (std::size_t i = 0; i < lines.size(); ++i) {
          EXPECT_TRUE(lines[i].starts_with(step.Lines[i])) << lines[i];
        }
        EXPECT_NE(lines.back().find(step.Text), std::string::npos) << lines.back();
        break;
      }
      case Op::ExpectTakesInput:
        EXPECT_EQ(driver.TakesInput(), step.X != 0);
        break;
      case Op::ExpectActive:
        EXPECT_TRUE(driver.Active());
        break;
      case Op::ExpectSeen: {
        EXPECT_TRUE(driver.AllAnswered());
        ASSERT_LT(static_cast<std::size_t>(step.N), seen.size());
        const SeenWindow& got = *seen[static_cast<std::size_t>(step.N)];
        const SeenWindow& want = step.Seen;
        EXPECT_EQ(got.Caption, want.Caption);
        EXPECT_EQ(got.Buttons, want.Buttons);
        EXPECT_TRUE(got.Text.starts_with(want.Text)) << got.Text;
        if (!want.GuidanceThen.empty() || want.LampThen != Lamp::Ready || !want.MainTookInput) {
          EXPECT_EQ(LampName(got.LampThen), LampName(want.LampThen));
          EXPECT_TRUE(got.GuidanceThen.starts_with(want.GuidanceThen)) << got.GuidanceThen;
          EXPECT_EQ(got.MainTookInput, want.MainTookInput);
          EXPECT_EQ(got.WriteLookedEnabled, want.WriteLookedEnabled);
        }
        if (!want.Owner.empty()) {
          EXPECT_EQ(got.Owner, want.Owner);
        }
        if (!want.FocusTrail.empty()) {
          EXPECT_EQ(got.FocusTrail, want.FocusTrail);
        }
        if (want.RateLineThen) {
          EXPECT_EQ(got.RateLineThen, want.RateLineThen);
        }
        if (want.Place) {
          EXPECT_EQ(got.Place, want.Place);
        }
        if (want.MainStayedOpen) {
          EXPECT_EQ(got.MainStayedOpen, want.MainStayedOpen);
        }
        break;
      }
      case Op::ExpectNotSeen: {
        ASSERT_LT(static_cast<std::size_t>(step.N), seen.size());
        EXPECT_EQ(seen[static_cast<std::size_t>(step.N)]->Caption, "") << "it showed";
        driver.StopWaiting();
        break;
      }
    }
  }
  EXPECT_TRUE(driver.AllAnswered());
}

}  // namespace morvel::testing_support
