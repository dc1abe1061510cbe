#include "base/transfer_rate.h"

#include <gtest/gtest.h>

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
