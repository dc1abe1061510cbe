// Whole writes through the main window against the simulated radio: what the
// user sees during each attempt and what every ending leaves.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <numeric>

#include "app/qt/frmMsg_qt.h"
#include "app/qt/lamp_qt.h"
#include "app/qt/message_box_qt.h"
#include "base/lamp.h"
#include "radio/U_Radio.h"
#include "support/sim_link_posix.h"
#include "tools/sim_radio_posix.h"
#include "window_bench.h"

namespace morvel::qt {
namespace {

using qt_testing::CloseFromTitleBar;
using qt_testing::PressKey;
using qt_testing::Shown;
using qt_testing::UiDriver;
using qt_testing::WindowBench;

constexpr int SimPortNumber = 7;

class WriteThroughWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    bench_.WritePortSetting(SimPortNumber);
    image_ = testing_support::PatternBytes(5000);
    qt_testing::WriteFile(bench_.Folder() / "QB318_V0100.dat", image_);
  }

  // Starts (or replaces) the simulated radio on the bench's port.
  void StartRadio(sim::SimRadioOptions options = {}) {
    if (radio_) radio_->Stop();
    options.PortNumber = SimPortNumber;
    options.PortDir = bench_.Ports.Str();
    radio_ = std::make_unique<sim::SimRadio>(std::move(options));
    ASSERT_TRUE(radio_->Start()) << radio_->Error();
  }

  TfrmMain& StartWindow(int replyTimeoutMs = 0) {
    MainWindowOptions options = WindowBench::Options();
    options.ReplyTimeout = std::chrono::milliseconds(replyTimeoutMs);
    TfrmMain& frm = bench_.Start(std::move(options));
    EXPECT_EQ(frm.State().PortNumber, SimPortNumber);
    EXPECT_TRUE(frm.btnWRITE->isEnabled());
    return frm;
  }

  QPoint Origin() const {
    const ScreenPoint o = bench_.Frm->MainWindowOrigin();
    return QPoint(o.X, o.Y);
  }

  // Every ending leaves the same picture except for the guidance text.
  void ExpectEnded(TfrmMain& frm, const std::string& guidance, WriteOutcome outcome) {
    EXPECT_FALSE(frm.Writing());
    EXPECT_TRUE(frm.Logic().WindowEnabled());
    EXPECT_EQ(frm.ProgressWindow(), nullptr);
    EXPECT_FALSE(frm.ProgressBar->isVisible());
    EXPECT_TRUE(frm.imgGreen->isVisible());
    EXPECT_FALSE(frm.imgRed->isVisible());
    EXPECT_FALSE(frm.imgYellow->isVisible());
    EXPECT_EQ(frm.State().AbortRequested, 1);
    EXPECT_EQ(frm.Logic().Link().RadioPort(), nullptr);
    EXPECT_EQ(frm.Logic().Link().LastOutcome(), outcome);
    EXPECT_EQ(bench_.Guidance(), Shown(guidance));
    EXPECT_TRUE(frm.btnWRITE->isEnabled());
  }

  WindowBench bench_;
  std::unique_ptr<sim::SimRadio> radio_;
  std::vector<std::uint8_t> image_;
};

