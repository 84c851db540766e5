#pragma once
// HTTP/1.1 on Boost.Beast: keep-alive, one event loop per thread (each connection stays on the
// loop that accepted it), a body size limit, a per-address rate limit per port, and a clean stop
// on SIGTERM that finishes the requests in flight. Beast stays inside http_server.cpp.

#include <functional>
#include <memory>
#include <string>

#include "reply.h"

namespace zf::server {

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // path and query, as sent
  std::string body;
  std::string client;  // the peer's address
  std::string origin;  // the Origin header, empty when absent
  std::string cookie;  // the Cookie header, empty when absent
};

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;
/// Sends the answer to a request; called once, from any thread.
using Respond = std::function<void(HttpReply)>;
/// A handler that may answer later (after database work on another thread): it calls
/// `respond` once, at once or from any thread. The connection waits for it meanwhile without
/// holding its thread, and a stop waits for it too.
using AsyncHttpHandler = std::function<void(HttpRequest, Respond)>;

struct HttpServerOptions {
  int threads = 4;
  size_t maxBodyBytes = 16 * 1024;
  /// Requests per second per client address; 0 turns the limit off.
  double rateLimit = 0;
  double rateBurst = 1;
  /// Behind a load balancer every request comes from its address; when set, the client is the
  /// last address of the X-Forwarded-For header that the balancer adds. Only for a service that
  /// nothing but the balancer can reach: otherwise any client could name any address.
  bool trustForwardedFor = false;
};

/// How one port is served.
struct ListenOptions {
  /// Served by a thread of its own instead of the request threads, so that whatever it does
  /// never holds up the other ports (the dashboard).
  bool ownThread = false;
};

class HttpServer {
 public:
  explicit HttpServer(HttpServerOptions options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  /// Listens on `host`:`port` (0 picks a free port) and returns the port. Each port keeps its
  /// own rate-limit buckets. Throws std::runtime_error when the address cannot be bound.
  int Listen(const std::string& host, int port, HttpHandler handler, ListenOptions options = {});
  /// The same with a handler that may answer later.
  int ListenAsync(const std::string& host, int port, AsyncHttpHandler handler, ListenOptions options = {});
  /// Serves until SIGTERM or SIGINT: then stops accepting, closes idle connections, lets every
  /// request in flight finish (at most kStopGraceSeconds) and returns.
  void Run();

  static constexpr int kStopGraceSeconds = 10;

  /// Raises the process's open-file limit to its hard limit where allowed; returns the limit in
  /// force.
  static long RaiseFileLimit();

  /// The Beast side, defined in http_server.cpp only.
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zf::server
