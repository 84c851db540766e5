#include "runtime/room/room_session.h"

// GCC 12 reports Asio's coroutine frame allocator (its own operator new/delete pair) as mismatched.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <variant>

#include "runtime/room/room_codec.h"

namespace zf {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;

namespace {

constexpr double kMaxReconnectDelay = 2.0;
// After a consented leave the server closes at once; a server that does not is cut off.
constexpr double kLeaveCloseWaitSeconds = 3.0;
constexpr size_t kMaxAnswerBytes = 1 << 20;
constexpr size_t kMaxServerFrameBytes = 16 << 20;
constexpr int kCloseConsented = 4000;
constexpr int kCloseAbnormal = 1006;

// Close codes after which taking the seat back is worth trying: the network went away, not the
// server's decision.
bool ShouldReconnect(int code) {
  return code == 1001 || code == 1005 || code == kCloseAbnormal || (code >= 1011 && code <= 1014);
}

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

}  // namespace

class WebSocketSession final : public Session {
 public:
  WebSocketSession(NetCore& core, Endpoint endpoint)
      : core_(core), endpoint_(std::move(endpoint)), timer_(core.io), watchdog_(core.io) {}

  void Start(std::string method, std::string target, std::string body) override {
    auto self = Self();
    asio::co_spawn(
        core_.io, [self, method, target, body]() { return self->Run(method, target, body); }, asio::detached);
  }
  void Send(std::vector<uint8_t> frame) override {
    asio::post(core_.io, [self = Self(), f = std::move(frame)]() mutable { self->Write(std::move(f)); });
  }
  void Leave() override {
    asio::post(core_.io, [self = Self()] { self->LeaveNow(); });
  }
  void Drop() override {
    asio::post(core_.io, [self = Self()] {
      if (self->ws_) {
        boost::system::error_code ec;
        beast::get_lowest_layer(*self->ws_).socket().close(ec);
      }
    });
  }

 private:
  using Ws = websocket::stream<beast::tcp_stream>;

  std::shared_ptr<WebSocketSession> Self() { return std::static_pointer_cast<WebSocketSession>(shared_from_this()); }

  void Fail(int code, std::string text) {
    NetEvent e;
    e.kind = NetEvent::Kind::Failed;
    e.session = Self();
    e.code = code;
    e.text = std::move(text);
    core_.Push(std::move(e));
  }

  awaitable<std::variant<RoomSeat, RoomError>> Matchmake(const std::string& method, const std::string& target,
                                                         const std::string& body) {
    const double timeout = core_.settings.requestTimeoutSeconds;
    const std::string where = endpoint_.host + ":" + endpoint_.port;
    beast::tcp_stream stream(core_.io);
    try {
      // Name resolution has no time-out of its own.
      tcp::resolver resolver(core_.io);
      asio::steady_timer guard(core_.io, Seconds(timeout));
      guard.async_wait([&resolver](boost::system::error_code ec) {
        if (!ec) resolver.cancel();
      });
      auto results = co_await resolver.async_resolve(endpoint_.host, endpoint_.port, use_awaitable);
      guard.cancel();
      stream.expires_after(Seconds(timeout));
      co_await stream.async_connect(results, use_awaitable);
      http::request<http::string_body> req{http::verb::post, endpoint_.prefix + "/matchmake/" + method + "/" + target,
                                           11};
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
      const auto& res = parser.get();
      co_return ParseMatchmakeAnswer(static_cast<int>(res.result_int()), res.body());
    } catch (const boost::system::system_error& e) {
      if (e.code().category() == http::make_error_code(http::error::end_of_stream).category()) {
        co_return RoomError{kRoomErrorMalformed, "the room server's answer is malformed: " + e.code().message()};
      }
      const bool late = e.code() == beast::error::timeout || e.code() == asio::error::operation_aborted;
      co_return RoomError{late ? kRoomErrorTimeout : kRoomErrorUnreachable,
                          DescribeNetError(late ? beast::error::timeout : e.code(), where, timeout)};
    }
  }

