// The main window's decisions with a fake window: the guidance texts under
// the mouse, Configure, Browse, Close, the current row of the grid, the guard
// around WRITE and the progress bar of a one-block file.
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/window_layout.h"
#include "base/lamp.h"
#include "base/message_box.h"
#include "support/fake_main_window_view.h"
#include "support/scoped_current_dir.h"
#include "support/temp_dir.h"

namespace morvel {
namespace {

using testing_support::FakeMainWindowView;

// The guidance texts, taken from where the window's logic takes them; they
// differ from each other, so a control that shows another's text fails.
const std::string FileText(FileListGuidance);
const std::string ConfigText(ConfigGuidance);
const std::string CloseText(CloseGuidance);
const std::string WriteText(WriteGuidance);
static_assert(FileListGuidance != ConfigGuidance && FileListGuidance != CloseGuidance &&
              FileListGuidance != WriteGuidance && ConfigGuidance != CloseGuidance &&
              ConfigGuidance != WriteGuidance && CloseGuidance != WriteGuidance &&
              !CloseGuidance.empty());

FoundEntry Entry(std::string name, int day) {
  FoundEntry entry;
  entry.Name = std::move(name);
  entry.LastWrite = LocalTime{2013, 6, day, 10, 0, 0, 0};
  return entry;
}

std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MainWindowLogicTest : public ::testing::Test {
 protected:
  MainWindowLogicTest() {
    version_.AddTranslation(0x0409, 0x04E4)
        .AddString(0x0409, 0x04E4, "ProductName", "MORVEL")
        .AddString(0x0409, 0x04E4, "FileVersion", "2.0.0.3");
    setup_.Sources.Version = &version_;
    setup_.Sources.Environment = [](std::string_view) -> std::optional<std::string> {
      return std::nullopt;
    };
    setup_.DateFormat = std::make_shared<PictureDateTextFormat>("yyyy/MM/dd", "H:mm:ss");
    setup_.PortNumberStep = [this](std::optional<IoFailure>*) {
      logic_->State().PortNumber = startPort_;
    };
  }

  MainWindowLogic& Start(std::vector<FoundEntry> entries = {}) {
    logic_ = std::make_unique<MainWindowLogic>(view_, setup_);
    view_.Attach(*logic_);
    view_.Ui().SetOrigin({30, 20});
    logic_->Files().SetEntrySearch([entries](std::string_view) { return entries; });
    logic_->FormCreate();
    EXPECT_TRUE(logic_->Startup().Completed());
    return *logic_;
  }

  std::string Guidance() { return view_.Ui().Guidance(); }

  testing_support::TempDir dir_;
  testing_support::ScopedCurrentDir cwd_{dir_.Path()};
  InMemoryVersionInfo version_;
  MainWindowSetup setup_;
  int startPort_ = 0;
  FakeMainWindowView view_;
  std::unique_ptr<MainWindowLogic> logic_;
};

TEST_F(MainWindowLogicTest, StartUpFillsTheWindow) {
  startPort_ = 3;
  MainWindowLogic& logic = Start({Entry("QB318_V0100.dat", 3)});
  EXPECT_EQ(view_.Caption, "MORVEL for ZR-484 Series");
  EXPECT_EQ(view_.VersionLabel, "MORVEL Ver.2.00");
  EXPECT_EQ(view_.PortLabel, "COM Port:COM3");
  EXPECT_EQ(view_.WriteEnabled, true);
  EXPECT_EQ(logic.State().SelectedFile, "QB318_V0100.dat");
  EXPECT_EQ(view_.Ui().LampShown(), LampReady);
  EXPECT_TRUE(logic.WindowEnabled());
  EXPECT_EQ(Guidance(), "");
}

TEST_F(MainWindowLogicTest, GuidanceFollowsOnlyTheFiveControls) {
  MainWindowLogic& logic = Start();
  logic.ControlFocused("btnReload");  // a control without a text has the focus
  struct Step {
    MainControl Control;
    bool Enabled;
    std::string Expected;
  };
  const Step steps[] = {
      {MainControl::Write, true, WriteText},
      {MainControl::Other, true, ""},  // Reload, labels, ...: WRITE's text goes
      {MainControl::Write, true, WriteText},
      {MainControl::Background, true, ""},
      {MainControl::FileList, true, FileText},
      {MainControl::Other, false, ""},  // a disabled control: the move is the panel's
      {MainControl::Configure, true, ConfigText},
      {MainControl::Close, true, CloseText},
      {MainControl::Write, false, ""},  // WRITE while no file is listed
      {MainControl::Close, true, CloseText},
      {MainControl::FileList, false, ""},
  };
  for (const Step& step : steps) {
    logic.MouseMovedOver(step.Control, step.Enabled);
    EXPECT_EQ(Guidance(), step.Expected) << static_cast<int>(step.Control) << step.Enabled;
  }
  // The handlers under their own names.
  logic.btnWRITEMouseMove();
  EXPECT_EQ(Guidance(), WriteText);
  logic.Panel1MouseMove();
  EXPECT_EQ(Guidance(), "");
}

// The panel explains the control under the pointer and the focused one,
// whichever moved last, and never a third.
TEST_F(MainWindowLogicTest, GuidanceExplainsTheFocusedControlAsThePointedOne) {
  MainWindowLogic& logic = Start({Entry("QB318_V0001.dat", 1)});
  struct Step {
    std::string Focus;  // the focus moves to this control; empty: the pointer moves
    MainControl Pointer = MainControl::Background;
    std::string Expected;
  };
  const Step steps[] = {
      {"grdFileList", {}, ""},  // the focus the window starts with is no move
      {"btnWRITE", {}, WriteText},
      {"btnClose", {}, CloseText},
      {"btnReload", {}, ""},  // no text of its own: Close's goes
      {"btnConfig", {}, ConfigText},
      {"", MainControl::Write, WriteText},   // the pointer wins while it moves
      {"", MainControl::Other, ConfigText},  // on Reload: the focused Configure
      {"", MainControl::Close, CloseText},
      {"btnBrowse", {}, CloseText},  // Close is still under the pointer
      {"", MainControl::Other, ""},  // on the labels: the focused Browse has no text
      {"Memo1", {}, ""},
      {"grdFileList", {}, FileText},
      {"", MainControl::Background, ""},
      {"btnWRITE", {}, WriteText},
      {"", MainControl::Other, WriteText},  // the focused WRITE's
      {"btnBrowse", {}, ""},
  };
  for (const Step& step : steps) {
    if (!step.Focus.empty()) {
      logic.ControlFocused(step.Focus);
    } else {
      logic.MouseMovedOver(step.Pointer, true);
    }
    EXPECT_EQ(Guidance(), step.Expected) << step.Focus << static_cast<int>(step.Pointer);
  }
  // The focus given back to the control that had it (a box closed) is no move.
  logic.ControlFocused("btnConfig");
  ASSERT_EQ(Guidance(), ConfigText);
  logic.MouseMovedOver(MainControl::Background, true);
  logic.ControlFocused("btnConfig");
  EXPECT_EQ(Guidance(), "");
}

// The writing procedure's texts stay over a control without a text of its
// own and when the focus comes back after the write; the focus moved by the
// user to a control with a text replaces them.
TEST_F(MainWindowLogicTest, TheWritesTextsStayUntilAControlIsExplained) {
  testing_support::TempDir folder;
  ASSERT_TRUE(folder.Ok());
  testing_support::ScopedCurrentDir inFolder(folder.Path());
  std::ofstream(folder.Path() / "QB318_V0100.dat") << "firmware";
  MainWindowLogic& logic = Start({Entry("QB318_V0100.dat", 3)});
  logic.State().PortNumber = 0;  // COM0 is no port anywhere: the attempt fails at once
  logic.ControlFocused("grdFileList");
  logic.ControlFocused("btnWRITE");
  ASSERT_EQ(Guidance(), WriteText);
  view_.Ui().OnBox = [&](std::string_view) {
    logic.ControlFocused("grdFileList");  // while the window is disabled: nothing follows
  };
  logic.btnWRITEClick();
  // The port never opened: the radio heard nothing, and the guidance says so.
  const std::string failure =
      NotStartedGuidance(NotStartedCause::Port, logic.Link().LastFailureReason());
  ASSERT_EQ(Guidance(), failure);
  logic.ControlFocused("grdFileList");  // the focus given back
  logic.MouseMovedOver(MainControl::Other, true);
  logic.ControlFocused("Memo1");
  EXPECT_EQ(Guidance(), failure);
  logic.ControlFocused("btnClose");
  EXPECT_EQ(Guidance(), CloseText);
}

// The layout table's names, as a window reports the control under the mouse.
TEST(MainControlNamedTest, EveryControlOfTheLayoutTable) {
  int guided = 0;
  for (const layout::ControlSpec& c : layout::MainWindow().Controls) {
    const MainControl kind = MainControlNamed(c.Name);
    if (c.Name == "Panel1") {
      EXPECT_EQ(kind, MainControl::Background);
    } else if (c.Name == "grdFileList" || c.Name == "btnConfig" || c.Name == "btnWRITE" ||
               c.Name == "btnClose") {
      EXPECT_NE(kind, MainControl::Other) << c.Name;
      ++guided;
    } else {
      EXPECT_EQ(kind, MainControl::Other) << c.Name;
    }
  }
  EXPECT_EQ(guided, 4);
  EXPECT_EQ(MainControlNamed("btnWRITE"), MainControl::Write);
  EXPECT_EQ(MainControlNamed("btnConfig"), MainControl::Configure);
  EXPECT_EQ(MainControlNamed("no such control"), MainControl::Other);
}

TEST_F(MainWindowLogicTest, NothingFollowsTheMouseWhileTheWindowIsDisabled) {
  // The image is read before the port is opened: it has to exist.
  testing_support::TempDir folder;
  ASSERT_TRUE(folder.Ok());
  testing_support::ScopedCurrentDir inFolder(folder.Path());
  std::ofstream(folder.Path() / "QB318_V0100.dat") << "firmware";
  MainWindowLogic& logic = Start({Entry("QB318_V0100.dat", 3)});
  logic.State().PortNumber = 0;  // COM0 is no port anywhere: the attempt fails at once
  std::vector<std::string> seen;
  view_.Ui().OnBox = [&](std::string_view) {
    EXPECT_FALSE(logic.WindowEnabled());
    for (MainControl control : {MainControl::Write, MainControl::Background}) {
      logic.MouseMovedOver(control, true);
      seen.push_back(Guidance());
    }
  };
  logic.btnWRITEClick();
  const std::string notStarted =
      NotStartedGuidance(NotStartedCause::Port, logic.Link().LastFailureReason());
  EXPECT_EQ(seen, (std::vector<std::string>{notStarted, notStarted}));
  ASSERT_TRUE(logic.WindowEnabled());
  logic.MouseMovedOver(MainControl::Close, true);
  EXPECT_EQ(Guidance(), CloseText);
}

TEST_F(MainWindowLogicTest, ConfigureStoresSavesAndRelabelsAChangedPort) {
  startPort_ = 1;
  setup_.PortList = [] { return std::vector<PortOffer>{{1, "COM1"}, {12, "COM12   (CBX-7)"}}; };
  MainWindowLogic& logic = Start();
  std::optional<std::size_t> preselected;
  view_.ConfigDialog = [&](ConfigDialogLogic& dialog) {
    preselected = dialog.InitialSelection();
    EXPECT_EQ(dialog.ChosenPort, 1);
    return dialog.btnOkClick(1);
  };
  logic.btnConfigClick();
  EXPECT_EQ(preselected, std::optional<std::size_t>(0));
  EXPECT_EQ(logic.State().PortNumber, 12);
  EXPECT_EQ(view_.PortLabel, "COM Port:COM12");
  EXPECT_EQ(ReadFileText(dir_.Path() / "MORVEL.ini"), "12");
  EXPECT_TRUE(view_.Ui().EventsStartingWith("error report").empty());
}

TEST_F(MainWindowLogicTest, ConfigureChangesNothingWithoutANewPort) {
  struct Case {
    const char* Name;
    std::vector<PortOffer> Ports;
    std::function<int(ConfigDialogLogic&)> Dialog;
    std::vector<std::string> Boxes;
  };
  const Case cases[] = {
      {"OkSamePort",
       {{1, "COM1"}, {3, "COM3   (CBX-9)"}},
       [](ConfigDialogLogic& d) { return d.btnOkClick(1); },
       {}},
      {"OkEmptyList",
       {},
       [](ConfigDialogLogic& d) { return d.btnOkClick(std::nullopt); },
       {"box COM port Setting Error kind=1 buttons=4 at -1,-1"}},
      {"Cancel",
       {{1, "COM1"}, {5, "COM5"}},
       [](ConfigDialogLogic& d) {
         d.btnOkClick(1);  // a choice made, then the dialog cancelled
         return d.btnCancelClick();
       },
       {}},
  };
  for (const Case& c : cases) {
    startPort_ = 3;
    setup_.PortList = [&c] { return c.Ports; };
    MainWindowLogic& logic = Start();
    std::filesystem::remove(dir_.Path() / "MORVEL.ini");
    view_.PortLabel = "unchanged";
    view_.Ui().ClearEvents();
    view_.ConfigDialog = c.Dialog;
    logic.btnConfigClick();
    EXPECT_EQ(logic.State().PortNumber, 3) << c.Name;
    EXPECT_EQ(view_.PortLabel, "unchanged") << c.Name;
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "MORVEL.ini")) << c.Name;
    EXPECT_EQ(view_.Ui().EventsStartingWith("box"), c.Boxes) << c.Name;
  }
}

