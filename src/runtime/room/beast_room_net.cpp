// The desktop's room network: Boost.Beast on a thread of the client's own, running an
// io_context. Matchmaking is HTTP/1.1 over a fresh TCP connection; each room connection is a
// WebSocket whose reads, writes and pings run there; the session's callbacks come on that thread.

// GCC 12 reports Asio's coroutine frame allocator (its own operator new/delete pair) as mismatched.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <deque>
#include <thread>

#include "runtime/room/room_transport.h"

namespace zf {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;

namespace {

constexpr size_t kMaxAnswerBytes = 1 << 20;
constexpr size_t kMaxServerFrameBytes = 16 << 20;
constexpr int kCloseAbnormal = 1006;

std::string DescribeNetError(const boost::system::error_code& ec, const std::string& where, double timeout) {
  if (ec == beast::error::timeout) {
    return "the room server at " + where + " did not answer within " + LogNumber(timeout) + " s";
  }
  if (ec == asio::error::connection_refused) return "the room server at " + where + " refused the connection";
  if (ec == asio::error::host_not_found || ec == asio::error::host_not_found_try_again) {
    return "the room server's host " + where + " is unknown";
  }
  if (ec == asio::error::network_unreachable || ec == asio::error::host_unreachable) {
    return "the room server at " + where + " is unreachable";
  }
  return "the connection to the room server at " + where + " failed: " + ec.message();
}

using Ws = websocket::stream<beast::tcp_stream>;

// One WebSocket; the handle below owns it, the coroutine that connects and reads keeps it alive.
struct BeastSocketState : std::enable_shared_from_this<BeastSocketState> {
  explicit BeastSocketState(asio::io_context& context) : io(context) {}

  asio::io_context& io;
  std::unique_ptr<Ws> ws;
  // Cleared when the handle goes: no event after that.
  std::shared_ptr<RoomSocket::Events> events;
  std::deque<std::vector<uint8_t>> writes;
  bool writing = false;
  bool open = false;
  bool ended = false;
  bool cut = false;
  beast::flat_buffer buffer;

  void End(int code, const std::string& why) {
    if (ended) return;
    ended = true;
    open = false;
    writes.clear();
    auto ev = std::move(events);
    events.reset();
    if (ev && ev->closed) ev->closed(code, why);
  }

  void Close() {
    if (!ws) return;
    boost::system::error_code ignored;
    beast::get_lowest_layer(*ws).socket().close(ignored);
  }

  awaitable<void> Run(std::string host, std::string port, std::string path, double timeout) {
    auto self = shared_from_this();
    const std::string where = host + ":" + port;
    try {
      ws = std::make_unique<Ws>(io);
      tcp::resolver resolver(io);
      asio::steady_timer guard(io, Seconds(timeout));  // name resolution has no time-out of its own
      guard.async_wait([&resolver](boost::system::error_code ec) {
        if (!ec) resolver.cancel();
      });
      auto results = co_await resolver.async_resolve(host, port, use_awaitable);
      guard.cancel();
      if (cut || !events) throw boost::system::system_error(asio::error::operation_aborted);
      beast::get_lowest_layer(*ws).expires_after(Seconds(timeout));
      co_await beast::get_lowest_layer(*ws).async_connect(results, use_awaitable);
      beast::get_lowest_layer(*ws).expires_never();
      websocket::stream_base::timeout t{};
      t.handshake_timeout = Seconds(timeout);
      // Beast 1.74's idle timeout without keep-alive pings re-arms only when a read of a message
      // starts, so the server's pings (every 3 s) never count and a quiet lobby drops every
      // 10 s. The session's own watchdog counts every frame read, pings included, instead.
      t.idle_timeout = websocket::stream_base::none();
      t.keep_alive_pings = false;
      ws->set_option(t);
      ws->binary(true);
      // One frame per message, so the traffic counts know every frame's header.
      ws->auto_fragment(false);
      ws->read_message_max(kMaxServerFrameBytes);
      std::weak_ptr<BeastSocketState> weak = self;
      ws->control_callback([weak](websocket::frame_type kind, beast::string_view payload) {
        auto s = weak.lock();
        if (!s || !s->events) return;
        auto ev = s->events;
        if (ev->control) ev->control(payload.size());
        // A ping is answered with a pong at once, a close is echoed.
        if ((kind == websocket::frame_type::ping || kind == websocket::frame_type::close) && ev->wrote)
          ev->wrote(payload.size());
      });
      co_await ws->async_handshake(where, path, use_awaitable);
    } catch (const boost::system::system_error& e) {
      End(kCloseAbnormal, cut ? std::string() : DescribeNetError(e.code(), where, timeout));
      co_return;
    }
    open = true;
    if (auto ev = events; ev && ev->opened) ev->opened();
    WriteNext();
    for (;;) {
      if (ended) co_return;
      buffer.clear();
      boost::system::error_code ec;
      co_await ws->async_read(buffer, asio::redirect_error(use_awaitable, ec));
      if (ec) {
        const int code = ec == websocket::error::closed ? ws->reason().code : kCloseAbnormal;
        End(code == 0 ? 1005 : code, std::string());
        co_return;
      }
      if (auto ev = events; ev && ev->frame)
        ev->frame(static_cast<const uint8_t*>(buffer.data().data()), buffer.size());
    }
  }

  void Send(std::vector<uint8_t> frame) {
    if (ended) return;
    writes.push_back(std::move(frame));
    if (open && !writing) WriteNext();
  }