  // Opens the WebSocket for the seat and waits for the server's JOIN_ROOM; acknowledges it.
  // Returns an error text, empty on success.
  awaitable<std::string> Connect(const RoomSeat& seat, bool rejoin) {
    const double timeout = core_.settings.requestTimeoutSeconds;
    std::string host = endpoint_.host, port = endpoint_.port;
    if (!seat.publicAddress.empty()) {
      const auto colon = seat.publicAddress.rfind(':');
      host = seat.publicAddress.substr(0, colon);
      port = colon == std::string::npos ? "80" : seat.publicAddress.substr(colon + 1);
    }
    const std::string where = host + ":" + port;
    try {
      auto ws = std::make_unique<Ws>(core_.io);
      tcp::resolver resolver(core_.io);
      auto results = co_await resolver.async_resolve(host, port, use_awaitable);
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
      ws->control_callback([this](websocket::frame_type kind, beast::string_view payload) {
        Received(payload.size());
        if (kind == websocket::frame_type::ping) Sent(payload.size());   // answered with a pong at once
        if (kind == websocket::frame_type::close) Sent(payload.size());  // the close is echoed
      });
      std::string path = endpoint_.prefix + "/" + seat.processId + "/" + seat.roomId + "?sessionId=" + seat.sessionId;
      if (rejoin) path += "&reconnectionToken=" + token_;
      co_await ws->async_handshake(where, path, use_awaitable);
      ws_ = std::move(ws);
      // Wait for JOIN_ROOM; an ERROR before it (no seat) is kept for the failure text.
      asio::steady_timer deadline(core_.io);
      deadline.expires_after(Seconds(timeout));
      bool timedOut = false;
      deadline.async_wait(
          [this, &timedOut, alive = std::weak_ptr<WebSocketSession>(Self())](boost::system::error_code ec) {
            if (ec || alive.expired() || !ws_) return;
            timedOut = true;
            boost::system::error_code ignored;
            beast::get_lowest_layer(*ws_).socket().close(ignored);
          });
      std::string serverError;
      for (;;) {
        buffer_.clear();
        boost::system::error_code ec;
        co_await ws_->async_read(buffer_, asio::redirect_error(use_awaitable, ec));
        if (ec) {
          deadline.cancel();
          const int code = ec == websocket::error::closed ? ws_->reason().code : kCloseAbnormal;
          ws_.reset();
          if (timedOut)
            co_return "the room server at " + where + " did not let this client join within " + LogNumber(timeout) +
                " s";
          co_return "the room server closed the connection (" + std::to_string(code) + ")" +
              (serverError.empty() ? std::string() : ": " + serverError);
        }
        const auto* data = static_cast<const uint8_t*>(buffer_.data().data());
        const size_t size = buffer_.size();
        Received(size);
        if (size == 0) continue;
        if (data[0] == static_cast<uint8_t>(RoomCode::Error)) {
          if (auto e = ParseErrorFrame(data, size, nullptr)) serverError = e->message;
          continue;
        }
        if (data[0] != static_cast<uint8_t>(RoomCode::JoinRoom)) continue;  // nothing else comes first
        std::string why;
        auto join = ParseJoinRoom(data, size, &why);
        if (!join) {
          deadline.cancel();
          ws_.reset();
          co_return "the room server's join frame is malformed: " + why;
        }
        token_ = join->reconnectionToken;
        const uint8_t ack = static_cast<uint8_t>(RoomCode::JoinRoom);
        co_await ws_->async_write(asio::buffer(&ack, 1), use_awaitable);
        Sent(1);
        deadline.cancel();
        // A rejoin keeps the room the game holds; the full state that follows replaces its state.
        if (!rejoin) {
          NetEvent e;
          e.kind = NetEvent::Kind::Joined;
          e.session = Self();
          e.seat = seat;
          e.serializer = join->serializer;
          e.bytes = std::move(join->handshake);
          core_.Push(std::move(e));
        }
        open_ = true;
        StartWatchdog();
        co_return std::string();
      }
    } catch (const boost::system::system_error& e) {
      ws_.reset();
      co_return DescribeNetError(e.code(), where, timeout);
    }
  }

