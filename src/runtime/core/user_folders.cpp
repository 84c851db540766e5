/*
 * Picks the cache path from environment variables, read afresh on each call; an empty variable
 * counts the same as an unset one.
 */
#include "runtime/core/user_folders.h"

#include <cstdlib>

namespace zf {

std::filesystem::path UserCacheDirectory() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg && std::filesystem::path(xdg).is_absolute())
    return std::filesystem::path(xdg) / "zanfara";
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".cache" / "zanfara";
  return std::filesystem::temp_directory_path() / "zanfara";
}

}  // namespace zf
