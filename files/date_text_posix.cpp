// The user's date and time formats on POSIX systems: the LC_TIME locale of the
// environment, its D_FMT and T_FMT written with strftime.
#include <langinfo.h>

#include <clocale>
#include <ctime>
#include <mutex>

#include "files/date_text.h"

namespace morvel {
namespace {

// 2000 is a leap year, while 1900 is not.
bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Fills tm_yday too, for the conversions that use it. For 1 March 2024, 59 + 1 - 1 + 1 (leap) =
// 60. A month outside 1..12 leaves tm_yday at 0. tm_isdst -1 marks daylight saving time as
// unknown.
std::tm ToTm(const LocalTime& time) {
  static constexpr int DaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  std::tm parts{};
  parts.tm_year = time.Year - 1900;
  parts.tm_mon = time.Month - 1;
  parts.tm_mday = time.Day;
  parts.tm_hour = time.Hour;
  parts.tm_min = time.Minute;
  parts.tm_sec = time.Second;
  parts.tm_wday = time.DayOfWeek;
  if (time.Month >= 1 && time.Month <= 12) {
    parts.tm_yday = DaysBefore[time.Month - 1] + time.Day - 1 +
                    ((time.Month > 2 && IsLeapYear(time.Year)) ? 1 : 0);
  }
  parts.tm_isdst = -1;
  return parts;
}

std::string Strftime(const char* format, const LocalTime& time) {
  const std::tm parts = ToTm(time);
  char buffer[256];
  // strftime returns 0 when the text does not fit the 256 bytes, so such a format gives an empty
  // string.
  const std::size_t length = std::strftime(buffer, sizeof buffer, format, &parts);
  return std::string(buffer, length);
}

class LocaleDateTextFormat final : public DateTextFormat {
 public:
  LocaleDateTextFormat() {
    static std::once_flag localeTaken;
    // Sets LC_TIME for the whole process from the environment, once; nl_langinfo below reads that
    // locale.
    std::call_once(localeTaken, [] { std::setlocale(LC_TIME, ""); });
    // The text is copied into a std::string because a later nl_langinfo call may overwrite the
    // storage it points to.
    shortDate_ = nl_langinfo(D_FMT);
    longTime_ = nl_langinfo(T_FMT);
  }
  std::string ShortDate(const LocalTime& time) const override {
    return Strftime(shortDate_.c_str(), time);
  }
  std::string LongTime(const LocalTime& time) const override {
    return Strftime(longTime_.c_str(), time);
  }

 private:
  std::string shortDate_;
  std::string longTime_;
};

}  // namespace

std::unique_ptr<const DateTextFormat> MakeUserLocaleDateTextFormat() {
  return std::make_unique<LocaleDateTextFormat>();
}

}  // namespace morvel
