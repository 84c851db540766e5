/*
 * Builds the server's settings by letting each stronger source overwrite the same struct. One
 * table ties a setting's config key, environment variable and flag to a function that checks the
 * text and stores it. ParseSettings runs the config file, the environment and the command line
 * through that table in turn, and HelpText prints it. The first bad input ends the parse with a
 * message in `error` and the settings partly filled, so a caller has to look at `error` before
 * using them.
 */
#include "settings.h"

#include "password_hash.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace zf::server {

// Worked out anew at each call. With databaseUrl, dataDir and XDG_DATA_HOME unset and HOME=/home/u
// it gives "sqlite:/home/u/.local/share/zanfara/zanfara.db".
std::string ServerSettings::EffectiveDatabaseUrl() const {
  if (!databaseUrl.empty()) return databaseUrl;
  return "sqlite:" + EffectiveDataDir() + "/zanfara.db";
}

// An environment variable set to empty text counts as unset, and the last resort is the working
// directory. A given dataDir is used as it stands, without "/zanfara" added. The folder is not
// created here.
std::string ServerSettings::EffectiveDataDir() const {
  if (!dataDir.empty()) return dataDir;
  // The user's data folder, as scripts/services uses it.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/zanfara";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/zanfara";
  return ".";
}

namespace {

// Accepts a decimal number that fills the whole text and lies in low..high, both ends included. On
// failure `out` keeps its value, so a refused setting stays as it was.
bool ParseInt(const std::string& text, long long low, long long high, long long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an older error would
  // otherwise refuse a good number.
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // For "80x" the conversion stops at the 'x', so *end is not the closing zero and the text is
  // refused. For "abc" it stops at the first letter, with the same result.
  if (errno || *end || v < low || v > high) return false;
  out = v;
  return true;
}

// Refuses negative numbers and trailing text, and leaves `out` alone when it fails. Zero has to
// pass, since it turns off the rate limit and the goals check.
bool ParseDouble(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end || v < 0) return false;
  out = v;
  return true;
}

// Counts '\r' as a blank, so a config file with Windows line ends reads the same. A text of
// nothing but blanks gives "".
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// One setting: its config key, its environment variable, its flag, and how it is applied.
struct Option {
  const char* key;
  const char* env;
  const char* flag;
  const char* help;
  // Checks the text and stores it; false means it was refused, and the caller then words the error
  // with the place the value came from.
  std::function<bool(ServerSettings&, const std::string&)> apply;
};