TEST_F(MainWindowLogicTest, ConfigureKeepsAPortWhoseSaveCannotBeMade) {
  startPort_ = 1;
  setup_.PortList = [] { return std::vector<PortOffer>{{1, "COM1"}, {4, "COM4"}}; };
  MainWindowLogic& logic = Start();
  logic.State().StartDirectory = (dir_.Path() / "missing").string();  // the file cannot be made
  view_.ConfigDialog = [](ConfigDialogLogic& d) { return d.btnOkClick(1); };
  logic.btnConfigClick();
  EXPECT_EQ(logic.State().PortNumber, 4);
  EXPECT_EQ(view_.PortLabel, "COM Port:COM4");
  // The port is used all the same, and the user is told it is not remembered.
  const std::vector<std::string> reports = view_.Ui().EventsStartingWith("error report");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("COM4 is used, but it could not be remembered in "), std::string::npos)
      << reports[0];
}

TEST_F(MainWindowLogicTest, BrowseStartsAtTheFolderAndACancelChangesNothing) {
  std::vector<std::string> browsed;
  setup_.FolderBrowsed = [&](const std::string& folder) { browsed.push_back(folder); };
  MainWindowLogic& logic = Start({Entry("QB318_V0100.dat", 3)});
  const std::string folder = logic.State().FirmwareFolder;
  view_.FolderChoice = std::nullopt;
  logic.btnBrowseClick();
  EXPECT_EQ(view_.FolderDialogStarts, std::vector<std::string>{folder});
  EXPECT_EQ(logic.State().FirmwareFolder, folder);
  EXPECT_EQ(logic.State().SelectedFile, "QB318_V0100.dat");

  // A folder that cannot be entered changes nothing either.
  view_.FolderChoice = (dir_.Path() / "missing").string();
  logic.btnBrowseClick();
  EXPECT_EQ(logic.State().FirmwareFolder, folder);
  EXPECT_TRUE(browsed.empty());

  std::filesystem::create_directory(dir_.Path() / "other");
  const std::string other = (dir_.Path() / "other").string();
  view_.FolderChoice = other;
  logic.btnBrowseClick();
  EXPECT_EQ(logic.State().FirmwareFolder, other);
  EXPECT_EQ(view_.StatusText, other);
  // Only the change is told, for the next start from the desktop menu.
  EXPECT_EQ(browsed, std::vector<std::string>{other});
}

