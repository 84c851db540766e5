#pragma once
// The service's settings: built-in defaults, then a config file ("key = value" lines, "#"
// comments), then environment variables, then the command line; the later source wins.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zf::server {

struct ServerSettings {
  std::string host = "127.0.0.1";
  /// -1 ("off"): this process does not serve that side.
  int backendPort = 8080;
  int collectorPort = 8081;
  /// "sqlite:PATH" or "postgresql://..."; empty means the SQLite file in the data folder.
  std::string databaseUrl;
  std::string dataDir;
  int threads = 4;
  /// Devices older than this get `needs_update`.
  std::string minVersion = "0.1.0";
  /// What "get_version" answers.
  std::string currentVersion = "0.1.0";
  std::string appStoreUrl = "https://apps.apple.com/app/zanfara";
  std::string playStoreUrl = "https://play.google.com/store/apps/details?id=com.zanfara.game";
  /// Requests per second per client address; 0 turns the limit off.
  double rateLimit = 50;
  /// Requests a client may send at once before the rate applies.
  double rateBurst = 200;
  /// Rate-limit by the X-Forwarded-For address a load balancer adds (see HttpServerOptions).
  bool trustForwardedFor = false;
  size_t maxBodyBytes = 16 * 1024;
  size_t maxFeedbackChars = 1000;

  /// The database URL in use: `databaseUrl`, or the SQLite file under EffectiveDataDir().
  std::string EffectiveDatabaseUrl() const;
  /// `dataDir`, or the user's data folder when it is not set.
  std::string EffectiveDataDir() const;
};

/// What the command line asked for.
struct ParsedArguments {
  ServerSettings settings;
  bool help = false;
  std::string error;  // non-empty: a bad flag, value or config line
};

/// Reads the settings from `configPath` (when given), `environ`-style variables and `args`.
ParsedArguments ParseSettings(const std::vector<std::string>& args);

/// The text of --help.
std::string HelpText();

/// Compares dotted version texts by number ("0.10.0" is newer than "0.9.3"); a missing part
/// counts as 0 and a part's trailing non-digits are ignored. Negative, zero or positive.
int CompareVersions(const std::string& a, const std::string& b);

}  // namespace zf::server
