/*
 * Sends each request to the backend or the collector by its path, its method and the "request"
 * value of its query. Both work on one connection pool, and the constructor migrates the database
 * before a request can reach them.
 */
#include "service.h"

namespace zf::server {

namespace {

struct Target {
  std::string path;
  std::string query;
};

Target Split(const std::string& target) {
  const auto q = target.find('?');
  if (q == std::string::npos) return {target, ""};
  return {target.substr(0, q), target.substr(q + 1)};
}

HttpReply Health() { return JsonReply({{"success", true}}); }

}  // namespace

// Members are built in the order of their declaration: the settings come first because the pool's
// URL is taken from them, and the pool precedes the two objects that receive it.
Service::Service(ServerSettings settings)
    : settings_(std::move(settings)),
      pool_(settings_.EffectiveDatabaseUrl(), static_cast<size_t>(settings_.threads)),
      backend_(pool_, settings_),
      collector_(pool_) {
  auto c = pool_.Borrow();
  Migrate(*c);
}

HttpReply Service::Backend(const HttpRequest& request) {
  const Target t = Split(request.target);
  if (t.path == "/health" && request.method == "GET") return Health();
  if (t.path != "/") return Refusal("Not found.", 404);
  if (request.method != "POST") return Refusal("Send the request as a POST.", 405);
  const auto route = QueryValue(t.query, "request");
  if (!route) return Refusal("Unknown request.", 404);
  if (*route == "add_event") return backend_.AddEvent(request.body);
  return backend_.Handle(*route, request.body);
}

HttpReply Service::Collector(const HttpRequest& request) {
  const Target t = Split(request.target);
  if (request.method == "GET") {
    if (t.path == "/health") return Health();
    if (t.path == "/dashboard" || t.path == "/dashboard/") return collector_.DashboardPage(Backend::Now());
    if (t.path == "/dashboard.json") return collector_.DashboardJson(Backend::Now());
  }
  // The GET pages are matched only above, so a POST to /dashboard gets 404, while a GET of "/"
  // gets 405.
  if (t.path != "/") return Refusal("Not found.", 404);
  if (request.method != "POST") return Refusal("Send the request as a POST.", 405);
  const auto route = QueryValue(t.query, "request");
  if (!route) return Refusal("Unknown request.", 404);
  return collector_.Post(*route, request.body);
}

std::string RedactUrl(const std::string& url) {
  const auto scheme = url.find("://");
  const auto at = url.find('@');
  if (scheme == std::string::npos || at == std::string::npos || at < scheme) return url;
  const auto colon = url.find(':', scheme + 3);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

}  // namespace zf::server
