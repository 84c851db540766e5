#pragma once
// HTTP client: POST of a raw body with headers, POST of a URL-encoded form. Requests run in
// the background; their callbacks arrive on the main thread when the app polls the client
// once per frame. Any number of requests may be in flight.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zf {

struct HttpResponse {
  /// HTTP status, or 0 when no answer arrived (connection refused, timeout, ...).
  int status = 0;
  std::string body;
  /// Empty on a completed exchange with a 2xx status; otherwise what went wrong, in words.
  std::string error;
  bool ok() const { return error.empty() && status >= 200 && status < 300; }
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
using HttpFields = std::vector<std::pair<std::string, std::string>>;
using HttpCallback = std::function<void(const HttpResponse&)>;

class IHttpClient {
 public:
  virtual ~IHttpClient() = default;
  /// POSTs `body` as is with the given headers.
  virtual void PostRaw(const std::string& url, const std::string& body, const HttpHeaders& headers,
                       HttpCallback callback) = 0;
  /// POSTs the fields as application/x-www-form-urlencoded, each name and value escaped.
  virtual void PostForm(const std::string& url, const HttpFields& fields, HttpCallback callback) = 0;
  /// Delivers the callbacks of finished requests. Called once per frame on the main thread;
  /// never blocks.
  virtual void Poll() = 0;
  /// Requests still waiting for their callback.
  virtual int pendingCount() const = 0;
};

}  // namespace zf
