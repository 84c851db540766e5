/*
 * Works out the two addresses that analytics use, afresh on each call and with no state kept here.
 * A collector candidate is checked first, then passed through BackendConfig::RequestPrefix, which
 * gives a bare host its root path, and the query that call appended is cut off again. The game
 * address takes the same two steps, starting from BackendConfig::BaseUrl.
 */
#include "endpoints/analytics_config.h"

#include <cctype>
#include <cstdlib>

#include "endpoints/backend_config.h"
#include "engine/log.h"
#include "platform/settings.h"

namespace zf {
namespace {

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

std::string AnalyticsConfig::CollectorUrl(const ISettingsStore* settings) {
  if (const char* env = std::getenv(std::string(ENVIRONMENT_VARIABLE).c_str()); env && *env) {
    if (IsHttpAddress(env)) return WithoutRequestQuery(BackendConfig::RequestPrefix(env));
    Log::Warning("Ignoring the analytics URL from " + std::string(ENVIRONMENT_VARIABLE) +
                 ", it is not an http:// or https:// address: " + env);
  }
  // Reached also when the variable is set but refused, so a bad value there does not hide a good
  // stored one.
  if (settings && settings->HasKey(SETTING_KEY)) {
    const std::string stored = settings->GetString(SETTING_KEY);
    if (IsHttpAddress(stored)) return WithoutRequestQuery(BackendConfig::RequestPrefix(stored));
    Log::Warning("Ignoring the analytics URL from the stored setting " + std::string(SETTING_KEY) +
                 ", it is not an http:// or https:// address: " + stored);
  }
  return std::string(DEFAULT_COLLECTOR_URL);
}

std::string AnalyticsConfig::GameUrl(const ISettingsStore* settings) {
  return WithoutRequestQuery(BackendConfig::RequestPrefix(BackendConfig::BaseUrl(settings)));
}

}  // namespace zf