// A firmware image opened with the program: its row is selected at start.
TEST_F(MainWindowLogicTest, TheFileGivenAtStartIsSelected) {
  setup_.StartFile = "QB318_V0100.dat";
  MainWindowLogic& logic = Start({Entry("QB318_V0200.dat", 4), Entry("QB318_V0100.dat", 3)});
  EXPECT_EQ(logic.State().SelectedFile, "QB318_V0100.dat");
  EXPECT_EQ(logic.Shown().Files.Current, 1);
  logic.TellStartProblems();
  EXPECT_TRUE(view_.Boxes.empty());
}

// What the start could not do is told once the window shows, once.
TEST_F(MainWindowLogicTest, TheStartTellsWhatItCouldNotDo) {
  struct Case {
    std::optional<std::string> StartFile;
    std::string StartFailure;
    std::vector<std::string> Boxes;
  };
  const std::string missing = "cannot open '/a/missing/path': No such file or directory";
  const std::vector<Case> cases = {
      {std::nullopt, missing, {missing}},
      {"readme.txt",
       "",
       {"The file 'readme.txt' is not listed: the list shows the firmware images "
        "QB318_V????.dat (every .dat file when MORVEL is started with -M)."}},
      {"QB318_V\x1b[2J.dat",
       "",
       {"The file 'QB318_V\\x1b[2J.dat' is not listed: the list shows the firmware images "
        "QB318_V????.dat (every .dat file when MORVEL is started with -M)."}},
      {std::nullopt, "", {}},
  };
  for (const Case& c : cases) {
    view_.Boxes.clear();
    setup_.StartFile = c.StartFile;
    setup_.StartFailure = c.StartFailure;
    MainWindowLogic& logic = Start({Entry("QB318_V0200.dat", 4), Entry("QB318_V0100.dat", 3)});
    // The first row stays selected.
    EXPECT_EQ(logic.State().SelectedFile, "QB318_V0200.dat");
    EXPECT_TRUE(view_.Boxes.empty());  // nothing before the window shows
    logic.TellStartProblems();
    std::vector<std::string> texts;
    for (const auto& box : view_.Boxes) texts.push_back(box.Text);
    EXPECT_EQ(texts, c.Boxes) << c.StartFailure;
    logic.TellStartProblems();
    EXPECT_EQ(view_.Boxes.size(), c.Boxes.size()) << c.StartFailure;
  }
  EXPECT_EQ(StartFileNotListedText("x.txt", true),
            "The file 'x.txt' is not listed: the list shows the .dat files.");
}

