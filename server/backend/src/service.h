#pragma once
// The service as a whole: the database, the backend on one port, the collector on another, and
// the makers' dashboard (with the background roll-up of its figures) on a third.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "backend.h"
#include "collector.h"
#include "dashboard.h"
#include "database_work.h"
#include "http_server.h"
#include "rollup.h"
#include "settings.h"

namespace zf::server {

class Service {
 public:
  /// Opens the database and brings its schema up to date. Throws DbError.
  explicit Service(ServerSettings settings);

  /// The backend port: POST /?request=ROUTE with a JSON body, and the game's event form post.
  /// Answered once its database work is done (see database_work.h).
  void Backend(HttpRequest request, Respond respond);
  /// The collector port: POST /?request=ROUTE with a form.
  void Collector(HttpRequest request, Respond respond);
  /// The dashboard port (see dashboard.h); only when the dashboard is on.
  HttpReply Dashboard(const HttpRequest& request);

  /// The dashboard is served by a process with a collector port and an operator password.
  bool dashboardOn() const { return dashboard_ != nullptr; }
  const ServerSettings& settings() const { return settings_; }

 private:
  /// Answers a CORS preflight, or adds the CORS headers to `reply`, for the listed origins.
  bool Preflight(const HttpRequest& request, HttpReply& reply) const;
  void AllowOrigin(const std::string& origin, HttpReply& reply) const;
  /// The paths both ports serve; `post` answers the port's routes as database work, but the
  /// route `withoutDatabase` at once; `writes` tells the routes that always write.
  void Route(HttpRequest request, Respond respond,
             std::function<HttpReply(const std::string&, const std::string&)> post,
             const std::function<bool(const std::string&)>& writes, std::string_view withoutDatabase = {});

  ServerSettings settings_;
  ConnectionPool pool_;
  class Backend backend_;
  class Collector collector_;
  std::unique_ptr<class Dashboard> dashboard_;
  std::unique_ptr<Rollup> rollup_;
  // Last: its threads stop before anything they use goes.
  DatabaseWork work_;
};

/// `url` with any password replaced by "***", fit for a log line.
std::string RedactUrl(const std::string& url);

}  // namespace zf::server
