// The window program's start: what it answers before its window, and the
// folder it starts in (given by the desktop entry, remembered from Browse, or
// the one it was started in).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QIcon>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/qt/program_icon_qt.h"
#include "app/window_command_line.h"
#include "qt_helpers.h"
#include "support/programs_under_test.h"
#include "support/temp_dir.h"
#include "tools/sim_radio.h"

namespace morvel {
namespace {

namespace fs = std::filesystem;
using testing_support::NoCliProgram;
using testing_support::NoWindowProgram;
using testing_support::WindowProgram;

using qt_testing::ReadText;
using qt_testing::WaitUntil;

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString QPath(const fs::path& path) {
  return QString::fromStdString(path.string());
}

struct Ended {
  int ExitCode = -1;
  bool Crashed = true;
  std::string Out;
  std::string Err;
};

// The environment of a terminal without a display.
QProcessEnvironment WithoutDisplay() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    environment.remove(QString::fromLatin1(name));
  }
  return environment;
}

Ended RunProgram(std::string_view program, const QStringList& arguments,
                 const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(Q(program), arguments);
  Ended ended;
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished(30000);
    return ended;
  }
  ended.Crashed = process.exitStatus() != QProcess::NormalExit;
  ended.ExitCode = process.exitCode();
  ended.Out = process.readAllStandardOutput().toStdString();
  ended.Err = process.readAllStandardError().toStdString();
  return ended;
}

TEST(WindowProgram, VersionWithoutDisplayIsTheCommandLines) {
  if (WindowProgram.empty()) GTEST_SKIP() << NoWindowProgram;
  if (testing_support::CliProgram.empty()) GTEST_SKIP() << NoCliProgram;
  for (const std::optional<std::string>& release : {std::optional<std::string>(), {"NO"}}) {
    QProcessEnvironment environment = WithoutDisplay();
    environment.remove(QStringLiteral("RELEASEVERSION"));
    if (release) environment.insert(QStringLiteral("RELEASEVERSION"), Q(*release));
    const Ended window = RunProgram(WindowProgram, {QStringLiteral("--version")}, environment);
    const Ended cli =
        RunProgram(testing_support::CliProgram, {QStringLiteral("--version")}, environment);
    ASSERT_FALSE(window.Crashed) << window.Err;
    EXPECT_EQ(window.ExitCode, 0);
    EXPECT_EQ(window.Err, "");
    EXPECT_EQ(window.Out, cli.Out);
    EXPECT_EQ(window.Out, release ? "MORVEL Ver.2.00.00\n" : "MORVEL Ver.2.00\n");
  }
}

TEST(WindowProgram, HelpWithoutDisplay) {
  if (WindowProgram.empty()) GTEST_SKIP() << NoWindowProgram;
  for (const char* request : {"--help", "-h"}) {
    const Ended help = RunProgram(WindowProgram, {QString::fromLatin1(request)}, WithoutDisplay());
    ASSERT_FALSE(help.Crashed) << help.Err;
    EXPECT_EQ(help.ExitCode, 0) << request;
    EXPECT_EQ(help.Out, WindowHelpText(WindowFlavour::Desktop)) << request;
    EXPECT_EQ(help.Err, "") << request;
  }
}

TEST(WindowProgram, WithoutDisplayItSaysSoAndEnds) {
  if (WindowProgram.empty()) GTEST_SKIP() << NoWindowProgram;
  for (const QStringList& arguments :
       {QStringList{}, QStringList{QStringLiteral("-M")}, QStringList{QStringLiteral("/tmp")}}) {
    const Ended refused = RunProgram(WindowProgram, arguments, WithoutDisplay());
    ASSERT_FALSE(refused.Crashed) << refused.Err;  // not the toolkit's abort
    EXPECT_EQ(refused.ExitCode, WindowExitFailed) << arguments.join(u' ').toStdString();
    EXPECT_EQ(refused.Out, "");
    EXPECT_EQ(refused.Err, NoDisplayText);
  }
}