// A name with a control character in it (a line break, an escape sequence)
// shows it escaped, on one line: the folder in the status bar, the files in
// the list. The file itself is still the one selected.
TEST_F(MainWindowLogicTest, ControlCharactersInNamesShowEscaped) {
  // A folder named with a line break: a system that refuses such a name
  // (Windows) cannot show one, so the file's row is all that is checked there.
  const std::filesystem::path folder = dir_.Path() / "two\nlines";
  std::error_code refused;
  const bool folderMade = std::filesystem::create_directory(folder, refused);
  testing_support::ScopedCurrentDir inside(folderMade ? folder : dir_.Path());
  MainWindowLogic& logic = Start({Entry("QB318_V\x1b[2J.dat", 3)});
  ASSERT_EQ(logic.Shown().Files.Rows.size(), 1u);
  EXPECT_EQ(logic.Shown().Files.Rows[0][0], "QB318_V\\x1b[2J.dat");
  EXPECT_EQ(logic.State().SelectedFile, "QB318_V\x1b[2J.dat");
  if (!folderMade)
    GTEST_SKIP() << "the system refuses a folder name with a line break: " << refused;
  EXPECT_EQ(view_.StatusText, (dir_.Path() / "two\\x0alines").string());
  EXPECT_EQ(logic.State().FirmwareFolder, folder.string());
}

