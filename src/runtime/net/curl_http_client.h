#pragma once
// The HTTP client on libcurl's multi interface. Requests are started at once and advanced
// only inside Poll, which the app calls once per frame on the main thread; Poll never waits on
// the network. Destroying the client cancels every pending request without calling back.

#include <cstddef>
#include <memory>

#include "platform/http.h"

namespace zf {

struct CurlHttpOptions {
  /// Longest wait for a connection to be set up.
  long connectTimeoutMs = 10'000;
  /// Longest whole exchange, connection included.
  long totalTimeoutMs = 20'000;
  /// Larger answers are cut off and fail with "Response too large".
  size_t maxResponseBytes = 16u << 20;
};

class CurlHttpClient final : public IHttpClient {
 public:
  explicit CurlHttpClient(CurlHttpOptions options = {});
  /// Cancels the requests in flight; their callbacks never run.
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  /// POSTs `body` unchanged with `headers`. Without a Content-Type header none is sent.
  void PostRaw(const std::string& url, const std::string& body, const HttpHeaders& headers,
               HttpCallback callback) override;
  /// POSTs the fields as application/x-www-form-urlencoded.
  void PostForm(const std::string& url, const HttpFields& fields, HttpCallback callback) override;
  /// Advances every transfer without waiting and runs the callbacks of the finished ones.
  /// Callbacks may start new requests; they must not destroy the client.
  void Poll() override;
  /// Requests whose callback has not run yet.
  int pendingCount() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zf
