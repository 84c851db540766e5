// The cache folder a desktop keeps the game's remade files in, by the XDG rules.
#include "runtime/core/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/scoped_env.h"

namespace zf {
namespace {

using test::ScopedEnv;

// Each case sets both variables, so the machine's own environment cannot decide the result. A null
// pointer means unset, and an empty XDG value counts the same, giving
// /home/someone/.cache/zanfara.
TEST(UserCacheDirectory, FollowsTheXdgCacheHomeThenTheHomeFolder) {
  const struct {
    const char* xdg;
    const char* home;
    std::string expected;
  } cases[] = {
      {"/tmp/zf-cache", "/home/someone", "/tmp/zf-cache/zanfara"},
      {nullptr, "/home/someone", "/home/someone/.cache/zanfara"},
      {"", "/home/someone", "/home/someone/.cache/zanfara"},
      {"relative/cache", "/home/someone", "/home/someone/.cache/zanfara"},  // relative: ignored
  };
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_CACHE_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(UserCacheDirectory().string(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
  // With neither variable set, the folder falls back to a place under the system's temporary
  // directory, still ending in zanfara, so callers get a usable path even without a home.
  ScopedEnv xdg("XDG_CACHE_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  EXPECT_EQ(UserCacheDirectory().filename(), "zanfara");
  EXPECT_NE(UserCacheDirectory().string().find(std::filesystem::temp_directory_path().string()), std::string::npos);
}

}  // namespace
}  // namespace zf
