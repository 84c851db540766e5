#pragma once
// What the backend's route files share: the account row and its look-ups, the rank, the guest
// account a device gets, the profile record, and the record answers. Only the route files
// include this.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"
#include "backend/api_records.h"
#include "backend/record_writer.h"
#include "backend/records.h"
#include "database.h"
#include "reply.h"
#include "settings.h"

namespace zf::server::routes {

inline constexpr size_t kMaxIdBytes = 128;
inline constexpr size_t kMaxDeviceTextBytes = 128;
inline constexpr size_t kMaxEventBytes = 128;
inline constexpr int kMaxScore = 99;
inline constexpr int64_t kSecondsPerDay = 86400;

inline constexpr std::string_view kNoAccount = "No account for this device yet. Restart the game to create one.";
inline constexpr std::string_view kBadSession =
    "Your session is not valid any more. Restart the game to sign in again.";

/// The account columns every route that answers a profile needs.
struct Account {
  int64_t id = 0;
  std::string session, username;
  bool guest = true;
  int64_t coins = 0, experience = 0, goals = 0, gamesPlayed = 0, secondsPlayed = 0, checkedRank = 0, previousRank = 0;
  std::string version, country, deviceKey, deviceType;

  static Account From(const Row& r);
};

std::optional<Account> ByDevice(Connection& c, const std::string& deviceId);
std::optional<Account> BySession(Connection& c, const std::string& session);

/// Position on the all-time goals leaderboard: one more than the accounts with more goals, so
/// players on equal goals share a place.
int64_t RankOf(Connection& c, const Account& a);
/// Adds `change` to the number of accounts with `goals` goals.
void CountGoals(Connection& c, int64_t goals, int64_t change);
/// The device's account, made as a guest account when the device has none yet.
Account EnsureAccount(Connection& c, const std::string& deviceId);

std::string Lower(std::string_view s);
int ToInt(int64_t v);
bool IsItemType(std::string_view type);

ProfileData Profile(Connection& c, const Account& a, const ServerSettings& s);

template <class R>
HttpReply RecordReply(const R& record) {
  return JsonReply(json::ToJson(record));
}

/// A record refused by the game's rules: the record's own fields with success false and a
/// message the game may show.
template <class R>
HttpReply RecordRefusal(R record, std::string_view message) {
  nlohmann::json j = json::ToJson(record);
  j["success"] = false;
  j["message"] = std::string(message);
  return JsonReply(j);
}

}  // namespace zf::server::routes
