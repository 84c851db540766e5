/*
 * Passes the renderer's messages to the engine log under one tag, and remembers the warn-once
 * texts so that repeats stay silent.
 */
#include "runtime/render/render_log.h"

#include <mutex>
#include <set>
#include <string>

#include "engine/log.h"

namespace zf::render::detail {
namespace {

std::string Tagged(std::string_view message) { return "Renderer: " + std::string(message); }

}  // namespace

void LogInfo(std::string_view message) { Log::Info(Tagged(message)); }
void LogWarning(std::string_view message) { Log::Warning(Tagged(message)); }
void LogError(std::string_view message) { Log::Error(Tagged(message)); }

void LogWarningOnce(std::string_view message) {
  static std::mutex mutex;
  // std::less<> lets find compare the string_view directly, so a repeated message builds no
  // string.
  static std::set<std::string, std::less<>> seen;
  {
    std::lock_guard lock(mutex);
    if (seen.find(message) != seen.end()) return;
    seen.emplace(message);
  }
  LogWarning(message);
}

}  // namespace zf::render::detail
