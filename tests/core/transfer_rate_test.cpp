/*
 * Tests transfer speed and time-left arithmetic, the meter that measures from its latest start,
 * and the texts shown for both. MeasureTransferRate takes bytes sent, total and elapsed seconds
 * and returns whether the rate is known, bytes per second and seconds left. TransferMeter keeps
 * the start time and total from Start and measures each later point from there.
 */
#include "base/transfer_rate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace morvel {
namespace {

TEST(TransferRate, SpeedAndTimeLeftFromWhatWentOut) {
  struct Case {
    std::uint64_t Sent;
    std::uint64_t Total;
    double Elapsed;
    bool Known;
    double Rate;
    double Left;
  };
  // First row: 1024 bytes in 0.25 s gives 4096 B/s. The remaining 262144 bytes at that rate leave
  // 64 s.
  const Case cases[] = {
      {1024, 263168, 0.25, true, 4096.0, 256.0 * 1024 / 4096.0},
      {263168, 263168, 68.5, true, 263168 / 68.5, 0.0},
      {3072, 2048, 1.0, true, 3072.0, 0.0},  // more than the total counts as all
      {0, 263168, 1.0, false, 0.0, 0.0},     // nothing went out yet
      {1024, 263168, 0.0, false, 0.0, 0.0},  // no time measured
      {1024, 263168, -1.0, false, 0.0, 0.0},
      {1024, 263168, std::numeric_limits<double>::infinity(), false, 0.0, 0.0},
      {1024, 263168, std::numeric_limits<double>::quiet_NaN(), false, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Sent << " of " << c.Total << " in " << c.Elapsed);
    const TransferRate rate = MeasureTransferRate(c.Sent, c.Total, c.Elapsed);
    EXPECT_EQ(rate.Known, c.Known);
    EXPECT_DOUBLE_EQ(rate.BytesPerSecond, c.Rate);
    EXPECT_DOUBLE_EQ(rate.SecondsLeft, c.Left);
  }
}

TEST(TransferRate, TheMeterCountsFromItsOneStart) {
  using namespace std::chrono_literals;
  const MonotonicClock::TimePoint handshake{};
  const MonotonicClock::TimePoint firstBlock = handshake + 3s;  // a slow answer to the start byte
  TransferMeter meter;
  // The meter's time starts here, so the 3 s before it never enter the rate.
  meter.Start(firstBlock, 4096);
  EXPECT_FALSE(meter.At(firstBlock, 1024).Known);  // no time has passed
  const TransferRate rate = meter.At(firstBlock + 1s, 2048);
  EXPECT_TRUE(rate.Known);
  EXPECT_DOUBLE_EQ(rate.BytesPerSecond, 2048.0);  // the handshake's 3 s do not count
  EXPECT_DOUBLE_EQ(rate.SecondsLeft, 1.0);
  // Started again for the next attempt.
  meter.Start(firstBlock + 10s, 1024);
  // After a restart: 1024 bytes in 0.5 s is 2048 B/s, measured from the new start only.
  EXPECT_DOUBLE_EQ(meter.At(firstBlock + 10500ms, 1024).BytesPerSecond, 2048.0);
}

// Below 1024, speed shows as whole bytes per second; from 1024 up as KB with one decimal (5734.4 /
// 1024 = 5.6). Times round to whole seconds, so 245.2 becomes 4:05. Negative and infinite times
// show 0:00.
TEST(TransferRate, SpeedAndTimeAsPeopleReadThem) {
  EXPECT_EQ(BytesPerSecondText(0.0), "0 B/s");
  EXPECT_EQ(BytesPerSecondText(1023.4), "1023 B/s");
  EXPECT_EQ(BytesPerSecondText(1024.0), "1.0 KB/s");
  EXPECT_EQ(BytesPerSecondText(5734.4), "5.6 KB/s");
  EXPECT_EQ(MinutesSecondsText(0.0), "0:00");
  EXPECT_EQ(MinutesSecondsText(6.5), "0:07");  // rounded
  EXPECT_EQ(MinutesSecondsText(245.2), "4:05");
  EXPECT_EQ(MinutesSecondsText(-3.0), "0:00");
  EXPECT_EQ(MinutesSecondsText(std::numeric_limits<double>::infinity()), "0:00");
}

}  // namespace
}  // namespace morvel
