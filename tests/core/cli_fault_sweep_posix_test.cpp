// Errors injected into every early call of a write: morvel-cli write --json
// run under strace, whose fault injection makes one chosen call of read,
// write, ioctl, poll or flock fail (EINTR, as a signal would, or EIO) instead
// of being made, one run for each call that a plain write makes. Every run
// ends (never a hang) by itself (never a crash); it ends with status 0 only
// when the radio has the exact image and the output says so, and otherwise
// reports a failure. An interrupted call is made again, so EINTR anywhere in
// the program's own calls still gives a completed write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "radio/U_Radio.h"
#include "support/programs_under_test.h"
#include "support/scoped_env_posix.h"
#include "support/sim_link_posix.h"
#include "support/subprocess_posix.h"
#include "support/temp_dir.h"
#include "support/text_checks.h"
#include "tools/sim_radio_posix.h"

namespace morvel {
namespace {

using namespace std::chrono_literals;
using testing_support::Child;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::CliProgram;
using testing_support::ExpectedWire;
using testing_support::NoCliProgram;
using testing_support::PatternBytes;
using testing_support::ScopedEnv;
using testing_support::SplitLines;
using testing_support::TempDir;

// The calls that are swept, and how many of each at most (from the first).
constexpr const char* SweptCalls[] = {"read", "write", "ioctl", "poll", "flock"};
constexpr int MostCallsEach = 25;
// Two runs at a time: the machines that run this have two cores.
constexpr std::size_t Workers = 2;

std::string StracePath() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

// The simulated radio of one worker, on a pseudo-terminal of its own.
class SweepRadio {
 public:
  explicit SweepRadio(int port) {
    sim::SimRadioOptions options;
    options.PortNumber = port;
    options.PortDir = (dir_.Path() / "ports").string();
    options.RecordTurnaround = false;
    // Each answer takes a moment, so that every wait for one polls the port.
    options.ReplyDelay = 2ms;
    radio_ = std::make_unique<sim::SimRadio>(std::move(options));
    started_ = radio_->Start();
  }
  ~SweepRadio() { radio_->Stop(); }
  SweepRadio(const SweepRadio&) = delete;
  SweepRadio& operator=(const SweepRadio&) = delete;
  bool Started() const { return started_; }
  sim::SimRadio& Radio() { return *radio_; }

 private:
  TempDir dir_;
  std::unique_ptr<sim::SimRadio> radio_;
  bool started_ = false;
};

struct Injection {
  std::string Call;  // read, write, ...
  int Number = 0;    // which call of that kind, from 1
  std::string Error;
};

struct SweepRun {
  Injection Fault;
  ChildResult Result;
  bool NewSession = false;  // the radio saw a start byte during the run
  bool ExactImage = false;  // and its session holds exactly the image
  std::string RadioSaw;     // what the radio counted, for a failure's message
  std::string RadioError;   // the radio could not start
};

class CliFaultSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    if (CliProgram.empty()) GTEST_SKIP() << NoCliProgram;
    strace_ = StracePath();
    if (strace_.empty()) GTEST_SKIP() << "strace is not installed (scripts/setup.sh installs it)";
    ASSERT_TRUE(dir_.Ok());
    image_ = PatternBytes(2500);  // three blocks
    file_ = (dir_.Path() / "image.dat").string();
    std::ofstream(file_, std::ios::binary)
        .write(reinterpret_cast<const char*>(image_.data()),
               static_cast<std::streamsize>(image_.size()));
  }

  std::vector<std::string> WriteArguments(const sim::SimRadio& radio) const {
    return {std::string(CliProgram), "write", "--json", "--port", radio.SlavePath(), file_};
  }

  // One write under strace with these extra strace arguments.
  ChildResult Traced(const sim::SimRadio& radio, std::vector<std::string> straceArgs) const {
    std::vector<std::string> args = {"-f", "-qq"};
    args.insert(args.end(), straceArgs.begin(), straceArgs.end());
    const std::vector<std::string> write = WriteArguments(radio);
    args.insert(args.end(), write.begin(), write.end());
    Child child;
    if (!child.Start(strace_, ChildOptions{args})) return {};
    return child.Wait(20000);
  }

  std::string strace_;
  TempDir dir_;
  std::vector<std::uint8_t> image_;
  std::string file_;
};

// A leak check at the end of a program built with the sanitizers cannot run
// under a tracer; the program's runs here go without it, and without the
// symbolizer: a failed call that the sanitizers' run-time makes itself ends
// it with a report, whose symbolizer (a child talking through pipes) would
// wait on a pipe that the injected fault left broken, until the hang guard.
std::string SanitizerOptions(const char* variable, std::string_view added) {
  const char* options = std::getenv(variable);
  return (options != nullptr && *options != '\0' ? std::string(options) + ":" : std::string()) +
         std::string(added);
}