// The helpers below each take a pointer to a settings member and return the function that fills
// it. The functions hold no settings of their own, so the table can be rebuilt for each use and
// applied to any ServerSettings. One new entry here gives a setting its config key, variable, flag
// and help text together.
std::vector<Option> Options() {
  auto port = [](int ServerSettings::*m) {
    return [m](ServerSettings& s, const std::string& v) {
      // The word "off" is the one way to get -1: the text "-1" falls outside 0..65535 and is
      // refused.
      if (v == "off") {
        s.*m = -1;
        return true;
      }
      long long p = 0;
      if (!ParseInt(v, 0, 65535, p)) return false;
      s.*m = static_cast<int>(p);
      return true;
    };
  };
  // Accepts any text, so an empty value in the file or on the command line clears the setting.
  // Empty environment variables are skipped before they get here.
  auto text = [](std::string ServerSettings::*m) {
    return [m](ServerSettings& s, const std::string& v) {
      s.*m = v;
      return true;
    };
  };
  // `low` must not be negative, or the cast to size_t could turn a small negative number into a
  // huge size.
  auto size = [](size_t ServerSettings::*m, long long low, long long high) {
    return [m, low, high](ServerSettings& s, const std::string& v) {
      long long n = 0;
      if (!ParseInt(v, low, high, n)) return false;
      s.*m = static_cast<size_t>(n);
      return true;
    };
  };
  auto number = [](double ServerSettings::*m) {
    return [m](ServerSettings& s, const std::string& v) { return ParseDouble(v, s.*m); };
  };
  return {
      {"host", "ZANFARA_SERVER_HOST", "--host", "address to listen on (127.0.0.1)", text(&ServerSettings::host)},
      {"backend_port", "ZANFARA_BACKEND_PORT", "--backend-port", "port of the backend routes (8080; off: none)",
       port(&ServerSettings::backendPort)},
      {"collector_port", "ZANFARA_COLLECTOR_PORT", "--collector-port",
       "port of the analytics collector (8081; off: none)", port(&ServerSettings::collectorPort)},
      {"dashboard_port", "ZANFARA_DASHBOARD_PORT", "--dashboard-port",
       "port of the makers' dashboard, served only with dashboard_password_hash (8082; off: none)",
       port(&ServerSettings::dashboardPort)},
      {"database_url", "ZANFARA_DATABASE_URL", "--database",
       "sqlite:PATH or postgresql://user@host:port/db (default: sqlite:DATA_DIR/zanfara.db)",
       text(&ServerSettings::databaseUrl)},
      {"data_dir", "ZANFARA_DATA_DIR", "--data-dir",
       "folder of the SQLite database (${XDG_DATA_HOME:-~/.local/share}/zanfara)", text(&ServerSettings::dataDir)},
      {"threads", "ZANFARA_SERVER_THREADS", "--threads", "threads serving requests (4)",
       [](ServerSettings& s, const std::string& v) {
         long long n = 0;
         if (!ParseInt(v, 1, 256, n)) return false;
         s.threads = static_cast<int>(n);
         return true;
       }},
      {"database_connections", "ZANFARA_DATABASE_CONNECTIONS", "--database-connections",
       "PostgreSQL: connections running requests at once, each on a thread of its own (32)",
       [](ServerSettings& s, const std::string& v) {
         long long n = 0;
         if (!ParseInt(v, 1, 1024, n)) return false;
         s.databaseConnections = static_cast<size_t>(n);
         return true;
       }},
      {"min_version", "ZANFARA_MIN_VERSION", "--min-version", "oldest app version that needs no update (0.1.0)",
       text(&ServerSettings::minVersion)},
      {"current_version", "ZANFARA_CURRENT_VERSION", "--current-version", "newest app version (0.1.0)",
       text(&ServerSettings::currentVersion)},
      {"app_store_url", "ZANFARA_APP_STORE_URL", "--app-store-url", "the app's page in the App Store",
       text(&ServerSettings::appStoreUrl)},
      {"play_store_url", "ZANFARA_PLAY_STORE_URL", "--play-store-url", "the app's page in Google Play",
       text(&ServerSettings::playStoreUrl)},
      {"rate_limit", "ZANFARA_RATE_LIMIT", "--rate-limit", "requests per second per client address, 0 = off (50)",
       number(&ServerSettings::rateLimit)},
      {"rate_burst", "ZANFARA_RATE_BURST", "--rate-burst", "requests a client may send at once (200)",
       number(&ServerSettings::rateBurst)},
      {"trust_forwarded_for", "ZANFARA_TRUST_FORWARDED_FOR", "--trust-forwarded-for",
       "on: rate-limit by X-Forwarded-For (only behind a load balancer that sets it; off)",
       [](ServerSettings& s, const std::string& v) {
         // Other spellings such as "true" or "1" are reported as bad values instead of being
         // quietly read as off.
         if (v != "on" && v != "off") return false;
         s.trustForwardedFor = v == "on";
         return true;
       }},
      {"max_body_bytes", "ZANFARA_MAX_BODY_BYTES", "--max-body-bytes", "largest request body (16384)",
       size(&ServerSettings::maxBodyBytes, 256, 16 << 20)},
      {"max_feedback_chars", "ZANFARA_MAX_FEEDBACK_CHARS", "--max-feedback-chars",
       "longest feedback text in characters (1000)", size(&ServerSettings::maxFeedbackChars, 1, 100000)},
      {"least_match_seconds", "ZANFARA_LEAST_MATCH_SECONDS", "--least-match-seconds",
       "least real seconds from a bot match's start to its end for its result to count (240)",
       [](ServerSettings& s, const std::string& v) {
         long long n = 0;
         if (!ParseInt(v, 0, 24 * 3600, n)) return false;
         s.leastMatchSeconds = n;
         return true;
       }},
      {"max_goals_per_minute", "ZANFARA_MAX_GOALS_PER_MINUTE", "--max-goals-per-minute",
       "most goals (both sides) a minute of a bot match's real length, 0 = no check (6)",
       number(&ServerSettings::maxGoalsPerMinute)},
      {"cors_origins", "ZANFARA_CORS_ORIGINS", "--cors-origins",
       "comma-separated origins whose pages may call the service from a browser (none)",
       [](ServerSettings& s, const std::string& v) {
         // Cleared first so that a stronger source replaces the list instead of adding to it: with
         // origins in both the file and --cors-origins, those of the flag remain.
         s.corsOrigins.clear();
         std::stringstream in(v);
         std::string origin;
         while (std::getline(in, origin, ',')) {
           origin = Trim(origin);
           // Lets a doubled or trailing comma pass without storing an empty origin.
           if (origin.empty()) continue;
           // The scheme is required because Service compares entries with the browser's Origin
           // header as whole text. rfind from position 0 is a test of the prefix.
           if (origin.rfind("http://", 0) != 0 && origin.rfind("https://", 0) != 0) return false;
           if (origin.back() == '/') return false;  // an origin has no path
           s.corsOrigins.push_back(origin);
         }
         return true;
       }},
      {"wal_checkpoint_bytes", "ZANFARA_WAL_CHECKPOINT_BYTES", "--wal-checkpoint-bytes",
       "SQLite: the write-ahead log is emptied once it passes this size (67108864)",
       size(&ServerSettings::walCheckpointBytes, 1 << 20, 1LL << 34)},
      {"rollup_seconds", "ZANFARA_ROLLUP_SECONDS", "--rollup-seconds",
       "seconds between roll-ups of the dashboard's figures (5)",
       [](ServerSettings& s, const std::string& v) {
         long long n = 0;
         if (!ParseInt(v, 1, 3600, n)) return false;
         s.rollupSeconds = static_cast<int>(n);
         return true;
       }},
      {"rollup_lag_seconds", "ZANFARA_ROLLUP_LAG_SECONDS", "--rollup-lag-seconds",
       "the dashboard's figures stop this many seconds before now (10)",
       [](ServerSettings& s, const std::string& v) {
         long long n = 0;
         if (!ParseInt(v, 0, 3600, n)) return false;
         s.rollupLagSeconds = static_cast<int>(n);
         return true;
       }},
      {"dashboard_password_hash", "ZANFARA_DASHBOARD_PASSWORD_HASH", "--dashboard-password-hash",
       "hash of the dashboard's operator password (from --hash-password); unset: no dashboard",
       [](ServerSettings& s, const std::string& v) {
         // Checked while the settings are read, so a malformed hash is reported with the place it
         // came from.
         if (!IsPasswordHash(v)) return false;
         s.dashboardPasswordHash = v;
         return true;
       }},
  };
}

