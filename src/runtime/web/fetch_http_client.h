#pragma once
// The HTTP client of the browser build, on the browser's fetch (Emscripten's fetch API).
// Requests start at once and run in the browser; their answers wait until Poll, which the
// page calls once per frame, so callbacks arrive on the main thread inside the frame as on the
// desktop. Destroying the client drops the answers still to come without calling back.

#include <cstddef>
#include <memory>

#include "platform/http.h"

namespace zf {

struct FetchHttpOptions {
  /// Longest whole exchange.
  unsigned long timeoutMs = 20'000;
  /// Larger answers fail with "Response too large".
  size_t maxResponseBytes = 16u << 20;
};

class FetchHttpClient final : public IHttpClient {
 public:
  explicit FetchHttpClient(FetchHttpOptions options = {});
  ~FetchHttpClient() override;
  FetchHttpClient(const FetchHttpClient&) = delete;
  FetchHttpClient& operator=(const FetchHttpClient&) = delete;

  void PostRaw(const std::string& url, const std::string& body, const HttpHeaders& headers,
               HttpCallback callback) override;
  void PostForm(const std::string& url, const HttpFields& fields, HttpCallback callback) override;
  void Poll() override;
  int pendingCount() const override;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace zf
