#pragma once
// Where the analytics go: the collector's base URL and the backend's root URL for its event
// post, chosen from the environment, the stored settings and the backend's address.

#include <string>
#include <string_view>

namespace zf {

class ISettingsStore;

/// Where the analytics go. The collector base URL comes from the first of these that holds an
/// http:// or https:// address: the environment variable ZANFARA_ANALYTICS_URL, the stored
/// setting "AnalyticsURL", else the collector on this machine ("http://127.0.0.1:8081/"). The
/// backend root URL is the backend's base URL without its request query.
class AnalyticsConfig {
 public:
  static constexpr std::string_view SETTING_KEY = "AnalyticsURL";
  static constexpr std::string_view ENVIRONMENT_VARIABLE = "ZANFARA_ANALYTICS_URL";
  /// The collector when nothing else is given: the one on this machine (scripts/services).
  static constexpr std::string_view DEFAULT_COLLECTOR_URL = "http://127.0.0.1:8081/";

  /// The collector base URL; `settings` may be null.
  static std::string CollectorUrl(const ISettingsStore* settings);
  /// The backend root URL ("http://127.0.0.1:8080/"); `settings` may be null.
  static std::string GameUrl(const ISettingsStore* settings);
};

}  // namespace zf
