/*
 * Chooses one WebSocket endpoint per region by trying the configured sources in falling priority.
 * SetAppEndpoint and SetDefaultEndpoint store process-wide values that Endpoints reads when
 * called, so they must run before it; a list already returned does not change. Configured values
 * pass through Usable, which drops a bad one and lets the search go on.
 */
#include "online/room_server_config.h"

#include <cstdlib>

#include "engine/log.h"
#include "platform/settings.h"
#include "rules/shared_storage.h"

namespace zf {

namespace {

std::string& AppEndpoint() {
  static std::string value;
  return value;
}

/// `value` when it is usable; otherwise none, with a warning when it was set at all.
std::optional<std::string> Usable(const std::string& value, const std::string& source) {
  if (value.empty()) return std::nullopt;
  if (RoomServerConfig::IsUsable(value)) return value;
  Log::Warning("Room server address from " + source + " is not a ws:// or wss:// address: " + value);
  return std::nullopt;
}

std::string& DefaultEndpoint() {
  static std::string value;
  return value;
}

}  // namespace

void RoomServerConfig::SetDefaultEndpoint(std::string url) { DefaultEndpoint() = std::move(url); }

std::string RoomServerConfig::EndpointOfOrigin(std::string_view origin) {
  for (auto [page, rooms] :
       {std::pair<std::string_view, std::string_view>{"https://", "wss://"}, {"http://", "ws://"}}) {
    if (origin.substr(0, page.size()) != page) continue;
    std::string_view host = origin.substr(page.size());
    while (!host.empty() && host.back() == '/') host.remove_suffix(1);
    if (host.empty() || host.find('/') != std::string_view::npos) return {};
    return std::string(rooms) + std::string(host) + "/rooms";
  }
  return {};
}

void RoomServerConfig::SetAppEndpoint(std::string url) { AppEndpoint() = std::move(url); }

bool RoomServerConfig::IsUsable(std::string_view url) {
  for (std::string_view scheme : {"ws://", "wss://"}) {
    if (url.substr(0, scheme.size()) == scheme) return url.size() > scheme.size() && url[scheme.size()] != '/';
  }
  return false;
}

std::vector<std::optional<std::string>> RoomServerConfig::Endpoints(const ISettingsStore* settings) {
  std::optional<std::string> shared = Usable(AppEndpoint(), "the command line");
  if (!shared) {
    const char* env = std::getenv(std::string(ENVIRONMENT_VARIABLE).c_str());
    shared = Usable(env ? env : "", std::string(ENVIRONMENT_VARIABLE));
  }
  std::optional<std::string> stored;
  // Read once outside the loop, so a bad value warns once, not per region.
  if (!shared && settings) stored = Usable(settings->GetString(SETTING_KEY), "the setting " + std::string(SETTING_KEY));
  std::vector<std::optional<std::string>> out;
  for (const std::string& region : SharedStorage::regions) {
    // A shared address overrides even a region's own setting.
    std::optional<std::string> endpoint = shared;
    if (!endpoint && settings) {
      const std::string key = std::string(SETTING_KEY) + "." + region;
      endpoint = Usable(settings->GetString(key), "the setting " + key);
    }
    if (!endpoint) endpoint = stored;
    if (!endpoint) endpoint = Usable(DefaultEndpoint(), "the page's origin");
    // Every element therefore holds a value, despite the optional type.
    out.push_back(endpoint.value_or(std::string(DEFAULT_ENDPOINT)));
  }
  return out;
}

}  // namespace zf