// Applies the file line by line, so the lines before a bad one have already taken effect when it
// returns false. When a key appears twice the later line wins.
bool ReadConfigFile(const std::string& path, ServerSettings& s, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read config file " + path;
    return false;
  }
  const auto options = Options();
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // A '#' starts a comment anywhere in the line, so a value cannot contain one: "threads = 8  #
    // busy" leaves "threads = 8". Without a '#', find gives npos and substr keeps the whole line.
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    // The first '=' splits the line, so a value may hold more of them, as a store link ending in
    // "?id=NAME" does.
    const auto eq = line.find('=');
    const std::string where = path + ":" + std::to_string(number);
    if (eq == std::string::npos) {
      error = where + ": expected key = value";
      return false;
    }
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    bool known = false;
    for (const auto& o : options) {
      if (key != o.key) continue;
      known = true;
      if (!o.apply(s, value)) {
        error = where + ": bad value for " + key;
        return false;
      }
    }
    // A misspelt key is an error; skipping it would leave the default in force with no sign of it.
    if (!known) {
      error = where + ": unknown setting " + key;
      return false;
    }
  }
  return true;
}

}  // namespace

// `args` must not include the program's name: the scan starts at index 0 and would refuse it as an
// unknown argument.
ParsedArguments ParseSettings(const std::vector<std::string>& args) {
  ParsedArguments out;
  const auto options = Options();
  // The config file comes first whatever its place on the command line.
  std::string configPath;
  // Read before the scan of `args`, so --config overrides the variable; of several --config flags
  // the last counts.
  if (const char* env = std::getenv("ZANFARA_SERVER_CONFIG")) configPath = env;
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] == "--config" && i + 1 < args.size()) configPath = args[i + 1];
  // No default path is tried: with neither the flag nor the variable there is no file to read,
  // while a named file that cannot be opened is an error.
  if (!configPath.empty() && !ReadConfigFile(configPath, out.settings, out.error)) return out;

  for (const auto& o : options) {
    const char* value = std::getenv(o.env);
    // An empty variable counts as unset, so a script that exports a blank one does not wipe out a
    // value from the config file.
    if (value && *value && !o.apply(out.settings, value)) {
      out.error = std::string("bad value in ") + o.env;
      return out;
    }
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Ends the parse at once, so bad arguments after it go unreported. A bad config file or
    // variable has already returned its error by now.
    if (a == "--help" || a == "-h") {
      out.help = true;
      return out;
    }
    // The file was read above; this steps over the flag and its path, which would otherwise be
    // refused as unknown arguments.
    if (a == "--config") {
      ++i;
      continue;
    }
    if (a == "--hash-password") {
      out.hashPassword = true;
      continue;
    }
    bool known = false;
    // The loop goes on after a match, so flags in the table have to be unique: a second match
    // would swallow another argument as its value.
    for (const auto& o : options) {
      if (a != o.flag) continue;
      known = true;
      if (i + 1 >= args.size()) {
        out.error = a + " needs a value";
        return out;
      }
      // The increment consumes the value, so the outer loop does not take it for a flag. `a` still
      // refers to the flag itself, which is what the message names.
      if (!o.apply(out.settings, args[++i])) {
        out.error = "bad value for " + a;
        return out;
      }
    }
    if (!known) {
      out.error = "unknown argument " + a + " (see --help)";
      return out;
    }
  }
  return out;
}

