// While a write talks to the radio the machine stays awake and the session's
// end waits: the hold is taken as an attempt begins, with its reason, and
// given back when the attempt ends, before any box waits for the user, however
// it ends. A system that cannot be asked leaves the write as it was. The
// system's side is a recording seam; what the radio received is compared with
// the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_window.h"
#include "base/write_hold.h"
#include "radio/U_Radio.h"
#include "support/fake_main_window_view.h"
#include "support/scoped_env_posix.h"
#include "support/sim_link_posix.h"
#include "support/temp_dir.h"
#include "tools/sim_radio_posix.h"

namespace morvel {
namespace {

using testing_support::FakeMainWindowView;

constexpr int HoldPortNumber = 7;

// The system's side: every call made, and whether the hold is held now.
class RecordingHold final : public WriteHoldSystem {
 public:
  bool Hold(std::string_view reason, std::string* why) override {
    Calls.push_back("hold " + std::string(reason));
    if (!Grants) {
      if (why != nullptr) *why = "refused";
      return false;
    }
    Held = true;
    return true;
  }
  void Release() override {
    Calls.push_back("release");
    Held = false;
  }
  bool Grants = true;
  bool Held = false;
  std::vector<std::string> Calls;
};

class WriteHoldTest : public ::testing::Test {
 protected:
  void StartRadio(sim::SimRadioOptions options = {}) {
    std::filesystem::create_directories(dir_.Path() / "ports");
    options.PortNumber = HoldPortNumber;
    options.PortDir = (dir_.Path() / "ports").string();
    radio_ = std::make_unique<sim::SimRadio>(std::move(options));
    ASSERT_TRUE(radio_->Start()) << radio_->Error();
  }

  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    setup_.PortNumberStep = [](std::optional<IoFailure>*) {};
    setup_.HoldDuringWrite = &hold_;
    logic_ = std::make_unique<MainWindowLogic>(view_, setup_);
    view_.Attach(*logic_);
    logic_->State().ProductTitle = "MORVEL";
    logic_->State().PortNumber = HoldPortNumber;
    image_ = testing_support::PatternBytes(3000);
    const std::filesystem::path path = dir_.Path() / "QB318_V0400.dat";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image_.data()),
               static_cast<std::streamsize>(image_.size()));
    logic_->State().SelectedFile = path.string();
  }

  void TearDown() override {
    logic_.reset();
    if (radio_) radio_->Stop();
  }

  // The image as the radio receives it: zero-filled to whole blocks.
  std::vector<std::uint8_t> Received() const {
    std::vector<std::uint8_t> bytes = image_;
    bytes.resize((bytes.size() / BlockSize + 1) * BlockSize, 0);
    return bytes;
  }

  const std::string holdCall_ = "hold " + std::string(WriteHoldReason);
  testing_support::TempDir dir_;
  testing_support::ScopedEnv portDir_{"MORVEL_PORT_DIR", (dir_.Path() / "ports").string()};
  std::unique_ptr<sim::SimRadio> radio_;
  RecordingHold hold_;
  MainWindowSetup setup_;
  FakeMainWindowView view_;
  std::unique_ptr<MainWindowLogic> logic_;
  std::vector<std::uint8_t> image_;
};

TEST_F(WriteHoldTest, HeldWhileTheBlocksGoOutAndGivenBackBeforeTheConfirmation) {
  StartRadio();
  std::vector<bool> heldAtBlocks;
  radio_->SetEventHandler([this, &heldAtBlocks](const sim::SimEvent& event) {
    if (event.Kind == sim::SimEventKind::Block) heldAtBlocks.push_back(hold_.Held);
  });
  std::vector<bool> heldAtBoxes;
  view_.Ui().OnBox = [this, &heldAtBoxes](std::string_view) { heldAtBoxes.push_back(hold_.Held); };
  logic_->btnWRITEClick();
  ASSERT_EQ(logic_->Link().LastOutcome(), WriteOutcome::Completed);
  EXPECT_EQ(radio_->Report().Image, Received());
  EXPECT_EQ(heldAtBlocks, std::vector<bool>(3, true));
  EXPECT_EQ(heldAtBoxes, std::vector<bool>{false});
  EXPECT_EQ(hold_.Calls, (std::vector<std::string>{holdCall_, "release"}));
}

// A failed attempt gives the hold back before "Problem on COM port" waits;
// the retry takes it again for its own attempt.
TEST_F(WriteHoldTest, EachAttemptHoldsAndNoBoxWaitsUnderAHold) {
  sim::SimRadioOptions silent;
  silent.Silent = true;
  StartRadio(silent);
  std::vector<bool> heldAtBoxes;
  view_.Ui().OnBox = [&](std::string_view) { heldAtBoxes.push_back(hold_.Held); };
  // OK tries again once; the second box is given up (its Cancel).
  view_.Ui().ScriptBoxAnswer(ComProblemText, mrOk);
  logic_->btnWRITEClick();
  EXPECT_EQ(logic_->Link().LastOutcome(), WriteOutcome::GaveUp);
  EXPECT_EQ(heldAtBoxes, (std::vector<bool>{false, false}));
  EXPECT_EQ(hold_.Calls, (std::vector<std::string>{holdCall_, "release", holdCall_, "release"}));
}

// Cancel gives it back too.
TEST_F(WriteHoldTest, ACancelledWriteGivesTheHoldBack) {
  sim::SimRadioOptions slow;
  slow.ReplyDelay = std::chrono::milliseconds(200);
  StartRadio(slow);
  radio_->SetEventHandler([this](const sim::SimEvent& event) {
    if (event.Kind == sim::SimEventKind::Session) logic_->State().AbortRequested = 1;
  });
  logic_->btnWRITEClick();
  EXPECT_EQ(logic_->Link().LastOutcome(), WriteOutcome::Cancelled);
  EXPECT_EQ(hold_.Calls, (std::vector<std::string>{holdCall_, "release"}));
  EXPECT_FALSE(hold_.Held);
}

// A system that does not take the hold (no logind, no system bus) leaves the
// write as it was: the radio gets the image, and nothing is given back.
TEST_F(WriteHoldTest, AHoldTheSystemRefusesLeavesTheWriteAsItWas) {
  StartRadio();
  hold_.Grants = false;
  logic_->btnWRITEClick();
  ASSERT_EQ(logic_->Link().LastOutcome(), WriteOutcome::Completed);
  EXPECT_EQ(radio_->Report().Image, Received());
  EXPECT_EQ(hold_.Calls, std::vector<std::string>{holdCall_});
}

// The system's own hold where there is no system bus to ask: not held, with
// the reason, and quickly.
TEST(SystemWriteHold, WithoutASystemBusItIsNotHeldAndSaysWhy) {
  const testing_support::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS",
                                       "unix:path=/nonexistent/morvel-no-bus");
  const std::unique_ptr<WriteHoldSystem> system = SystemWriteHold();
  const WriteHold hold(*system);
  EXPECT_FALSE(hold.Held());
  EXPECT_NE(hold.Why().find("no system bus"), std::string::npos) << hold.Why();
}

}  // namespace
}  // namespace morvel
