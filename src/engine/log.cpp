/*
 * Copies each log line into the live captures, then prints it to a stderr logger if the console
 * settings let it through. Info, Warning and Error funnel into Write, which takes the single
 * process-wide mutex that also guards the settings and the capture list. Captures enlist
 * themselves on construction and leave on destruction, so Write can append straight into their
 * storage.
 */
#include <algorithm>
#include <mutex>
#include <sstream>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "engine/log.h"

namespace zf {
namespace {

struct LogState {
  std::mutex mutex;
  std::vector<LogCapture*> captures;
  bool consoleEnabled = true;
  LogLevel consoleLevel = LogLevel::Info;
  std::shared_ptr<spdlog::logger> console;
};

// Built on the first call, so code that logs during static initialisation still finds it ready.
LogState& State() {
  static LogState state;
  return state;
}

// The caller must hold the mutex, since the logger is made lazily on the first printed line.
// spdlog registers it by name and throws on a duplicate, so it must be created only once.
spdlog::logger& Console(LogState& s) {
  if (!s.console) {
    s.console = spdlog::stderr_color_mt("zanfara");
    s.console->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
  }
  return *s.console;
}

}  // namespace

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  for (LogCapture* c : s.captures) c->lines_.push_back({level, std::string(text)});
  // Relies on the enum running from Info up to Error: with the level at Warning, Info lines stop
  // here, after the captures have had them.
  if (!s.consoleEnabled || level < s.consoleLevel) return;
  auto& console = Console(s);
  switch (level) {
    case LogLevel::Info:
      // The text goes in as an argument, not as the format, so braces in a message print
      // literally.
      console.info("{}", text);
      break;
    case LogLevel::Warning:
      console.warn("{}", text);
      break;
    case LogLevel::Error:
      console.error("{}", text);
      break;
  }
}

void Log::SetConsoleLevel(LogLevel level) {
  std::lock_guard lock(State().mutex);
  State().consoleLevel = level;
}

void Log::SetConsoleEnabled(bool enabled) {
  std::lock_guard lock(State().mutex);
  State().consoleEnabled = enabled;
}

LogCapture::LogCapture() {
  std::lock_guard lock(State().mutex);
  State().captures.push_back(this);
}

LogCapture::~LogCapture() {
  std::lock_guard lock(State().mutex);
  auto& v = State().captures;
  // The pointer must leave the list before the object dies, or the next Write would append to
  // freed memory.
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// Default stream formatting keeps six significant digits and drops trailing zeros: 30.0 gives "30"
// and 1.0/3 gives "0.333333".
std::string LogNumber(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }

bool LogCapture::ContainsPrefix(std::string_view prefix) const {
  return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text.starts_with(prefix); });
}

int LogCapture::Count(std::string_view text) const {
  return static_cast<int>(
      std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; }));
}

}  // namespace zf
