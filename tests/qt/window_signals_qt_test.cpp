// The window program on the signals that would end it: the real `morvel` on
// a virtual X server, WRITE clicked, the signal sent while the simulated radio
// takes the image. The write ends as cancelled (the trace says so), the port
// is left as it was found (its line settings, no exclusive mark) and the
// program ends; at rest the same signal closes the window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/window_layout.h"
#include "qt_helpers.h"
#include "support/programs_under_test.h"
#include "support/temp_dir.h"
#include "tools/sim_radio_posix.h"

namespace morvel::qt {
namespace {

namespace fs = std::filesystem;
using qt_testing::ReadText;
using qt_testing::WaitUntil;

// Converts by explicit length, so the view needs no terminating null; the bytes are taken as
// UTF-8.
QString QText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What the port's pseudo-terminal holds, read from its slave side.
struct PortLeft {
  termios Settings{};
  // Stays -1 unless TIOCGEXCL fills it; the tests expect 0, the exclusive mark off.
  int Exclusive = -1;
};
// Opens the slave non-blocking and without becoming its controlling terminal, reads settings and
// the exclusive mark, and gives nullopt if the open or either query fails.
std::optional<PortLeft> ReadPort(const std::string& slave) {
  const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  PortLeft left;
  const bool ok =
      ::tcgetattr(fd, &left.Settings) == 0 && ::ioctl(fd, TIOCGEXCL, &left.Exclusive) == 0;
  ::close(fd);
  // The descriptor is already closed here, so it is released on failure as well.
  if (!ok) return std::nullopt;
  return left;
}

// Compares the four flag words, every control character and the output speed; the input speed and
// other termios fields are not compared.
bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

// The parameter is the signal number sent to the window.
class WindowSignals : public ::testing::TestWithParam<int> {
 protected:
  // Missing programs skip the test rather than fail it; everything the window touches lives under
  // the test's own root.
  void SetUp() override {
    if (testing_support::WindowProgram.empty()) GTEST_SKIP() << testing_support::NoWindowProgram;
    xvfb_ = QStandardPaths::findExecutable(QStringLiteral("Xvfb")).toStdString();
    xdotool_ = QStandardPaths::findExecutable(QStringLiteral("xdotool")).toStdString();
    if (xvfb_.empty()) GTEST_SKIP() << "no Xvfb (package xvfb) to show the window on";
    if (xdotool_.empty()) GTEST_SKIP() << "no xdotool (package xdotool) to click WRITE";
    ASSERT_TRUE(root_.Ok());
    for (const char* folder : {"runtime", "ports", "home", "firmware"}) {
      fs::create_directories(root_.Path() / folder);
    }
    ::chmod((root_.Path() / "runtime").c_str(), 0700);
    // A radio that takes its time over each of the 65 blocks: the write lasts
    // while the signal is sent.
    sim::SimRadioOptions options;
    // Port number 4 matches the "4" written into MORVEL.ini below.
    options.PortNumber = 4;
    options.PortDir = (root_.Path() / "ports").string();
    // At 100 ms a reply, 65 blocks take at least about 6.5 s, long enough to signal mid-write.
    options.ReplyDelay = std::chrono::milliseconds(100);
    radio_ = std::make_unique<sim::SimRadio>(options);
    ASSERT_TRUE(radio_->Start()) << radio_->Error();
    std::ofstream(root_.Path() / "firmware" / "MORVEL.ini") << "4";
    std::ofstream(root_.Path() / "firmware" / "QB318_V0100.dat", std::ios::binary)
        << std::string(64 * 1024, 'x');

    // A virtual X server of the test's own; it tells its display number.
    display_.start(QText(xvfb_),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp")});
    // The wait also ends if Xvfb exits, so a server that cannot start fails here instead of
    // hanging.
    ASSERT_TRUE(WaitUntil([&] {
      return display_.canReadLine() || display_.state() == QProcess::NotRunning;
    })) << "Xvfb told no display";
    // With -displayfd 1 Xvfb prints its display number on stdout; e.g. "0\n" trims to "0" and
    // becomes ":0".
    const QString number = QString::fromUtf8(display_.readLine()).trimmed();
    ASSERT_FALSE(number.isEmpty()) << display_.readAllStandardError().toStdString();
    displayName_ = QStringLiteral(":") + number;
  }

  // The window is killed before its X server, each given 30 s; radio_ is null when SetUp skipped
  // before creating it.
  void TearDown() override {
    for (QProcess* process : {&program_, &display_}) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(30000);
      }
    }
    if (radio_) radio_->Stop();
  }