  // Reads frames until the connection ends; returns the close code (1006 without a close frame).
  awaitable<int> ReadLoop() {
    for (;;) {
      buffer_.clear();
      boost::system::error_code ec;
      co_await ws_->async_read(buffer_, asio::redirect_error(use_awaitable, ec));
      if (ec) {
        const int code = ec == websocket::error::closed ? ws_->reason().code : kCloseAbnormal;
        open_ = false;
        writes_.clear();
        writing_ = false;
        ws_.reset();
        co_return code == 0 ? 1005 : code;
      }
      Received(buffer_.size());
      NetEvent e;
      e.kind = NetEvent::Kind::Frame;
      e.session = Self();
      e.bytes = core_.TakeBuffer();
      const auto* data = static_cast<const uint8_t*>(buffer_.data().data());
      e.bytes.assign(data, data + buffer_.size());
      core_.Push(std::move(e));
    }
  }

  awaitable<void> Sleep(double seconds) {
    timer_.expires_after(Seconds(seconds));
    boost::system::error_code ec;
    co_await timer_.async_wait(asio::redirect_error(use_awaitable, ec));
  }

  awaitable<void> Run(std::string method, std::string target, std::string body) {
    try {
      auto answer = co_await Matchmake(method, target, body);
      if (auto* err = std::get_if<RoomError>(&answer)) {
        Fail(err->code, err->message);
        co_return;
      }
      seat_ = std::get<RoomSeat>(answer);
      if (consented_) {
        Fail(kRoomErrorClosed, "the room was left before it was joined");
        co_return;
      }
      std::string error = co_await Connect(seat_, false);
      if (!error.empty()) {
        Fail(kRoomErrorClosed, error);
        co_return;
      }
      for (;;) {
        int code = co_await ReadLoop();
        if (consented_ || code == kCloseConsented || !ShouldReconnect(code) ||
            core_.settings.reconnectWindowSeconds <= 0) {
          Closed(consented_ ? kCloseConsented : code);
          co_return;
        }
        core_.Log(LogLevel::Warning, "Room client: connection to room " + seat_.roomId + " lost (" +
                                         std::to_string(code) + "), taking the seat back");
        const auto deadline = std::chrono::steady_clock::now() + Seconds(core_.settings.reconnectWindowSeconds);
        double delay = core_.settings.reconnectDelaySeconds;
        bool back = false;
        while (!consented_ && std::chrono::steady_clock::now() + Seconds(delay) < deadline) {
          co_await Sleep(delay);
          if (consented_) break;
          delay = std::min(delay * 2, kMaxReconnectDelay);
          auto again = co_await Matchmake("reconnect", seat_.roomId, R"({"reconnectionToken":")" + token_ + R"("})");
          if (auto* err = std::get_if<RoomError>(&again)) {
            core_.Log(LogLevel::Warning, "Room client: reconnection refused: " + err->message);
            if (err->code >= 4212 && err->code <= 4214) break;  // the seat is gone: no point retrying
            continue;
          }
          RoomSeat seat = std::get<RoomSeat>(again);
          seat.sessionId = seat_.sessionId;
          if ((co_await Connect(seat, true)).empty()) {
            back = true;
            break;
          }
        }
        if (!back) {
          Closed(consented_ ? kCloseConsented : code);
          co_return;
        }
        ++reconnections;
        if (consented_) {
          // The game left while the seat was being taken back: leave now that there is a socket.
          consented_ = false;
          LeaveNow();
        }
        core_.Log(LogLevel::Info,
                  "Room client: back in room " + seat_.roomId +
                      (dropped_ ? "; " + std::to_string(dropped_) + " messages sent meanwhile were dropped" : ""));
        dropped_ = 0;
      }
    } catch (const std::exception& e) {
      core_.Log(LogLevel::Error, std::string("Room client: ") + e.what());
      Closed(kCloseAbnormal);
    }
  }

