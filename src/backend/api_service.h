#pragma once
// The one service through which features talk to the game's HTTP JSON backend.
//
// A feature names a route, passes the JSON body as text and a callback:
//
//   APIService::Instance(world()).MakeRequest(api::GET_MENU,
//       [self = Ref<Menu>(this)](std::optional<MenuData> data, const std::string& error) {
//         if (!self) return;                       // the menu is gone: a late answer is harmless
//         if (!data) { ...error path... return; }   // a missing record is a failure
//         ...
//       },
//       api::GetMenuBody(deviceId));
//
// The body is posted to `URL` + route with "Content-Type: application/json". The callback runs
// later, on the main thread during a frame, once: with the record and an empty error, or with
// no record and the error text. An empty answer gives neither. Any number of requests may be
// in flight; callbacks run in the order their answers complete.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "backend/api_routes.h"
#include "engine/engine.h"
#include "engine/json.h"
#include "platform/http.h"

namespace zf {

/// Receives the answer of one request: the record (absent on failure and for an empty answer)
/// and the error text (empty when there is none).
template <class T>
using ApiCallback = std::function<void(std::optional<T> record, const std::string& error)>;

class APIService : public Component {
 public:
  APIService() = default;
  ~APIService() override;

  /// Name of the object that Instance creates to hold the service.
  static constexpr std::string_view OBJECT_NAME = "APIService";

  /// Prefix of every request URL; the route is appended to it unchanged. Set from
  /// BackendConfig when the service is created; the view that holds the service may override it.
  std::string URL;

  /// The live service of `world`. When there is none, creates a root object "APIService" with
  /// a new service on it. Root objects stay loaded across view switches, so the service and
  /// the requests it runs outlive every view.
  static APIService& Instance(World& world);
  /// The recorded live service, or null.
  static APIService* instance() { return instance_; }

  /// Starts a request for `route` (a plain name, or a name with further query parameters such
  /// as "equip_item&debug=true") with `body` as its JSON text, and returns at once. The request
  /// runs as a routine of the service, so it outlives the caller; `callback` must make a late
  /// call harmless (capture a Ref, not `this`).
  template <json::Record T>
  void MakeRequest(std::string route, ApiCallback<T> callback, std::string body);

  /// The same, with the record type taken from the route table.
  template <class T>
  void MakeRequest(const api::Route<T>& route, std::type_identity_t<ApiCallback<T>> callback, std::string body) {
    MakeRequest<T>(std::string(route.name), std::move(callback), std::move(body));
  }

  /// Longest stretch of an unreadable answer that goes into the log.
  static constexpr size_t MAX_LOGGED_BODY = 4096;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  // The state of one exchange that the HTTP client and the waiting routine share. The client's
  // callback only writes here, so it stays harmless after the routine was dropped.
  struct Exchange {
    bool done = false;
    HttpResponse response;
  };

  template <json::Record T>
  Routine SendRequest(std::string route, ApiCallback<T> callback, std::string body);

  /// Posts `body` to URL + route and returns the exchange to wait on.
  std::shared_ptr<Exchange> Post(const std::string& route, std::string body);
  /// The error text of a failed exchange (the client's text, or the status when it gave none).
  static std::string FailureText(const HttpResponse& response);
  /// True for an answer that carries no JSON value at all.
  static bool IsEmptyAnswer(std::string_view body);
  /// Logs an answer that could not be read as its record.
  static void LogUnreadableAnswer(std::string_view body);

  static APIService* instance_;
};

template <json::Record T>
void APIService::MakeRequest(std::string route, ApiCallback<T> callback, std::string body) {
  if (isDestroyed() || !gameObject().activeInHierarchy()) {
    // A request on a service that cannot run routines would never answer; say so at once.
    const std::string error = "the request service is not active";
    Log::Error("Request failed: " + error);
    if (callback) callback(std::nullopt, error);
    return;
  }
  StartRoutine(SendRequest<T>(std::move(route), std::move(callback), std::move(body)));
}

template <json::Record T>
Routine APIService::SendRequest(std::string route, ApiCallback<T> callback, std::string body) {
  std::shared_ptr<Exchange> exchange = Post(route, std::move(body));
  // The awaiter is a named local on purpose: g++ 12 destroys the temporaries of a co_await
  // expression twice, which would drop a captured shared_ptr's count one time too many. The
  // frame keeps `exchange` alive, so the predicate holds a plain pointer.
  auto answered = WaitUntil([e = exchange.get()] { return e->done; });
  co_await answered;

  const HttpResponse& response = exchange->response;
  if (!response.ok()) {
    const std::string error = FailureText(response);
    Log::Error("Request failed: " + error);
    if (callback) callback(std::nullopt, error);
    co_return;
  }
  if (IsEmptyAnswer(response.body)) {
    if (callback) callback(std::nullopt, std::string());
    co_return;
  }
  T record{};
  std::string parseError;
  if (!json::ReadJsonRecord(response.body, record, parseError)) {
    LogUnreadableAnswer(response.body);
    if (callback) callback(std::nullopt, "Failed to parse response: " + parseError);
    co_return;
  }
  if (callback) callback(std::move(record), std::string());
}

}  // namespace zf
