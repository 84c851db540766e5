/*
 * Serves HTTP on one or more ports with a fixed set of event loops, each run by one thread. Ports
 * are opened first; Run then starts accepting, and each accepted socket becomes a Session tied to
 * one loop, which reads a request, checks the port's rate limit, calls the port's handler and
 * writes the answer. A handler may answer from another thread: the answer is carried back to the
 * session's loop, so session state needs no lock. SIGTERM or SIGINT starts the stop, and Run
 * returns once the loops run dry or a grace period ends.
 */
#include "http_server.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sys/resource.h>

namespace zf::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Set once when a request's read begins and again when its answer is sent, so header and body
// together must arrive within it; it is not renewed by each packet.
constexpr auto kIdleTimeout = std::chrono::seconds(30);
constexpr size_t kHeaderLimit = 8 * 1024;
constexpr size_t kMaxTrackedClients = 10'000;
constexpr size_t kLoggedReplyBytes = 160;
constexpr size_t kLoggedTargetBytes = 80;

// Token buckets per client address.
class RateLimiter {
 public:
  // Allow takes a whole token, so a burst below 1 would refuse every request; it is raised to 1.
  RateLimiter(double rate, double burst) : rate_(rate), burst_(std::max(burst, 1.0)) {}
  bool Allow(const std::string& client) {
    // A rate of zero or less turns the limit off, and no bucket is kept.
    if (rate_ <= 0) return true;
    const auto now = std::chrono::steady_clock::now();
    // Sessions of one port can run on different loops' threads and share these buckets.
    std::lock_guard lock(mutex_);
    if (buckets_.size() > kMaxTrackedClients) Prune(now);
    auto [it, fresh] = buckets_.try_emplace(client, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
      // Refills for the time since the last request, up to the burst. With rate 5 and burst 10, an
      // empty bucket after 0.5 s holds 2.5 tokens: two requests pass, and a third at that moment
      // finds 0.5 and is refused.
      b.tokens = std::min(burst_, b.tokens + rate_ * std::chrono::duration<double>(now - b.last).count());
      b.last = now;
    }
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
  }

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point last;
  };
  // Buckets that would be full again hold nothing worth keeping.
  void Prune(std::chrono::steady_clock::time_point now) {
    for (auto it = buckets_.begin(); it != buckets_.end();)
      if (it->second.tokens + rate_ * std::chrono::duration<double>(now - it->second.last).count() >= burst_)
        it = buckets_.erase(it);
      else
        ++it;
  }
  double rate_, burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace

class Session;

struct HttpServer::Impl {
  // The initializer of `signals` also creates loops[0], so `loops` must stay declared before
  // `signals`. The body adds the remaining loops: 4 threads give 4 loops, and 0 or less still
  // gives one.
  explicit Impl(HttpServerOptions o)
      : options(o), signals(*loops.emplace_back(std::make_unique<asio::io_context>(1)), SIGTERM, SIGINT) {
    for (int i = 1; i < std::max(options.threads, 1); ++i) loops.push_back(std::make_unique<asio::io_context>(1));
  }

  struct Listener {
    Listener(asio::io_context& ioc, AsyncHttpHandler h, const HttpServerOptions& o, asio::io_context* own)
        : acceptor(ioc), handler(std::move(h)), limiter(o.rateLimit, o.rateBurst), backoff(ioc), ownLoop(own) {}
    tcp::acceptor acceptor;
    AsyncHttpHandler handler;
    RateLimiter limiter;  // per port: the backend's players and the collector's posts never share a bucket
    asio::steady_timer backoff;
    // The current accept pause; zero means accepting normally, so it also tells whether the
    // file-limit warning was already logged.
    std::chrono::milliseconds wait{0};
    asio::io_context* ownLoop;  // set: every connection of this port lives on this loop
  };

  void Accept(Listener& l);
  void BeginStop();
  void Track(const std::shared_ptr<Session>& s) {
    std::lock_guard lock(sessionsMutex);
    // Every 256th connection sweeps out the entries of sessions that are gone, which bounds the
    // dead entries without walking the list on each accept.
    if (++tracked % kPruneEvery == 0) sessions.remove_if([](const std::weak_ptr<Session>& w) { return w.expired(); });
    sessions.push_back(s);
  }
  asio::io_context& NextLoop() { return *loops[next++ % loops.size()]; }

  static constexpr size_t kPruneEvery = 256;