// The table supplies the text for its own options; --config, --hash-password and --help are
// handled outside it, so their lines are written by hand and need changing here.
std::string HelpText() {
  std::ostringstream out;
  out << "zanfara-server: the game's backend and analytics collector.\n\n"
         "Usage: zanfara-server [--config FILE] [options]\n\n"
         "Every option can also be set in the config file (key = value) or the environment;\n"
         "the command line wins over the environment, which wins over the file.\n\n";
  out << "  --config FILE  (ZANFARA_SERVER_CONFIG)\n      settings file of key = value lines\n";
  for (const auto& o : Options())
    out << "  " << o.flag << " VALUE  (" << o.env << ", " << o.key << ")\n      " << o.help << "\n";
  out << "  --hash-password\n      read a password from standard input and print its hash for "
         "dashboard_password_hash\n";
  out << "  --help\n      this text\n";
  return out.str();
}

// The first differing part from the left decides: for "1.10" and "1.9" the second parts are 10 and
// 9, so the result is 1, where comparing the texts would put "1.10" first.
int CompareVersions(const std::string& a, const std::string& b) {
  // atoll reads the leading digits of a part and gives 0 when there are none, so "2-beta" counts
  // as 2 and "x" as 0. An empty version has no parts and so equals "0".
  auto parts = [](const std::string& v) {
    std::vector<long long> out;
    std::stringstream in(v);
    std::string part;
    while (std::getline(in, part, '.')) out.push_back(std::atoll(part.c_str()));
    return out;
  };
  const auto pa = parts(a);
  const auto pb = parts(b);
  // Runs to the end of the longer version: "1.2" against "1.2.1" compares 0 with 1 in the third
  // place and gives -1, while "1.2" and "1.2.0" come out equal.
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    const long long x = i < pa.size() ? pa[i] : 0;
    const long long y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace zf::server