TEST_F(MainWindowLogicTest, CloseClosesTheWindowButNotDuringAWrite) {
  MainWindowLogic& logic = Start({Entry("QB318_V0100.dat", 3)});
  EXPECT_TRUE(logic.CanClose());
  logic.btnCloseClick();
  EXPECT_EQ(view_.Closes, 1);

  logic.State().PortNumber = 0;
  bool couldClose = true;
  view_.Ui().OnBox = [&](std::string_view) {
    couldClose = logic.CanClose();
    logic.btnCloseClick();
  };
  logic.btnWRITEClick();
  EXPECT_FALSE(couldClose);
  EXPECT_EQ(view_.Closes, 1);
  EXPECT_TRUE(logic.CanClose());
}

TEST_F(MainWindowLogicTest, WriteIsNotReenteredWhileItRuns) {
  MainWindowLogic& logic = Start({Entry("QB318_V0100.dat", 3)});
  logic.State().PortNumber = 0;
  view_.Ui().OnBox = [&](std::string_view) { logic.btnWRITEClick(); };
  logic.btnWRITEClick();
  EXPECT_EQ(view_.Ui().Attempts(), 1);
  EXPECT_EQ(view_.Ui().MostLiveProgressWindows(), 1);
  EXPECT_EQ(logic.Link().LastOutcome(), WriteOutcome::NotStarted);
}

TEST_F(MainWindowLogicTest, TheUsersRowBecomesTheSelectionButARedrawsDoesNot) {
  MainWindowLogic& logic = Start(
      {Entry("QB318_V0001.dat", 1), Entry("QB318_V0003.dat", 3), Entry("QB318_V0002.dat", 2)});
  ASSERT_EQ(logic.State().SelectedFile, "QB318_V0003.dat");
  const int memoClears = view_.MemoClears;

  logic.GridRowBecameCurrent(2);
  EXPECT_EQ(logic.State().SelectedFile, "QB318_V0001.dat");
  EXPECT_EQ(view_.MemoClears, memoClears + 1);
  logic.GridRowBecameCurrent(2);  // the current row already: no second selection step
  EXPECT_EQ(view_.MemoClears, memoClears + 1);

  // While the list has the grid redrawn, the table's own moves are not the user's.
  view_.OnGridChanged = [&] { logic.GridRowBecameCurrent(1); };
  logic.btnReloadClick();
  EXPECT_EQ(logic.State().SelectedFile, "QB318_V0003.dat");
  EXPECT_EQ(logic.Files().ViewCurrentRow(), std::optional<int>(0));
  view_.OnGridChanged = nullptr;
  logic.GridRowBecameCurrent(-1);
  EXPECT_EQ(logic.State().SelectedFile, "QB318_V0003.dat");

  // The table lost its highlight without the user making another row current
  // (a click in its empty part): the rows are drawn again with the current row.
  const int redraws = view_.GridRedraws;
  logic.GridSelectionLost();
  EXPECT_EQ(view_.GridRedraws, redraws + 1);
  EXPECT_EQ(logic.Shown().Files.Current, std::optional<int>(0));
  EXPECT_EQ(logic.State().SelectedFile, "QB318_V0003.dat");
}