// A desktop of its own: a home folder, a state folder, firmware folders, a
// runtime folder for the single-copy lock, and a simulated radio as COM4.
// The program started there without a settings file probes COM1 to COM10 and
// saves the first that opens: MORVEL.ini appearing in a folder shows that the
// window started in it.
class DesktopStart : public testing::Test {
 protected:
  void SetUp() override {
    if (WindowProgram.empty()) GTEST_SKIP() << NoWindowProgram;
    ASSERT_TRUE(root_.Ok());
    for (const fs::path& folder : {Runtime(), Ports(), Home(), State(), Firmware(), Other()}) {
      fs::create_directories(folder);
    }
    ::chmod(Runtime().c_str(), 0700);
    sim::SimRadioOptions options;
    options.PortNumber = 4;
    options.PortDir = Ports().string();
    radio_ = std::make_unique<sim::SimRadio>(options);
    ASSERT_TRUE(radio_->Start()) << radio_->Error();
  }
  void TearDown() override {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(30000);
    }
  }

  fs::path Runtime() const { return root_.Path() / "runtime"; }
  fs::path Ports() const { return root_.Path() / "ports"; }
  fs::path Home() const { return root_.Path() / "home"; }
  fs::path State() const { return root_.Path() / "state"; }
  fs::path Firmware() const { return root_.Path() / "QB318 images"; }
  fs::path Other() const { return root_.Path() / "other"; }
  fs::path Remembered() const { return State() / "morvel" / "last-folder"; }

  void Remember(const fs::path& folder) {
    fs::create_directories(Remembered().parent_path());
    std::ofstream(Remembered(), std::ios::binary) << folder.string() << '\n';
  }

  void Start(const fs::path& startedIn, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QPath(Runtime()));
    environment.insert(QStringLiteral("MORVEL_PORT_DIR"), QPath(Ports()));
    environment.insert(QStringLiteral("HOME"), QPath(Home()));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), QPath(State()));
    process_.setProcessEnvironment(environment);
    process_.setWorkingDirectory(QPath(startedIn));
    process_.start(Q(WindowProgram), arguments);
  }

  // Waits for the settings file in the folder where the window started, then
  // checks that no other folder got one.
  void ExpectStartedIn(const fs::path& folder) {
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(folder / "MORVEL.ini"); }))
        << folder << ": " << process_.readAllStandardError().toStdString();
    EXPECT_EQ(ReadText(folder / "MORVEL.ini"), "4");
    for (const fs::path& other : {Home(), Firmware(), Other(), root_.Path()}) {
      if (other != folder) {
        EXPECT_FALSE(fs::exists(other / "MORVEL.ini")) << other;
      }
    }
    EXPECT_EQ(process_.state(), QProcess::Running);
  }

  testing_support::TempDir root_;
  std::unique_ptr<sim::SimRadio> radio_;
  QProcess process_;
};

// The file manager's "Open with": the entry's command line with the folder
// for %f, run from the home folder.
TEST_F(DesktopStart, TheDesktopEntryOpensTheFolder) {
  std::ifstream entry{std::string(testing_support::DesktopEntry)};
  std::string exec;
  for (std::string line; std::getline(entry, line);) {
    if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
  }
  QStringList words = Q(exec).split(u' ', Qt::SkipEmptyParts);
  ASSERT_GE(words.size(), 2) << exec;
  ASSERT_EQ(words.front(), QStringLiteral("morvel")) << exec;
  words.removeFirst();
  ASSERT_EQ(words.count(QStringLiteral("%f")), 1) << exec;
  words.replace(words.indexOf(QStringLiteral("%f")), QPath(Firmware()));

  Remember(Other());  // a folder given wins over the one remembered
  Start(Home(), words);
  ExpectStartedIn(Firmware());
}

TEST_F(DesktopStart, FromTheMenuInTheFolderLastBrowsed) {
  Remember(Firmware());
  Start(Home(), {});
  ExpectStartedIn(Firmware());
}

TEST_F(DesktopStart, FromTheMenuInTheHomeFolderWhenTheRememberedOneIsGone) {
  Remember(root_.Path() / "gone");
  Start(Home(), {});
  ExpectStartedIn(Home());
}

TEST_F(DesktopStart, FromAnotherFolderInThatFolder) {
  Remember(Firmware());
  Start(Other(), {QStringLiteral("-M")});
  ExpectStartedIn(Other());
}

TEST_F(DesktopStart, AFolderThatCannotBeOpenedEndsTheStart) {
  const fs::path missing = root_.Path() / "missing";
  Start(Home(), {QPath(missing)});
  ASSERT_TRUE(process_.waitForFinished(30000));
  EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process_.exitCode(), WindowExitFailed);
  EXPECT_EQ(
      process_.readAllStandardError().toStdString(),
      "morvel: cannot open the folder '" + missing.string() + "': No such file or directory\n");
  EXPECT_FALSE(fs::exists(Home() / "MORVEL.ini"));
}

// The icon the window program gives its windows where the icon theme has none.
TEST(ProgramIcon, BuiltInInBothSizes) {
  const QIcon icon = BuiltInProgramIcon();
  ASSERT_FALSE(icon.isNull());
  const QList<QSize> sizes = icon.availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(48, 48)));
  EXPECT_TRUE(sizes.contains(QSize(256, 256)));
  EXPECT_FALSE(icon.pixmap(QSize(48, 48)).isNull());
  EXPECT_FALSE(ProgramIcon().isNull());
}

}  // namespace
}  // namespace morvel
