#include "analytics/analytics.h"

#include <cctype>
#include <cstdlib>

#include "analytics/form_post.h"
#include "backend/backend_config.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/settings.h"

namespace zf {

namespace {
IAnalyticsSink* g_sink = nullptr;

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

bool IsHttpAddress(std::string_view url) {
  auto startsWith = [url](std::string_view prefix) {
    if (url.size() <= prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  if (!startsWith("http://") && !startsWith("https://")) return false;
  for (char c : url)
    if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c))) return false;
  return true;
}

// The address without the request query the backend's base URL may carry.
std::string WithoutRequestQuery(std::string prefix) {
  if (prefix.ends_with(BackendConfig::REQUEST_QUERY))
    prefix.resize(prefix.size() - BackendConfig::REQUEST_QUERY.size());
  return prefix;
}

}  // namespace

void Analytics::SendEvent(Component& caller, std::string_view eventName) {
  if (g_sink) g_sink->OnEvent(caller, eventName);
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
  ServerUrl() = std::move(serverUrl);
  GameUrlValue() = std::move(gameUrl);
}

const std::string& Analytics::serverUrl() { return ServerUrl(); }
const std::string& Analytics::gameUrl() { return GameUrlValue(); }

IAnalyticsSink* Analytics::SetSink(IAnalyticsSink* sink) {
  IAnalyticsSink* previous = g_sink;
  g_sink = sink;
  return previous;
}

IAnalyticsSink* Analytics::sink() { return g_sink; }

std::string AnalyticsConfig::CollectorUrl(const ISettingsStore* settings) {
  if (const char* env = std::getenv(std::string(ENVIRONMENT_VARIABLE).c_str()); env && *env) {
    if (IsHttpAddress(env)) return WithoutRequestQuery(BackendConfig::RequestPrefix(env));
    Log::Warning("Ignoring the analytics URL from " + std::string(ENVIRONMENT_VARIABLE) +
                 ", it is not an http:// or https:// address: " + env);
  }
  if (settings && settings->HasKey(SETTING_KEY)) {
    const std::string stored = settings->GetString(SETTING_KEY);
    if (IsHttpAddress(stored)) return WithoutRequestQuery(BackendConfig::RequestPrefix(stored));
    Log::Warning("Ignoring the analytics URL from the stored setting " + std::string(SETTING_KEY) +
                 ", it is not an http:// or https:// address: " + stored);
  }
  return GameUrl(settings);
}

std::string AnalyticsConfig::GameUrl(const ISettingsStore* settings) {
  return WithoutRequestQuery(BackendConfig::RequestPrefix(BackendConfig::BaseUrl(settings)));
}

}  // namespace zf