TEST_F(MainWindowLogicTest, ARowBecomesCurrentWhereTheButtonIsReleased) {
  MainWindowLogic& logic = Start(
      {Entry("QB318_V0001.dat", 1), Entry("QB318_Vあいうえ.dat", 3), Entry("QB318_V0002.dat", 2)});
  ASSERT_EQ(logic.State().SelectedFile, "QB318_Vあいうえ.dat");
  logic.GridButtonReleased(2);
  EXPECT_EQ(logic.State().SelectedFile, "QB318_V0001.dat");
  EXPECT_EQ(logic.Shown().Files.Current, std::optional<int>(2));
  // Released over no row (the list's empty part, or outside it): the selection stays.
  logic.GridButtonReleased(std::nullopt);
  EXPECT_EQ(logic.State().SelectedFile, "QB318_V0001.dat");
}

TEST_F(MainWindowLogicTest, TheFocusGoesBackToTheControlThatHadItLast) {
  MainWindowLogic& logic = Start({Entry("QB318_V0001.dat", 1)});
  const auto any = [](std::string_view) { return true; };
  EXPECT_EQ(logic.ControlToFocus(any), "grdFileList");
  logic.ControlFocused("btnConfig");
  EXPECT_EQ(logic.ControlToFocus(any), "btnConfig");
  // What is no control of the window (the window itself) is not remembered.
  logic.ControlFocused("");
  logic.ControlFocused("frmMain");
  EXPECT_EQ(logic.ControlToFocus(any), "btnConfig");
  EXPECT_EQ(logic.ControlToFocus([](std::string_view name) { return name != "btnConfig"; }),
            "grdFileList");
}

// A port that cannot be opened: the attempt is logged with the failure line
// under the facts of the selected file, the guidance after it stays over the
// read-only memo, and another file's selection starts its log with that
// file's facts.
TEST_F(MainWindowLogicTest, WriteLogHoldsTheFailureUntilAnotherFileIsSelected) {
  MainWindowLogic& logic = Start({Entry("QB318_V0001.dat", 1), Entry("QB318_V0003.dat", 3)});
  ASSERT_EQ(logic.State().SelectedFile, "QB318_V0003.dat");
  // Listed, but not there when it was selected: its facts say why, in the
  // system's words.
  ASSERT_EQ(view_.MemoLines.size(), 2u);
  EXPECT_EQ(view_.MemoLines[0], "Image QB318_V0003.dat");
  EXPECT_TRUE(
      view_.MemoLines[1].starts_with("  cannot be read: cannot open the file QB318_V0003.dat ("))
      << view_.MemoLines[1];
  const std::vector<std::string> missing = view_.MemoLines;
  // Still not there at WRITE (a file that appeared since would not be
  // written either: it was never shown with a checksum).
  logic.State().PortNumber = 0;  // COM0 is no port anywhere
  logic.btnWRITEClick();
  ASSERT_EQ(logic.Link().LastOutcome(), WriteOutcome::NotStarted);

  ASSERT_EQ(view_.MemoLines.size(), 4u) << logic.Log().Text();
  EXPECT_EQ(view_.MemoLines[1], missing[1]);
  EXPECT_EQ(view_.MemoLines[2], "Write 1: QB318_V0003.dat");
  // The port never opened: no port line, the reason as the command line prints it.
  EXPECT_EQ(view_.MemoLines[3], "  failed after 0.0 s: " + logic.Link().LastFailureReason());
  EXPECT_TRUE(view_.MemoLines[3].starts_with(
      "  failed after 0.0 s: cannot open the file QB318_V0003.dat ("))
      << view_.MemoLines[3];
  EXPECT_EQ(logic.Log().Text(), view_.MemoLines[0] + "\r\n" + view_.MemoLines[1] + "\r\n" +
                                    view_.MemoLines[2] + "\r\n" + view_.MemoLines[3]);
  EXPECT_EQ(view_.RateLines, std::vector<std::string>{});  // the bar never showed

  // The memo is an enabled control now: moving over it to copy the log keeps
  // the failure text in the guidance panel.
  const std::string failure =
      NotStartedGuidance(NotStartedCause::File, logic.Link().LastFailureReason());
  ASSERT_EQ(Guidance(), failure);
  logic.MouseMovedOver(MainControl::Other, true);
  EXPECT_EQ(Guidance(), failure);

  std::ofstream(dir_.Path() / "QB318_V0001.dat") << "firmware";
  logic.GridRowBecameCurrent(1);
  EXPECT_EQ(logic.State().SelectedFile, "QB318_V0001.dat");
  const std::vector<std::string> facts{"Image QB318_V0001.dat",
                                       "  8 bytes, sent as 1 block",
                                       "  checksum 0000035D (PC)",
                                       "  SHA-256 c3bf47ea1f4a4a605470313cacb3a44f4a461f68c6faeab"
                                       "07e737610cb5ac835",
                                       "  0.3 s on the line at 38400 baud",
                                       "  warning: not a whole number of blocks: the last block "
                                       "is completed with zero bytes"};
  EXPECT_EQ(view_.MemoLines, facts);
  EXPECT_EQ(logic.Log().Text(), facts[0] + "\r\n" + facts[1] + "\r\n" + facts[2] + "\r\n" +
                                    facts[3] + "\r\n" + facts[4] + "\r\n" + facts[5]);
  // The next write's log counts from 1 again.
  logic.btnWRITEClick();
  ASSERT_GT(view_.MemoLines.size(), facts.size());
  EXPECT_EQ(view_.MemoLines[facts.size()], "Write 1: QB318_V0001.dat");
}

