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
  /// The makers' dashboard; it also needs dashboardPasswordHash.
  int dashboardPort = 8082;
  /// "sqlite:PATH" or "postgresql://..."; empty means the SQLite file in the data folder.
  std::string databaseUrl;
  std::string dataDir;
  int threads = 4;
  /// PostgreSQL: connections (each with a thread) that run the requests' database work, so
  /// that this many requests can wait for the database at once (database_work.h).
  size_t databaseConnections = 32;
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
  /// A bot match's result is believed only when at least this many real seconds passed between
  /// its recorded start and its end: the match clock's length (a match cannot end sooner).
  int64_t leastMatchSeconds = 240;
  /// Goals (both sides) a minute of that real length at most; 0 turns the check off.
  double maxGoalsPerMinute = 6;
  /// Origins (scheme://host[:port]) whose pages may call the service from a browser; none by
  /// default (the game's own pages come from the same origin).
  std::vector<std::string> corsOrigins;
  /// The salted hash of the dashboard's operator password or token (`zanfara-server
  /// --hash-password` makes it); empty: the dashboard is off. The password itself is never part
  /// of the settings.
  std::string dashboardPasswordHash;
  /// The dashboard's figures are rolled up every `rollupSeconds` from what happened up to
  /// `rollupLagSeconds` ago (so a write that took long to commit is not missed).
  /// SQLite's write-ahead log is emptied past this size (database.h).
  size_t walCheckpointBytes = 64 << 20;
  int rollupSeconds = 5;
  int rollupLagSeconds = 10;

  /// The database URL in use: `databaseUrl`, or the SQLite file under EffectiveDataDir().
  std::string EffectiveDatabaseUrl() const;
  /// `dataDir`, or the user's data folder when it is not set.
  std::string EffectiveDataDir() const;
};

/// What the command line asked for.
struct ParsedArguments {
  ServerSettings settings;
  bool help = false;
  bool hashPassword = false;  // --hash-password: print the hash of a password read from stdin
  std::string error;          // non-empty: a bad flag, value or config line
};

/// Reads the settings from `configPath` (when given), `environ`-style variables and `args`.
ParsedArguments ParseSettings(const std::vector<std::string>& args);

/// The text of --help.
std::string HelpText();

/// Compares dotted version texts by number ("0.10.0" is newer than "0.9.3"); a missing part
/// counts as 0 and a part's trailing non-digits are ignored. Negative, zero or positive.
int CompareVersions(const std::string& a, const std::string& b);

}  // namespace zf::server
