/*
 * Turns a route name and a raw JSON body into a call of one private handler of Backend, and turns
 * whatever goes wrong on the way into a reply. Handle tries the routes with special needs first,
 * then a table of member functions, so a new ordinary route needs an entry there. AlwaysWrites
 * keeps a separate list of routes, which has to be updated by hand when a route that writes is
 * added.
 */
#include "backend.h"

#include <spdlog/spdlog.h>

#include <ctime>
#include <map>

#include "backend/api_routes.h"

namespace zf::server {

int64_t Backend::Now() { return static_cast<int64_t>(std::time(nullptr)); }

// Unknown routes give false, the same answer as routes that mostly read. "add_event" is spelled
// out because AddEvent serves it, outside the table in Handle.
bool Backend::AlwaysWrites(std::string_view route) {
  auto base = [](std::string_view name) { return name.substr(0, name.find('&')); };
  for (std::string_view r : {base(api::START_BOT_MATCH.name), base(api::END_BOT_MATCH.name), base(api::EQUIP_ITEM.name),
                             base(api::CHANGE_USERNAME.name), base(api::RATING_SEEN.name), base(api::RATING_SENT.name),
                             base(api::FEEDBACK.name), std::string_view("add_event")})
    if (route == r) return true;
  return false;
}

HttpReply Backend::Handle(std::string_view route, std::string_view body) {
  using Handler = HttpReply (Backend::*)(BodyReader&);
  // Each route of the game's table by its name before any further query part.
  static const std::map<std::string_view, Handler> handlers = [] {
    // Cuts at the first '&', so "a&b=1" becomes "a"; without one, find gives npos and the whole
    // name stays. The keys are views, so the names they point into must outlive this static map.
    auto base = [](std::string_view name) { return name.substr(0, name.find('&')); };
    return std::map<std::string_view, Handler>{
        {base(api::CREATE_OR_GET_ACCOUNT.name), &Backend::CreateOrGetAccount},
        {base(api::GET_EQUIPPED_ITEMS.name), &Backend::GetEquippedItems},
        {base(api::START_BOT_MATCH.name), &Backend::StartBotMatch},
        {base(api::END_BOT_MATCH.name), &Backend::EndBotMatch},
        {base(api::GET_ITEMS.name), &Backend::GetItems},
        {base(api::EQUIP_ITEM.name), &Backend::EquipItem},
        {base(api::ACCOUNT_STORAGE_SEARCH.name), &Backend::AccountStorageSearch},
        {base(api::CHECK_RANK_CHANGE.name), &Backend::CheckRankChange},
        {base(api::GET_MENU.name), &Backend::GetMenu},
        {base(api::CHANGE_USERNAME.name), &Backend::ChangeUsername},
        {base(api::GET_GOALS_LEADERBOARD.name), &Backend::GoalsLeaderboard},
        {base(api::FEEDBACK.name), &Backend::Feedback},
    };
  }();
  try {
    if (route == api::GET_VERSION.name) return GetVersion();  // its body is empty and unread
    // Both routes share one handler whose extra flag does not fit the Handler signature, which
    // keeps them out of the table.
    if (route == api::RATING_SEEN.name || route == api::RATING_SENT.name) {
      BodyReader in(body);
      return RatingSeen(in, route == api::RATING_SENT.name);
    }
    const auto it = handlers.find(route);
    // Looked up before the body is parsed, so an unknown route with a bad body gets 404, not 400.
    if (it == handlers.end()) return Refusal("Unknown request.", 404);
    BodyReader in(body);
    if (!in.ok()) return Refusal(in.error(), 400);
    return (this->*(it->second))(in);
  } catch (const std::exception& e) {
    // The exception's text goes only to the log; the route is cut to 64 characters to bound the
    // line.
    spdlog::error("route {} failed: {}", std::string(route).substr(0, 64), e.what());
    return InternalError();
  }
}

}  // namespace zf::server
