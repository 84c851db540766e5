/*
 * Keeps the posted requests, their callbacks under the same index and the queued answers in three
 * lists, with no network behind them. PostRaw and PostForm append to the first two; Respond and
 * Fail go through Answer, which marks the request and queues its response. Poll then takes the
 * queue and runs the callbacks, so a test has to post, answer and poll in that order.
 */
#include "runtime/net/fake_http_client.h"

#include <cctype>
#include <stdexcept>

#include "runtime/net/http_text.h"

namespace zf {

std::string FakeHttpRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (EqualNoCase(key, name)) return value;
  return {};
}

std::string FakeHttpRequest::Field(std::string_view name) const {
  for (const auto& [key, value] : fields)
    if (key == name) return value;
  return {};
}

void FakeHttpClient::PostRaw(const std::string& url, const std::string& body, const HttpHeaders& headers,
                             HttpCallback callback) {
  FakeHttpRequest r;
  r.url = url;
  r.body = body;
  r.headers = headers;
  requests_.push_back(std::move(r));
  callbacks_.push_back(std::move(callback));
  ++undelivered_;
}

void FakeHttpClient::PostForm(const std::string& url, const HttpFields& fields, HttpCallback callback) {
  FakeHttpRequest r;
  r.url = url;
  r.body = FormUrlEncode(fields);
  r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  r.fields = fields;
  r.isForm = true;
  requests_.push_back(std::move(r));
  callbacks_.push_back(std::move(callback));
  ++undelivered_;
}

// The reference points into requests_, so a later post, which may move the elements, can leave it
// dangling.
const FakeHttpRequest& FakeHttpClient::request(size_t index) const {
  if (index >= requests_.size())
    throw std::out_of_range("no HTTP request " + std::to_string(index) + " (there are " +
                            std::to_string(requests_.size()) + ")");
  return requests_[index];
}

const FakeHttpRequest& FakeHttpClient::last() const {
  if (requests_.empty()) throw std::out_of_range("no HTTP request was made");
  return requests_.back();
}

void FakeHttpClient::Respond(size_t index, int status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.body = std::move(body);
  // 204 leaves the error unset, while 404 gives "HTTP 404", as no status line is passed.
  if (status < 200 || status >= 300) response.error = HttpStatusError(status);
  Answer(index, std::move(response));
}

void FakeHttpClient::Fail(size_t index, std::string error) {
  HttpResponse response;
  response.error = std::move(error);
  Answer(index, std::move(response));
}

// Respond and Fail both end here, so a second answer to one index throws and its callback runs at
// most once.
void FakeHttpClient::Answer(size_t index, HttpResponse response) {
  request(index);  // range check
  if (requests_[index].answered)
    throw std::logic_error("HTTP request " + std::to_string(index) + " was already answered");
  requests_[index].answered = true;
  answers_.emplace_back(index, std::move(response));
}

void FakeHttpClient::Poll() {
  // Callbacks may post new requests or give new answers; those wait for the next Poll.
  auto due = std::move(answers_);
  answers_.clear();
  for (auto& [index, response] : due) {
    // The callback is moved out before it runs, because it may post a request and so make
    // callbacks_ reallocate. The count drops first as well, so pendingCount no longer includes
    // this request inside its own callback.
    HttpCallback callback = std::move(callbacks_[index]);
    callbacks_[index] = nullptr;
    --undelivered_;
    if (callback) callback(response);
  }
}

int FakeHttpClient::pendingCount() const { return undelivered_; }

}  // namespace zf
