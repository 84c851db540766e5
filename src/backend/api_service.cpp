/*
 * Finds or creates the request service, keeps track of the live one and does the untyped half of
 * each request. The static `instance_` is recorded by Awake or by a search in Instance, and is
 * dropped when that service goes. Post starts the exchange that the routine in the header waits
 * on; the helpers below then name the failure, spot a blank answer or log an unreadable one.
 */
#include "backend/api_service.h"

#include <cctype>

#include "endpoints/backend_config.h"

namespace zf {

APIService* APIService::instance_ = nullptr;

APIService::~APIService() {
  // Compared with `this` so that a duplicate being removed cannot clear the record of the service
  // that stays.
  if (instance_ == this) instance_ = nullptr;
}

APIService& APIService::Instance(World& world) {
  // The pointer is shared by all worlds, so a live service is used only if it belongs to the world
  // asked for.
  if (instance_ && !instance_->isDestroyed() && &instance_->world() == &world) return *instance_;
  // A service of this world that is not the recorded one (another world made its own since).
  if (APIService* found = world.FindObjectOfType<APIService>(true)) {
    instance_ = found;
    return *found;
  }
  GameObject& holder = world.CreateObject(std::string(OBJECT_NAME));
  return holder.AddComponent<APIService>();
}

void APIService::Awake() {
  if (instance_ && instance_ != this && !instance_->isDestroyed() && &instance_->world() == &world()) {
    // The first service wins; a later one (say, one placed in a view built after the first
    // request) removes itself and never handles a request.
    world().Destroy(&gameObject());
    return;
  }
  instance_ = this;
  const std::string baseUrl = BackendConfig::BaseUrl(world().services().settings);
  URL = BackendConfig::RequestPrefix(baseUrl);
  Log::Info("Backend base URL: " + baseUrl);
}

void APIService::OnDestroy() {
  if (instance_ == this) instance_ = nullptr;
}

std::shared_ptr<APIService::Exchange> APIService::Post(const std::string& route, std::string body) {
  auto exchange = std::make_shared<Exchange>();
  IHttpClient* http = world().services().http;
  if (!http) {
    // The exchange comes back already done, so the waiting routine ends with this error instead of
    // waiting forever.
    exchange->response.error = "No HTTP client";
    exchange->done = true;
    return exchange;
  }
  http->PostRaw(URL + route, body, {{"Content-Type", "application/json"}}, [exchange](const HttpResponse& response) {
    // The response is stored before `done` is set, because the routine reads it as soon as `done`
    // is true.
    exchange->response = response;
    exchange->done = true;
  });
  return exchange;
}

std::string APIService::FailureText(const HttpResponse& response) {
  // The client's own text wins; a bare status 500 gives "HTTP 500", and 0 means no status arrived.
  if (!response.error.empty()) return response.error;
  if (response.status != 0) return "HTTP " + std::to_string(response.status);
  return "No answer from the server";
}

bool APIService::IsEmptyAnswer(std::string_view body) {
  for (char c : body)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

void APIService::LogUnreadableAnswer(std::string_view body) {
  if (body.size() <= MAX_LOGGED_BODY) {
    Log::Error(body);
    return;
  }
  // A body of 5000 bytes is logged as its first 4096, then "... (5000 bytes)", the full size.
  Log::Error(std::string(body.substr(0, MAX_LOGGED_BODY)) + "... (" + std::to_string(body.size()) + " bytes)");
}

}  // namespace zf
