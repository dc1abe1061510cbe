// The program itself: one copy at a time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

#include "qt_helpers.h"
#include "support/programs_under_test.h"
#include "support/temp_dir.h"
#include "tools/sim_radio_posix.h"

namespace morvel::qt {
namespace {

using testing_support::NoWindowProgram;
using testing_support::WindowProgram;

using qt_testing::ReadText;
using qt_testing::WaitUntil;

// A copy of the program started in a folder of its own. It has no settings
// file there, so its start-up probes COM1 to COM10 and saves the first that
// opens: the settings file appearing shows that the copy runs past its
// single-copy check.
class ProgramCopy {
 public:
  ProgramCopy(const std::filesystem::path& folder, const QProcessEnvironment& environment)
      : folder_(folder) {
    process_.setWorkingDirectory(QString::fromStdString(folder.string()));
    process_.setProcessEnvironment(environment);
    process_.setProgram(
        QString::fromUtf8(WindowProgram.data(), static_cast<qsizetype>(WindowProgram.size())));
    process_.start();
  }
  ~ProgramCopy() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(30000);
    }
  }
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  bool SettingsSaved() const { return std::filesystem::exists(folder_ / "MORVEL.ini"); }
  QProcess& Process() { return process_; }

 private:
  std::filesystem::path folder_;
  QProcess process_;
};

TEST(Program, SecondCopyEndsAtOnceAndTheFirstGoesOn) {
  if (WindowProgram.empty()) GTEST_SKIP() << NoWindowProgram;
  testing_support::TempDir root;
  const std::filesystem::path runtime = root.Path() / "runtime";
  const std::filesystem::path ports = root.Path() / "ports";
  const std::filesystem::path first = root.Path() / "first";
  const std::filesystem::path second = root.Path() / "second";
  const std::filesystem::path third = root.Path() / "third";
  for (const auto& folder : {runtime, ports, first, second, third}) {
    std::filesystem::create_directories(folder);
  }
  ::chmod(runtime.c_str(), 0700);

  sim::SimRadioOptions options;
  options.PortNumber = 4;
  options.PortDir = ports.string();
  sim::SimRadio radio(options);
  ASSERT_TRUE(radio.Start()) << radio.Error();

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
  environment.insert(QStringLiteral("MORVEL_PORT_DIR"), QString::fromStdString(ports.string()));

  {
    ProgramCopy running(first, environment);
    ASSERT_TRUE(WaitUntil([&] { return running.SettingsSaved(); }));
    EXPECT_EQ(ReadText(first / "MORVEL.ini"), "4");

    ProgramCopy another(second, environment);
    ASSERT_TRUE(another.Process().waitForFinished(30000));
    EXPECT_EQ(another.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(another.Process().exitCode(), 0);
    EXPECT_TRUE(another.Process().readAllStandardOutput().isEmpty());
    EXPECT_FALSE(another.SettingsSaved());
    EXPECT_EQ(running.Process().state(), QProcess::Running);
  }

  // With the first copy gone, a new one starts normally.
  ProgramCopy next(third, environment);
  EXPECT_TRUE(WaitUntil([&] { return next.SettingsSaved(); }));
}

}  // namespace
}  // namespace morvel::qt
