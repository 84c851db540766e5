/*
 * Sends HTTP POSTs through the browser's fetch and hands each result to its callback later, from
 * Poll. PostRaw and PostForm both go to Impl::Start, which either queues a failure at once or
 * starts a fetch; Finish turns the browser's answer into an HttpResponse in the same ready queue.
 * No callback runs inside the browser's handler, so answers arrive only if Poll keeps being
 * called.
 */
#include "runtime/web/fetch_http_client.h"

#include <emscripten.h>
#include <emscripten/fetch.h>

#include <cstring>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "runtime/net/http_text.h"
#include "runtime/net/system_http_client.h"

namespace zf {
namespace {

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Emscripten's fetch runs on XMLHttpRequest, which node (the headless runner) does not have.
EM_JS(int, zf_has_xhr, (), { return typeof XMLHttpRequest != "undefined" ? 1 : 0; });

}  // namespace

struct FetchHttpClient::Impl {
  // One request: its body and headers stay alive while the browser sends them.
  struct Request {
    // Weak, so that a request under way does not keep Impl alive after its client is gone; Finish
    // then gets null from lock().
    std::weak_ptr<Impl> owner;
    std::string body;
    std::vector<std::string> headerTexts;
    std::vector<const char*> headers;
    HttpCallback callback;
  };

  FetchHttpOptions options;
  std::vector<std::pair<HttpCallback, HttpResponse>> ready;
  int inFlight = 0;
  bool polling = false;

  // Handles success and failure alike, so the status decides: 200 to 299 leaves error empty, 0
  // means no answer, and another such as 404 sets error but keeps the body. A body over
  // maxResponseBytes is dropped whatever the status.
  static void Finish(emscripten_fetch_t* fetch) {
    auto* request = static_cast<Request*>(fetch->userData);
    if (auto impl = request->owner.lock()) {
      HttpResponse response;
      response.status = fetch->status;
      const auto bytes = static_cast<size_t>(fetch->numBytes);
      if (bytes > impl->options.maxResponseBytes) {
        response.error = "Response too large";
      } else {
        if (fetch->data != nullptr && bytes > 0) response.body.assign(fetch->data, bytes);
        if (fetch->status == 0)
          response.error = "No answer from " + std::string(fetch->url ? fetch->url : "the server");
        else if (fetch->status < 200 || fetch->status >= 300)
          response.error = HttpStatusError(fetch->status, fetch->statusText);
      }
      --impl->inFlight;
      impl->ready.emplace_back(std::move(request->callback), std::move(response));
    }
    // Start handed the request over through userData, so it is freed here, whether or not the
    // owner still exists.
    delete request;
    emscripten_fetch_close(fetch);
  }

  void Start(std::weak_ptr<Impl> self, const std::string& url, std::string body, const HttpHeaders& headers,
             HttpCallback callback) {
    if (zf_has_xhr() == 0) {
      HttpResponse failed;
      failed.error = "No HTTP in this environment";
      ready.emplace_back(std::move(callback), std::move(failed));
      return;
    }
    for (const auto& [name, value] : headers) {
      if (HasLineBreak(name) || HasLineBreak(value) || name.empty()) {
        Log::Warning("HTTP request to " + url + " not sent: a header holds a line break");
        HttpResponse failed;
        failed.error = "Invalid header";
        ready.emplace_back(std::move(callback), std::move(failed));
        return;
      }
    }
    auto* request = new Request{std::move(self), std::move(body), {}, {}, std::move(callback)};
    for (const auto& [name, value] : headers) {
      request->headerTexts.push_back(name);
      request->headerTexts.push_back(value);
    }
    // Pointers are taken only when headerTexts is complete: a push_back that grows the vector
    // moves the strings, and a short string's characters can live inside the string object. One
    // header gives name, value, null.
    for (const std::string& text : request->headerTexts) request->headers.push_back(text.c_str());
    request->headers.push_back(nullptr);

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "POST");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.requestData = request->body.data();
    attr.requestDataSize = request->body.size();
    attr.requestHeaders = request->headers.data();
    attr.timeoutMSecs = options.timeoutMs;
    attr.userData = request;
    attr.onsuccess = Finish;
    attr.onerror = Finish;
    // Counted before the fetch starts, so the count is already in place when Finish takes it off.
    ++inFlight;
    emscripten_fetch(&attr, url.c_str());
  }
};

FetchHttpClient::FetchHttpClient(FetchHttpOptions options) : impl_(std::make_shared<Impl>()) {
  impl_->options = options;
}

// The browser may still answer requests in flight: their answers find no owner and are dropped.
FetchHttpClient::~FetchHttpClient() = default;

void FetchHttpClient::PostRaw(const std::string& url, const std::string& body, const HttpHeaders& headers,
                              HttpCallback callback) {
  impl_->Start(impl_, url, body, headers, std::move(callback));
}

void FetchHttpClient::PostForm(const std::string& url, const HttpFields& fields, HttpCallback callback) {
  impl_->Start(impl_, url, FormUrlEncode(fields), {{"Content-Type", "application/x-www-form-urlencoded"}},
               std::move(callback));
}

void FetchHttpClient::Poll() {
  if (impl_->polling) return;  // a callback that polls again
  impl_->polling = true;
  // The batch is moved out first because a callback may post again and append to ready, which
  // could invalidate the iterators of a loop over it. What it adds waits for the next Poll.
  auto done = std::move(impl_->ready);
  impl_->ready.clear();
  for (auto& [callback, response] : done)
    if (callback) callback(response);
  impl_->polling = false;
}

// A finished request moves from inFlight to ready, so it stays counted until Poll takes its batch.
int FetchHttpClient::pendingCount() const { return impl_->inFlight + static_cast<int>(impl_->ready.size()); }

std::unique_ptr<IHttpClient> MakeSystemHttpClient() { return std::make_unique<FetchHttpClient>(); }

}  // namespace zf
