#pragma once
// The engine's log, split out of engine.h so that low-level code can log without the
// object model.

#include <string>
#include <string_view>
#include <vector>

namespace zf {

// ---------------------------------------------------------------------------------------------
// Log: three levels, plain text. Process-wide; tests capture lines with LogCapture.
// ---------------------------------------------------------------------------------------------
enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  static void Info(std::string_view text);
  static void Warning(std::string_view text);
  static void Error(std::string_view text);
  static void Write(LogLevel level, std::string_view text);
  /// Sets the lowest level printed to the console (captures always see everything).
  static void SetConsoleLevel(LogLevel level);
  /// Turns console output off entirely (the headless report keeps stdout clean).
  static void SetConsoleEnabled(bool enabled);
};

/// Collects every log line written while it lives (nested captures all see each line).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& Lines() const { return lines_; }
  /// True when some line equals `text` exactly.
  bool Contains(std::string_view text) const;
  /// True when some line starts with `prefix`.
  bool ContainsPrefix(std::string_view prefix) const;
  /// How many lines equal `text` exactly.
  int Count(std::string_view text) const;
  void Clear() { lines_.clear(); }

 private:
  friend class Log;
  std::vector<LogLine> lines_;
};

/// A number as log lines write it: the shortest plain form ("30", "0.35").
std::string LogNumber(double value);

}  // namespace zf