  HttpServerOptions options;
  // The request threads' loops, one per thread; loops[0] also accepts and watches the signals.
  std::vector<std::unique_ptr<asio::io_context>> loops;
  // One loop for each port opened with `ownThread`; NextLoop does not hand these out, so other
  // ports' connections cannot hold them up.
  std::vector<std::unique_ptr<asio::io_context>> ownLoops;
  asio::signal_set signals;
  // A list, because pending accept handlers and sessions keep references to a listener, and adding
  // another must not move it.
  std::list<Listener> listeners;
  // Written by the thread that handles the signal and read by sessions on the other loops, hence
  // atomic.
  std::atomic<bool> stopping{false};
  size_t next = 0;  // only the accepting loop's thread touches it
  std::mutex sessionsMutex;
  // Weak, so that tracking does not prolong a connection: a session lives as long as a pending
  // operation or an unanswered request holds it.
  std::list<std::weak_ptr<Session>> sessions;
  size_t tracked = 0;
};

namespace {

constexpr auto kLingerTimeout = std::chrono::seconds(5);
constexpr size_t kLingerBytes = 32 << 20;
constexpr auto kFirstAcceptBackoff = std::chrono::milliseconds(10);
constexpr auto kLongestAcceptBackoff = std::chrono::milliseconds(1000);

}  // namespace

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, HttpServer::Impl& server, HttpServer::Impl::Listener& listener)
      : stream_(std::move(socket)), server_(server), listener_(listener) {
    // A peer that is already gone has no address to read. Such clients are all called "unknown"
    // and share one rate bucket.
    beast::error_code ec;
    const auto peer = stream_.socket().remote_endpoint(ec);
    client_ = ec ? std::string("unknown") : peer.address().to_string();
    stream_.socket().set_option(tcp::no_delay(true), ec);
  }

  void Start() {
    // The accept handler may run on another loop's thread; the first read is moved to the
    // session's own loop.
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Read(); });
  }

  /// Closes the connection unless a request is being answered (on the session's loop).
  void CloseIfIdle() {
    asio::post(stream_.get_executor(), [self = shared_from_this()] {
      if (!self->busy_) self->Close();
    });
  }

 private:
  void Read() {
    // A session tracked after BeginStop walked the list is not told to close, so it finds out
    // here.
    if (server_.stopping) return Close();
    // A parser handles one message, so each request gets a new one. `buffer_` is kept, since it
    // may already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(server_.options.maxBodyBytes);
    parser_->header_limit(kHeaderLimit);
    stream_.expires_after(kIdleTimeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, size_t) { self->OnHeader(ec); });
  }

  // A client that asks before sending its body ("Expect: 100-continue") is told to go on, or
  // would wait a second for nothing.
  void OnHeader(beast::error_code ec) {
    if (ec) return OnRead(ec);
    if (beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
      // Held by the handler, because the message must outlive the asynchronous write.
      auto goOn = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
      return http::async_write(stream_, *goOn, [self = shared_from_this(), goOn](beast::error_code e, size_t) {
        if (e) return self->Close();
        self->ReadBody();
      });
    }
    ReadBody();
  }

  void ReadBody() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted ||
        ec == asio::error::connection_reset || ec == asio::error::bad_descriptor)
      return Close();
    // The client may still be sending what it meant to: the answer goes out, then the rest is
    // read and dropped before the close, so the client sees the answer and not a reset.
    if (ec == http::error::body_limit) return Send(Refusal("The request body is too large.", 413), false, true);
    // Other parse errors end here, including a header beyond kHeaderLimit.
    if (ec) return Send(Refusal("The request is not valid HTTP.", 400), false, true);

    // The request is complete: from here until its answer is written, CloseIfIdle leaves the
    // connection open. A request still being read when the stop begins is dropped.
    busy_ = true;
    auto& req = parser_->get();
    std::string client = client_;
    if (server_.options.trustForwardedFor) {
      const std::string forwarded(req["X-Forwarded-For"]);
      // Takes the last entry, without its spaces: "a, b" is cut after the comma to " b" and then
      // to "b". With the header absent or the entry blank, the socket's address stays.
      const std::string last =
          forwarded.substr(forwarded.rfind(',') == std::string::npos ? 0 : forwarded.rfind(',') + 1);
      const auto b = last.find_first_not_of(' ');
      if (b != std::string::npos) client = last.substr(b, last.find_last_not_of(' ') - b + 1);
    }
    HttpRequest request{std::string(req.method_string()),
                        std::string(req.target()),
                        std::move(req.body()),
                        client,
                        std::string(req[http::field::origin]),
                        std::string(req[http::field::cookie])};
    const bool keepAlive = req.keep_alive();
    // The body has been read in full by now, so a refused client can keep its connection.
    if (!listener_.limiter.Allow(client))
      return Answer(request.method, request.target, client, keepAlive,
                    Refusal("Too many requests. Wait a moment and try again.", 429));
    // The answer may come from another thread: it is sent on this connection's loop, which
    // stays running for it (a stop waits for it too).
    auto once = std::make_shared<std::atomic<bool>>(false);
    auto work = std::make_shared<asio::executor_work_guard<asio::any_io_executor>>(stream_.get_executor());
    // Copies of `respond` share `once` and `work`: the first call through any copy answers, and
    // later ones do nothing.
    Respond respond = [self = shared_from_this(), once, work, method = request.method,
                       target = request.target.substr(0, kLoggedTargetBytes), client, keepAlive](HttpReply reply) {
      if (once->exchange(true)) return;
      // Runs at once when already on the session's loop, as when a handler answers before it
      // returns; otherwise it is queued there.
      asio::dispatch(self->stream_.get_executor(),
                     [self, work, method, target, client, keepAlive, reply = std::move(reply)]() mutable {
                       self->Answer(method, target, client, keepAlive, std::move(reply));
                       // Released only after Answer has started the write, which then keeps the
                       // loop running by itself.
                       work->reset();
                     });
    };
    // Once answered, the connection may be reading its next request: only copies are used here.
    const std::string method = request.method, target = request.target.substr(0, kLoggedTargetBytes);
    try {
      listener_.handler(std::move(request), respond);
    } catch (const std::exception& e) {
      spdlog::error("{} {} failed: {}", method, target, e.what());
      // Ignored if the handler had already answered before it threw.
      respond(InternalError());
    }
  }

  void Answer(const std::string& method, const std::string& target, const std::string& client, bool keepAlive,
              HttpReply reply) {
    // Refusals carry only the service's own words, never a value the client sent, so they can
    // go to the log as they are.
    if (reply.status >= 400)
      spdlog::info("{} {} from {}: {} {}", method, target.substr(0, kLoggedTargetBytes), client, reply.status,
                   reply.body.substr(0, kLoggedReplyBytes));
    Send(std::move(reply), keepAlive, false);
  }

  void Send(HttpReply reply, bool keepAlive, bool linger) {
    // Refusals sent straight from OnRead have not set this yet.
    busy_ = true;
    auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(reply.status), 11);
    res->set(http::field::server, "zanfara-server");
    res->set(http::field::content_type, reply.contentType);
    for (auto& [name, value] : reply.headers) res->insert(name, value);
    // During a stop the answer tells the client that the connection ends, and the write's handler
    // below closes it.
    res->keep_alive(keepAlive && !server_.stopping);
    res->body() = std::move(reply.body);
    res->prepare_payload();
    stream_.expires_after(kIdleTimeout);
    http::async_write(stream_, *res, [self = shared_from_this(), res, linger](beast::error_code ec, size_t) {
      // Cleared before lingering too, so a stop closes a draining connection without waiting for
      // it.
      self->busy_ = false;
      if (!ec && linger) return self->Linger();
      if (ec || !res->keep_alive()) return self->Close();
      self->Read();
    });
  }

  // After the last answer: no more sending, and what the client still sends is read and dropped
  // until it closes, or for a bounded time and size.
  void Linger() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    // Drain does not renew this, so the five seconds cover the whole drain, however steadily the
    // client sends.
    stream_.expires_after(kLingerTimeout);
    drain_.resize(64 * 1024);
    Drain();
  }
  void Drain() {
    stream_.async_read_some(asio::buffer(drain_), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ > kLingerBytes) return self->Close();
      self->Drain();
    });
  }

  // May run again on a closed socket, for instance when closing aborts a pending read; the errors
  // go into `ec` and are dropped.
  void Close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  HttpServer::Impl& server_;
  HttpServer::Impl::Listener& listener_;
  std::string client_;
  std::vector<char> drain_;
  size_t drained_ = 0;
  bool busy_ = false;
};