  // Dropping WAYLAND_DISPLAY and forcing xcb makes Qt use the private X server; runtime, port
  // folder, HOME and state home all point into the test root.
  QProcessEnvironment Environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("DISPLAY"), displayName_);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                       QText((root_.Path() / "runtime").string()));
    environment.insert(QStringLiteral("MORVEL_PORT_DIR"), QText((root_.Path() / "ports").string()));
    environment.insert(QStringLiteral("HOME"), QText((root_.Path() / "home").string()));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), QText((root_.Path() / "home").string()));
    return environment;
  }

  // Starts the window in the firmware folder, with a trace, and waits for it.
  // The X window's id.
  std::string StartWindow() {
    program_.setProcessEnvironment(Environment());
    program_.setWorkingDirectory(QText((root_.Path() / "firmware").string()));
    program_.start(QText(testing_support::WindowProgram),
                   {QStringLiteral("--trace"), QText(Trace().string())});
    QProcess search;
    search.setProcessEnvironment(Environment());
    // --sync makes xdotool block until a visible window with exactly this title (the pattern is
    // anchored) appears; it is killed after 30 s.
    search.start(QText(xdotool_), {QStringLiteral("search"), QStringLiteral("--sync"),
                                   QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                   QStringLiteral("^MORVEL for ZR-484 Series$")});
    if (!search.waitForFinished(30000)) search.kill();
    // The first output line is the window id; an empty string when nothing was found, which the
    // tests assert against.
    return search.readAllStandardOutput().trimmed().split('\n').value(0).toStdString();
  }

  void ClickWrite(const std::string& window) {
    // Clicks the button's centre relative to the window; e.g. Left 10, Width 75 gives x = 10 + 37
    // = 47 by integer division.
    const layout::Rect write = *layout::ClientRect(layout::MainWindow(), "btnWRITE");
    QProcess click;
    click.setProcessEnvironment(Environment());
    click.start(QText(xdotool_), {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                  QText(window), QString::number(write.Left + write.Width / 2),
                                  QString::number(write.Top + write.Height / 2),
                                  QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(click.waitForFinished(30000));
  }

  fs::path Trace() const { return root_.Path() / "trace.txt"; }

  // Members are destroyed in reverse order, so the processes and radio go before the folder they
  // use.
  testing_support::TempDir root_;
  std::unique_ptr<sim::SimRadio> radio_;
  std::string xvfb_;
  std::string xdotool_;
  QProcess display_;
  QString displayName_;
  QProcess program_;
};

TEST_P(WindowSignals, DuringAWriteItCancelsAndPutsThePortBack) {
  const int signal = GetParam();
  // The baseline is read before the window starts, so the end check compares against the port as
  // the program found it.
  const std::optional<PortLeft> before = ReadPort(radio_->SlavePath());
  ASSERT_TRUE(before.has_value());
  ASSERT_EQ(before->Exclusive, 0);
  const std::string window = StartWindow();
  ASSERT_FALSE(window.empty()) << program_.readAllStandardError().toStdString();
  ClickWrite(window);
  // Waiting for 3 blocks puts the signal inside a running write.
  ASSERT_TRUE(radio_->WaitFor([](const sim::SimRadioReport& r) { return r.Blocks >= 3; },
                              std::chrono::seconds(30)))
      << "the write did not begin: " << program_.readAllStandardError().toStdString();

  ASSERT_EQ(::kill(static_cast<pid_t>(program_.processId()), signal), 0);
  ASSERT_TRUE(program_.waitForFinished(30000)) << "the window did not end";
  // NormalExit with code 0 means the process ended by itself, not by the signal's default action.
  EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program_.exitCode(), 0);
  // Fewer than all 65 blocks shows the write stopped early.
  EXPECT_LT(radio_->Report().Blocks, 65u) << "the write was not cancelled";
  const std::string trace = ReadText(Trace());
  EXPECT_NE(trace.find(" cancelled"), std::string::npos) << trace;

  const std::optional<PortLeft> after = ReadPort(radio_->SlavePath());
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->Exclusive, 0) << "the port was left exclusive";
  EXPECT_TRUE(SameSettings(before->Settings, after->Settings)) << "the line settings were left";
}

TEST_P(WindowSignals, AtRestItClosesTheWindow) {
  const std::string window = StartWindow();
  ASSERT_FALSE(window.empty()) << program_.readAllStandardError().toStdString();
  ASSERT_EQ(::kill(static_cast<pid_t>(program_.processId()), GetParam()), 0);
  ASSERT_TRUE(program_.waitForFinished(30000)) << "the window did not end";
  EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program_.exitCode(), 0);
  // No session means the window never opened the radio's port.
  EXPECT_EQ(radio_->Report().Sessions, 0u);
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowSignals,
                         ::testing::Values(SIGHUP, SIGTERM, SIGINT, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& tested) {
                           // Names each case by its abbreviation, e.g. SIGHUP gives "HUP".
                           return std::string(sigabbrev_np(tested.param));
                         });

}  // namespace
}  // namespace morvel::qt
