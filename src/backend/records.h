#pragma once
// The answers of the two bot-match backend calls. Filled from the JSON answer by member name.

#include <string>
#include <tuple>

#include "engine/json.h"

namespace zf {

/// Answer of "start_bot_match": the id under which the backend records the match.
struct MatchSession {
  std::string success;  // sent loosely by the backend and never read
  std::string match_id;

  static constexpr auto JsonFields() {
    return std::tuple{json::TextField("success", &MatchSession::success),
                      json::Field("match_id", &MatchSession::match_id)};
  }
};

/// Answer of "end_bot_match": the coins and experience the match earned.
struct MatchResult {
  std::string success;  // sent loosely by the backend and never read
  std::string match_id;
  int coins = 0;
  int xp = 0;

  static constexpr auto JsonFields() {
    return std::tuple{json::TextField("success", &MatchResult::success),
                      json::Field("match_id", &MatchResult::match_id), json::Field("coins", &MatchResult::coins),
                      json::Field("xp", &MatchResult::xp)};
  }
};

}  // namespace zf