void HttpServer::Impl::Accept(Listener& l) {
  // The new socket is created on the loop that will serve it, which need not be the loop that
  // accepts.
  asio::io_context& loop = l.ownLoop ? *l.ownLoop : NextLoop();
  l.acceptor.async_accept(loop, [this, &l](beast::error_code ec, tcp::socket socket) {
    if (stopping || !l.acceptor.is_open()) return;
    if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
        ec.value() == ENFILE) {
      // Out of file descriptors: accepting again at once fails again at once. Wait, longer
      // each time, until connections have closed.
      if (l.wait.count() == 0)
        spdlog::warn("at the open-file limit: not accepting connections for a while ({})", ec.message());
      // Doubles from 10 ms: 20, 40 and so on to 640, then stays at 1000. The next successful
      // accept sets it back to zero.
      l.wait = std::min<std::chrono::milliseconds>(
          l.wait.count() ? l.wait * 2 : std::chrono::milliseconds(kFirstAcceptBackoff), kLongestAcceptBackoff);
      l.backoff.expires_after(l.wait);
      l.backoff.async_wait([this, &l](beast::error_code e) {
        // BeginStop cancels this timer, which arrives as an error and ends the accepting.
        if (!e) Accept(l);
      });
      return;
    }
    if (!ec) {
      if (l.wait.count()) spdlog::info("accepting connections again");
      l.wait = std::chrono::milliseconds(0);
      auto s = std::make_shared<Session>(std::move(socket), *this, l);
      Track(s);
      s->Start();
    }
    // Other accept errors, such as a client that left early, concern one connection, so accepting
    // goes on.
    Accept(l);
  });
}

