/*
 * Checks how the backend base URL is picked from the command line, the environment and a stored
 * setting, with a loopback address as the last resort, and how a request prefix is built on such a
 * URL. ChooseBaseUrl gets its sources as arguments, so its tests touch no global state. BaseUrl
 * takes them from the app value and the process environment, so its test sets both and clears them
 * again.
 */
#include "endpoints/backend_config.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/log.h"
#include "runtime/core/settings_store.h"

namespace zf {
namespace {

TEST(BackendConfig, CommandLineBeatsEnvironmentBeatsStoredSettingBeatsDefault) {
  MemorySettingsStore stored;
  stored.SetString(BackendConfig::SETTING_KEY, "https://stored.example/");
  struct Case {
    const char* app;
    // Null stands for an unset variable and "" for one set to nothing; both fall through to the
    // stored setting.
    const char* env;
    const ISettingsStore* settings;
    const char* chosen;
  };
  // The last row shows that surrounding blanks are trimmed but a missing final slash is not added.
  const Case cases[] = {
      {"https://flag.example/", "https://env.example/", &stored, "https://flag.example/"},
      {"", "https://env.example/", &stored, "https://env.example/"},
      {"", nullptr, &stored, "https://stored.example/"},
      {"", "", &stored, "https://stored.example/"},
      {"", nullptr, nullptr, "http://127.0.0.1:8080/"},
      {"  http://spaced.example:81  ", nullptr, nullptr, "http://spaced.example:81"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BackendConfig::ChooseBaseUrl(c.app, c.env, c.settings), c.chosen)
        << c.app << " | " << (c.env ? c.env : "-");
}

TEST(BackendConfig, ValuesThatAreNotWebAddressesAreSkippedWithAWarning) {
  MemorySettingsStore stored;
  stored.SetString(BackendConfig::SETTING_KEY, "not a url");
  LogCapture log;
  EXPECT_EQ(BackendConfig::ChooseBaseUrl("ftp://files.example/", "http://", &stored), "http://127.0.0.1:8080/");
  EXPECT_TRUE(
      log.Contains("Ignoring the backend URL from the command line, it is not an http:// or https:// address: "
                   "ftp://files.example/"));
  EXPECT_TRUE(
      log.Contains("Ignoring the backend URL from ZANFARA_BACKEND_URL, it is not an http:// or https:// "
                   "address: http://"));
  EXPECT_TRUE(
      log.Contains("Ignoring the backend URL from the stored setting BackendURL, it is not an http:// or "
                   "https:// address: not a url"));
}

TEST(BackendConfig, EnvironmentAndAppValueReachTheChoice) {
  // The app value outranks the environment, so one left over from elsewhere would hide the
  // variable set next.
  BackendConfig::SetAppBaseUrl("");
  ::setenv("ZANFARA_BACKEND_URL", "http://env.example:7000/", 1);
  EXPECT_EQ(BackendConfig::BaseUrl(nullptr), "http://env.example:7000/");
  BackendConfig::SetAppBaseUrl("http://flag.example/");
  EXPECT_EQ(BackendConfig::BaseUrl(nullptr), "http://flag.example/");
  BackendConfig::SetAppBaseUrl("");
  ::unsetenv("ZANFARA_BACKEND_URL");
  EXPECT_EQ(BackendConfig::BaseUrl(nullptr), "http://127.0.0.1:8080/");
}

TEST(BackendConfig, RequestPrefixAddsTheQueryToTheRootOrTheGivenPath) {
  struct Case {
    const char* base;
    const char* prefix;
  };
  // A bare host gains the slash before the query, and a base already ending in ?request= does not
  // get a second one.
  const Case cases[] = {
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/?request="},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/?request="},
      {"https://api.example/zanfara/index.php", "https://api.example/zanfara/index.php?request="},
      {"https://api.example/zanfara/", "https://api.example/zanfara/?request="},
      {"https://api.example/?request=", "https://api.example/?request="},
  };
  for (const auto& c : cases) EXPECT_EQ(BackendConfig::RequestPrefix(c.base), c.prefix) << c.base;
}

}  // namespace
}  // namespace zf
