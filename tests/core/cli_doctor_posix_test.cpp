// morvel-cli doctor end to end, on this machine's own facts: a
// pseudo-terminal held by another program, a file that is no device, a path
// with nothing behind it, the port remembered in MORVEL.ini.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/cli_child_posix.h"
#include "support/programs_under_test.h"
#include "support/pty_posix.h"
#include "support/scoped_env_posix.h"
#include "support/subprocess_posix.h"
#include "support/temp_dir.h"

namespace morvel {
namespace {

using testing_support::Child;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::CliProgram;
using testing_support::NoCliProgram;
using testing_support::PtyPair;
using testing_support::RunCli;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::UniqueFd;

// Each case here is judged on the whole output: a plain file gives status 1 with one not_serial
// finding, in both text and JSON, and bad arguments give status 2.
TEST(CliDoctor, SaysEachProblemWithItsFix) {
  if (CliProgram.empty()) GTEST_SKIP() << NoCliProgram;
  TempDir dir;
  // Writing one byte makes the path a regular file rather than a character device, which is what
  // the not_serial finding is about.
  std::ofstream(dir.Path() / "plain") << "x";
  const std::string plain = dir.Str() + "/plain";
  // Nothing is created at this path, so the doctor finds it missing and gives the "There is no"
  // finding.
  const std::string absent = dir.Str() + "/ttyABSENT";

  struct Case {
    std::vector<std::string> Args;
    int Status;
    std::string Out;
  };
  const std::vector<Case> cases{
      {{"doctor", "--port", plain},
       1,
       plain + "\n  problem: " + plain +
           " is not a character device, so it is no serial port.\n"
           "  fix: Name the cable's port: morvel-cli ports lists them.\n"},
      {{"doctor", "--json", "--port", plain},
       1,
       "{\"port\":\"" + plain + "\",\"device\":\"" + plain +
           "\",\"findings\":[{\"check\":\"not_serial\",\"problem\":\"" + plain +
           " is not a character device, so it is no serial port.\",\"fix\":\"Name the cable's "
           "port: morvel-cli ports lists them.\"}]}\n"},
  };
  // Stdout is compared in full, and the port argument, the last of Args, labels a failure.
  for (const Case& c : cases) {
    const ChildResult r = RunCli(c.Args);
    EXPECT_EQ(r.ExitCode, c.Status) << c.Args.back() << r.Err;
    EXPECT_EQ(r.Out, c.Out);
  }

  const ChildResult missing = RunCli({"doctor", "--port", absent});
  EXPECT_EQ(missing.ExitCode, 1);
  // Only the start is checked: the fix text after "Plug the cable in" is not fixed by this test.
  EXPECT_TRUE(missing.Out.starts_with(absent + "\n  problem: There is no " + absent +
                                      ": the cable is not plugged in, or no driver has taken "
                                      "its adapter.\n  fix: Plug the cable in"))
      << missing.Out;

  // Each set is a usage error: --all with --port, port 0, --port with no value, and a stray
  // operand. Each exits with 2 and a message that begins with the command's name.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"doctor", "--all", "--port", "3"},
        std::vector<std::string>{"doctor", "--port", "0"},
        std::vector<std::string>{"doctor", "--port"}, std::vector<std::string>{"doctor", "x"}}) {
    const ChildResult r = RunCli(args);
    EXPECT_EQ(r.ExitCode, 2) << args.back();
    EXPECT_TRUE(r.Err.starts_with("morvel-cli doctor: ")) << r.Err;
  }
}

// The remembered port, a pseudo-terminal published as COM5, held by another
// program: the doctor names it; once it is gone, nothing is found.
TEST(CliDoctor, LooksAtTheRememberedPortAndNamesItsHolder) {
  if (CliProgram.empty()) GTEST_SKIP() << NoCliProgram;
  PtyPair pty;
  ASSERT_TRUE(pty.Ok()) << pty.Error();
  TempDir ports;
  // The slave appears as COM5 under MORVEL_PORT_DIR and MORVEL.ini names 5, so a doctor run
  // without --port looks at this pseudo-terminal.
  std::filesystem::create_symlink(pty.SlavePath(), ports.Path() / "COM5");
  const ScopedEnv env("MORVEL_PORT_DIR", ports.Str());
  TempDir folder;
  std::ofstream(folder.Path() / "MORVEL.ini") << "5";

  UniqueFd slave = pty.OpenSlave();
  ASSERT_TRUE(slave.Valid());
  Child holder;
  // The slave's descriptor goes to the child, so the sleep process keeps the pseudo-terminal open.
  ASSERT_TRUE(holder.Start("/bin/sleep", ChildOptions{{"30"}, {}, slave.Get()}));
  // Closing the test's own descriptor leaves the sleep process as the only holder the doctor can
  // name.
  slave.Reset();
  const std::string heldBy =
      "sleep (pid " + std::to_string(holder.Pid()) + ") has " + pty.SlavePath() + " open";
  // The child becomes sleep a moment after it starts.
  ChildResult held;
  // Up to 500 tries, until the output names sleep with its pid; if that never happens, the last
  // output fails the checks below.
  for (int attempt = 0; attempt < 500; ++attempt) {
    held = RunCli({"doctor"}, folder.Str());
    if (held.Out.find(heldBy) != std::string::npos) break;
  }
  EXPECT_EQ(held.ExitCode, 1) << held.Err;
  EXPECT_EQ(held.Out,
            "COM5 (" + pty.SlavePath() + ")\n  problem: " + heldBy +
                ", so no other program may open it.\n  fix: Close sleep, or end it: kill " +
                std::to_string(holder.Pid()) + ".\n");

  static_cast<void>(holder.Wait(0));  // ends it
  // With the holder gone, nothing holds the port, so the doctor exits with 0.
  const ChildResult free = RunCli({"doctor"}, folder.Str());
  EXPECT_EQ(free.ExitCode, 0) << free.Out << free.Err;
  EXPECT_EQ(free.Out, "COM5 (" + pty.SlavePath() + "): no problem found\n");
}

// A write whose port has no device node: its reason carries the doctor's words.
TEST(CliDoctor, FailedOpenCarriesTheDoctorsFinding) {
  if (CliProgram.empty()) GTEST_SKIP() << NoCliProgram;
  TempDir dir;
  // The image only has to exist: the write is expected to stop at opening the port.
  std::ofstream(dir.Path() / "QB318_V0001.dat") << std::string(100, 'x');
  const std::string absent = dir.Str() + "/ttyABSENT";
  const ChildResult r =
      RunCli({"write", "--json", "--port", absent, dir.Str() + "/QB318_V0001.dat"});
  EXPECT_EQ(r.ExitCode, 1);
  // The JSON reason is expected to join the open error with the doctor's problem and fix, where
  // the fix ends by pointing to morvel-cli ports.
  EXPECT_NE(r.Out.find("\"reason\":\"Port Open Error: " + absent + " (" + absent +
                       " does not exist). There is no " + absent +
                       ": the cable is not plugged in, or no driver has taken its adapter. Plug "
                       "the cable in, then run morvel-cli ports to see which port it is\""),
            std::string::npos)
      << r.Out;
}

}  // namespace
}  // namespace morvel