// A name that is not well-formed UTF-8 shows one way everywhere the window
// shows it: in the list, the write log, the file's box and the guidance, as
// the terminal shows it (each stray byte as \xHH).
TEST_F(MainWindowLogicTest, ANameThatIsNotUtf8ShowsOneWayEverywhere) {
  const std::string name =
      "QB318_V\xff\xfe"
      "01.dat";
  const std::string shown = "QB318_V\\xff\\xfe01.dat";
  MainWindowLogic& logic = Start({Entry(name, 1)});  // listed, but not on disk
  ASSERT_EQ(logic.Shown().Files.Rows.size(), 1u);
  EXPECT_EQ(logic.Shown().Files.Rows[0][0], shown);
  ASSERT_FALSE(view_.MemoLines.empty());
  EXPECT_EQ(view_.MemoLines[0], "Image " + shown);
  logic.btnWRITEClick();
  ASSERT_EQ(view_.Boxes.size(), 1u);
  EXPECT_EQ(view_.Boxes[0].Text, "File read error  File Name = " + shown);
  EXPECT_NE(Guidance().find("cannot open the file " + shown), std::string::npos) << Guidance();
  for (const std::string& line : view_.MemoLines) {
    EXPECT_EQ(line.find('\xff'), std::string::npos) << line;
  }
  EXPECT_NE(view_.MemoLines.back().find(shown), std::string::npos) << view_.MemoLines.back();
}

// A window whose guidance panel throws: the write ends in the error report,
// and the window is left as every ending leaves it.
TEST_F(MainWindowLogicTest, AnErrorInAWriteLeavesTheWindowUsable) {
  MainWindowLogic& logic = Start({Entry("QB318_V0100.dat", 3)});
  logic.State().PortNumber = 0;
  view_.OnGuidance = [](std::string_view text) {
    if (text.starts_with(NotStartedText)) throw std::runtime_error("the panel broke");
  };
  logic.btnWRITEClick();
  EXPECT_FALSE(logic.Writing());
  EXPECT_TRUE(logic.WindowEnabled());
  EXPECT_TRUE(view_.Ui().MainEnabled());
  EXPECT_EQ(view_.Ui().LiveProgressWindows(), 0);
  EXPECT_FALSE(view_.Ui().ProgressBarVisible());
  EXPECT_EQ(logic.Link().RadioPort(), nullptr);
  // The report comes once the window is usable again.
  const std::vector<std::string>& events = view_.Ui().Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.back(), "error report the panel broke");
  EXPECT_EQ(events[events.size() - 2], "main enabled");

  // The next WRITE runs normally.
  view_.OnGuidance = nullptr;
  logic.btnWRITEClick();
  EXPECT_EQ(logic.Link().LastOutcome(), WriteOutcome::NotStarted);
  EXPECT_EQ(Guidance(),
            NotStartedGuidance(NotStartedCause::File, logic.Link().LastFailureReason()));
}

TEST(MessageBoxOwner, TheWindowTheUserIsLookingAt) {
  struct Case {
    bool ConfigDialogRunning;
    ProgressWindowState Progress;
    BoxOwner Owner;
  };
  const Case cases[] = {
      {false, ProgressWindowState::None, BoxOwner::MainWindow},
      {false, ProgressWindowState::Shown, BoxOwner::ProgressWindow},
      // Hidden before the write's own boxes and released after them: never their owner.
      {false, ProgressWindowState::Hidden, BoxOwner::MainWindow},
      {true, ProgressWindowState::None, BoxOwner::ConfigDialog},
      {true, ProgressWindowState::Shown, BoxOwner::ConfigDialog},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageBoxOwner(c.ConfigDialogRunning, c.Progress), c.Owner)
        << c.ConfigDialogRunning << " " << static_cast<int>(c.Progress);
  }
}

using ShownBox = FakeMainWindowView::ShownBox;

