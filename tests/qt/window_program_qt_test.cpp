// The window program's start: what it answers before its window, and the
// folder it starts in (given by the desktop entry, remembered from Browse, or
// the one it was started in).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QIcon>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/qt/program_icon_qt.h"
#include "app/window_command_line.h"
#include "qt_helpers.h"
#include "support/programs_under_test.h"
#include "support/temp_dir.h"
#include "tools/sim_radio_posix.h"

namespace morvel::qt {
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
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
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

// A path that cannot be opened (the file manager's "Open with" on a folder
// that went, a mistyped name): the window opens where a start from the menu
// would, and says why in a box; a terminal gets the reason too, escaped.
TEST_F(DesktopStart, APathThatCannotBeOpenedStillOpensTheWindow) {
  const fs::path missing = root_.Path() / "missing\x1b[2J";
  Remember(Firmware());
  Start(Home(), {QPath(missing)});
  ExpectStartedIn(Firmware());
  std::string err;
  ASSERT_TRUE(WaitUntil([&] {
    err += process_.readAllStandardError().toStdString();
    return err.find('\n') != std::string::npos;
  }));
  EXPECT_EQ(err, "morvel: cannot open '" + (root_.Path() / "missing\\x1b[2J").string() +
                     "': No such file or directory\n");
}

// A firmware image opened with MORVEL: the window opens its folder.
TEST_F(DesktopStart, AFileOpensItsFolder) {
  const fs::path image = Firmware() / "QB318_V0100.dat";
  std::ofstream(image, std::ios::binary) << "image";
  Remember(Other());
  Start(Home(), {QPath(image)});
  ExpectStartedIn(Firmware());
}

// A folder whose name begins with '-': after "--", and also without it.
TEST_F(DesktopStart, AFolderNamedLikeAnOption) {
  const fs::path dash = root_.Path() / "-dash";
  fs::create_directory(dash);
  Remember(Firmware());
  Start(root_.Path(), {QStringLiteral("--"), QStringLiteral("-dash")});
  ExpectStartedIn(dash);
  process_.kill();
  process_.waitForFinished(30000);
  fs::remove(dash / "MORVEL.ini");
  Start(root_.Path(), {QStringLiteral("-dash")});
  ExpectStartedIn(dash);
}

// A display that is named but does not answer (a DISPLAY left from a session
// that ended, a Wayland socket without its compositor): the program says so
// and ends, as with no display at all; the toolkit does not abort.
TEST(WindowProgram, ADisplayThatDoesNotAnswerIsTold) {
  if (WindowProgram.empty()) GTEST_SKIP() << NoWindowProgram;
  testing_support::TempDir runtime;
  ::chmod(runtime.Path().c_str(), 0700);
  struct Case {
    std::map<std::string, std::string> Environment;
    std::string Tried;
  };
  const std::vector<Case> cases = {
      {{{"DISPLAY", ":77"}}, "DISPLAY=:77"},
      {{{"WAYLAND_DISPLAY", "wayland-77"}}, "WAYLAND_DISPLAY=wayland-77"},
      {{{"DISPLAY", ":77"}, {"WAYLAND_DISPLAY", "wayland-77"}},
       "DISPLAY=:77, WAYLAND_DISPLAY=wayland-77"},
  };
  for (const Case& c : cases) {
    QProcessEnvironment environment = WithoutDisplay();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QPath(runtime.Path()));
    for (const auto& [name, value] : c.Environment) environment.insert(Q(name), Q(value));
    const Ended refused = RunProgram(WindowProgram, {}, environment);
    ASSERT_FALSE(refused.Crashed) << refused.Err;  // not the toolkit's abort
    EXPECT_EQ(refused.ExitCode, WindowExitFailed) << c.Tried;
    EXPECT_EQ(refused.Out, "");
    EXPECT_EQ(refused.Err, DisplayNotAnsweringText(c.Tried));
  }
}

// --- What assistive technology reads ---

// One object of the tree as the AT-SPI reader printed it.
struct Accessible {
  int Depth = 0;
  std::string Role;
  std::string Name;
  bool Showing = false;
};

std::vector<Accessible> ParseTree(const std::string& text) {
  std::vector<Accessible> tree;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    if (fields.size() != 4) continue;
    tree.push_back(Accessible{std::stoi(fields[0]), fields[1], fields[2], fields[3] == "1"});
  }
  return tree;
}

bool Has(const std::vector<Accessible>& tree, std::string_view role, std::string_view name,
         bool showing = true) {
  for (const Accessible& a : tree) {
    if (a.Role == role && a.Name == name && a.Showing == showing) return true;
  }
  return false;
}

// Every control a user works with shows with a name; a window is a frame or
// a dialog, never a filler.
void ExpectEveryControlNamed(const std::vector<Accessible>& tree, const char* when) {
  const std::set<std::string> controls = {"push button", "table", "text",   "progress bar", "image",
                                          "status bar",  "frame", "dialog", "combo box"};
  for (const Accessible& a : tree) {
    if (a.Showing && controls.count(a.Role) > 0) {
      EXPECT_FALSE(a.Name.empty()) << when << ": a " << a.Role << " without a name";
    }
    if (a.Depth == 1) {
      EXPECT_NE(a.Role, "filler") << when << ": a window " << a.Name;
    }
  }
}

std::string FindExecutable(const char* name) {
  return QStandardPaths::findExecutable(QString::fromLatin1(name)).toStdString();
}

