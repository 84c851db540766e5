/*
 * Converts between time points and date text with a numeric UTC offset, builds local times from
 * separate fields and measures whole-second delays. Parsing moves one shared position through the
 * text, each helper advancing it only on success, and checks the field ranges before calling the C
 * library, which would otherwise roll an invalid date such as 30 February into the next month.
 * Conversions to and from local time depend on the process's time zone.
 */
#include "notifications/date_time.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace zf {
namespace {

using Ticks = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;  // 100 ns

// Century years are leap years only when divisible by 400: 2000 is, 1900 is not.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be 1 to 12, since it indexes the table.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `n` digits at `pos`.
bool Digits(std::string_view s, size_t& pos, size_t n, int& out) {
  // On failure neither the position nor the output changes, so callers must not read the output
  // then.
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = s[pos + i];
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + (c - '0');
  }
  pos += n;
  out = v;
  return true;
}

bool Expect(std::string_view s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

// An empty result means the fields are valid. The month is checked before the day because the
// day's limit is looked up by month. A leap second, 60, is rejected.
std::string CheckDate(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1 || year > 9999) return "year " + std::to_string(year) + " is outside 1 to 9999";
  if (month < 1 || month > 12) return "month " + std::to_string(month) + " is outside 1 to 12";
  if (day < 1 || day > DaysInMonth(year, month))
    return "day " + std::to_string(day) + " is outside 1 to " + std::to_string(DaysInMonth(year, month)) + " in " +
           std::to_string(year) + "-" + std::to_string(month);
  if (hour < 0 || hour > 23) return "hour " + std::to_string(hour) + " is outside 0 to 23";
  if (minute < 0 || minute > 59) return "minute " + std::to_string(minute) + " is outside 0 to 59";
  if (second < 0 || second > 59) return "second " + std::to_string(second) + " is outside 0 to 59";
  return {};
}

}  // namespace

std::string RoundTripText(WallTime t) {
  // Floor rounds toward the earlier second, which keeps the fraction non-negative before 1970 too:
  // -0.25 s becomes second -1 plus 7,500,000 ticks.
  const auto secs = std::chrono::floor<std::chrono::seconds>(t);
  const long long ticks = std::chrono::duration_cast<Ticks>(t - secs).count();
  const std::time_t tt = std::chrono::system_clock::to_time_t(secs);
  std::tm local{};
  localtime_r(&tt, &local);
  const long offset = local.tm_gmtoff;
  // The sign is printed separately from the magnitude: -12600 seconds becomes "-03:30", and an
  // offset of less than an hour still keeps its minus.
  const long absOffset = offset < 0 ? -offset : offset;
  char buf[128];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%07lld%c%02ld:%02ld", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ticks,
                offset < 0 ? '-' : '+', absOffset / 3600, (absOffset % 3600) / 60);
  return buf;
}

std::optional<WallTime> ParseRoundTrip(std::string_view s) {
  size_t pos = 0;
  int y, mo, d, h, mi, sec;
  if (!Digits(s, pos, 4, y) || !Expect(s, pos, '-') || !Digits(s, pos, 2, mo) || !Expect(s, pos, '-') ||
      !Digits(s, pos, 2, d) || !Expect(s, pos, 'T') || !Digits(s, pos, 2, h) || !Expect(s, pos, ':') ||
      !Digits(s, pos, 2, mi) || !Expect(s, pos, ':') || !Digits(s, pos, 2, sec))
    return std::nullopt;
  if (!CheckDate(y, mo, d, h, mi, sec).empty()) return std::nullopt;
  long long ticks = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    int n = 0;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
      // Digits after the seventh are read past but dropped, as a tick is the finest step kept.
      if (n < 7) ticks = ticks * 10 + (s[pos] - '0');
      ++n;
      ++pos;
    }
    if (n == 0) return std::nullopt;
    // Pads a short fraction to seven digits: ".5" becomes 5,000,000 ticks.
    for (int i = n; i < 7; ++i) ticks *= 10;
  }
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = sec;
  std::time_t base;
  if (pos == s.size()) {
    // Text without a zone is local time; -1 lets mktime work out whether daylight saving applies.
    tm.tm_isdst = -1;
    base = std::mktime(&tm);
  } else if (s[pos] == 'Z' && pos + 1 == s.size()) {
    base = timegm(&tm);
  } else if (s[pos] == '+' || s[pos] == '-') {
    const int sign = s[pos] == '-' ? -1 : 1;
    ++pos;
    int oh, om;
    // Requiring the end of the text here rejects anything after the offset.
    if (!Digits(s, pos, 2, oh) || !Expect(s, pos, ':') || !Digits(s, pos, 2, om) || pos != s.size() || oh > 14 ||
        om > 59)
      return std::nullopt;
    // The fields are read as UTC and the offset is then taken off: 12:00 at +02:00 is 10:00 UTC,
    // and a negative offset adds time.
    base = timegm(&tm) - sign * (oh * 3600 + om * 60);
  } else {
    return std::nullopt;
  }
  return std::chrono::system_clock::from_time_t(base) +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(Ticks(ticks));
}

std::optional<WallTime> LocalDateTime(int year, int month, int day, int hour, int minute, int second,
                                      std::string& error) {
  error = CheckDate(year, month, day, hour, minute, second);
  if (!error.empty()) return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // mktime signals failure with -1.
  if (t == static_cast<std::time_t>(-1)) {
    error = "the local time cannot be represented";
    return std::nullopt;
  }
  return std::chrono::system_clock::from_time_t(t);
}

int WholeSecondsUntil(WallTime now, WallTime later) {
  // Part seconds are dropped and the result is held between 1 and INT_MAX: 2.9 s gives 2, while
  // 0.4 s or a time already past gives 1.
  const auto whole = std::chrono::floor<std::chrono::seconds>(later - now).count();
  if (whole < 1) return 1;
  if (whole > INT_MAX) return INT_MAX;
  return static_cast<int>(whole);
}

}  // namespace zf
