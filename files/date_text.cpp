// Date texts of firmware files, and pictures in the Windows-style syntax.
#include <array>
#include <cstdio>

#include "files/date_text.h"

namespace morvel {
namespace {

constexpr std::array<std::string_view, 7> DayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                      "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> MonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// "%0*d" pads with zeros to at least width digits: 5 with width 2 gives "05". A longer value is
// written whole, so 2024 with width 1 stays "2024".
void AppendNumber(std::string& out, int value, int width) {
  char digits[16];
  const int length = std::snprintf(digits, sizeof digits, "%0*d", width, value);
  if (length > 0) {
    out.append(digits, static_cast<std::size_t>(length));
  }
}

// The abbreviation is the first three bytes, "Wednesday" becoming "Wed"; an empty name appends
// nothing.
void AppendName(std::string& out, std::string_view name, bool abbreviated) {
  out.append(abbreviated ? name.substr(0, 3) : name);
}

// An out-of-range DayOfWeek or Month gives an empty name, so "ddd" or "MMMM" then writes nothing.
std::string_view DayName(int dayOfWeek) {
  return (dayOfWeek >= 0 && dayOfWeek < 7) ? DayNames[static_cast<std::size_t>(dayOfWeek)]
                                           : std::string_view{};
}

std::string_view MonthName(int month) {
  return (month >= 1 && month <= 12) ? MonthNames[static_cast<std::size_t>(month - 1)]
                                     : std::string_view{};
}

}  // namespace

// Each run of one repeated character is handled as a whole, and its length picks the form.
// "dd/MM/yyyy" for 5 March 2024 gives "05/03/2024".
std::string FormatPicture(std::string_view picture, const LocalTime& time) {
  std::string out;
  std::size_t i = 0;
  while (i < picture.size()) {
    const char c = picture[i];
    // A quote that is never closed copies the rest of the picture as text.
    if (c == '\'') {
      // Quoted text up to the closing quote; a doubled quote is one quote.
      ++i;
      while (i < picture.size()) {
        if (picture[i] == '\'') {
          if (i + 1 < picture.size() && picture[i + 1] == '\'') {
            out.push_back('\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out.push_back(picture[i++]);
      }
      continue;
    }
    // A run longer than any listed form still counts as one field: "yyyyy" writes the four-digit
    // year once, and "ddddd" writes the full day name.
    std::size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) {
      ++run;
    }
    // Midnight and noon both show as 12 on the 12-hour clock, and 13 shows as 1.
    const int hour12 = time.Hour % 12 == 0 ? 12 : time.Hour % 12;
    switch (c) {
      case 'd':
        if (run <= 2) {
          AppendNumber(out, time.Day, static_cast<int>(run));
        } else {
          AppendName(out, DayName(time.DayOfWeek), run == 3);
        }
        break;
      case 'M':
        if (run <= 2) {
          AppendNumber(out, time.Month, static_cast<int>(run));
        } else {
          AppendName(out, MonthName(time.Month), run == 3);
        }
        break;
      case 'y':
        if (run <= 2) {
          // The two-digit year is Year % 100, so 2005 gives "05" with "yy" and "5" with "y".
          AppendNumber(out, time.Year % 100, static_cast<int>(run));
        } else {
          AppendNumber(out, time.Year, 4);
        }
        break;
      case 'h':
        AppendNumber(out, hour12, run >= 2 ? 2 : 1);
        break;
      case 'H':
        AppendNumber(out, time.Hour, run >= 2 ? 2 : 1);
        break;
      case 'm':
        AppendNumber(out, time.Minute, run >= 2 ? 2 : 1);
        break;
      case 's':
        AppendNumber(out, time.Second, run >= 2 ? 2 : 1);
        break;
      case 't':
        out.append(run >= 2 ? (time.Hour < 12 ? "AM" : "PM") : (time.Hour < 12 ? "A" : "P"));
        break;
      default:
        // Characters that are not fields are copied as often as they repeat, so "::" stays "::".
        out.append(run, c);
        break;
    }
    i += run;
  }
  return out;
}

std::string PictureDateTextFormat::ShortDate(const LocalTime& time) const {
  return FormatPicture(shortDate_, time);
}

std::string PictureDateTextFormat::LongTime(const LocalTime& time) const {
  return FormatPicture(longTime_, time);
}

std::shared_ptr<const DateTextFormat> UserLocaleDateTextFormat() {
  // A function-local static is built once even across threads, so the user's formats are read on
  // the first call only.
  static const std::shared_ptr<const DateTextFormat> format = MakeUserLocaleDateTextFormat();
  return format;
}

LocalTime ShownFileTime(const LocalTime& lastWrite) {
  LocalTime cut = lastWrite;
  // An odd second drops to the even one below it: 59 becomes 58, while 58 stays.
  cut.Second -= cut.Second % 2;
  return cut;
}

int CompareLocalTimes(const LocalTime& a, const LocalTime& b) {
  // std::array compares element by element, year first; DayOfWeek is left out because it follows
  // from the date.
  const std::array<int, 6> x{a.Year, a.Month, a.Day, a.Hour, a.Minute, a.Second};
  const std::array<int, 6> y{b.Year, b.Month, b.Day, b.Hour, b.Minute, b.Second};
  if (x == y) return 0;
  return x < y ? -1 : 1;
}

std::string MakeDateText(const LocalTime& lastWrite, const DateTextFormat& format) {
  const LocalTime cut = ShownFileTime(lastWrite);
  std::string text = format.ShortDate(cut);
  // A last write at 00:00:01 is cut to 00:00:00 and so shows the date alone.
  if (cut.Hour != 0 || cut.Minute != 0 || cut.Second != 0) {
    text.push_back(' ');
    text.append(format.LongTime(cut));
  }
  return text;
}

}  // namespace morvel
