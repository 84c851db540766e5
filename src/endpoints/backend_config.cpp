/*
 * Chooses the backend's base URL and builds the prefix that request URLs start with. The value
 * from the command line sits in one process-wide string; BaseUrl hands it to ChooseBaseUrl with
 * the environment's value and the settings, and the first candidate that Accept takes wins.
 * RequestPrefix is a separate step on a chosen URL and does not check it again.
 */
#include "endpoints/backend_config.h"

#include <cctype>
#include <cstdlib>

#include "engine/log.h"
#include "platform/settings.h"

namespace zf {
namespace {

// A static inside the function is built on first use, so it is ready even for a caller that runs
// during static initialisation.
std::string& AppValue() {
  static std::string value;
  return value;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Only `s` is lowered, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// The part after the scheme, or npos when the value is not an http(s) address.
size_t AuthorityStart(std::string_view url) {
  if (StartsWithNoCase(url, "http://")) return 7;
  if (StartsWithNoCase(url, "https://")) return 8;
  return std::string_view::npos;
}

bool IsUsable(std::string_view url) {
  const size_t start = AuthorityStart(url);
  if (start == std::string_view::npos || start >= url.size()) return false;
  const char first = url[start];
  if (first == '/' || first == '?' || first == '#') return false;  // no host
  for (char c : url)
    if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c))) return false;
  return true;
}

// Takes `value` when it is usable; a non-empty unusable value is reported and skipped.
bool Accept(std::string_view value, std::string_view source, std::string& out) {
  value = Trim(value);
  // An empty or blank value counts as not set and is skipped without a warning.
  if (value.empty()) return false;
  if (!IsUsable(value)) {
    Log::Warning("Ignoring the backend URL from " + std::string(source) +
                 ", it is not an http:// or https:// address: " + std::string(value));
    return false;
  }
  out = std::string(value);
  return true;
}

}  // namespace

void BackendConfig::SetAppBaseUrl(std::string url) { AppValue() = std::move(url); }

const std::string& BackendConfig::AppBaseUrl() { return AppValue(); }

std::string BackendConfig::BaseUrl(const ISettingsStore* settings) {
  return ChooseBaseUrl(AppValue(), std::getenv(std::string(ENVIRONMENT_VARIABLE).c_str()), settings);
}

std::string BackendConfig::ChooseBaseUrl(std::string_view appValue, const char* environmentValue,
                                         const ISettingsStore* settings) {
  std::string url;
  if (Accept(appValue, "the command line", url)) return url;
  if (environmentValue && Accept(environmentValue, ENVIRONMENT_VARIABLE, url)) return url;
  // The string from GetString lives until the whole condition is evaluated, and Accept copies what
  // it takes, so `url` does not refer to a dead temporary.
  if (settings && settings->HasKey(SETTING_KEY) &&
      Accept(settings->GetString(SETTING_KEY), "the stored setting " + std::string(SETTING_KEY), url))
    return url;
  return std::string(DEFAULT_BASE_URL);
}

std::string BackendConfig::RequestPrefix(std::string_view baseUrl) {
  std::string prefix(baseUrl);
  // A URL that already ends in the query is returned as it is, so applying this twice changes
  // nothing.
  if (prefix.size() >= REQUEST_QUERY.size() && prefix.ends_with(REQUEST_QUERY)) return prefix;
  const size_t start = AuthorityStart(prefix);
  if (start != std::string::npos && prefix.find_first_of("/?#", start) == std::string::npos) prefix += '/';
  prefix += REQUEST_QUERY;
  return prefix;
}

}  // namespace zf