TEST_F(CliFaultSweep, EveryEarlyCallFailedOnceEndsTheWriteRightly) {
  const ScopedEnv asan("ASAN_OPTIONS",
                       SanitizerOptions("ASAN_OPTIONS", "detect_leaks=0:symbolize=0"));
  const ScopedEnv ubsan("UBSAN_OPTIONS", SanitizerOptions("UBSAN_OPTIONS", "symbolize=0"));
  // A plain write, traced: how many calls of each kind it makes, and how many
  // of them come before the program runs (the loader reading the libraries,
  // which it does not take up again after an interruption); the program's
  // first act is to catch the interrupts.
  std::map<std::string, int> total;
  std::map<std::string, int> beforeMain;
  {
    SweepRadio radio(5);
    ASSERT_TRUE(radio.Started()) << radio.Radio().Error();
    const std::string log = (dir_.Path() / "calls.log").string();
    const ChildResult plain =
        Traced(radio.Radio(), {"-o", log, "-e", "trace=read,write,ioctl,poll,flock,rt_sigaction"});
    // strace that may not trace here (no ptrace in a container) says so first.
    if (plain.Err.starts_with("strace: ")) GTEST_SKIP() << "strace cannot run here: " << plain.Err;
    ASSERT_TRUE(plain.Exited && plain.ExitCode == 0) << plain.Err;
    std::ifstream in(log);
    bool inMain = false;
    for (std::string line; std::getline(in, line);) {
      const std::size_t start = line.find_first_not_of("0123456789 ");
      const std::size_t paren = line.find('(', start);
      if (start == std::string::npos || paren == std::string::npos) continue;
      const std::string call = line.substr(start, paren - start);
      if (call == "rt_sigaction") {
        inMain = inMain || line.find("SIGINT") != std::string::npos;
        continue;
      }
      ++total[call];
      if (!inMain) ++beforeMain[call];
    }
    ASSERT_TRUE(inMain) << "the program's start was not seen in the trace";
  }

  std::vector<Injection> injections;
  for (const char* call : SweptCalls) {
    const int calls = std::min(total[call], MostCallsEach);
    EXPECT_GT(calls, 0) << call << " was never called";
    for (int n = 1; n <= calls; ++n) {
      for (const char* error : {"EINTR", "EIO"}) injections.push_back({call, n, error});
    }
  }

  std::vector<SweepRun> runs(injections.size());
  std::vector<std::thread> workers;
  for (std::size_t w = 0; w < Workers; ++w) {
    workers.emplace_back([&, w] {
      for (std::size_t i = w; i < injections.size(); i += Workers) {
        const Injection& injection = injections[i];
        SweepRun& run = runs[i];
        run.Fault = injection;
        // A radio of its own for every run: a run that ends in the middle of
        // a session leaves the radio answering it, and on a busy machine
        // that late answer could reach the next run as its acknowledgement.
        SweepRadio radio(10 + static_cast<int>(w));
        if (!radio.Started()) {
          run.RadioError = radio.Radio().Error();
          continue;
        }
        run.Result =
            Traced(radio.Radio(), {"-o", "/dev/null", "-e", "trace=" + injection.Call, "-e",
                                   "inject=" + injection.Call + ":error=" + injection.Error +
                                       ":when=" + std::to_string(injection.Number)});
        const sim::SimRadioReport report = radio.Radio().Report();
        run.NewSession = report.Sessions > 0;
        run.ExactImage = run.NewSession && report.Image == ExpectedWire(image_);
        run.RadioSaw = "sessions " + std::to_string(report.Sessions) + ", blocks " +
                       std::to_string(report.Blocks) + ", image bytes " +
                       std::to_string(report.Image.size());
      }
    });
  }
  for (std::thread& worker : workers) worker.join();

  const std::string done =
      R"({"event":"done","checksum":")" + sim::Hex32(ImageChecksum(image_)) + "\"}";
  for (const SweepRun& run : runs) {
    const Injection& at = run.Fault;
    const ChildResult& r = run.Result;
    SCOPED_TRACE(at.Error + " at " + at.Call + " call " + std::to_string(at.Number));
    ASSERT_TRUE(run.RadioError.empty()) << run.RadioError;
    // In a build with the sanitizers, their run-time makes calls of its own
    // while the program runs (it probes memory through a pipe with write);
    // failing one of those stops the run-time, which says so and may then
    // hang in its own ending: that is not the program's.
    if (r.Err.find("CHECK failed: sanitizer_") != std::string::npos) continue;
    EXPECT_FALSE(r.Hung) << r.Err;
    if (r.Hung) continue;
    const std::vector<std::string> lines = SplitLines(r.Out);
    // A call before the program runs: the loader's (or a sanitizer's
    // run-time), which end the process their own way.
    const bool loader = at.Number <= beforeMain[at.Call];
    if (!loader) {
      EXPECT_TRUE(r.Exited) << "ended by signal " << r.Signal << "\n" << r.Err;
    }
    if (!r.Exited) continue;
    if (r.ExitCode == 0) {
      // A completed write: the radio has every byte, and the output says so
      // (unless the output itself was what failed: it is then dropped).
      EXPECT_TRUE(run.ExactImage) << "the radio saw " << run.RadioSaw << "\n" << r.Out << r.Err;
      if (!(at.Call == "write" && at.Error == "EIO")) {
        EXPECT_FALSE(lines.empty()) << r.Err;
        EXPECT_EQ(lines.empty() ? std::string() : lines.back(), done);
        EXPECT_EQ(lines.size(), 5u) << r.Out;  // start, three blocks, done
      }
      continue;
    }
    if (loader) {
      // The loader gives up before the program runs, and says why.
      EXPECT_FALSE(r.Err.empty()) << r.ExitCode;
      continue;
    }
    // An interrupted call is made again: only a real error ends the write.
    EXPECT_EQ(at.Error, "EIO") << r.Out << r.Err;
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    const bool failedLine =
        !lines.empty() && lines.back().starts_with(R"({"event":"failed","reason":)");
    EXPECT_TRUE(failedLine ||
                r.Err.find("morvel-cli write: the firmware was not written") != std::string::npos)
        << r.Out << r.Err;
  }
}

}  // namespace
}  // namespace morvel
