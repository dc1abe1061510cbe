// The main window's logic writing to the simulated radio: the progress bar of
// a file shorter than one block, and an error in the middle of a write, which
// must leave the port closed and the window usable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "base/lamp.h"
#include "support/fake_main_window_view.h"
#include "support/scoped_env_posix.h"
#include "support/sim_link_posix.h"
#include "support/temp_dir.h"
#include "tools/sim_radio.h"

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
    options.port_number = SimPortNumber;
    options.port_dir = (dir_.Path() / "ports").string();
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
  EXPECT_EQ(
      view_.Ui().EventsStartingWith("progress"),
      (std::vector<std::string>{"progress position 0", "progress shown", "progress range 0..1",
                                "progress position 1", "progress hidden"}));

  // The next write of a longer file starts from an empty bar again.
  view_.Ui().ClearEvents();
  SelectFile(2048);
  logic_->btnWRITEClick();
  ASSERT_EQ(logic_->Link().LastOutcome(), WriteOutcome::Completed);
  EXPECT_EQ(
      view_.Ui().EventsStartingWith("progress"),
      (std::vector<std::string>{"progress position 0", "progress shown", "progress range 0..2",
                                "progress position 0", "progress position 1", "progress position 2",
                                "progress hidden"}));
}

TEST_F(MainWindowWrite, AnErrorDuringTheTransferClosesThePortAndFreesTheWindow) {
  // Replies that take a while, so that every wait has passes of the event pump.
  sim::SimRadioOptions slow;
  slow.reply_delay = std::chrono::milliseconds(20);
  StartRadio(slow);
  SelectFile(5000);
  bool portWasOpen = false;
  view_.Ui().OnPass = [&](const WaitPoint& at) {
    if (at.block != 2) return;
    portWasOpen = logic_->Link().RadioPort != nullptr;
    throw std::runtime_error("the window broke");
  };
  logic_->btnWRITEClick();

  EXPECT_TRUE(portWasOpen);
  EXPECT_EQ(logic_->Link().RadioPort, nullptr);
  EXPECT_FALSE(logic_->Writing());
  EXPECT_TRUE(view_.Ui().MainEnabled());
  EXPECT_EQ(view_.Ui().LiveProgressWindows(), 0);
  EXPECT_FALSE(view_.Ui().ProgressBarVisible());
  EXPECT_EQ(view_.Ui().Lamp(), LampTrouble);  // no longer red: nothing is being written
  EXPECT_EQ(view_.Ui().Events().back(), "error report the window broke");

  // The port can be opened again at once: the next write completes.
  view_.Ui().OnPass = nullptr;
  logic_->btnWRITEClick();
  EXPECT_EQ(logic_->Link().LastOutcome(), WriteOutcome::Completed);
}

}  // namespace
}  // namespace morvel
