#pragma once
// What a route answers, and the small helpers every route shares: reading a JSON body or a
// URL-encoded form, and the refusals a client sees.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace zf::server {

struct HttpReply {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
};

/// A JSON answer.
HttpReply JsonReply(const nlohmann::json& value, int status = 200);
/// {"success":false,"message":...} with `status`: 200 for a refusal by the game's rules (the
/// game shows the message), 4xx for a request the game would never send.
HttpReply Refusal(std::string_view message, int status = 200);
/// The answer when the service itself failed; the cause goes to the log only.
HttpReply InternalError();

/// The fields of a URL-encoded form; false for a malformed one (a bad %-escape).
bool ParseForm(std::string_view body, std::map<std::string, std::string>& out);
/// The value of `key` in a query string or form, decoded; none when absent or malformed.
std::optional<std::string> QueryValue(std::string_view query, std::string_view key);

/// Reads the keys of one JSON request body, collecting the first problem.
class BodyReader {
 public:
  explicit BodyReader(std::string_view body);
  /// False when the body is not a JSON object or a key read so far was missing or bad.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  /// The string value of `key` (at most `maxBytes` long; `allowEmpty` false refuses "").
  std::string Text(const char* key, size_t maxBytes, bool allowEmpty = true);
  /// The decimal digits of `key` as a number from `low` to `high`.
  long long Number(const char* key, long long low, long long high);

 private:
  const nlohmann::json* Find(const char* key);
  nlohmann::json value_;
  std::string error_;
};

/// Number of Unicode characters in valid UTF-8 text.
size_t Utf8Length(std::string_view text);

}  // namespace zf::server
