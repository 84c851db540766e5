#pragma once
// Local date-time helpers of the notifications: the round-trip text form kept in the stored
// settings ("2026-12-25T14:03:07.1250000+01:00", ISO 8601 with seven fractional digits and the
// local UTC offset), its parsing, and local calendar times.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zf {

using WallTime = std::chrono::system_clock::time_point;

/// `t` as local round-trip text.
std::string RoundTripText(WallTime t);
/// Parses round-trip text (an offset or "Z" may follow; without one the time is local).
/// Empty when the text is not such a date-time.
std::optional<WallTime> ParseRoundTrip(std::string_view text);
/// The local time year-month-day hour:minute:second; empty with `error` set when the date or
/// the time does not exist.
std::optional<WallTime> LocalDateTime(int year, int month, int day, int hour, int minute, int second,
                                      std::string& error);
/// Whole seconds from `now` to `later`, the fraction dropped, at least 1 (and at most the
/// largest int).
int WholeSecondsUntil(WallTime now, WallTime later);

}  // namespace zf