// The dialog's own box belongs to the dialog; once it has closed, the report
// that the port is not remembered belongs to the main window.
TEST_F(MainWindowLogicTest, BoxesOfConfigureBelongToTheDialogWhileItRuns) {
  startPort_ = 1;
  setup_.PortList = [] { return std::vector<PortOffer>{{1, "COM1"}, {4, "COM4"}}; };
  MainWindowLogic& logic = Start();
  logic.State().StartDirectory = (dir_.Path() / "missing").string();  // the file cannot be made
  view_.ConfigDialog = [](ConfigDialogLogic& d) {
    d.btnOkClick(std::nullopt);
    return d.btnOkClick(1);
  };
  logic.btnConfigClick();
  ASSERT_EQ(view_.Boxes.size(), 2u);
  EXPECT_EQ(view_.Boxes[0], (ShownBox{std::string(PortSettingErrorText), BoxOwner::ConfigDialog}));
  EXPECT_EQ(view_.Boxes[1].Owner, BoxOwner::MainWindow) << view_.Boxes[1].Text;

  // A dialog that fails is no longer running when its failure is reported.
  view_.Boxes.clear();
  view_.ConfigDialog = [](ConfigDialogLogic&) -> int { throw std::runtime_error("no dialog"); };
  logic.btnConfigClick();
  EXPECT_EQ(view_.Boxes, (std::vector<ShownBox>{{"no dialog", BoxOwner::MainWindow}}));
}

// A file that cannot be read is reported while the progress window shows, so
// over it, and it is the only box: the radio heard nothing, so nothing offers
// to try again. A port that does not open is told after the progress window
// was hidden, over the main window, and so is the report of an error that cut
// the write short.
TEST_F(MainWindowLogicTest, BoxesOfAWriteBelongToTheWindowInFront) {
  MainWindowLogic& logic = Start({Entry("QB318_V0100.dat", 3)});  // listed, but not on disk
  logic.State().PortNumber = 0;
  logic.btnWRITEClick();
  ASSERT_EQ(view_.Boxes.size(), 1u);
  EXPECT_TRUE(view_.Boxes[0].Text.starts_with("File read error")) << view_.Boxes[0].Text;
  EXPECT_EQ(view_.Boxes[0].Owner, BoxOwner::ProgressWindow);

  view_.Boxes.clear();
  std::ofstream(dir_.Path() / "QB318_V0100.dat") << "firmware";
  // It could not be read when it was shown: the write refuses it once, with
  // its facts now in the log, and the next WRITE writes it.
  logic.btnWRITEClick();
  EXPECT_EQ(view_.Boxes,
            (std::vector<ShownBox>{{std::string(ImageChangedBoxText), BoxOwner::MainWindow}}));
  view_.Boxes.clear();
  logic.btnWRITEClick();
  EXPECT_EQ(view_.Boxes,
            (std::vector<ShownBox>{{std::string(PortNotOpenedText), BoxOwner::MainWindow}}));

  view_.Boxes.clear();
  view_.OnGuidance = [](std::string_view text) {
    if (text.starts_with(NotStartedText)) throw std::runtime_error("the panel broke");
  };
  logic.btnWRITEClick();
  ASSERT_FALSE(view_.Boxes.empty());
  EXPECT_EQ(view_.Boxes.back(), (ShownBox{"the panel broke", BoxOwner::MainWindow}));
}

TEST(WhenActivated, ADisabledWindowHandsTheFocusToTheForemostUsableWindow) {
  struct Case {
    bool Enabled, Modal, Progress;
    ActivationTarget Expected;
  };
  const Case cases[] = {
      {true, true, true, ActivationTarget::MainWindow},
      {false, true, true, ActivationTarget::ModalWindow},  // the box before the progress window
      {false, false, true, ActivationTarget::ProgressWindow},
      {false, false, false, ActivationTarget::Nothing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WhenActivated(c.Enabled, c.Modal, c.Progress), c.Expected)
        << c.Enabled << c.Modal << c.Progress;
  }
}

TEST(ProgressBarModel, ARangeWithoutRoomIsEmptyUntilItsBlockAndFullAfter) {
  ProgressBarModel model;
  EXPECT_EQ(model.Position(0), 0);  // no range yet: as given
  EXPECT_EQ(model.SetRange(0, 4), (ProgressBarModel::Range{0, 4}));
  for (int p : {0, 2, 4}) EXPECT_EQ(model.Position(p), p);

  EXPECT_EQ(model.SetRange(0, 0), (ProgressBarModel::Range{0, 1}));
  EXPECT_EQ(model.Position(0), 1);  // block 0 has gone out: full
  model.Reset();                    // the next attempt resets the bar before its range comes
  EXPECT_EQ(model.Position(0), 0);
  EXPECT_EQ(model.SetRange(5, 3), (ProgressBarModel::Range{5, 6}));
  EXPECT_EQ(model.Position(2), 5);
  EXPECT_EQ(model.Position(3), 6);
}

}  // namespace
}  // namespace morvel
