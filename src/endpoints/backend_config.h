#pragma once
// Where the backend lives. The base URL comes from the first of these that holds a usable
// http:// or https:// address:
//   1. the value the app was started with (its command-line flag), see SetAppBaseUrl;
//   2. the environment variable ZANFARA_BACKEND_URL;
//   3. the stored setting "BackendURL";
//   4. the built-in default, a backend on this machine: "http://127.0.0.1:8080/".
// A value that is set but is not such an address is skipped with a warning naming its source.

#include <string>
#include <string_view>

namespace zf {

class ISettingsStore;

class BackendConfig {
 public:
  /// The stored setting that holds a chosen base URL.
  static constexpr std::string_view SETTING_KEY = "BackendURL";
  /// The environment variable that holds a base URL for this run.
  static constexpr std::string_view ENVIRONMENT_VARIABLE = "ZANFARA_BACKEND_URL";
  /// The base URL when nothing else is given: a backend on this machine.
  static constexpr std::string_view DEFAULT_BASE_URL = "http://127.0.0.1:8080/";
  /// What follows the base URL in every request URL, before the route.
  static constexpr std::string_view REQUEST_QUERY = "?request=";

  /// Records the base URL the app was given on its command line (empty clears it). It wins
  /// over every other source for services created afterwards.
  static void SetAppBaseUrl(std::string url);
  /// The value recorded by SetAppBaseUrl; empty when none.
  static const std::string& AppBaseUrl();

  /// The backend base URL from the app's value, the environment, `settings` (may be null) or
  /// the default, in that order.
  static std::string BaseUrl(const ISettingsStore* settings);

  /// The same choice with every source passed in; `environmentValue` may be null.
  static std::string ChooseBaseUrl(std::string_view appValue, const char* environmentValue,
                                   const ISettingsStore* settings);

  /// The prefix of every request URL: the base URL followed by "?request=". A base without a
  /// path gets the root path ("http://host:8080" gives "http://host:8080/?request=").
  static std::string RequestPrefix(std::string_view baseUrl);
};

}  // namespace zf
