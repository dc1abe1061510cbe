/*
 * Tests the startup sequence and the show-all switch parser behind it. The fixture builds the
 * sequence's collaborators around one shared state: a recording UI, a view that logs its calls, a
 * firmware list with a stubbed file search, in-memory version data, an environment with no values,
 * and a port step that notes what it sees. The tests show the steps running as command line,
 * version label, folder and listing, then port. A failing version or port step reports one error
 * event and leaves every later step unrun.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/lamp.h"
#include "files/file_search.h"
#include "support/recording_ui.h"

namespace morvel {
namespace {

// One argument list with the parser's expected answer.
struct SwitchCase {
  std::vector<std::string_view> Arguments;
  bool Expected;
};

// The table shows that only the whole first argument counts: -M or /M in either case. A suffix, an
// extra dash, a trailing space, an empty string or no argument all give false, and later arguments
// are ignored.
TEST(ParseShowAllSwitch, OnlyTheExactFirstArgument) {
  const std::vector<SwitchCase> cases = {
      {{"-M"}, true},   {{"-m"}, true}, {{"/M"}, true},   {{"/m", "x"}, true},
      {{"-M2"}, false}, {{"M"}, false}, {{"--M"}, false}, {{"x", "-M"}, false},
      {{"-M "}, false}, {{""}, false},  {{}, false},
  };
  for (const SwitchCase& c : cases) {
    // The first argument goes with a failure so the case can be found. "(none)" keeps the empty
    // list from being indexed.
    EXPECT_EQ(ParseShowAllSwitch(c.Arguments), c.Expected)
        << (c.Arguments.empty() ? "(none)" : std::string(c.Arguments[0]));
  }
}

// Logs each view call as "kind text" in call order, so tests can compare the exact sequence and
// see which calls never came.
class RecordingStartupView : public StartupView {
 public:
  void SetVersionLabel(std::string_view text) override {
    Calls.push_back("label " + std::string(text));
  }
  void SetWindowCaption(std::string_view text) override {
    Calls.push_back("caption " + std::string(text));
  }
  void SetPortLabel(std::string_view text) override {
    Calls.push_back("port " + std::string(text));
  }
  std::vector<std::string> Calls;
};

class StartupTest : public ::testing::Test {
 protected:
  // state_ is declared before ui_ and list_, so it is already constructed when both are given it
  // here.
  StartupTest() : ui_(state_), list_(state_, GridHeader::Separate) {
    // One translation plus the two strings the label needs; they give the "Ver.2.00" label checked
    // below.
    version_.AddTranslation(0x0409, 0x04E4)
        .AddString(0x0409, 0x04E4, "ProductName", "MORVEL")
        .AddString(0x0409, 0x04E4, "FileVersion", "2.0.0.3");
    sources_.Version = &version_;
    // No environment value for any name, so no release override changes the version text.
    sources_.Environment = [](std::string_view) { return std::optional<std::string>(); };
    // Each search mask is recorded and the same two entries come back; RunsEveryStepInOrder
    // expects the second one to end up selected.
    list_.SetEntrySearch([this](std::string_view mask) {
      Masks.emplace_back(mask);
      return std::vector<FoundEntry>{{"QB318_V0100.dat", {2013, 5, 28, 10, 0, 0, 2}, false},
                                     {"QB318_V0200.dat", {2013, 6, 3, 9, 5, 40, 1}, false}};
    });
    list_.SetDateTextFormat(std::make_shared<PictureDateTextFormat>("yyyy/MM/dd", "H:mm:ss"));
    // Counts its calls and records whether the list already shows both rows. It sets port 3, which
    // becomes "COM Port:COM3". When PortFailure is set and an out-parameter was given, it reports
    // that failure.
    portStep_ = [this](std::optional<IoFailure>* failure) {
      ++PortSteps;
      // The list is filled before the port is looked at.
      ListedBeforePort = list_.ViewRowCount() == 2;
      state_.PortNumber = 3;
      if (PortFailure && failure != nullptr) {
        *failure = IoFailure{*PortFailure};
      }
    };
  }

  // Runs the sequence over the fixture's parts; no arguments by default, so the switch stays off.
  StartupResult Run(std::vector<std::string_view> arguments = {}) {
    return RunStartupSequence(arguments, state_, ui_, view_, list_, portStep_, sources_);
  }

  SharedState state_;
  testing_support::RecordingUi ui_;
  RecordingStartupView view_;
  FirmwareList list_;
  InMemoryVersionInfo version_;
  StartupSources sources_;
  PortStep portStep_;
  // Masks passed to the search stub, one per listing.
  std::vector<std::string> Masks;
  int PortSteps = 0;
  // Set by the port step, so a later check can prove the listing came first.
  bool ListedBeforePort = false;
  // When set, the port step fails with this text.
  std::optional<std::string> PortFailure;
};

// On success the start directory, firmware folder and list status all equal the current folder.
// The view gets label, caption and port in that order. The only UI event is the ready lamp.
TEST_F(StartupTest, RunsEveryStepInOrder) {
  const StartupResult result = Run();
  EXPECT_TRUE(result.Completed());
  EXPECT_FALSE(result.ErrorText);

  const std::optional<std::string> here = GetCurrentFolder();
  ASSERT_TRUE(here);
  EXPECT_EQ(state_.StartDirectory, *here);
  EXPECT_EQ(state_.FirmwareFolder, *here);
  EXPECT_EQ(list_.StatusText(), *here);
  EXPECT_FALSE(state_.ShowAllDataFiles);
  EXPECT_EQ(state_.ProductTitle, "MORVEL");
  EXPECT_EQ(state_.SettingsFileName, "MORVEL.ini");

  EXPECT_EQ(view_.Calls,
            (std::vector<std::string>{"label MORVEL Ver.2.00", "caption MORVEL for ZR-484 Series",
                                      "port COM Port:COM3"}));
  EXPECT_EQ(list_.Heading(0), "Data File");
  EXPECT_EQ(list_.Heading(1), "Date");
  ASSERT_EQ(Masks.size(), 1u);
  // The mask is searched for, not compared whole, because the folder is prefixed to it.
  EXPECT_NE(Masks[0].find("QB318_V????.dat"), std::string::npos);
  EXPECT_EQ(state_.SelectedFile, "QB318_V0200.dat");
  EXPECT_TRUE(list_.WriteEnabled());
  EXPECT_EQ(PortSteps, 1);
  EXPECT_TRUE(ListedBeforePort);

  EXPECT_EQ(ui_.Events(), (std::vector<std::string>{"lamp 5"}));
  EXPECT_EQ(ui_.LampShown(), LampReady);
}

// With the switch, the single search uses the folder, the separator and "*.dat" instead of the
// version pattern.
TEST_F(StartupTest, SwitchListsEveryDataFile) {
  Run({"-m"});
  EXPECT_TRUE(state_.ShowAllDataFiles);
  ASSERT_EQ(Masks.size(), 1u);
  EXPECT_EQ(Masks[0], state_.FirmwareFolder + FolderSeparator() + "*.dat");
}

// Version data without a translation list makes the version step fail. /M is still honoured
// because the command line step finished first; nothing after it ran.
TEST_F(StartupTest, VersionFailureStopsAfterTheSwitch) {
  InMemoryVersionInfo noTranslation;
  noTranslation.AddString(0x0409, 0x04E4, "ProductName", "MORVEL");
  sources_.Version = &noTranslation;

  const StartupResult result = Run({"/M"});
  EXPECT_FALSE(result.Completed());
  ASSERT_TRUE(result.ErrorText);
  EXPECT_EQ(*result.ErrorText, VersionLookupFailedText);
  EXPECT_EQ(result.LastCompleted, StartupStep::CommandLine);
  EXPECT_EQ(ui_.Events(),
            std::vector<std::string>{"error report " + std::string(VersionLookupFailedText)});

  EXPECT_TRUE(state_.ShowAllDataFiles);
  EXPECT_TRUE(view_.Calls.empty());
  EXPECT_EQ(state_.ProductTitle, "");
  EXPECT_EQ(state_.FirmwareFolder, "");
  EXPECT_EQ(list_.Heading(0), "");
  EXPECT_TRUE(Masks.empty());
  EXPECT_FALSE(list_.WriteEnabled());
  EXPECT_EQ(PortSteps, 0);
}

// The port failure's own text becomes the error. The view got no port line, and the listing's
// selection survives.
TEST_F(StartupTest, PortFailureStopsAfterTheListing) {
  PortFailure = "Input/output error";
  const StartupResult result = Run();
  ASSERT_TRUE(result.ErrorText);
  EXPECT_EQ(*result.ErrorText, "Input/output error");
  EXPECT_EQ(result.LastCompleted, StartupStep::FirstListing);
  EXPECT_EQ(ui_.Events(), std::vector<std::string>{"error report Input/output error"});
  EXPECT_EQ(view_.Calls, (std::vector<std::string>{"label MORVEL Ver.2.00",
                                                   "caption MORVEL for ZR-484 Series"}));
  EXPECT_EQ(state_.SelectedFile, "QB318_V0200.dat");
}

// Missing version data is no failure: the label text is one space, so the view logs "label"
// followed by two spaces, and the settings name is just ".ini".
TEST_F(StartupTest, NoVersionDataStillStarts) {
  const InMemoryVersionInfo none;
  sources_.Version = &none;
  const StartupResult result = Run();
  EXPECT_TRUE(result.Completed());
  EXPECT_EQ(view_.Calls[0], "label  ");
  EXPECT_EQ(view_.Calls[1], "caption  for ZR-484 Series");
  EXPECT_EQ(state_.SettingsFileName, ".ini");
}

}  // namespace
}  // namespace morvel
