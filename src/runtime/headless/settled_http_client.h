#pragma once
// The HTTP client of headless matches: every answer is delivered at the first Poll after its
// request, whenever the backend sends it. That Poll waits for the requests in flight (within a
// limit of real time), so a headless match plays the same frames, names and coins whether the
// backend answers in a millisecond or in a second. Answers are delivered in the order of their
// requests. It wraps the system's client; the wait is the headless runner's choice, a window's
// loop keeps the client that never blocks.

#include <chrono>
#include <memory>
#include <vector>

#include "platform/http.h"

namespace zf {

class SettledHttpClient final : public IHttpClient {
 public:
  /// Longer than the system client's own limit of a whole exchange (20 s), so that every
  /// request has its answer or its failure by the end of the wait.
  static constexpr std::chrono::milliseconds kDefaultWaitLimit{25'000};

  explicit SettledHttpClient(std::unique_ptr<IHttpClient> inner,
                             std::chrono::milliseconds waitLimit = kDefaultWaitLimit);
  ~SettledHttpClient() override;
  SettledHttpClient(const SettledHttpClient&) = delete;
  SettledHttpClient& operator=(const SettledHttpClient&) = delete;

  void PostRaw(const std::string& url, const std::string& body, const HttpHeaders& headers,
               HttpCallback callback) override;
  void PostForm(const std::string& url, const HttpFields& fields, HttpCallback callback) override;
  /// Waits until every request made before it has its answer (or the limit has passed), then
  /// runs their callbacks in the order of the requests. Requests the callbacks make wait for
  /// the next Poll.
  void Poll() override;
  int pendingCount() const override;

 private:
  struct Answer {
    unsigned long long order;
    HttpCallback callback;
    HttpResponse response;
  };
  HttpCallback Keep(HttpCallback callback);

  std::unique_ptr<IHttpClient> inner_;
  std::chrono::milliseconds waitLimit_;
  unsigned long long nextOrder_ = 0;
  std::vector<Answer> answered_;
  int delivering_ = 0;
  bool polling_ = false;
};

}  // namespace zf
