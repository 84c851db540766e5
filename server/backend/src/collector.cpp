/*
 * Takes one URL-encoded form post, checks its fields and writes it to the database over a
 * connection borrowed from the pool. Named and design events become one row each in events, told
 * apart by their source, while engagement posts only raise an hourly counter. Bad fields and
 * unknown routes are refused before a connection is borrowed, and an exception while storing is
 * logged and answered as an internal error.
 */
#include "collector.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace zf::server {

namespace {

constexpr size_t kMaxFieldBytes = 128;
constexpr int64_t kSecondsPerHour = 3600;

// The engagement posts and the kind each is counted under.
const std::map<std::string_view, std::string_view> kEngagementKinds = {
    {"add_engagement_user", "user"}, {"add_engagement", "ping"}, {"add_engaged_user", "engaged"}};

// Measures bytes, not characters. With allowEmpty the value may be empty, but the key must still
// be in the form.
bool FieldOk(const std::map<std::string, std::string>& form, const char* key, bool allowEmpty) {
  const auto it = form.find(key);
  return it != form.end() && it->second.size() <= kMaxFieldBytes && (allowEmpty || !it->second.empty());
}

}  // namespace

HttpReply Collector::Post(std::string_view route, std::string_view formBody) {
  std::map<std::string, std::string> form;
  if (std::string problem; !ParseForm(formBody, form, &problem)) return Refusal(problem, 400);
  try {
    if (route == "add_event") {
      if (!FieldOk(form, "game_id", false) || !FieldOk(form, "event", false) || !FieldOk(form, "player_id", true))
        return Refusal("Send game_id, event and player_id, each at most 128 bytes.", 400);
      auto c = pool_.Borrow();
      // The time comes from the server's clock, and the form's text reaches the SQL only as
      // parameters.
      c->Query(
          "INSERT INTO events (source, game_id, event, player_id, created_at) VALUES ('collector', $1, $2, $3, $4)",
          {form["game_id"], form["event"], form["player_id"], static_cast<int64_t>(std::time(nullptr))});
      return JsonReply({{"success", true}});
    }
    if (route == "add_design_event") {
      // The game statistics client's design events ("Game:Start"), kept beside the named events.
      if (!FieldOk(form, "game_key", false) || !FieldOk(form, "event_id", false) || !FieldOk(form, "player_id", true))
        return Refusal("Send game_key, event_id and player_id, each at most 128 bytes.", 400);
      auto c = pool_.Borrow();
      c->Query("INSERT INTO events (source, game_id, event, player_id, created_at) VALUES ('design', $1, $2, $3, $4)",
               {form["game_key"], form["event_id"], form["player_id"], static_cast<int64_t>(std::time(nullptr))});
      return JsonReply({{"success", true}});
    }
    const auto kind = kEngagementKinds.find(route);
    if (kind == kEngagementKinds.end()) return Refusal("Unknown request.", 404);
    if (!FieldOk(form, "version", false)) return Refusal("Send version (the game id), at most 128 bytes.", 400);
    auto c = pool_.Borrow();
    // The first post of an hour inserts a row with count 1 and later ones add to it, in one
    // statement so that simultaneous posts are not lost. The hour counts from the Unix epoch:
    // second 7300 falls in hour 2.
    c->Query(
        "INSERT INTO engagement (game_id, kind, hour, count) VALUES ($1, $2, $3, 1) "
        "ON CONFLICT (game_id, kind, hour) DO UPDATE SET count = engagement.count + 1",
        {form["version"], kind->second, static_cast<int64_t>(std::time(nullptr)) / kSecondsPerHour});
    return JsonReply({{"success", true}});
  } catch (const std::exception& e) {
    // The route is cut to 64 bytes so that a long one cannot flood the log.
    spdlog::error("collector {} failed: {}", std::string(route).substr(0, 64), e.what());
    return InternalError();
  }
}

}  // namespace zf::server
