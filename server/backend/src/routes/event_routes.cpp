// The game's own event post to the backend: an event name and the device id, as a form.

#include <spdlog/spdlog.h>

#include <map>

#include "routes/route_support.h"

namespace zf::server {

using namespace routes;

// Stores the event without looking up an account, so a device that has none yet can still report.
HttpReply Backend::AddEvent(std::string_view formBody) {
  std::map<std::string, std::string> form;
  if (std::string problem; !ParseForm(formBody, form, &problem)) return Refusal(problem, 400);
  const auto event = form.find("event");
  const auto device = form.find("device_id");
  // The name must be present and not empty, whereas the device id below must be present but may be
  // empty. Both limits count bytes, not characters.
  if (event == form.end() || event->second.empty() || event->second.size() > kMaxEventBytes)
    return Refusal("\"event\" must be 1 to 128 bytes.", 400);
  if (device == form.end() || device->second.size() > kMaxIdBytes)
    return Refusal("\"device_id\" must be at most 128 bytes.", 400);
  try {
    auto c = pool_.Borrow();
    c->Query("INSERT INTO events (source, game_id, event, player_id, created_at) VALUES ('backend', '', $1, $2, $3)",
             {event->second, device->second, Now()});
  } catch (const std::exception& e) {
    // A failure to borrow a connection or to insert is logged here and answered as an internal
    // error, so it does not leave this method as an exception.
    spdlog::error("add_event failed: {}", e.what());
    return InternalError();
  }
  return JsonReply({{"success", true}});
}

}  // namespace zf::server
