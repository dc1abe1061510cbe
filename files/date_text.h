// The date text of a firmware file: its last-write time in local time, the
// seconds cut down to an even number (the two-second resolution of file dates),
// written in the user's short date format and, unless the time of day is
// 00:00:00, a blank and the long time format. The list is ordered by the time
// the text shows (ShownFileTime), never by the text, whose order depends on the
// user's formats.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "files/file_search.h"

namespace morvel {

// How a date and a time of day are written. The user's locale gives the real
// one; PictureDateTextFormat gives fixed pictures (tests, other front ends).
class DateTextFormat {
 public:
  virtual ~DateTextFormat() = default;
  // The date in the short date format.
  virtual std::string ShortDate(const LocalTime& time) const = 0;
  // The time of day in the long time format.
  virtual std::string LongTime(const LocalTime& time) const = 0;
};

// Writes a time with a picture in the Windows-style syntax: d dd ddd dddd,
// M MM MMM MMMM, y yy yyyy, h hh (12-hour), H HH, m mm, s ss, t tt (AM/PM),
// text in single quotes ('' is one quote); any other character is copied.
// Day and month names are English.
std::string FormatPicture(std::string_view picture, const LocalTime& time);

class PictureDateTextFormat final : public DateTextFormat {
 public:
  PictureDateTextFormat(std::string shortDate, std::string longTime)
      : shortDate_(std::move(shortDate)), longTime_(std::move(longTime)) {}
  std::string ShortDate(const LocalTime& time) const override;
  std::string LongTime(const LocalTime& time) const override;

 private:
  std::string shortDate_;
  std::string longTime_;
};

// The user's own formats, as the platform gives them, made once and shared.
// Windows: the user default locale's short date and long time
// (GetDateFormatW/GetTimeFormatW). Elsewhere: the LC_TIME locale of the
// environment (D_FMT and T_FMT).
std::shared_ptr<const DateTextFormat> UserLocaleDateTextFormat();
// A new format of the user's own, from the platform's file (date_text_posix.cpp,
// date_text_win32.cpp); UserLocaleDateTextFormat makes it once.
std::unique_ptr<const DateTextFormat> MakeUserLocaleDateTextFormat();

// The time a date text shows of a last-write time: the seconds cut down to an
// even number (the two-second resolution of file dates).
LocalTime ShownFileTime(const LocalTime& lastWrite);
// Orders two local times by their fields, year first: negative, 0 or positive.
int CompareLocalTimes(const LocalTime& a, const LocalTime& b);

// The date text of a last-write time. Seconds are cut down to an even number
// and the time part is left out exactly when the cut time of day is 00:00:00.
// Times outside the two-second file-date range (before 1980) are written as
// they are, with the same cut.
std::string MakeDateText(const LocalTime& lastWrite, const DateTextFormat& format);

}  // namespace morvel
