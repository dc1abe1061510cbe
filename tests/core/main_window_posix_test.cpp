// The main window's logic writing to the simulated radio: the progress bar of
// a file shorter than one block, an error in the middle of a write, which
// must leave the port closed and the window usable, and the write log and
// rate line that a write leaves.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "base/lamp.h"
#include "radio/U_Radio.h"
#include "radio/write_trace.h"
#include "support/fake_main_window_view.h"
#include "support/manual_clock.h"
#include "support/scoped_env_posix.h"
#include "support/sim_link_posix.h"
#include "support/temp_dir.h"
#include "tools/sim_radio_posix.h"

namespace morvel {
namespace {

using testing_support::FakeMainWindowView;
using testing_support::WaitPoint;

class MainWindowWrite : public ::testing::Test {
 protected:
  static constexpr int SimPortNumber = 7;

  void StartRadio(sim::SimRadioOptions options = {}) {
    ASSERT_TRUE(dir_.Ok());
    std::filesystem::create_directories(dir_.Path() / "ports");
    options.PortNumber = SimPortNumber;
    options.PortDir = (dir_.Path() / "ports").string();
    radio_ = std::make_unique<sim::SimRadio>(std::move(options));
    ASSERT_TRUE(radio_->Start()) << radio_->Error();
  }

  void SetUp() override {
    setup_.PortNumberStep = [](std::optional<IoFailure>*) {};
    logic_ = std::make_unique<MainWindowLogic>(view_, setup_);
    view_.Attach(*logic_);
    logic_->State().ProductTitle = "MORVEL";
    logic_->State().PortNumber = SimPortNumber;
  }

  void TearDown() override {
    logic_.reset();
    if (radio_) radio_->Stop();
  }

  void SelectFile(std::size_t bytes) {
    const std::filesystem::path path = dir_.Path() / "QB318_V0100.dat";
    const std::vector<std::uint8_t> image = testing_support::PatternBytes(bytes);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    logic_->State().SelectedFile = path.string();
  }

