// The backend's rules that need no storage: match rewards, levels, play time text, user names
// and random tokens.

#include <spdlog/spdlog.h>
#include <sys/random.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "backend.h"

namespace zf::server {

// The user plays Blue, so the result is judged from Blue's side. The outcome sets the base coins
// and xp, and goals add to both, even after a loss.
MatchRewards MatchRewards::For(int redScore, int blueScore, int goals) {
  MatchRewards r;
  if (blueScore > redScore) {
    r.coins = kWinCoins;
    r.xp = kWinXp;
  } else if (blueScore == redScore) {
    r.coins = kDrawCoins;
    r.xp = kDrawXp;
  } else {
    r.coins = kLossCoins;
    r.xp = kLossXp;
  }
  // The user's goals are Blue's goals: never more than Blue scored, nor than a match allows.
  r.goals = std::clamp(std::min(goals, blueScore), 0, kMaxGoalsPerMatch);
  // Pays for the clamped r.goals, not the claimed count: with Blue on 2 and a claim of 5, at most
  // 2 goals earn anything.
  r.coins += r.goals * kGoalCoins;
  r.xp += r.goals * kGoalXp;
  return r;
}

// Returns a short reason code, or an empty view when the result is believed. The views point at
// string literals, so they stay valid after the call.
std::string_view ImplausibleResult(int64_t realSeconds, int redScore, int blueScore, int64_t leastSeconds,
                                   double maxGoalsPerMinute) {
  if (realSeconds < leastSeconds) return "too_short";
  const double minutes = static_cast<double>(std::max<int64_t>(realSeconds, 0)) / 60.0;
  // Multiplying instead of dividing avoids a division by zero minutes. At 4 goals a minute, 30
  // seconds allow 2 goals and a third is refused; a rate of zero or less turns this check off.
  if (maxGoalsPerMinute > 0 && redScore + blueScore > maxGoalsPerMinute * minutes) return "too_many_goals";
  return {};
}

LevelProgress LevelProgress::For(int64_t experience) {
  LevelProgress p;
  int64_t left = std::max<int64_t>(experience, 0);
  for (;;) {
    // Each level's span is kLevelXpStep longer than the one before. The span must stay above zero,
    // or left would never shrink and the loop would not end.
    const int64_t span = kFirstLevelXp + p.level * kLevelXpStep;
    // Experience equal to the span already counts as the next level, with intoLevel at 0.
    if (left < span) {
      p.intoLevel = left;
      p.levelSpan = span;
      return p;
    }
    left -= span;
    ++p.level;
  }
}

// Rounds down to whole minutes: 59 seconds give "0m" and 3900 give "1h 05m". Hours are not folded
// into days.
std::string PlayTimeText(int64_t seconds) {
  const int64_t minutes = std::max<int64_t>(seconds, 0) / 60;
  if (minutes < 60) return std::to_string(minutes) + "m";
  const int64_t m = minutes % 60;
  return std::to_string(minutes / 60) + "h " + (m < 10 ? "0" : "") + std::to_string(m) + "m";
}

std::string UsernameProblem(std::string_view name) {
  if (name.size() < kUsernameMinLength || name.size() > kUsernameMaxLength)
    return "Your name needs " + std::to_string(kUsernameMinLength) + " to " + std::to_string(kUsernameMaxLength) +
           " characters.";
  // Reads name[0] only after the length check. The cast is needed because isalpha is undefined for
  // negative char values.
  if (!std::isalpha(static_cast<unsigned char>(name[0]))) return "Your name must start with a letter.";
  for (const char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
      return "Use only letters (A-Z), digits and _ in your name.";
  return {};
}

std::string RandomToken(size_t bytes) {
  std::string raw(bytes, '\0');
  size_t filled = 0;
  while (filled < bytes) {
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // carries on from filled.
    const ssize_t n = getrandom(raw.data() + filled, bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw DbError("the system's random generator failed");  // never fall back to a weaker one
    }
    filled += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (const char c : raw) {
    out += kHex[static_cast<unsigned char>(c) >> 4];
    out += kHex[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

}  // namespace zf::server
