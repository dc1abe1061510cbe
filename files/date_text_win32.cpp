// The user's date and time formats on Windows: the user default locale's short
// date and long time formats.
#include <windows.h>

#include "base/wide_text_win32.h"
#include "files/date_text.h"

namespace morvel {
namespace {

SYSTEMTIME ToSystemTime(const LocalTime& time) {
  SYSTEMTIME parts{};
  parts.wYear = static_cast<WORD>(time.Year);
  parts.wMonth = static_cast<WORD>(time.Month);
  parts.wDay = static_cast<WORD>(time.Day);
  parts.wDayOfWeek = static_cast<WORD>(time.DayOfWeek);
  parts.wHour = static_cast<WORD>(time.Hour);
  parts.wMinute = static_cast<WORD>(time.Minute);
  parts.wSecond = static_cast<WORD>(time.Second);
  return parts;
}

// Both calls report the size they need (NUL included) when given no buffer.
// The wide calls give the user's formats whole, in any script.
template <typename Call>
std::string FetchText(Call call) {
  const int needed = call(nullptr, 0);
  if (needed <= 0) {
    return {};
  }
  std::wstring text(static_cast<std::size_t>(needed), L'\0');
  const int written = call(text.data(), needed);
  text.resize(written > 0 ? static_cast<std::size_t>(written - 1) : 0);
  return ToUtf8(text);
}

class LocaleDateTextFormat final : public DateTextFormat {
 public:
  std::string ShortDate(const LocalTime& time) const override {
    const SYSTEMTIME parts = ToSystemTime(time);
    return FetchText([&](wchar_t* buffer, int size) {
      return GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &parts, nullptr, buffer, size);
    });
  }
  std::string LongTime(const LocalTime& time) const override {
    const SYSTEMTIME parts = ToSystemTime(time);
    return FetchText([&](wchar_t* buffer, int size) {
      return GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &parts, nullptr, buffer, size);
    });
  }
};

}  // namespace

std::unique_ptr<const DateTextFormat> MakeUserLocaleDateTextFormat() {
  return std::make_unique<LocaleDateTextFormat>();
}

}  // namespace morvel
