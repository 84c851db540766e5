/*
 * Ties the server's parts together over one connection pool and turns HTTP requests into replies.
 * A request to the backend or collector port goes through Route, which settles preflights, health
 * checks and unusable requests at once and hands most posts to work_ as database work. Except for
 * preflights, replies leave Route through a wrapper that adds the CORS headers. Dashboard requests
 * bypass Route and go to the dashboard object, which exists only when the settings call for it.
 * The constructor migrates the schema, so no request meets an outdated database.
 */
#include "service.h"

#include <algorithm>

#include "backend/api_routes.h"

namespace zf::server {

namespace {

struct Target {
  std::string path;
  std::string query;
};

// Cuts at the first '?': "/?request=add_event" gives path "/" and query "request=add_event".
// Without a '?' the query is empty.
Target Split(const std::string& target) {
  const auto q = target.find('?');
  if (q == std::string::npos) return {target, ""};
  return {target.substr(0, q), target.substr(q + 1)};
}

HttpReply Health() { return JsonReply({{"success", true}}); }

constexpr int kPreflightCacheSeconds = 600;

}  // namespace

namespace {
// Called from the initialiser of settings_, which the header declares before pool_, so the limit
// is set before the pool is constructed.
const ServerSettings& Applied(const ServerSettings& s) {
  SetWalCheckpointBytes(s.walCheckpointBytes);  // before the pool opens its first connection
  return s;
}
}  // namespace

Service::Service(ServerSettings settings)
    : settings_(Applied(settings)),
      pool_(settings_.EffectiveDatabaseUrl(),
            DatabaseWork::PoolSize(settings_.EffectiveDatabaseUrl(), static_cast<size_t>(settings_.threads),
                                   settings_.databaseConnections)),
      backend_(pool_, settings_),
      collector_(pool_),
      work_(settings_.EffectiveDatabaseUrl(), settings_.databaseConnections) {
  {
    auto c = pool_.Borrow();
    Migrate(*c);
  }
  // Port 0 counts as on here; a port set to "off" is -1 and fails the test.
  if (settings_.collectorPort >= 0 && settings_.dashboardPort >= 0 && !settings_.dashboardPasswordHash.empty()) {
    dashboard_ = std::make_unique<class Dashboard>(settings_);
    rollup_ =
        std::make_unique<Rollup>(settings_.EffectiveDatabaseUrl(), settings_.rollupSeconds, settings_.rollupLagSeconds);
  }
}

// True means `reply` is final and Route must stop. Origins are compared as whole text, so the same
// host on another port is not a match.
bool Service::Preflight(const HttpRequest& request, HttpReply& reply) const {
  if (request.method != "OPTIONS") return false;
  const bool listed = std::find(settings_.corsOrigins.begin(), settings_.corsOrigins.end(), request.origin) !=
                      settings_.corsOrigins.end();
  if (!listed) {
    reply = Refusal("This origin may not call the service.", 403);
    return true;
  }
  reply = HttpReply{.status = 204, .contentType = "text/plain", .body = "", .headers = {}};
  // Needed here because Route sends a preflight's reply directly, not through its `answer`
  // wrapper.
  AllowOrigin(request.origin, reply);
  reply.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
  reply.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
  reply.headers.emplace_back("Access-Control-Max-Age", std::to_string(kPreflightCacheSeconds));
  return true;
}

void Service::AllowOrigin(const std::string& origin, HttpReply& reply) const {
  if (settings_.corsOrigins.empty()) return;
  // Caches must keep answers apart by origin, listed or not.
  reply.headers.emplace_back("Vary", "Origin");
  if (origin.empty() ||
      std::find(settings_.corsOrigins.begin(), settings_.corsOrigins.end(), origin) == settings_.corsOrigins.end())
    return;
  reply.headers.emplace_back("Access-Control-Allow-Origin", origin);
}

// The paths both the backend and the collector serve: GET /health and POST /?request=ROUTE.
void Service::Route(HttpRequest request, Respond respond,
                    std::function<HttpReply(const std::string&, const std::string&)> post,
                    const std::function<bool(const std::string&)>& writes, std::string_view withoutDatabase) {
  HttpReply reply;
  if (Preflight(request, reply)) return respond(std::move(reply));
  // Takes over `respond`, so the paths below must reply through `answer`. It keeps its own copy of
  // the origin because queued work may reply after the request is gone.
  auto answer = [this, origin = request.origin, respond = std::move(respond)](HttpReply r) {
    AllowOrigin(origin, r);
    respond(std::move(r));
  };
  const Target t = Split(request.target);
  // A POST to /health fails this test and gets the 404 below.
  if (t.path == "/health" && request.method == "GET") return answer(Health());
  if (t.path != "/") return answer(Refusal("Not found.", 404));
  if (request.method != "POST") return answer(Refusal("Send the request as a POST.", 405));
  auto route = QueryValue(t.query, "request");
  if (!route) return answer(Refusal("Unknown request.", 404));
  if (*route == withoutDatabase) return answer(post(*route, request.body));
  // Asked before `route` is moved into the job: as an argument of the Run call it might read a
  // moved-from string.
  const bool writer = writes(*route);
  work_.Run(
      [post = std::move(post), route = std::move(*route), body = std::move(request.body)] { return post(route, body); },
      std::move(answer), writer);
}

void Service::Backend(HttpRequest request, Respond respond) {
  Route(
      std::move(request), std::move(respond),
      [this](const std::string& route, const std::string& body) {
        if (route == "add_event") return backend_.AddEvent(body);
        return backend_.Handle(route, body);
      },
      [](const std::string& route) { return server::Backend::AlwaysWrites(route); },
      api::GET_VERSION.name);  // reads only the settings
}

void Service::Collector(HttpRequest request, Respond respond) {
  Route(
      std::move(request), std::move(respond),
      [this](const std::string& route, const std::string& body) { return collector_.Post(route, body); },
      [](const std::string&) { return true; });  // every post stores something
}

HttpReply Service::Dashboard(const HttpRequest& request) {
  if (!dashboard_) return Refusal("Not found.", 404);
  return dashboard_->Handle(request);
}

std::string RedactUrl(const std::string& url) {
  const auto scheme = url.find("://");
  const auto at = url.find('@');
  if (scheme == std::string::npos || at == std::string::npos || at < scheme) return url;
  const auto colon = url.find(':', scheme + 3);
  // A first colon beyond the '@' belongs to the port, so there is no password to hide.
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

}  // namespace zf::server
