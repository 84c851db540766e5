#pragma once
// A scriptable HTTP client for tests. It records every request and answers only when the test
// says so; like the real client, callbacks arrive only inside Poll, in the order the answers
// were given.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"

namespace zf {

/// One request as the fake received it.
struct FakeHttpRequest {
  std::string url;
  /// The raw body as given, or the URL-encoded form.
  std::string body;
  /// The headers as given; a form post carries its Content-Type here.
  HttpHeaders headers;
  /// The form fields as given; empty for a raw post.
  HttpFields fields;
  bool isForm = false;
  /// An answer was given (it may still wait for Poll).
  bool answered = false;

  /// The value of header `name` (compared case-insensitively), or "" when absent.
  std::string Header(std::string_view name) const;
  /// The value of form field `name`, or "" when absent.
  std::string Field(std::string_view name) const;
};

class FakeHttpClient final : public IHttpClient {
 public:
  /// Records a raw post; its callback waits for Respond or Fail and then the next Poll.
  void PostRaw(const std::string& url, const std::string& body, const HttpHeaders& headers,
               HttpCallback callback) override;
  /// Records a form post with its fields and their URL-encoded body.
  void PostForm(const std::string& url, const HttpFields& fields, HttpCallback callback) override;
  /// Delivers the answers given since the last Poll, in the order they were given.
  void Poll() override;
  /// Requests whose callback has not run yet.
  int pendingCount() const override;

  /// Every request so far, in arrival order.
  const std::vector<FakeHttpRequest>& requests() const { return requests_; }
  size_t requestCount() const { return requests_.size(); }
  /// The request at `index` in arrival order; throws std::out_of_range for a bad index.
  const FakeHttpRequest& request(size_t index) const;
  /// The most recent request; throws std::out_of_range when there is none.
  const FakeHttpRequest& last() const;

  /// Answers request `index` with `status` and `body`; a status outside 2xx gives the error
  /// "HTTP <status>". Throws std::logic_error when the request was already answered.
  void Respond(size_t index, int status, std::string body);
  /// Fails request `index` with no answer and the error text `error`.
  void Fail(size_t index, std::string error);

 private:
  void Answer(size_t index, HttpResponse response);

  std::vector<FakeHttpRequest> requests_;
  std::vector<HttpCallback> callbacks_;
  std::vector<std::pair<size_t, HttpResponse>> answers_;
  int undelivered_ = 0;
};

}  // namespace zf
