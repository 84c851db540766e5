/*
 * Fans each named event out to an optional in-process sink and up to two form posts. SendEvent
 * calls the sink first, then posts to the collector, then hands over to PostToGameUrl; each post
 * depends only on its own base URL being set. The sink pointer and both URLs are process-wide
 * state shared by every caller.
 */
#include "analytics/analytics.h"

#include <cctype>
#include <cstdlib>

#include "analytics/form_post.h"
#include "engine/engine.h"
#include "platform/device.h"
#include "platform/settings.h"

namespace zf {

namespace {
IAnalyticsSink* g_sink = nullptr;

// A function-local static is built on first use, so the URL can be read or set even during static
// initialisation.
std::string& ServerUrl() {
  static std::string url;
  return url;
}
std::string& GameUrlValue() {
  static std::string url;
  return url;
}

std::string DeviceId(const Component& caller) {
  const IDeviceInfo* device = caller.world().services().device;
  return device ? device->deviceUniqueIdentifier() : std::string();
}

}  // namespace

void Analytics::SendEvent(Component& caller, std::string_view eventName) {
  if (g_sink) g_sink->OnEvent(caller, eventName);
  // The view may not outlive this call while the answer arrives later, so the lambda captures an
  // owned copy.
  const std::string event(eventName);
  if (!ServerUrl().empty()) {
    StartFormPost(caller, ServerUrl() + "?request=add_event",
                  {{"game_id", gameId}, {"event", event}, {"player_id", DeviceId(caller)}},
                  [event](const HttpResponse& r) {
                    if (r.ok())
                      Log::Info("Analytics event sent: " + event + ", response: " + r.body);
                    else
                      Log::Error("Failed to send analytics event: " + r.error);
                  });
  }
  PostToGameUrl(gameId, eventName, caller);
}

void Analytics::PostToGameUrl(std::string_view /*gameIdentifier*/, std::string_view eventName, Component& caller) {
  if (GameUrlValue().empty()) return;
  const std::string event(eventName);
  StartFormPost(caller, GameUrlValue() + "?request=add_event&debug=true",
                {{"event", event}, {"device_id", DeviceId(caller)}}, [event](const HttpResponse& r) {
                  if (r.ok())
                    Log::Info("Analytics event sent to gameUrl: " + event + ", response: " + r.body);
                  else
                    Log::Error("Failed to send analytics event to gameUrl: " + r.error);
                });
}

void Analytics::SetUrls(std::string serverUrl, std::string gameUrl) {
  // Posts already started keep the full URL they were built with; the new values apply from the
  // next event on.
  ServerUrl() = std::move(serverUrl);
  GameUrlValue() = std::move(gameUrl);
}

const std::string& Analytics::serverUrl() { return ServerUrl(); }
const std::string& Analytics::gameUrl() { return GameUrlValue(); }

IAnalyticsSink* Analytics::SetSink(IAnalyticsSink* sink) {
  // Handing back the old sink lets a temporary user reinstall it afterwards.
  IAnalyticsSink* previous = g_sink;
  g_sink = sink;
  return previous;
}

IAnalyticsSink* Analytics::sink() { return g_sink; }

}  // namespace zf
