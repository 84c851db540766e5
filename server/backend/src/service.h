#pragma once
// The service as a whole: the database, the backend on one port and the collector on another.

#include <memory>
#include <string>

#include "backend.h"
#include "collector.h"
#include "http_server.h"
#include "settings.h"

namespace zf::server {

class Service {
 public:
  /// Opens the database and brings its schema up to date. Throws DbError.
  explicit Service(ServerSettings settings);

  /// The backend port: POST /?request=ROUTE with a JSON body, and the game's event form post.
  HttpReply Backend(const HttpRequest& request);
  /// The collector port: POST /?request=ROUTE with a form, GET /dashboard and /dashboard.json.
  HttpReply Collector(const HttpRequest& request);

  const ServerSettings& settings() const { return settings_; }

 private:
  ServerSettings settings_;
  ConnectionPool pool_;
  class Backend backend_;
  class Collector collector_;
};

/// `url` with any password replaced by "***", fit for a log line.
std::string RedactUrl(const std::string& url);

}  // namespace zf::server