TEST_F(WriteThroughWindow, CompletedWriteShowsChecksumAndOkBox) {
  StartRadio();
  TfrmMain& frm = StartWindow();
  // The rate line under the bar, and the write log, are checked by the
  // scenario table (WriteCompletes) on both windows.
  std::vector<int> positions;
  bool hiddenWhileStepping = false;
  QObject::connect(frm.ProgressBar, &QProgressBar::valueChanged, [&](int value) {
    positions.push_back(value);
    hiddenWhileStepping |= !frm.ProgressBar->isVisible() && value > 0;
  });
  const std::uint32_t sum = std::accumulate(image_.begin(), image_.end(), std::uint32_t{0});
  const std::string guidance = FormatChecksumText(sum) + std::string(CompletionText);

  UiDriver driver;
  driver.OnModal<MessageDialog>([&](MessageDialog* box) {
    EXPECT_EQ(box->TextLabel()->text(), QStringLiteral("Ok ?"));
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8("確認"));
    EXPECT_EQ(box->frameGeometry().topLeft(), Origin() + QPoint(250, 150));
    // The transfer is through, the link still open, the lamp already green.
    EXPECT_FALSE(frm.Logic().WindowEnabled());
    EXPECT_TRUE(frm.imgGreen->isVisible());
    EXPECT_FALSE(frm.imgRed->isVisible());
    ASSERT_NE(frm.ProgressWindow(), nullptr);
    EXPECT_FALSE(frm.ProgressWindow()->isVisible());
    EXPECT_FALSE(frm.ProgressBar->isVisible());
    EXPECT_NE(frm.Logic().Link().RadioPort(), nullptr);
    EXPECT_EQ(bench_.Guidance(), Shown(guidance));
    EXPECT_EQ(radio_->Report().Blocks, 5u);
    // However the box is closed, the write counts as completed.
    CloseFromTitleBar(box);
  });
  frm.btnWRITE->click();

  EXPECT_TRUE(driver.Finished());
  ExpectEnded(frm, guidance, WriteOutcome::Completed);
  // The bar counts the blocks done, as the line under it does.
  EXPECT_EQ(frm.ProgressBar->maximum(), 5);
  EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(hiddenWhileStepping);
  // The bar fills in separate green segments, up to its position only.
  frm.ProgressBar->setValue(2);
  const QImage bar = frm.ProgressBar->grab().toImage();
  const QColor green(107, 194, 46);
  int segments = 0;
  bool inSegment = false;
  for (int x = 0; x < bar.width(); ++x) {
    const bool lit = bar.pixelColor(x, bar.height() / 2) == green;
    if (lit && !inSegment) ++segments;
    inSegment = lit;
  }
  EXPECT_GT(segments, 1);
  EXPECT_NE(bar.pixelColor(bar.width() - 4, bar.height() / 2), green);
  const sim::SimRadioReport report = radio_->Report();
  EXPECT_EQ(report.Sessions, 1u);
  EXPECT_EQ(report.Image, testing_support::ExpectedWire(image_));
  EXPECT_EQ(report.Sum, sum);
}

TEST_F(WriteThroughWindow, FailedAttemptThenRetryCompletes) {
  sim::SimRadioOptions refusing;
  refusing.StartReply = NakByte;
  StartRadio(refusing);
  TfrmMain& frm = StartWindow();

  UiDriver driver;
  driver.OnModal<MessageDialog>([&](MessageDialog* box) {
    EXPECT_EQ(box->TextLabel()->text(), QStringLiteral("Problem on COM port"));
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8("エラー"));
    EXPECT_EQ(box->frameGeometry().topLeft(), Origin() + QPoint(150, 150));
    EXPECT_FALSE(frm.Logic().WindowEnabled());
    EXPECT_TRUE(frm.imgYellow->isVisible());
    EXPECT_FALSE(frm.imgRed->isVisible());
    EXPECT_FALSE(frm.imgGreen->isVisible());
    EXPECT_EQ(bench_.Guidance(), Shown(FailureText));
    ASSERT_NE(frm.ProgressWindow(), nullptr);
    EXPECT_FALSE(frm.ProgressWindow()->isVisible());
    EXPECT_EQ(frm.Logic().Link().RadioPort(), nullptr);
    EXPECT_EQ(radio_->Report().Sessions, 1u);
    StartRadio();  // the radio is ready now
    PressKey(box, Qt::Key_Return);
  });
  driver.OnModal<MessageDialog>([&](MessageDialog* box) {
    // The retry opened the port again and sent the start byte again.
    EXPECT_EQ(box->TextLabel()->text(), QStringLiteral("Ok ?"));
    EXPECT_EQ(radio_->Report().Sessions, 1u);
    EXPECT_EQ(radio_->Report().StartReply, AckByte);
    ASSERT_NE(frm.ProgressWindow(), nullptr);
    EXPECT_FALSE(frm.Logic().WindowEnabled());
    PressKey(box, Qt::Key_Return);
  });
  frm.btnWRITE->click();

  EXPECT_TRUE(driver.Finished());
  EXPECT_EQ(frm.Logic().Link().LastOutcome(), WriteOutcome::Completed);
  EXPECT_TRUE(frm.Logic().WindowEnabled());
  EXPECT_EQ(frm.ProgressWindow(), nullptr);
  EXPECT_EQ(radio_->Report().Sessions, 1u);
  EXPECT_EQ(radio_->Report().Image, testing_support::ExpectedWire(image_));
}