  void Closed(int code) {
    if (closedSent_) return;
    closedSent_ = true;
    NetEvent e;
    e.kind = NetEvent::Kind::Closed;
    e.session = Self();
    e.code = code;
    core_.Push(std::move(e));
  }

  void Write(std::vector<uint8_t> frame) {
    if (!open_ || !ws_) {
      ++dropped_;
      return;
    }
    writes_.push_back(std::move(frame));
    if (!writing_) WriteNext();
  }

  void WriteNext() {
    if (writes_.empty() || !ws_) return;
    writing_ = true;
    ws_->async_write(asio::buffer(writes_.front()), [self = Self()](boost::system::error_code ec, size_t n) {
      self->writing_ = false;
      if (!self->writes_.empty()) self->writes_.pop_front();
      if (ec) return;  // the read side sees the broken connection and handles it
      self->Sent(n);
      self->WriteNext();
    });
  }

  void Sent(size_t payload) {
    framesSent.fetch_add(1, std::memory_order_relaxed);
    bytesSent.fetch_add(WebSocketFrameBytes(payload, true), std::memory_order_relaxed);
  }
  // Closes the socket when nothing at all (no message, ping, pong or close) was read for the idle
  // time; the read loop then sees the connection end (1006) and takes the seat back. Checked at
  // a quarter of the idle time, so a silent connection ends within 1.25 idle times.
  void StartWatchdog() {
    lastHeard_ = std::chrono::steady_clock::now();
    const uint64_t connection = ++connection_;
    WatchNext(connection);
  }
  void WatchNext(uint64_t connection) {
    const double idle = core_.settings.idleTimeoutSeconds;
    if (idle <= 0) return;
    watchdog_.expires_after(Seconds(idle / 4));
    watchdog_.async_wait([self = Self(), connection, idle](boost::system::error_code ec) {
      if (ec || connection != self->connection_ || !self->ws_ || !self->open_) return;
      if (std::chrono::steady_clock::now() - self->lastHeard_ < Seconds(idle)) {
        self->WatchNext(connection);
        return;
      }
      self->core_.Log(LogLevel::Warning, "Room client: nothing heard from room " + self->seat_.roomId + " for " +
                                             LogNumber(idle) + " s; closing the connection");
      boost::system::error_code ignored;
      beast::get_lowest_layer(*self->ws_).socket().close(ignored);
    });
  }

  void Received(size_t payload) {
    lastHeard_ = std::chrono::steady_clock::now();
    framesReceived.fetch_add(1, std::memory_order_relaxed);
    bytesReceived.fetch_add(WebSocketFrameBytes(payload, false), std::memory_order_relaxed);
  }

  void LeaveNow() {
    if (consented_) return;
    consented_ = true;
    timer_.cancel();  // stops a reconnection wait
    if (open_ && ws_) {
      Write({static_cast<uint8_t>(RoomCode::LeaveRoom)});
      // The server closes with 4000 at once; one that does not is cut off.
      auto t = std::make_shared<asio::steady_timer>(core_.io, Seconds(kLeaveCloseWaitSeconds));
      t->async_wait([self = Self(), t](boost::system::error_code ec) {
        if (ec || !self->ws_) return;
        boost::system::error_code ignored;
        beast::get_lowest_layer(*self->ws_).socket().close(ignored);
      });
    }
  }

  NetCore& core_;
  Endpoint endpoint_;
  asio::steady_timer timer_;
  std::unique_ptr<Ws> ws_;
  beast::flat_buffer buffer_;
  std::deque<std::vector<uint8_t>> writes_;
  bool writing_ = false;
  bool open_ = false;
  bool consented_ = false;
  bool closedSent_ = false;
  RoomSeat seat_;
  std::string token_;
  uint64_t dropped_ = 0;
  asio::steady_timer watchdog_;
  std::chrono::steady_clock::time_point lastHeard_{};
  uint64_t connection_ = 0;  // counts connections, so a watchdog of an earlier one stops
};

std::shared_ptr<Session> Session::Make(NetCore& core, Endpoint endpoint) {
  return std::make_shared<WebSocketSession>(core, std::move(endpoint));
}

}  // namespace zf
