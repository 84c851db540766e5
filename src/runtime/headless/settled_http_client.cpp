/*
 * Holds back the answers of a wrapped HTTP client and hands them out in the order the requests
 * were made. Both kinds of post go through Keep, which replaces the caller's callback with one
 * that stores the answer in answered_ while the inner client is polled. Poll then waits for what
 * is in flight, sorts the stored answers and runs the real callbacks.
 */
#include "runtime/headless/settled_http_client.h"

#include <algorithm>
#include <string>
#include <thread>

#include "engine/log.h"

namespace zf {

SettledHttpClient::SettledHttpClient(std::unique_ptr<IHttpClient> inner, std::chrono::milliseconds waitLimit)
    : inner_(std::move(inner)), waitLimit_(waitLimit) {}

// The inner client goes first: it cancels what is in flight without calling back into this one.
SettledHttpClient::~SettledHttpClient() { inner_.reset(); }

// The number is taken when the request is made, so if requests 0 and 1 are answered as 1, 0, the
// sort in Poll still delivers 0 first.
HttpCallback SettledHttpClient::Keep(HttpCallback callback) {
  const unsigned long long order = nextOrder_++;
  return [this, order, callback = std::move(callback)](const HttpResponse& response) {
    answered_.push_back({order, callback, response});
  };
}

void SettledHttpClient::PostRaw(const std::string& url, const std::string& body, const HttpHeaders& headers,
                                HttpCallback callback) {
  inner_->PostRaw(url, body, headers, Keep(std::move(callback)));
}

void SettledHttpClient::PostForm(const std::string& url, const HttpFields& fields, HttpCallback callback) {
  inner_->PostForm(url, fields, Keep(std::move(callback)));
}

void SettledHttpClient::Poll() {
  // A callback that polls again would deliver under the outer loop's feet.
  if (polling_) return;
  polling_ = true;
  // Runs on every way out, also when a callback throws; a polling_ left true would make each later
  // Poll return at once.
  struct Reset {
    SettledHttpClient& client;
    ~Reset() {
      client.polling_ = false;
      client.delivering_ = 0;
    }
  } reset{*this};
  const auto start = std::chrono::steady_clock::now();
  inner_->Poll();
  while (inner_->pendingCount() > 0) {
    if (std::chrono::steady_clock::now() - start >= waitLimit_) {
      Log::Warning("The backend has not answered " + std::to_string(inner_->pendingCount()) + " request(s) in " +
                   std::to_string(waitLimit_.count()) + " ms; their answers are delivered when they come");
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    inner_->Poll();
  }
  // Emptying answered_ first keeps pendingCount from counting these answers twice.
  std::vector<Answer> ready;
  ready.swap(answered_);
  std::sort(ready.begin(), ready.end(), [](const Answer& a, const Answer& b) { return a.order < b.order; });
  delivering_ = static_cast<int>(ready.size());
  for (Answer& a : ready) {
    // Lowered before the call, so the first of three callbacks sees two still to deliver.
    --delivering_;
    if (a.callback) a.callback(a.response);
  }
}

int SettledHttpClient::pendingCount() const {
  return inner_->pendingCount() + static_cast<int>(answered_.size()) + delivering_;
}

}  // namespace zf