  testing_support::TempDir dir_;
  testing_support::ScopedEnv portDir_{"MORVEL_PORT_DIR", (dir_.Path() / "ports").string()};
  std::unique_ptr<sim::SimRadio> radio_;
  MainWindowSetup setup_;
  FakeMainWindowView view_;
  std::unique_ptr<MainWindowLogic> logic_;
};

TEST_F(MainWindowWrite, OneBlockFileShowsAnEmptyBarThatIsFullAfterTheBlock) {
  StartRadio();
  SelectFile(100);
  logic_->btnWRITEClick();
  ASSERT_EQ(logic_->Link().LastOutcome(), WriteOutcome::Completed);
  EXPECT_EQ(view_.Ui().EventsStartingWith("progress"),
            (std::vector<std::string>{"progress range 0..1", "progress position 0",
                                      "progress shown", "progress position 1", "progress hidden"}));

  // The next write of a longer file starts from an empty bar again.
  view_.Ui().ClearEvents();
  SelectFile(2048);
  logic_->btnWRITEClick();
  ASSERT_EQ(logic_->Link().LastOutcome(), WriteOutcome::Completed);
  // The bar counts the blocks written, as the line under it does ("Block 1
  // of 3" at 1 of 3): 3 blocks, the closing zero block included.
  EXPECT_EQ(
      view_.Ui().EventsStartingWith("progress"),
      (std::vector<std::string>{"progress range 0..3", "progress position 0", "progress shown",
                                "progress position 1", "progress position 2", "progress position 3",
                                "progress hidden"}));
}

// morvel --trace: the window hands the trace to its radio link, which tells
// it every event of every write.
TEST_F(MainWindowWrite, AWindowGivenATraceTracesItsWrites) {
  StartRadio();
  std::vector<std::string> lines;
  testing_support::ManualClock clock;  // begins where the window's clock begins
  WriteTrace trace(
      [&lines](std::string_view line) {
        lines.emplace_back(line);
        return true;
      },
      clock, "morvel");
  setup_.WriteEvents = &trace;
  logic_ = std::make_unique<MainWindowLogic>(view_, setup_);
  view_.Attach(*logic_);
  logic_->State().ProductTitle = "MORVEL";
  logic_->State().PortNumber = SimPortNumber;
  SelectFile(2048);
  logic_->btnWRITEClick();
  ASSERT_EQ(logic_->Link().LastOutcome(), WriteOutcome::Completed);

  // The words of each line after its time.
  std::vector<std::string> words;
  for (const std::string& line : lines) words.push_back(line.substr(line.find(' ') + 1));
  ASSERT_EQ(words.size(), 11u);
  EXPECT_EQ(lines[0], "# MORVEL write trace (morvel): times in microseconds since the trace began");
  EXPECT_TRUE(words[1].starts_with("open port=\"COM7\" device=\"")) << words[1];
  EXPECT_TRUE(words[1].ends_with(" settings=38400,8,N,1 file=\"" + logic_->State().SelectedFile +
                                 "\" bytes=2048 blocks=3"))
      << words[1];
  EXPECT_EQ(words[2], "send-start value=0x07");
  EXPECT_EQ(words[8], "send-block index=2 bytes=1024 first=2048 last=3071");
  EXPECT_EQ(words[10], "completed checksum=" + logic_->Link().Checksum());
  logic_.reset();  // before the trace it reads goes
}

TEST_F(MainWindowWrite, AnErrorDuringTheTransferClosesThePortAndFreesTheWindow) {
  // Replies that take a while, so that every wait has passes of the event pump.
  sim::SimRadioOptions slow;
  slow.ReplyDelay = std::chrono::milliseconds(20);
  StartRadio(slow);
  SelectFile(5000);
  bool portWasOpen = false;
  view_.Ui().OnPass = [&](const WaitPoint& at) {
    if (at.Block != 2) return;
    portWasOpen = logic_->Link().RadioPort() != nullptr;
    throw std::runtime_error("the window broke");
  };
  logic_->btnWRITEClick();

  EXPECT_TRUE(portWasOpen);
  EXPECT_EQ(logic_->Link().RadioPort(), nullptr);
  EXPECT_FALSE(logic_->Writing());
  EXPECT_TRUE(view_.Ui().MainEnabled());
  EXPECT_EQ(view_.Ui().LiveProgressWindows(), 0);
  EXPECT_FALSE(view_.Ui().ProgressBarVisible());
  EXPECT_EQ(view_.Ui().LampShown(), LampTrouble);  // no longer red: nothing is being written
  EXPECT_EQ(view_.Ui().Events().back(), "error report the window broke");
  // The log says how the attempt ended, and the rate line went with the bar.
  ASSERT_FALSE(view_.MemoLines.empty());
  EXPECT_TRUE(view_.MemoLines.back().starts_with("  stopped after ")) << view_.MemoLines.back();
  EXPECT_TRUE(view_.MemoLines.back().ends_with(" s by an error: the window broke"))
      << view_.MemoLines.back();
  EXPECT_EQ(view_.RateLine, "");

  // The port can be opened again at once: the next write completes.
  view_.Ui().OnPass = nullptr;
  logic_->btnWRITEClick();
  EXPECT_EQ(logic_->Link().LastOutcome(), WriteOutcome::Completed);
}

bool StartsWith(const std::string& text, std::string_view start) {
  return text.compare(0, start.size(), start) == 0;
}

TEST_F(MainWindowWrite, CompletedWriteIsLoggedAndTheRateLineGoesWithTheBar) {
  StartRadio();
  SelectFile(2048);  // two blocks and the zero block
  logic_->btnWRITEClick();
  ASSERT_EQ(logic_->Link().LastOutcome(), WriteOutcome::Completed);

  const std::vector<std::string>& memo = view_.MemoLines;
  ASSERT_EQ(memo.size(), 4u) << logic_->Log().Text();
  EXPECT_EQ(memo[0], "Write 1: " + logic_->State().SelectedFile);
  EXPECT_EQ(memo[1], "  2048 bytes in 3 blocks");
  // With the device behind COM7 when the driver tells it.
  EXPECT_TRUE(StartsWith(memo[2], "  port COM7")) << memo[2];
  char sum[9];
  std::snprintf(sum, sizeof sum, "%08X",
                static_cast<unsigned>(ImageChecksum(testing_support::PatternBytes(2048))));
  EXPECT_TRUE(StartsWith(memo[3], "  completed in ")) << memo[3];
  EXPECT_TRUE(memo[3].ends_with(" s, checksum " + std::string(sum))) << memo[3];

  // The line comes with the bar, counts the blocks and goes with the bar.
  const std::vector<std::string>& rate = view_.RateLines;
  ASSERT_GE(rate.size(), 3u);
  EXPECT_EQ(rate.front(), "Block 0 of 3");
  EXPECT_TRUE(StartsWith(rate[rate.size() - 2], "Block 3 of 3")) << rate[rate.size() - 2];
  EXPECT_EQ(rate.back(), "");
  EXPECT_EQ(logic_->Shown().RateLine, "");
  for (std::size_t i = 1; i + 1 < rate.size(); ++i) {
    EXPECT_TRUE(StartsWith(rate[i], "Block " + std::to_string(i) + " of 3")) << rate[i];
  }
}

TEST_F(MainWindowWrite, SilentRadioIsLoggedWithTheReasonOfEachAttempt) {
  sim::SimRadioOptions silent;
  silent.Silent = true;
  StartRadio(silent);
  SelectFile(100);
  view_.Ui().SetTimerFiresAfter(10);                 // 3 s of the test's clock in 10 passes
  view_.Ui().ScriptBoxAnswer(ComProblemText, mrOk);  // one retry, then give up
  logic_->btnWRITEClick();
  ASSERT_EQ(logic_->Link().LastOutcome(), WriteOutcome::GaveUp);

  const std::vector<std::string>& memo = view_.MemoLines;
  ASSERT_EQ(memo.size(), 8u) << logic_->Log().Text();
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::size_t at = static_cast<std::size_t>(attempt) * 4;
    EXPECT_EQ(memo[at],
              "Write " + std::to_string(attempt + 1) + ": " + logic_->State().SelectedFile);
    EXPECT_EQ(memo[at + 1], "  100 bytes in 1 block");
    // The reply timer ran out after 3 s of the test's clock.
    EXPECT_TRUE(StartsWith(memo[at + 3], "  failed after 3.")) << memo[at + 3];
    EXPECT_TRUE(memo[at + 3].ends_with(" s: no answer to the start byte within 3 s"))
        << memo[at + 3];
  }
  // The bar never showed: neither did the line.
  EXPECT_EQ(view_.RateLines, std::vector<std::string>{});
}

}  // namespace
}  // namespace morvel
