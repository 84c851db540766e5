#pragma once
// Every backend route the game sends: its name (appended to the request prefix unchanged),
// the record its answer is read into, and the builder of its body. Bodies are JSON objects
// whose values are all strings (numbers as quoted digits), keys in a fixed order, no spaces.

#include <string>
#include <string_view>

#include "backend/api_records.h"
#include "backend/records.h"

namespace zf::api {

/// A route name tied to the record type of its answer.
template <class T>
struct Route {
  using Record = T;
  std::string_view name;
};

inline constexpr Route<ProfileData> CREATE_OR_GET_ACCOUNT{"create_or_get_account"};
inline constexpr Route<EquippedItemsData> GET_EQUIPPED_ITEMS{"get_equipped_items"};
inline constexpr Route<MatchSession> START_BOT_MATCH{"start_bot_match"};
inline constexpr Route<MatchResult> END_BOT_MATCH{"end_bot_match"};
inline constexpr Route<ItemData> GET_ITEMS{"get_items"};
inline constexpr Route<EquipItemData> EQUIP_ITEM{"equip_item&debug=true"};
inline constexpr Route<MenuData> ACCOUNT_STORAGE_SEARCH{"account_storage_search"};
inline constexpr Route<RankDataResult> CHECK_RANK_CHANGE{"check_rank_change"};
inline constexpr Route<MenuData> GET_MENU{"get_menu"};
inline constexpr Route<RatingData> RATING_SEEN{"rating_seen"};
inline constexpr Route<ChangeUsernameResponse> CHANGE_USERNAME{"change_username"};
inline constexpr Route<LeaderboardResult> GET_GOALS_LEADERBOARD{"get_goals_leaderboard_alltime_v2"};
inline constexpr Route<RatingData> RATING_SENT{"rating_sent"};
inline constexpr Route<FeedbackResponse> FEEDBACK{"feedback"};
inline constexpr Route<VersionData> GET_VERSION{"get_version"};

/// The "game_mode" of both bot-match routes.
inline constexpr std::string_view BOT_MATCH_GAME_MODE = "bot_match";
/// The backend storage key that "account_storage_search" asks for.
inline constexpr std::string_view SEEN_RATING_KEY = "seen_rating";

/// The "device_type" the backend expects for a platform name of IDeviceInfo::platform():
/// "iOS", "Android", "Mac", "Windows", or "Unknown" for anything else.
std::string DeviceTypeName(std::string_view platform);

/// "create_or_get_account": device id, model name, device type, system language name, app version.
std::string CreateOrGetAccountBody(std::string_view deviceId, std::string_view deviceKey, std::string_view deviceType,
                                   std::string_view country, std::string_view version);
/// "get_equipped_items".
std::string GetEquippedItemsBody(std::string_view deviceId);
/// "start_bot_match".
std::string StartBotMatchBody(std::string_view deviceId);
/// "end_bot_match": `matchId` is empty when the opening call failed; the numbers go as text.
std::string EndBotMatchBody(std::string_view deviceId, std::string_view matchId, int redScore, int blueScore,
                            int goals);
/// "get_items": `category` is the closet tab's name.
std::string GetItemsBody(std::string_view deviceId, std::string_view category);
/// "equip_item&debug=true".
std::string EquipItemBody(std::string_view deviceId, int itemId);
/// "account_storage_search" for the "seen_rating" key.
std::string AccountStorageSearchBody(std::string_view deviceId);
/// "check_rank_change": an account not loaded yet sends an empty session.
std::string CheckRankChangeBody(std::string_view session);
/// "get_menu".
std::string GetMenuBody(std::string_view deviceId);
/// "rating_seen".
std::string RatingSeenBody(std::string_view deviceId);
/// "change_username": `username` is the text the user typed.
std::string ChangeUsernameBody(std::string_view session, std::string_view username);
/// "get_goals_leaderboard_alltime_v2".
std::string GoalsLeaderboardBody(std::string_view session);
/// "rating_sent".
std::string RatingSentBody(std::string_view deviceId);
/// "feedback": star count as text and the text the user typed.
std::string FeedbackBody(std::string_view deviceId, int stars, std::string_view feedback);
/// "get_version": an empty body (zero bytes).
std::string GetVersionBody();

}  // namespace zf::api
