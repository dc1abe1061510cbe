// While a write talks to the radio the machine stays awake and the session's
// end waits: the hold is taken as an attempt begins, with its reason, and
// given back when the attempt ends, before any box waits for the user, however
// it ends. A system that cannot be asked leaves the write as it was. The
// system's side is a recording seam; what the radio received is compared with
// the file.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "base/write_hold.h"
#include "radio/U_Radio.h"
#include "support/fake_main_window_view.h"
#include "support/scoped_env_posix.h"
#include "support/sim_link_posix.h"
#include "support/subprocess_posix.h"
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
  std::atomic<bool> Held{false};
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
  // Blocks 0 and 1 arrive while the host still has blocks to send.
  std::atomic<int> heldAtEarlyBlocks{0};
  radio_->SetEventHandler([this, &heldAtEarlyBlocks](const sim::SimEvent& event) {
    if (event.Kind == sim::SimEventKind::Block && event.Block < 2 && hold_.Held) {
      ++heldAtEarlyBlocks;
    }
  });
  std::vector<bool> heldAtBoxes;
  view_.Ui().OnBox = [this, &heldAtBoxes](std::string_view) { heldAtBoxes.push_back(hold_.Held); };
  logic_->btnWRITEClick();
  ASSERT_EQ(logic_->Link().LastOutcome(), WriteOutcome::Completed);
  EXPECT_EQ(radio_->Report().Image, Received());
  ASSERT_TRUE(radio_->WaitFor([](const sim::SimRadioReport& r) { return r.Blocks == 3; },
                              std::chrono::seconds(5)));
  EXPECT_EQ(heldAtEarlyBlocks, 2);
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

// A stand-in for logind on a bus of the test's own (a dbus-daemon given as the
// system bus): it answers Inhibit with the writing end of a pipe, the lock,
// and keeps the reading end.
class FakeLogind {
 public:
  explicit FakeLogind(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    bus_ = dbus_connection_open_private(address.c_str(), &error);
    if (bus_ != nullptr && dbus_bus_register(bus_, &error) != FALSE) {
      dbus_bus_request_name(bus_, "org.freedesktop.login1", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    }
    ok_ = bus_ != nullptr && !dbus_error_is_set(&error);
    if (!ok_) why_ = dbus_error_is_set(&error) ? error.message : "no connection";
    dbus_error_free(&error);
    if (ok_) thread_ = std::thread([this] { Serve(); });
  }
  ~FakeLogind() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (bus_ != nullptr) {
      dbus_connection_close(bus_);
      dbus_connection_unref(bus_);
    }
    if (lockEnd_ >= 0) ::close(lockEnd_);
  }
  FakeLogind(const FakeLogind&) = delete;
  FakeLogind& operator=(const FakeLogind&) = delete;

  bool Ok() const { return ok_; }
  const std::string& Why() const { return why_; }
  // The arguments of the Inhibit call, joined by spaces; empty before it came.
  std::string Call() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return call_;
  }
  // The pipe whose writing end it handed out as the lock ("pipe:[inode]").
  std::string Pipe() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return pipe_;
  }

 private:
  void Serve() {
    while (!stop_ && dbus_connection_read_write_dispatch(bus_, 20) != FALSE) {
      while (DBusMessage* message = dbus_connection_pop_message(bus_)) {
        if (dbus_message_is_method_call(message, "org.freedesktop.login1.Manager", "Inhibit")) {
          Answer(message);
        }
        dbus_message_unref(message);
      }
    }
  }
  void Answer(DBusMessage* message) {
    const char* args[4] = {};
    dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &args[0], DBUS_TYPE_STRING, &args[1],
                          DBUS_TYPE_STRING, &args[2], DBUS_TYPE_STRING, &args[3],
                          DBUS_TYPE_INVALID);
    int ends[2] = {-1, -1};
    if (::pipe(ends) != 0) return;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      for (const char* arg : args) call_ += std::string(arg != nullptr ? arg : "?") + "|";
      lockEnd_ = ends[0];
      pipe_ = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(ends[0])).string();
    }
    DBusMessage* reply = dbus_message_new_method_return(message);
    dbus_message_append_args(reply, DBUS_TYPE_UNIX_FD, &ends[1], DBUS_TYPE_INVALID);
    dbus_connection_send(bus_, reply, nullptr);
    dbus_connection_flush(bus_);
    dbus_message_unref(reply);
    // Only the holder's copy keeps the pipe's writing end open now.
    ::close(ends[1]);
  }

  DBusConnection* bus_ = nullptr;
  bool ok_ = false;
  std::string why_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::string call_;
  std::string pipe_;
  int lockEnd_ = -1;
};

// The descriptors of this process open on the pipe: the stand-in's reading
// end, and the lock's writing end while the hold keeps it. (The bus daemon
// may keep a copy of its own for a while; only the program's are counted.)
int OpenCopies(const std::string& pipe) {
  int copies = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error).string() == pipe) ++copies;
  }
  return copies;
}

// Waits (at most 5 s) until the process holds that many copies; the count then.
int SettledCopies(const std::string& pipe, int expected) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int copies = OpenCopies(pipe);
  while (copies != expected && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    copies = OpenCopies(pipe);
  }
  return copies;
}

// The system's own hold on Linux asks logind for a blocking inhibitor lock for
// sleep and shutdown, with who and why, and holds it until it is given back.
TEST(SystemWriteHold, TakesALogindLockForSleepAndShutdownUntilItIsGivenBack) {
  testing_support::TempDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string socket = (dir.Path() / "bus").string();
  if (!std::filesystem::exists("/usr/bin/dbus-daemon")) {
    GTEST_SKIP() << "no dbus-daemon (package dbus) for a bus of the test's own";
  }
  testing_support::Child daemon;
  testing_support::ChildOptions options;
  options.Args = {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket};
  if (!daemon.Start("/usr/bin/dbus-daemon", options)) {
    GTEST_SKIP() << "no dbus-daemon (package dbus): " << daemon.Error();
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(std::filesystem::exists(socket)) << "the bus did not start";
  FakeLogind logind("unix:path=" + socket);
  ASSERT_TRUE(logind.Ok()) << logind.Why();
  const testing_support::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + socket);

  const std::unique_ptr<WriteHoldSystem> system = SystemWriteHold();
  {
    const WriteHold hold(*system);
    ASSERT_TRUE(hold.Held()) << hold.Why();
    EXPECT_EQ(logind.Call(), "sleep:shutdown|MORVEL|" + std::string(WriteHoldReason) + "|block|");
    // The stand-in's reading end and the hold's lock (the stand-in's own
    // copies of the writing end go as soon as its answer went out).
    EXPECT_EQ(SettledCopies(logind.Pipe(), 2), 2);
  }
  EXPECT_EQ(SettledCopies(logind.Pipe(), 1), 1) << "the lock was not given back";
}

}  // namespace
}  // namespace morvel
