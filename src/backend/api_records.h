#pragma once
// The backend's response records. Every member name is the JSON key it is read from; keys the
// answer does not carry leave the defaults (empty text, 0, false, empty list). The bot-match
// answers MatchSession and MatchResult are in backend/records.h.

#include <string>
#include <tuple>
#include <vector>

#include "engine/json.h"

namespace zf {

/// The account profile ("create_or_get_account").
struct ProfileData {
  std::string session;
  std::string username;
  int coins = 0;
  int goals = 0;
  std::string is_guest;  // "1" for a guest account
  int experience = 0;
  int games_played = 0;
  std::string time_played;  // display text
  int rank = 0;
  int previous_rank = 0;
  int level = 0;  // zero-based; shown plus one
  std::string current_skin;
  std::string experience_display;      // display text
  float experience_percentage = 0.0f;  // 0..1 progress of the level
  bool needs_update = false;
  int region_index = 0;

  static constexpr auto JsonFields() {
    using R = ProfileData;
    return std::tuple{json::Field("session", &R::session),
                      json::Field("username", &R::username),
                      json::Field("coins", &R::coins),
                      json::Field("goals", &R::goals),
                      json::Field("is_guest", &R::is_guest),
                      json::Field("experience", &R::experience),
                      json::Field("games_played", &R::games_played),
                      json::Field("time_played", &R::time_played),
                      json::Field("rank", &R::rank),
                      json::Field("previous_rank", &R::previous_rank),
                      json::Field("level", &R::level),
                      json::Field("current_skin", &R::current_skin),
                      json::Field("experience_display", &R::experience_display),
                      json::Field("experience_percentage", &R::experience_percentage),
                      json::Field("needs_update", &R::needs_update),
                      json::Field("region_index", &R::region_index)};
  }
};

/// One cosmetic item as the backend lists it.
struct Items {
  int id = 0;
  std::string name;      // display name
  std::string type;      // item type: "Hair", "Beard", "Shirt", "Shorts", "Socks" or "Shoes"
  std::string filename;  // name of the cosmetic variant
  bool equipped = false;
  int required_level = 0;  // zero-based account level needed to wear it; absent = none

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("id", &Items::id),
                      json::Field("name", &Items::name),
                      json::Field("type", &Items::type),
                      json::Field("filename", &Items::filename),
                      json::Field("equipped", &Items::equipped),
                      json::Field("required_level", &Items::required_level)};
  }
};

/// The items the account has equipped ("get_equipped_items").
struct EquippedItemsData {
  bool success = false;
  std::vector<Items> equipped_items;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("success", &EquippedItemsData::success),
                      json::Field("equipped_items", &EquippedItemsData::equipped_items)};
  }
};

/// The items of one closet category ("get_items").
struct ItemData {
  bool success = false;
  std::vector<Items> items;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("success", &ItemData::success), json::Field("items", &ItemData::items)};
  }
};

/// The outcome of equipping an item ("equip_item&debug=true").
struct EquipItemData {
  bool success = false;
  std::string message;
  bool equipped = false;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("success", &EquipItemData::success), json::Field("message", &EquipItemData::message),
                      json::Field("equipped", &EquipItemData::equipped)};
  }
};

/// "get_menu" fills `success` and `games_played`; "account_storage_search" fills `success`
/// and `value` (the flag stored on the backend under the requested key).
struct MenuData {
  bool success = false;
  std::string games_played;
  bool value = false;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("success", &MenuData::success), json::Field("games_played", &MenuData::games_played),
                      json::Field("value", &MenuData::value)};
  }
};

/// The change of the account's rank since it was last shown ("check_rank_change").
struct RankDataResult {
  bool success = false;
  std::string rankChange;  // signed change as text, "-3"; "0" for none
  int reason = 0;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("success", &RankDataResult::success),
                      json::Field("rankChange", &RankDataResult::rankChange),
                      json::Field("reason", &RankDataResult::reason)};
  }
};

/// Answer of "rating_seen" and "rating_sent".
struct RatingData {
  bool success = false;

  static constexpr auto JsonFields() { return std::tuple{json::Field("success", &RatingData::success)}; }
};

/// The outcome of a user-name change ("change_username").
struct ChangeUsernameResponse {
  bool success = false;
  std::string new_username;
  std::string message;  // text shown to the user

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("success", &ChangeUsernameResponse::success),
                      json::Field("new_username", &ChangeUsernameResponse::new_username),
                      json::Field("message", &ChangeUsernameResponse::message)};
  }
};

/// One row of the goals leaderboard.
struct LeaderboardPlayer {
  std::string username;
  int goals = 0;
  int games_played = 0;
  bool is_me = false;
  std::string country;  // flag name

  static constexpr auto JsonFields() {
    using R = LeaderboardPlayer;
    return std::tuple{json::Field("username", &R::username), json::Field("goals", &R::goals),
                      json::Field("games_played", &R::games_played), json::Field("is_me", &R::is_me),
                      json::Field("country", &R::country)};
  }
};

/// The all-time goals leaderboard ("get_goals_leaderboard_alltime_v2").
struct LeaderboardResult {
  bool success = false;
  std::string message;
  std::vector<LeaderboardPlayer> leaderboard;
  int my_position = 0;

  static constexpr auto JsonFields() {
    using R = LeaderboardResult;
    return std::tuple{json::Field("success", &R::success), json::Field("message", &R::message),
                      json::Field("leaderboard", &R::leaderboard), json::Field("my_position", &R::my_position)};
  }
};

/// Answer of "feedback".
struct FeedbackResponse {
  bool success = false;
  std::string message;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("success", &FeedbackResponse::success),
                      json::Field("message", &FeedbackResponse::message)};
  }
};

/// The app version the store offers ("get_version").
struct VersionData {
  bool success = false;
  std::string current_version;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("success", &VersionData::success),
                      json::Field("current_version", &VersionData::current_version)};
  }
};

}  // namespace zf