  void WriteNext() {
    if (writes.empty() || !ws || !open || writing) return;
    writing = true;
    ws->async_write(asio::buffer(writes.front()), [self = shared_from_this()](boost::system::error_code ec, size_t n) {
      self->writing = false;
      if (!self->writes.empty()) self->writes.pop_front();
      if (ec) return;  // the read side sees the broken connection and handles it
      if (auto ev = self->events; ev && ev->wrote) ev->wrote(n);
      self->WriteNext();
    });
  }
};

class BeastSocket final : public RoomSocket {
 public:
  explicit BeastSocket(std::shared_ptr<BeastSocketState> state) : state_(std::move(state)) {}
  // Destroyed on the network thread (the session hands its socket there).
  ~BeastSocket() override {
    state_->events.reset();
    state_->cut = true;
    state_->Close();
  }
  void Send(std::vector<uint8_t> frame) override { state_->Send(std::move(frame)); }
  void Cut() override {
    state_->cut = true;
    state_->Close();
  }

 private:
  std::shared_ptr<BeastSocketState> state_;
};

class BeastTimer final : public RoomTimer {
 public:
  explicit BeastTimer(asio::io_context& io) : timer_(io) {}
  void Start(double seconds, std::function<void()> fire) override {
    timer_.expires_after(Seconds(seconds));  // cancels a wait under way
    timer_.async_wait([fire = std::move(fire)](boost::system::error_code ec) {
      if (!ec) fire();
    });
  }
  void Cancel() override { timer_.cancel(); }

 private:
  asio::steady_timer timer_;
};

class BeastRoomNet final : public RoomNet {
 public:
  BeastRoomNet() : work_(asio::make_work_guard(io_)) {
    thread_ = std::thread([this] {
      for (;;) {
        try {
          io_.run();
          return;
        } catch (const std::exception& e) {
          // The log belongs to the main thread; a handler that threw is a fault of this file.
          std::fprintf(stderr, "Room client: network thread error: %s\n", e.what());
        }
      }
    });
  }
  ~BeastRoomNet() override { Stop(); }

  void Stop() override {
    if (stopped_) return;
    work_.reset();
    io_.stop();
    if (thread_.joinable()) thread_.join();
    stopped_ = true;
  }

  std::string Refuses(const Endpoint& endpoint) const override {
    return endpoint.secure ? "secure endpoints are not supported by this client yet: wss://" + endpoint.host + ":" +
                                 endpoint.port + endpoint.prefix
                           : std::string();
  }

  void Run(std::function<void()> work) override {
    if (!stopped_) asio::post(io_, std::move(work));
  }

  void Post(const Endpoint& endpoint, const std::string& path, const std::string& body, double timeout,
            std::function<void(NetAnswer)> done) override {
    asio::co_spawn(
        io_,
        [this, endpoint, path, body, timeout, done = std::move(done)]() mutable -> awaitable<void> {
          NetAnswer answer = co_await Request(endpoint, path, body, timeout);
          done(std::move(answer));
        },
        asio::detached);
  }

  std::unique_ptr<RoomSocket> Open(const std::string& host, const std::string& port, bool, const std::string& path,
                                   double timeout, RoomSocket::Events events) override {
    auto state = std::make_shared<BeastSocketState>(io_);
    state->events = std::make_shared<RoomSocket::Events>(std::move(events));
    asio::co_spawn(
        io_, [state, host, port, path, timeout]() { return state->Run(host, port, path, timeout); }, asio::detached);
    return std::make_unique<BeastSocket>(state);
  }

  std::unique_ptr<RoomTimer> MakeTimer() override { return std::make_unique<BeastTimer>(io_); }
  bool SeesControlFrames() const override { return true; }

 private:
  awaitable<NetAnswer> Request(const Endpoint& endpoint, const std::string& path, const std::string& body,
                               double timeout) {
    const std::string where = endpoint.host + ":" + endpoint.port;
    beast::tcp_stream stream(io_);
    NetAnswer out;
    try {
      // Name resolution has no time-out of its own.
      tcp::resolver resolver(io_);
      asio::steady_timer guard(io_, Seconds(timeout));
      guard.async_wait([&resolver](boost::system::error_code ec) {
        if (!ec) resolver.cancel();
      });
      auto results = co_await resolver.async_resolve(endpoint.host, endpoint.port, use_awaitable);
      guard.cancel();
      stream.expires_after(Seconds(timeout));
      co_await stream.async_connect(results, use_awaitable);
      http::request<http::string_body> req{http::verb::post, path, 11};
      req.set(http::field::host, where);
      req.set(http::field::content_type, "application/json");
      req.set(http::field::accept, "application/json");
      req.set(http::field::connection, "close");
      req.body() = body;
      req.prepare_payload();
      stream.expires_after(Seconds(timeout));
      co_await http::async_write(stream, req, use_awaitable);
      beast::flat_buffer buffer;
      http::response_parser<http::string_body> parser;
      parser.body_limit(kMaxAnswerBytes);
      co_await http::async_read(stream, buffer, parser, use_awaitable);
      boost::system::error_code ignored;
      stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
      out.status = static_cast<int>(parser.get().result_int());
      out.body = parser.get().body();
    } catch (const boost::system::system_error& e) {
      if (e.code().category() == http::make_error_code(http::error::end_of_stream).category()) {
        out.error = RoomError{kRoomErrorMalformed, "the room server's answer is malformed: " + e.code().message()};
      } else {
        const bool late = e.code() == beast::error::timeout || e.code() == asio::error::operation_aborted;
        out.error = RoomError{late ? kRoomErrorTimeout : kRoomErrorUnreachable,
                              DescribeNetError(late ? beast::error::timeout : e.code(), where, timeout)};
      }
    }
    co_return out;
  }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
  bool stopped_ = false;  // set by the main thread once the network thread has ended
};

}  // namespace

std::unique_ptr<RoomNet> MakeRoomNet() { return std::make_unique<BeastRoomNet>(); }

}  // namespace zf