// The Qt window read through AT-SPI, as a screen reader reads it: at start,
// and while a write runs (the progress window up).
TEST(WindowProgram, AssistiveTechnologyReadsEveryControlAndWindow) {
  if (WindowProgram.empty()) GTEST_SKIP() << NoWindowProgram;
  const std::string xvfb = FindExecutable("Xvfb");
  const std::string session = FindExecutable("dbus-run-session");
  if (xvfb.empty()) GTEST_SKIP() << "no Xvfb (package xvfb) to show the window on";
  if (session.empty()) GTEST_SKIP() << "no dbus-run-session (package dbus-bin) for a session bus";
  if (!fs::exists("/usr/libexec/at-spi-bus-launcher") &&
      FindExecutable("at-spi-bus-launcher").empty()) {
    GTEST_SKIP() << "no AT-SPI bus (package at-spi2-core)";
  }
  // The AT-SPI library for Python is the system's (package python3-pyatspi).
  const std::string python =
      fs::exists("/usr/bin/python3") ? std::string("/usr/bin/python3") : FindExecutable("python3");
  if (python.empty()) GTEST_SKIP() << "no python3";

  testing_support::TempDir root;
  ASSERT_TRUE(root.Ok());
  for (const char* folder : {"runtime", "ports", "home", "firmware"}) {
    fs::create_directories(root.Path() / folder);
  }
  ::chmod((root.Path() / "runtime").c_str(), 0700);
  // A radio that takes its time over each block, so that the write (and its
  // progress window) lasts while the tree is read; the program is ended then.
  sim::SimRadioOptions radioOptions;
  radioOptions.PortNumber = 4;
  radioOptions.PortDir = (root.Path() / "ports").string();
  radioOptions.ReplyDelay = std::chrono::milliseconds(300);
  sim::SimRadio radio(radioOptions);
  ASSERT_TRUE(radio.Start()) << radio.Error();
  std::ofstream(root.Path() / "firmware" / "MORVEL.ini") << "4";
  std::ofstream(root.Path() / "firmware" / "QB318_V0100.dat", std::ios::binary)
      << std::string(64 * 1024, 'x');

  QProcessEnvironment environment = WithoutDisplay();
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QPath(root.Path() / "runtime"));
  environment.insert(QStringLiteral("MORVEL_PORT_DIR"), QPath(root.Path() / "ports"));
  environment.insert(QStringLiteral("HOME"), QPath(root.Path() / "home"));
  environment.insert(QStringLiteral("XDG_STATE_HOME"), QPath(root.Path() / "home"));
  const Ended read = RunProgram(
      session,
      {QStringLiteral("--"), Q(python), Q(testing_support::AccessibilityReader),
       QStringLiteral("--xvfb"), Q(xvfb), QStringLiteral("--program"), Q(WindowProgram),
       QStringLiteral("--folder"), QPath(root.Path() / "firmware"), QStringLiteral("--configure"),
       QStringLiteral("--press"), QStringLiteral("WRITE")},
      environment);
  ASSERT_FALSE(read.Crashed) << read.Err;
  if (read.ExitCode == 77) GTEST_SKIP() << read.Out;
  ASSERT_EQ(read.ExitCode, 0) << read.Err << read.Out;

  const std::size_t configure = read.Out.find("=== configure\n");
  const std::size_t split = read.Out.find("---\n");
  ASSERT_NE(configure, std::string::npos) << read.Out;
  ASSERT_NE(split, std::string::npos) << read.Out;
  ASSERT_LT(configure, split) << read.Out;
  const std::vector<Accessible> atStart = ParseTree(read.Out.substr(0, configure));
  const std::vector<Accessible> configuring =
      ParseTree(read.Out.substr(configure + 14, split - configure - 14));
  const std::vector<Accessible> writing = ParseTree(read.Out.substr(split + 4));

  // The configuration dialog: its port list is named by its label, not by
  // the port it shows.
  EXPECT_TRUE(Has(configuring, "dialog", "Configuration")) << read.Out;
  EXPECT_TRUE(Has(configuring, "combo box", "Com Port")) << read.Out;
  ExpectEveryControlNamed(configuring, "in the configuration dialog");

  // At start: the main window is a frame named by its caption; every control
  // the user works with is named (the lamp by its state).
  EXPECT_TRUE(Has(atStart, "frame", "MORVEL for ZR-484 Series")) << read.Out;
  EXPECT_TRUE(Has(atStart, "table", "Firmware files")) << read.Out;
  EXPECT_TRUE(Has(atStart, "text", "Write log")) << read.Out;
  EXPECT_TRUE(Has(atStart, "image", "Ready")) << read.Out;
  EXPECT_TRUE(Has(atStart, "image", "MORVEL logo")) << read.Out;
  for (const char* button : {"WRITE", "Close", "Reload", "Browse", "Configure"}) {
    EXPECT_TRUE(Has(atStart, "push button", button)) << button;
  }
  ExpectEveryControlNamed(atStart, "at start");

  // During the write: the progress window is a dialog (captioned with the
  // product's name) with its Cancel; the
  // progress bar and the red lamp show, named.
  EXPECT_TRUE(Has(writing, "dialog", "MORVEL")) << read.Out;
  EXPECT_TRUE(Has(writing, "push button", "Cancel")) << read.Out;
  EXPECT_TRUE(Has(writing, "progress bar", "Write progress")) << read.Out;
  EXPECT_TRUE(Has(writing, "image", "Writing")) << read.Out;
  ExpectEveryControlNamed(writing, "while writing");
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
}  // namespace morvel::qt
