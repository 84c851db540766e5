#include "runtime/net/curl_http_client.h"
#include "runtime/net/system_http_client.h"

#include <curl/curl.h>

#include <cctype>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "runtime/net/http_text.h"

namespace zf {
namespace {

void EnsureCurlInitialised() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) Log::Error("libcurl could not be initialised");
  });
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

struct CurlHttpClient::Impl {
  // One transfer. Owned by `transfers`; curl holds a raw pointer to it (for the write and
  // header callbacks) only while the easy handle is in the multi handle.
  struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    std::string received;
    std::string statusLine;
    size_t maxBytes = 0;
    bool tooLarge = false;
    HttpCallback callback;

    ~Transfer() {
      if (easy) curl_easy_cleanup(easy);
      if (headers) curl_slist_free_all(headers);
    }
  };

  CurlHttpOptions options;
  CURLM* multi = nullptr;
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers;
  // Answers waiting for the next Poll: requests that could not even be started.
  std::vector<std::pair<HttpCallback, HttpResponse>> early;
  bool polling = false;
  // Finished transfers taken out of `transfers` whose callbacks have not run yet.
  int delivering = 0;

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (t->received.size() + bytes > t->maxBytes) {
      t->tooLarge = true;
      return 0;  // aborts the transfer with a write error
    }
    t->received.append(data, bytes);
    return bytes;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    std::string_view line(data, bytes);
    // Every status line resets it: after "HTTP/1.1 100 Continue" the final one follows.
    if (line.starts_with("HTTP/")) {
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
      t->statusLine = std::string(line);
    }
    return bytes;
  }

  void FailLater(HttpCallback callback, std::string error) {
    HttpResponse r;
    r.error = std::move(error);
    early.emplace_back(std::move(callback), std::move(r));
  }

  void Start(const std::string& url, std::string body, const HttpHeaders& headers, HttpCallback callback) {
    if (!multi) return FailLater(std::move(callback), "HTTP client is not available");
    auto t = std::make_unique<Transfer>();
    t->easy = curl_easy_init();
    if (!t->easy) return FailLater(std::move(callback), "Could not create an HTTP request");
    t->body = std::move(body);
    t->maxBytes = options.maxResponseBytes;
    t->callback = std::move(callback);

    bool hasContentType = false;
    for (const auto& [name, value] : headers) {
      if (name.empty() || HasLineBreak(name) || HasLineBreak(value)) {
        Log::Warning("HTTP header skipped, its name or value is empty or has a line break: " + name);
        continue;
      }
      if (EqualNoCase(name, "Content-Type")) hasContentType = true;
      t->headers = curl_slist_append(t->headers, (name + ": " + value).c_str());
    }
    // No content type is sent unless the caller names one (curl would claim a form).
    if (!hasContentType) t->headers = curl_slist_append(t->headers, "Content-Type:");
    // A server that ignores "Expect: 100-continue" would stall larger uploads for a second.
    t->headers = curl_slist_append(t->headers, "Expect:");

    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    // No SIGALRM for resolver time-outs: a signal would interrupt whichever game thread it hits.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(e, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif

    if (curl_multi_add_handle(multi, e) != CURLM_OK)
      return FailLater(std::move(t->callback), "Could not start an HTTP request");
    transfers.emplace(e, std::move(t));
  }

  // Collects the finished transfers, removing them from curl before any callback runs.
  std::vector<std::pair<HttpCallback, HttpResponse>> Harvest() {
    std::vector<std::pair<HttpCallback, HttpResponse>> done = std::move(early);
    early.clear();
    if (!multi) return done;
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* e = msg->easy_handle;
      const CURLcode code = msg->data.result;
      auto it = transfers.find(e);
      curl_multi_remove_handle(multi, e);
      if (it == transfers.end()) continue;
      Transfer& t = *it->second;
      HttpResponse r;
      long status = 0;
      curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
      r.status = static_cast<int>(status);
      if (code != CURLE_OK) {
        r.error = t.tooLarge ? "Response too large" : curl_easy_strerror(code);
      } else if (r.status < 200 || r.status >= 300) {
        r.error = HttpStatusError(r.status, t.statusLine);
      }
      r.body = std::move(t.received);
      done.emplace_back(std::move(t.callback), std::move(r));
      transfers.erase(it);
    }
    return done;
  }

  ~Impl() {
    for (auto& [easy, t] : transfers)
      if (multi) curl_multi_remove_handle(multi, easy);
    transfers.clear();
    if (multi) curl_multi_cleanup(multi);
  }
};

CurlHttpClient::CurlHttpClient(CurlHttpOptions options) : impl_(std::make_unique<Impl>()) {
  EnsureCurlInitialised();
  impl_->options = options;
  impl_->multi = curl_multi_init();
  if (!impl_->multi) Log::Error("libcurl could not create its request set; every request will fail");
}

CurlHttpClient::~CurlHttpClient() = default;

void CurlHttpClient::PostRaw(const std::string& url, const std::string& body, const HttpHeaders& headers,
                             HttpCallback callback) {
  impl_->Start(url, body, headers, std::move(callback));
}

void CurlHttpClient::PostForm(const std::string& url, const HttpFields& fields, HttpCallback callback) {
  impl_->Start(url, FormUrlEncode(fields), {{"Content-Type", "application/x-www-form-urlencoded"}},
               std::move(callback));
}

void CurlHttpClient::Poll() {
  // A callback that polls again would reap transfers under the outer loop's feet.
  if (impl_->polling) return;
  impl_->polling = true;
  struct Reset {
    Impl& impl;
    ~Reset() {
      impl.polling = false;
      impl.delivering = 0;
    }
  } reset{*impl_};
  auto done = impl_->Harvest();
  impl_->delivering = static_cast<int>(done.size());
  for (auto& [callback, response] : done) {
    --impl_->delivering;
    if (callback) callback(response);
  }
}

int CurlHttpClient::pendingCount() const {
  return static_cast<int>(impl_->transfers.size() + impl_->early.size()) + impl_->delivering;
}

}  // namespace zf

namespace zf {

std::unique_ptr<IHttpClient> MakeSystemHttpClient() { return std::make_unique<CurlHttpClient>(); }

}  // namespace zf
