// The cache folder a desktop keeps the game's remade files in, by the XDG rules.
#include "runtime/core/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace zf {
namespace {

/// Sets (or unsets) an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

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
  ScopedEnv xdg("XDG_CACHE_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  EXPECT_EQ(UserCacheDirectory().filename(), "zanfara");
  EXPECT_NE(UserCacheDirectory().string().find(std::filesystem::temp_directory_path().string()), std::string::npos);
}

}  // namespace
}  // namespace zf
