#pragma once
// The service as a whole: the database, the backend on one port, the collector on another, and
// the makers' dashboard (with the background roll-up of its figures) on a third.

#include <memory>
#include <string>

#include "backend.h"
#include "collector.h"
#include "dashboard.h"
#include "http_server.h"
#include "rollup.h"
#include "settings.h"

namespace zf::server {

class Service {
 public:
  /// Opens the database and brings its schema up to date. Throws DbError.
  explicit Service(ServerSettings settings);

  /// The backend port: POST /?request=ROUTE with a JSON body, and the game's event form post.
  HttpReply Backend(const HttpRequest& request);
  /// The collector port: POST /?request=ROUTE with a form.
  HttpReply Collector(const HttpRequest& request);
  /// The dashboard port (see dashboard.h); only when the dashboard is on.
  HttpReply Dashboard(const HttpRequest& request);

  /// The dashboard is served by a process with a collector port and an operator password.
  bool dashboardOn() const { return dashboard_ != nullptr; }
  const ServerSettings& settings() const { return settings_; }

 private:
  /// Answers a CORS preflight, or adds the CORS headers to `reply`, for the listed origins.
  bool Preflight(const HttpRequest& request, HttpReply& reply) const;
  void AllowOrigin(const HttpRequest& request, HttpReply& reply) const;

  ServerSettings settings_;
  ConnectionPool pool_;
  class Backend backend_;
  class Collector collector_;
  std::unique_ptr<class Dashboard> dashboard_;
  std::unique_ptr<Rollup> rollup_;
};

/// `url` with any password replaced by "***", fit for a log line.
std::string RedactUrl(const std::string& url);

}  // namespace zf::server
