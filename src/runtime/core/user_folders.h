#pragma once
// Where a desktop keeps the game's files for the user: the cache folder, for what the game can
// make again (the closet's thumbnails), by the XDG base directory rules.

#include <filesystem>

namespace zf {

/// $XDG_CACHE_HOME/zanfara, else ~/.cache/zanfara, else zanfara in the temporary folder. A
/// relative $XDG_CACHE_HOME is ignored, as the rules say. Nothing is created.
std::filesystem::path UserCacheDirectory();

}  // namespace zf