void HttpServer::Impl::BeginStop() {
  // Set before the sessions are walked, so a session that becomes idle meanwhile closes by itself
  // instead of reading another request.
  if (stopping.exchange(true)) return;
  spdlog::info("stopping: no new connections; finishing the requests in flight");
  for (auto& l : listeners) {
    beast::error_code ec;
    l.acceptor.close(ec);
    l.backoff.cancel();
  }
  std::lock_guard lock(sessionsMutex);
  for (auto& w : sessions)
    if (auto s = w.lock()) s->CloseIfIdle();
}

HttpServer::HttpServer(HttpServerOptions options) : impl_(std::make_unique<Impl>(options)) {}
HttpServer::~HttpServer() = default;

// Raises the process's soft limit of open files to its hard limit and returns the limit now in
// force, or -1 when it is unknown or unlimited.
long HttpServer::RaiseFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long>(limit.rlim_cur);
}

// The handler runs on the connection's loop, so while it works, the other connections of that loop
// wait. What it throws is caught in OnRead and answered as an internal error.
int HttpServer::Listen(const std::string& host, int port, HttpHandler handler, ListenOptions options) {
  return ListenAsync(
      host, port, [h = std::move(handler)](HttpRequest request, Respond respond) { respond(h(request)); }, options);
}

// Must be called before Run, which starts accepting on the listeners present then. Throws when the
// address is malformed or the port cannot be opened.
int HttpServer::ListenAsync(const std::string& host, int port, AsyncHttpHandler handler, ListenOptions options) {
  beast::error_code ec;
  const auto address = asio::ip::make_address(host, ec);
  if (ec) throw std::runtime_error("bad listen address " + host);
  asio::io_context* own = nullptr;
  if (options.ownThread) own = impl_->ownLoops.emplace_back(std::make_unique<asio::io_context>(1)).get();
  Impl::Listener& l =
      impl_->listeners.emplace_back(own ? *own : *impl_->loops[0], std::move(handler), impl_->options, own);
  tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  l.acceptor.open(endpoint.protocol(), ec);
  // Lets a restarted server bind while old connections of the port are still in TIME_WAIT. Each
  // step runs only if the one before succeeded, so `ec` keeps the first failure.
  if (!ec) l.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) l.acceptor.bind(endpoint, ec);
  if (!ec) l.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    impl_->listeners.pop_back();
    throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message());
  }
  // With port 0 the system picks a free port, and this returns the one it picked.
  return l.acceptor.local_endpoint().port();
}

void HttpServer::Run() {
  Impl& s = *impl_;
  for (auto& l : s.listeners) s.Accept(l);

  std::vector<asio::io_context*> all;
  for (auto& l : s.loops) all.push_back(l.get());
  for (auto& l : s.ownLoops) all.push_back(l.get());
  // A loop without connections would return at once; each is kept running until the stop.
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keep;
  for (auto* l : all) keep.push_back(asio::make_work_guard(*l));

  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;
  s.signals.async_wait([&](beast::error_code ec, int) {
    if (ec) return;
    s.BeginStop();
    // Without its guard, a loop returns once its last connection and unanswered request are done.
    for (auto& k : keep) k.reset();
    doneSignal.notify_all();
  });
  // A request that never finishes must not keep the process alive for ever.
  std::thread deadline([&] {
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done || s.stopping.load(); });
    // True as soon as `done` is set, false when the grace period runs out; only then are the loops
    // cut off with work left.
    if (!doneSignal.wait_for(lock, std::chrono::seconds(kStopGraceSeconds), [&] { return done; })) {
      spdlog::warn("requests still running after {} s; stopping anyway", kStopGraceSeconds);
      for (auto* l : all) l->stop();
    }
  });

  std::vector<std::thread> threads;
  // The calling thread runs all[0]; four request threads and one own-thread port make five loops
  // and four new threads.
  for (size_t i = 1; i < all.size(); ++i) threads.emplace_back([l = all[i]] { l->run(); });
  all[0]->run();
  for (auto& t : threads) t.join();
  {
    std::lock_guard lock(doneMutex);
    // Reached after every loop has returned; it ends the deadline thread's wait, so the join need
    // not sit out the grace period.
    done = true;
  }
  doneSignal.notify_all();
  deadline.join();
}

}  // namespace zf::server