struct GiveUpCase {
  const char* Name;
  bool RadioPresent;
};
void PrintTo(const GiveUpCase& c, std::ostream* os) {
  *os << c.Name;
}

class GiveUp : public WriteThroughWindow, public ::testing::WithParamInterface<GiveUpCase> {};

TEST_P(GiveUp, CancelInTheProblemBoxEndsWithTheFailureText) {
  if (GetParam().RadioPresent) {
    sim::SimRadioOptions refusing;
    refusing.StartReply = NakByte;
    StartRadio(refusing);
  }
  TfrmMain& frm = StartWindow();
  UiDriver driver;
  driver.OnModal<MessageDialog>([&](MessageDialog* box) {
    EXPECT_EQ(box->TextLabel()->text(), QStringLiteral("Problem on COM port"));
    PressKey(box, Qt::Key_Escape);
  });
  frm.btnWRITE->click();
  EXPECT_TRUE(driver.Finished());
  ExpectEnded(frm, std::string(FailureText), WriteOutcome::GaveUp);
  if (radio_) {
    EXPECT_EQ(radio_->Report().Sessions, 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Radios, GiveUp,
                         // A port that does not open is no radio failure: its box
                         // offers no retry (the scenario table's
                         // APortThatDoesNotOpenIsNoRadioFailure).
                         ::testing::Values(GiveUpCase{"WrongAnswer", true}),
                         [](const auto& test) { return std::string(test.param.Name); });

TEST_F(WriteThroughWindow, CancelDuringTheHandshakeEndsQuietly) {
  sim::SimRadioOptions silent;
  silent.Silent = true;
  StartRadio(silent);
  // Only Cancel can end the wait here.
  TfrmMain& frm = StartWindow(/*replyTimeoutMs=*/600000);

  UiDriver driver;
  bool seen = false;
  driver.Poll([&] {
    TfrmMsg* msg = frm.ProgressWindow();
    if (msg == nullptr || !msg->isVisible() || radio_->Report().Sessions == 0) return false;
    seen = true;
    EXPECT_EQ(msg->windowTitle(), QStringLiteral("MORVEL"));
    EXPECT_EQ(msg->frameGeometry().topLeft(), Origin() + QPoint(150, 150));
    EXPECT_EQ(msg->size(), QSize(186, 104));
    EXPECT_TRUE(msg->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(msg->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(msg->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(msg->Label1->text(), QStringLiteral("Now writing..."));
    EXPECT_EQ(msg->Label1->geometry(), QRect(14, 24, 158, 17));
    EXPECT_EQ(msg->btnWCancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(msg->btnWCancel->geometry(), QRect(56, 56, 75, 25));
    EXPECT_TRUE(msg->isEnabled());
    EXPECT_FALSE(frm.Logic().WindowEnabled());
    EXPECT_TRUE(frm.imgRed->isVisible());
    EXPECT_EQ(bench_.Guidance(), "Now writing...");
    // Neither window can be closed while the write runs.
    CloseFromTitleBar(&frm);
    CloseFromTitleBar(msg);
    EXPECT_TRUE(frm.isVisible());
    EXPECT_TRUE(msg->isVisible());
    msg->btnWCancel->click();
    return true;
  });
  frm.btnWRITE->click();

  EXPECT_TRUE(seen);
  EXPECT_TRUE(driver.Finished());
  // The radio heard the start byte: the guidance says the write was
  // cancelled, with the steps that prepare the radio again.
  ExpectEnded(frm, CancelledGuidance(true), WriteOutcome::Cancelled);
  EXPECT_EQ(radio_->Report().TotalBlocks, 0u);

  // A new WRITE starts afresh: cleared flag, red lamp, a new progress window.
  UiDriver again;
  again.Poll([&] {
    if (frm.ProgressWindow() == nullptr || !frm.ProgressWindow()->isVisible()) return false;
    EXPECT_EQ(frm.State().AbortRequested, 0);
    EXPECT_TRUE(frm.imgRed->isVisible());
    frm.ProgressWindow()->btnWCancel->click();
    return true;
  });
  frm.btnWRITE->click();
  EXPECT_TRUE(again.Finished());
  EXPECT_EQ(frm.Logic().Link().LastOutcome(), WriteOutcome::Cancelled);
}

}  // namespace
}  // namespace morvel::qt
