#include "runtime/render/render_log.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace zf::render::detail {
namespace {

void Write(const char* level, std::string_view message) {
  std::fprintf(stderr, "[render] %s: %.*s\n", level, static_cast<int>(message.size()), message.data());
}

}  // namespace

void LogInfo(std::string_view message) { Write("info", message); }
void LogWarning(std::string_view message) { Write("warning", message); }
void LogError(std::string_view message) { Write("error", message); }

void LogWarningOnce(std::string_view message) {
  static std::mutex mutex;
  static std::set<std::string, std::less<>> seen;
  std::lock_guard lock(mutex);
  if (seen.find(message) != seen.end()) return;
  seen.emplace(message);
  Write("warning", message);
}

}  // namespace zf::render::detail
