#pragma once
// What a route answers, and the small helpers every route shares: reading a JSON body or a
// URL-encoded form, and the refusals a client sees.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zf::server {

struct HttpReply {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  /// Further headers (name, value), such as CORS answers or a cookie.
  std::vector<std::pair<std::string, std::string>> headers;
};

/// A JSON answer.
HttpReply JsonReply(const nlohmann::json& value, int status = 200);
/// {"success":false,"message":...} with `status`: 200 for a refusal by the game's rules (the
/// game shows the message), 4xx for a request the game would never send.
HttpReply Refusal(std::string_view message, int status = 200);
/// The answer when the service itself failed; the cause goes to the log only.
HttpReply InternalError();

/// The fields of a URL-encoded form; false for a malformed one (a bad %-escape, or a key or
/// value that is not text: invalid UTF-8 or a NUL), with the reason in `error` when given.
bool ParseForm(std::string_view body, std::map<std::string, std::string>& out, std::string* error = nullptr);
/// The value of `key` in a query string or form, decoded; none when absent or malformed.
std::optional<std::string> QueryValue(std::string_view query, std::string_view key);

/// Reads the keys of one JSON request body, collecting the first problem.
class BodyReader {
 public:
  explicit BodyReader(std::string_view body);
  /// False when the body is not a JSON object or a key read so far was missing or bad.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  /// The string value of `key` (at most `maxBytes` long; `allowEmpty` false refuses ""; a NUL
  /// is refused).
  std::string Text(const char* key, size_t maxBytes, bool allowEmpty = true);
  /// The decimal digits of `key` as a number from `low` to `high`.
  long long Number(const char* key, long long low, long long high);

 private:
  const nlohmann::json* Find(const char* key);
  nlohmann::json value_;
  std::string error_;
};

/// True for valid UTF-8 without NUL characters: the text every stored value must be, the same
/// on both databases (PostgreSQL refuses the rest; SQLite would keep it).
bool IsStorableText(std::string_view text);

/// Number of Unicode characters in valid UTF-8 text.
size_t Utf8Length(std::string_view text);

}  // namespace zf::server
