/*
 * Builds the text each backend request carries. The functions keep no state and touch no network:
 * a feature calls one, then hands the result with the matching route constant to the service,
 * which posts it unchanged. Keys are written here by hand, so a change to one must agree with what
 * the backend reads. Values that never vary, the game mode and the storage key, come from the
 * header's constants instead of from the caller.
 */
#include "backend/api_routes.h"

#include "engine/json.h"

namespace zf::api {

// The match is exact and case-sensitive: "IPhonePlayer" becomes "iOS" and "Windows" comes back as
// it is, while "windows" or an empty name gives "Unknown".
std::string DeviceTypeName(std::string_view platform) {
  if (platform == "IPhonePlayer" || platform == "iOS") return "iOS";
  if (platform == "Android" || platform == "Mac" || platform == "Windows") return std::string(platform);
  return "Unknown";
}

// All five parameters have the same type, so the compiler accepts swapped arguments; keep the
// order of the call in step with the keys below.
std::string CreateOrGetAccountBody(std::string_view deviceId, std::string_view deviceKey, std::string_view deviceType,
                                   std::string_view country, std::string_view version) {
  return json::StringObject({{"device_id", deviceId},
                             {"device_key", deviceKey},
                             {"device_type", deviceType},
                             {"country", country},
                             {"version", version}});
}

std::string GetEquippedItemsBody(std::string_view deviceId) { return json::StringObject({{"device_id", deviceId}}); }

std::string StartBotMatchBody(std::string_view deviceId) {
  return json::StringObject({{"device_id", deviceId}, {"game_mode", BOT_MATCH_GAME_MODE}});
}

// Scores of 3 and 1 with 2 goals go out as "red_score":"3", "blue_score":"1", "goals":"2". The
// game mode is the same constant that opened the match.
std::string EndBotMatchBody(std::string_view deviceId, std::string_view matchId, int redScore, int blueScore,
                            int goals) {
  const std::string red = std::to_string(redScore);
  const std::string blue = std::to_string(blueScore);
  const std::string userGoals = std::to_string(goals);
  return json::StringObject({{"device_id", deviceId},
                             {"game_mode", BOT_MATCH_GAME_MODE},
                             {"match_id", matchId},
                             {"red_score", red},
                             {"blue_score", blue},
                             {"goals", userGoals}});
}

std::string GetItemsBody(std::string_view deviceId, std::string_view category) {
  return json::StringObject({{"device_id", deviceId}, {"category", category}});
}

// The id is turned into digits first, because the object holds only strings: 42 is sent as "42".
std::string EquipItemBody(std::string_view deviceId, int itemId) {
  const std::string id = std::to_string(itemId);
  return json::StringObject({{"device_id", deviceId}, {"item_id", id}});
}

std::string AccountStorageSearchBody(std::string_view deviceId) {
  return json::StringObject({{"device_id", deviceId}, {"key", SEEN_RATING_KEY}});
}

std::string CheckRankChangeBody(std::string_view session) { return json::StringObject({{"session", session}}); }

std::string GetMenuBody(std::string_view deviceId) { return json::StringObject({{"device_id", deviceId}}); }

std::string RatingSeenBody(std::string_view deviceId) { return json::StringObject({{"device_id", deviceId}}); }

std::string ChangeUsernameBody(std::string_view session, std::string_view username) {
  return json::StringObject({{"session", session}, {"username", username}});
}

std::string GoalsLeaderboardBody(std::string_view session) { return json::StringObject({{"session", session}}); }

std::string RatingSentBody(std::string_view deviceId) { return json::StringObject({{"device_id", deviceId}}); }

// The star count is sent as given, with no range check here, so any limit is up to the caller.
std::string FeedbackBody(std::string_view deviceId, int stars, std::string_view feedback) {
  const std::string starText = std::to_string(stars);
  return json::StringObject({{"device_id", deviceId}, {"stars", starText}, {"feedback", feedback}});
}

// This is not the same as an empty object: no braces are sent.
std::string GetVersionBody() { return std::string(); }

}  // namespace zf::api
