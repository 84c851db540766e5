#pragma once
// The game's backend: accounts by device, bot-match records and their rewards, levels, the
// goals leaderboard and rank changes, the cosmetic closet, user names, rating and feedback,
// the version policy and the game's own event post. Every route reads its JSON body, checks
// it, and answers one of the game's response records; a refused request changes nothing.
// Every handler reads all of its keys first and refuses a bad body before touching storage.

#include <cstdint>
#include <string>
#include <string_view>

#include "database.h"
#include "reply.h"
#include "settings.h"

namespace zf::server {

/// Rewards of one bot match. The user plays for Blue.
struct MatchRewards {
  static constexpr int kWinCoins = 30;
  static constexpr int kWinXp = 100;
  static constexpr int kDrawCoins = 15;
  static constexpr int kDrawXp = 60;
  static constexpr int kLossCoins = 5;
  static constexpr int kLossXp = 30;
  static constexpr int kGoalCoins = 5;
  static constexpr int kGoalXp = 10;
  /// More goals than this in one four-minute match are not believed.
  static constexpr int kMaxGoalsPerMatch = 20;
  /// Play time counted for one match at most (a device left on the result screen adds no more).
  static constexpr int64_t kMaxMatchSeconds = 15 * 60;

  int coins = 0;
  int xp = 0;
  int goals = 0;  // the user's goals after the cap

  /// The reward for a final score and the user's goals as the device reports them.
  static MatchRewards For(int redScore, int blueScore, int goals);
};

/// Why a bot match's result is not believed, or empty when it is: a match shorter in real time
/// than `leastSeconds` from its recorded start ("too_short"), or more goals of both sides than
/// `maxGoalsPerMinute` a minute of that time ("too_many_goals"; 0 turns that check off).
std::string_view ImplausibleResult(int64_t realSeconds, int redScore, int blueScore, int64_t leastSeconds,
                                   double maxGoalsPerMinute);

/// Levels from experience: going from level L (zero-based) to L + 1 takes
/// kFirstLevelXp + L * kLevelXpStep experience.
struct LevelProgress {
  static constexpr int64_t kFirstLevelXp = 100;
  static constexpr int64_t kLevelXpStep = 50;

  int level = 0;
  int64_t intoLevel = 0;  // experience earned within the current level
  int64_t levelSpan = 0;  // experience the current level takes

  static LevelProgress For(int64_t experience);
};

/// "1h 05m", "12m", "0m".
std::string PlayTimeText(int64_t seconds);

/// Username rules, shared with the tests' expectations: kMinLength to kMaxLength characters,
/// letters, digits and "_", starting with a letter. Returns the message for a refused name, or
/// empty for a good one.
std::string UsernameProblem(std::string_view name);
inline constexpr size_t kUsernameMinLength = 3;
inline constexpr size_t kUsernameMaxLength = 16;

/// A random token of `bytes` bytes from the OS generator, as hex.
std::string RandomToken(size_t bytes);

class Backend {
 public:
  Backend(ConnectionPool& pool, const ServerSettings& settings) : pool_(pool), settings_(settings) {}

  /// Answers the route named by the "request" value (with any further query part dropped).
  /// Unknown routes get 404.
  HttpReply Handle(std::string_view route, std::string_view body);
  /// The game's own event post ("add_event", a URL-encoded form of "event" and "device_id").
  HttpReply AddEvent(std::string_view formBody);
  /// True for the routes that write whenever their body is good (a match's start and end, an
  /// equip, a rename, the rating flags, feedback, the event post); the others mostly only read.
  static bool AlwaysWrites(std::string_view route);

  /// The service's clock, in Unix seconds.
  static int64_t Now();

 private:
  HttpReply CreateOrGetAccount(BodyReader& in);
  HttpReply GetEquippedItems(BodyReader& in);
  HttpReply StartBotMatch(BodyReader& in);
  HttpReply EndBotMatch(BodyReader& in);
  HttpReply GetItems(BodyReader& in);
  HttpReply EquipItem(BodyReader& in);
  HttpReply AccountStorageSearch(BodyReader& in);
  HttpReply CheckRankChange(BodyReader& in);
  HttpReply GetMenu(BodyReader& in);
  HttpReply RatingSeen(BodyReader& in, bool sent);
  HttpReply ChangeUsername(BodyReader& in);
  HttpReply GoalsLeaderboard(BodyReader& in);
  HttpReply Feedback(BodyReader& in);
  HttpReply GetVersion();

  ConnectionPool& pool_;
  const ServerSettings& settings_;
};

}  // namespace zf::server
