/*
 * Runs a game's connection to a room server on two threads. Session coroutines on the network
 * thread do the matchmaking over HTTP, hold the WebSocket and take a lost seat back. They push
 * events into a locked inbox that Poll() drains on the main thread. Poll() is where join results
 * are delivered, frames are decoded into state and messages, and the game's handlers run, so
 * nothing moves on the game's side unless it is called regularly. A room is handed to the game
 * after its first full state, or at once when it has no state.
 */
#include "runtime/room/colyseus_client.h"

// GCC 12 reports Asio's coroutine frame allocator (its own operator new/delete pair) as mismatched.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "engine/log.h"
#include "runtime/room/game_room_declaration.h"
#include "runtime/room/matchmaking.h"
#include "runtime/room/room_codec.h"
#include "runtime/room/schema_state.h"
#include "runtime/room/schema_types.h"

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
// 1 MiB for a matchmaking answer; the limit below is 16 MiB for one WebSocket message. Beyond
// either, the read fails with an error instead of growing the buffer further.
constexpr size_t kMaxAnswerBytes = 1 << 20;
constexpr size_t kMaxServerFrameBytes = 16 << 20;
// Bad frames of one room are each logged up to this many; the rest are counted.
constexpr int kMaxLoggedBadFrames = 20;
constexpr int kCloseConsented = 4000;
constexpr int kCloseAbnormal = 1006;

// Settings are in fractional seconds, while the timers and deadlines here need the steady clock's
// own ticks; anything finer than a tick is cut off.
std::chrono::steady_clock::duration Seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

// Close codes after which taking the seat back is worth trying: the network went away, not the
// server's decision.
bool ShouldReconnect(int code) {
  // So 1006 and 1012 lead to a reconnection, while 1000 or the consented 4000 end the room.
  return code == 1001 || code == 1005 || code == kCloseAbnormal || (code >= 1011 && code <= 1014);
}

// When error is set the other fields must not be used; the client checks it before it creates a
// session.
struct Endpoint {
  std::string host;
  std::string port;
  std::string prefix;  // path before /matchmake and before the room path
  std::string error;
};

Endpoint ParseEndpoint(const std::string& url) {
  Endpoint e;
  std::string rest;
  if (url.rfind("ws://", 0) == 0) {
    rest = url.substr(5);
  } else if (url.rfind("http://", 0) == 0) {
    rest = url.substr(7);
  } else if (url.rfind("wss://", 0) == 0 || url.rfind("https://", 0) == 0) {
    e.error = "secure endpoints are not supported yet: " + url;
    return e;
  } else {
    e.error = "not a ws:// endpoint: " + url;
    return e;
  }
  const auto slash = rest.find('/');
  // Without a slash the position is npos, and substr then takes the whole rest as the authority.
  std::string authority = rest.substr(0, slash);
  // Trailing slashes are stripped below because the request paths add their own, so "/game/" does
  // not become "/game//matchmake".
  e.prefix = slash == std::string::npos ? "" : rest.substr(slash);
  while (!e.prefix.empty() && e.prefix.back() == '/') e.prefix.pop_back();
  const auto colon = authority.rfind(':');
  if (colon == std::string::npos) {
    e.host = authority;
    e.port = "80";
  } else {
    e.host = authority.substr(0, colon);
    e.port = authority.substr(colon + 1);
  }
  if (e.host.empty() || e.port.empty()) e.error = "endpoint without a host: " + url;
  return e;
}

// The timeout is only quoted in the text; the caller decides what counts as a time-out and passes
// beast::error::timeout for it.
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

class Session;

// What the network thread hands to the main thread.
struct NetEvent {
  // Failed ends an attempt that never joined. Joined comes before the Frame events of its room,
  // and Closed is the last event a session sends for it.
  enum class Kind : uint8_t { Failed, Joined, Frame, Closed, Log };
  Kind kind = Kind::Frame;
  // Keeps the session alive while the event waits in the inbox; null for Log events.
  std::shared_ptr<Session> session;
  // The whole frame with its leading protocol code for Frame, the serializer's handshake for
  // Joined.
  std::vector<uint8_t> bytes;
  // Its meaning depends on kind: a room error code for Failed, the WebSocket close code for
  // Closed, the LogLevel for Log.
  int code = 0;
  std::string text;
  RoomSeat seat;
  std::string serializer;
};

// The network side of a client: its io_context and thread, and the inbox towards Poll().
class NetCore {
 public:
  // The work guard keeps io.run() from returning while no connection has anything to do.
  explicit NetCore(RoomClientSettings s) : settings(s), work(asio::make_work_guard(io)) {
    // Started in the body and not in the initializer list, because the mutex, inbox and flag are
    // declared after the thread and must exist before the thread can push anything.
    thread = std::thread([this] {
      for (;;) {
        try {
          // An exception out of a handler ends run() but not the io_context, so the loop can enter
          // it again without a restart. A normal return means the context was stopped or ran out
          // of work.
          io.run();
          return;
        } catch (const std::exception& e) {
          Log(LogLevel::Error, std::string("Room client: network thread error: ") + e.what());
        }
      }
    });
  }
  // Stops the loop without waiting for open operations, then joins before the members the thread
  // uses are destroyed. It must not run on the network thread, which cannot join itself; the
  // client and the rooms share ownership of this object on the main thread.
  ~NetCore() {
    work.reset();
    io.stop();
    if (thread.joinable()) thread.join();
  }

  void Push(NetEvent&& e) {
    std::lock_guard lock(mutex);
    inbox.push_back(std::move(e));
    // Set while the lock is held, so the flag cannot be lost against Poll(), which clears it under
    // the same lock when it takes the inbox.
    pending.store(true, std::memory_order_release);
  }
  // The network thread's log lines are written by Poll(): the log belongs to the main thread.
  void Log(LogLevel level, std::string text) {
    NetEvent e;
    e.kind = NetEvent::Kind::Log;
    e.code = static_cast<int>(level);
    e.text = std::move(text);
    Push(std::move(e));
  }
  // A buffer for a received frame, from the ones the main thread gave back.
  std::vector<uint8_t> TakeBuffer() {
    std::lock_guard lock(mutex);
    // An empty pool costs one allocation; the new buffer joins the pool once Poll() has handled
    // its event.
    if (pool.empty()) return {};
    std::vector<uint8_t> b = std::move(pool.back());
    pool.pop_back();
    return b;
  }

  RoomClientSettings settings;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  std::thread thread;
  std::mutex mutex;
  // Queued events can hold the last reference to a session, whose timer belongs to io. Being
  // declared after io, the inbox is destroyed before it.
  std::vector<NetEvent> inbox;
  std::vector<std::vector<uint8_t>> pool;
  // Lets Poll() skip the mutex in the common case that nothing has arrived.
  std::atomic<bool> pending{false};
};

class RoomImpl;

// One room connection on the network thread: matchmaking, the WebSocket, reconnection. Its
// members are touched only on the network thread, except `owner` and `result`, which belong
// to the main thread.
class Session : public std::enable_shared_from_this<Session> {
 public:
  // Needs a core that outlives the session's work: the reference is not owning. RoomImpl declares
  // its core before its session so that the session is released first.
  Session(NetCore& core, Endpoint endpoint) : core_(core), endpoint_(std::move(endpoint)), timer_(core.io) {}

  // Main thread only.
  RoomImpl* owner = nullptr;
  // Doubles as the "not handed over yet" flag: the client moves it out and sets it to null when it
  // reports the outcome.
  RoomResult result;
  std::string lastError;  // text of the last ERROR frame before the room was handed over

  void Start(std::string method, std::string target, std::string body) {
    // The lambda's copy of the pointer keeps the session alive while Run() is suspended, even when
    // no room or event refers to it.
    auto self = shared_from_this();
    asio::co_spawn(
        core_.io, [self, method, target, body]() { return self->Run(method, target, body); }, asio::detached);
  }
  // Posted handlers run in order on the single network thread, so frames keep the order in which
  // the game sent them. The lambda is mutable so that the frame can be moved on and not copied.
  void Send(std::vector<uint8_t> frame) {
    asio::post(core_.io, [self = shared_from_this(), f = std::move(frame)]() mutable { self->Write(std::move(f)); });
  }
  void Leave() {
    asio::post(core_.io, [self = shared_from_this()] { self->LeaveNow(); });
  }
  // What the sockets carried; written on the network thread, read by the main thread.
  std::atomic<uint64_t> framesSent{0}, bytesSent{0}, framesReceived{0}, bytesReceived{0};
  std::atomic<int> reconnections{0};

  // Closes the TCP socket without a WebSocket close frame. The pending read then fails, ReadLoop()
  // returns 1006, and Run() treats it like a lost network and tries to take the seat back.
  void Drop() {
    asio::post(core_.io, [self = shared_from_this()] {
      if (self->ws_) {
        boost::system::error_code ec;
        beast::get_lowest_layer(*self->ws_).socket().close(ec);
      }
    });
  }

 private:
  using Ws = websocket::stream<beast::tcp_stream>;

  // For attempts that end before JOIN_ROOM was accepted; once a Joined event is out, the end is
  // reported by Closed().
  void Fail(int code, std::string text) {
    NetEvent e;
    e.kind = NetEvent::Kind::Failed;
    e.session = shared_from_this();
    e.code = code;
    e.text = std::move(text);
    core_.Push(std::move(e));
  }

  // Posts the options as JSON and turns every outcome into a seat or an error; system errors do
  // not leave it. It serves the first join as well as "reconnect", where the target is the room
  // id. Lookup, connecting, and the request with its answer each get the full time-out, so with 5
  // s a very slow server can take up to 15 s.
  awaitable<std::variant<RoomSeat, RoomError>> Matchmake(const std::string& method, const std::string& target,
                                                         const std::string& body) {
    const double timeout = core_.settings.requestTimeoutSeconds;
    const std::string where = endpoint_.host + ":" + endpoint_.port;
    beast::tcp_stream stream(core_.io);
    try {
      // Name resolution has no time-out of its own.
      tcp::resolver resolver(core_.io);
      // When the time runs out the guard cancels the lookup, which then fails with
      // operation_aborted; the handler below reports that as a time-out.
      asio::steady_timer guard(core_.io, Seconds(timeout));
      guard.async_wait([&resolver](boost::system::error_code ec) {
        if (!ec) resolver.cancel();
      });
      auto results = co_await resolver.async_resolve(endpoint_.host, endpoint_.port, use_awaitable);
      guard.cancel();
      stream.expires_after(Seconds(timeout));
      co_await stream.async_connect(results, use_awaitable);
      // Prefix "/game", method "joinById" and target "abc" give "/game/matchmake/joinById/abc".
      // The target goes in unescaped, which is why the client checks it with IsSafeRoomId() first.
      // The 11 below stands for HTTP/1.1.
      http::request<http::string_body> req{http::verb::post, endpoint_.prefix + "/matchmake/" + method + "/" + target,
                                           11};
      req.set(http::field::host, where);
      req.set(http::field::content_type, "application/json");
      req.set(http::field::accept, "application/json");
      req.set(http::field::connection, "close");
      req.body() = body;
      req.prepare_payload();
      // One budget for writing the request and reading the answer: it is not renewed before the
      // read.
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
      // Compares the category, not the single code, so every HTTP parsing error, including a body
      // over the limit, is reported as a malformed answer and not as an unreachable server.
      if (e.code().category() == http::make_error_code(http::error::end_of_stream).category()) {
        co_return RoomError{kRoomErrorMalformed, "the room server's answer is malformed: " + e.code().message()};
      }
      // operation_aborted is how a cancelled name lookup shows up, so it gets the same text and
      // code as a time-out.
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
    // A seat may name another address than the matchmaking endpoint. "play:2567" is split at the
    // last colon; "play" alone gets port 80, and substr with npos then returns the whole text as
    // the host.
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
      // The WebSocket layer has its own time-outs, set just below; the deadline of the TCP stream
      // must be off or it would cut a healthy connection later.
      beast::get_lowest_layer(*ws).expires_never();
      websocket::stream_base::timeout t{};
      t.handshake_timeout = Seconds(timeout);
      t.idle_timeout = Seconds(core_.settings.idleTimeoutSeconds);
      // The client sends no pings of its own, so a server that stays silent for the idle time ends
      // the read with an error. That counts as 1006 and starts a reconnection.
      t.keep_alive_pings = false;
      ws->set_option(t);
      ws->binary(true);
      // One frame per message, so the traffic counts know every frame's header.
      ws->auto_fragment(false);
      ws->read_message_max(kMaxServerFrameBytes);
      // Control frames do not come out of async_read, so their traffic is counted here. The
      // callback holds a plain pointer: the session owns the stream, and a shared pointer would
      // make the two keep each other alive.
      ws->control_callback([this](websocket::frame_type kind, beast::string_view payload) {
        Received(payload.size());
        if (kind == websocket::frame_type::ping) Sent(payload.size());   // answered with a pong at once
        if (kind == websocket::frame_type::close) Sent(payload.size());  // the close is echoed
      });
      std::string path = endpoint_.prefix + "/" + seat.processId + "/" + seat.roomId + "?sessionId=" + seat.sessionId;
      // The token is the one from the latest JOIN_ROOM.
      if (rejoin) path += "&reconnectionToken=" + token_;
      co_await ws->async_handshake(where, path, use_awaitable);
      // Stored before the join is complete so that the deadline and Drop() can close the socket;
      // open_ stays false, so Write() still refuses game messages.
      ws_ = std::move(ws);
      // Wait for JOIN_ROOM; an ERROR before it (no seat) is kept for the failure text.
      asio::steady_timer deadline(core_.io);
      deadline.expires_after(Seconds(timeout));
      bool timedOut = false;
      deadline.async_wait(
          [this, &timedOut, alive = std::weak_ptr<Session>(shared_from_this())](boost::system::error_code ec) {
            // Cancelling the timer also calls this handler, with an error code, and must not close
            // the connection that has just been joined.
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
          // The close reason is only filled in when the server sent a close frame; any other read
          // error counts as 1006.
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
          // Reading goes on after the error: the server's close ends the wait, and the message is
          // then added to the close code in the returned text.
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
        // Each JOIN_ROOM brings a fresh token, also on a rejoin; the next reconnection has to
        // present the newest one.
        token_ = join->reconnectionToken;
        const uint8_t ack = static_cast<uint8_t>(RoomCode::JoinRoom);
        // Written directly and not through the queue. open_ is still false, so no queued write can
        // overlap with it.
        co_await ws_->async_write(asio::buffer(&ack, 1), use_awaitable);
        Sent(1);
        deadline.cancel();
        // A rejoin keeps the room the game holds; the full state that follows replaces its state.
        if (!rejoin) {
          // Pushed before ReadLoop() starts, so the main thread has created the room by the time
          // its first frame is handled.
          NetEvent e;
          e.kind = NetEvent::Kind::Joined;
          e.session = shared_from_this();
          e.seat = seat;
          e.serializer = join->serializer;
          e.bytes = std::move(join->handshake);
          core_.Push(std::move(e));
        }
        // Nothing is awaited between the Joined event and this line, so a message the game sends
        // as soon as it has the room is posted behind it and finds the connection open.
        open_ = true;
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
        // The flag and the queue are reset before the caller reconnects, so messages sent in the
        // meantime are counted as dropped and nothing old goes out on the new socket.
        open_ = false;
        writes_.clear();
        writing_ = false;
        ws_.reset();
        // A close frame without a status leaves code 0; it is reported as 1005, which
        // ShouldReconnect() accepts.
        co_return code == 0 ? 1005 : code;
      }
      Received(buffer_.size());
      NetEvent e;
      e.kind = NetEvent::Kind::Frame;
      e.session = shared_from_this();
      // assign() below reuses the capacity of a returned buffer, so steady traffic needs few
      // allocations.
      e.bytes = core_.TakeBuffer();
      const auto* data = static_cast<const uint8_t*>(buffer_.data().data());
      e.bytes.assign(data, data + buffer_.size());
      core_.Push(std::move(e));
    }
  }

  // Swallows the error of a cancelled wait, so a return does not mean the time has passed: the
  // caller has to look at consented_ afterwards.
  awaitable<void> Sleep(double seconds) {
    timer_.expires_after(Seconds(seconds));
    boost::system::error_code ec;
    co_await timer_.async_wait(asio::redirect_error(use_awaitable, ec));
  }

  // The whole life of a connection: seat, socket, then reading until the end, with a round of
  // reconnection after each loss that qualifies. It finishes with one Failed or Closed event,
  // which the main thread needs to report the outcome to the game.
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
        // A window of zero or less turns reconnection off. Once the game has left, the close is
        // reported as 4000 whatever code the socket gave.
        if (consented_ || code == kCloseConsented || !ShouldReconnect(code) ||
            core_.settings.reconnectWindowSeconds <= 0) {
          Closed(consented_ ? kCloseConsented : code);
          co_return;
        }
        core_.Log(LogLevel::Warning, "Room client: connection to room " + seat_.roomId + " lost (" +
                                         std::to_string(code) + "), taking the seat back");
        // The window starts anew for each lost connection. With a window of 10 s and a first delay
        // of 0.5 s, and requests that fail at once, the waits are 0.5, 1, 2, 2, 2 and 2 s; another
        // 2 s after 9.5 s would pass the deadline, so the loop gives up.
        const auto deadline = std::chrono::steady_clock::now() + Seconds(core_.settings.reconnectWindowSeconds);
        double delay = core_.settings.reconnectDelaySeconds;
        bool back = false;
        while (!consented_ && std::chrono::steady_clock::now() + Seconds(delay) < deadline) {
          co_await Sleep(delay);
          // LeaveNow() cancels the timer, so the wait may have ended because the game left.
          if (consented_) break;
          delay = std::min(delay * 2, kMaxReconnectDelay);
          auto again = co_await Matchmake("reconnect", seat_.roomId, R"({"reconnectionToken":")" + token_ + R"("})");
          if (auto* err = std::get_if<RoomError>(&again)) {
            core_.Log(LogLevel::Warning, "Room client: reconnection refused: " + err->message);
            if (err->code >= 4212 && err->code <= 4214) break;  // the seat is gone: no point retrying
            continue;
          }
          RoomSeat seat = std::get<RoomSeat>(again);
          // The room keeps its first session id, which the game has already read from sessionId(),
          // and the WebSocket path is built with it.
          seat.sessionId = seat_.sessionId;
          // A failed connection is not final: the loop waits and asks for the seat again until the
          // window is over.
          if ((co_await Connect(seat, true)).empty()) {
            back = true;
            break;
          }
        }
        if (!back) {
          // Reports the code that broke the connection in the first place, not the outcome of the
          // last attempt.
          Closed(consented_ ? kCloseConsented : code);
          co_return;
        }
        ++reconnections;
        if (consented_) {
          // The game left while the seat was being taken back: leave now that there is a socket.
          consented_ = false;
          // LeaveNow() returns at once while consented_ is set, hence the reset above. It sets the
          // flag again, so the end of the next ReadLoop() is reported as a consented leave.
          LeaveNow();
        }
        core_.Log(LogLevel::Info,
                  "Room client: back in room " + seat_.roomId +
                      (dropped_ ? "; " + std::to_string(dropped_) + " messages sent meanwhile were dropped" : ""));
        dropped_ = 0;
      }
    } catch (const std::exception& e) {
      core_.Log(LogLevel::Error, std::string("Room client: ") + e.what());
      // Works before the hand-over too: the client then finds the result still waiting and reports
      // a failed join.
      Closed(kCloseAbnormal);
    }
  }

  void Closed(int code) {
    // The game's leave handlers must hear of the end once, even when an exception follows a close
    // that was already reported.
    if (closedSent_) return;
    closedSent_ = true;
    NetEvent e;
    e.kind = NetEvent::Kind::Closed;
    e.session = shared_from_this();
    e.code = code;
    core_.Push(std::move(e));
  }

  void Write(std::vector<uint8_t> frame) {
    // Between a lost connection and the rejoin, messages are counted and not queued; Run() logs
    // the count once the room is back.
    if (!open_ || !ws_) {
      ++dropped_;
      return;
    }
    writes_.push_back(std::move(frame));
    if (!writing_) WriteNext();
  }

  // A WebSocket stream allows one async_write at a time, so each completion starts the next. The
  // frame stays at the front of the deque until then because the write reads straight from its
  // bytes.
  void WriteNext() {
    if (writes_.empty() || !ws_) return;
    writing_ = true;
    ws_->async_write(asio::buffer(writes_.front()),
                     [self = shared_from_this()](boost::system::error_code ec, size_t n) {
                       self->writing_ = false;
                       // The queue can be empty here: ReadLoop() clears it when the connection
                       // ends, and the completion of a broken write may come after that.
                       if (!self->writes_.empty()) self->writes_.pop_front();
                       if (ec) return;  // the read side sees the broken connection and handles it
                       self->Sent(n);
                       self->WriteNext();
                     });
  }

  // Called once a frame is written, with the payload size. True marks a client frame, which the
  // WebSocket protocol requires to be masked and which therefore carries a 4-byte key.
  void Sent(size_t payload) {
    framesSent.fetch_add(1, std::memory_order_relaxed);
    bytesSent.fetch_add(WebSocketFrameBytes(payload, true), std::memory_order_relaxed);
  }
  void Received(size_t payload) {
    framesReceived.fetch_add(1, std::memory_order_relaxed);
    bytesReceived.fetch_add(WebSocketFrameBytes(payload, false), std::memory_order_relaxed);
  }

  // Sets the flag that Run() checks after each wait. With an open socket it also queues LEAVE_ROOM
  // behind the messages already waiting, so those still go out first. Without one, Run() stops
  // retrying, or leaves as soon as a rejoin in progress succeeds.
  void LeaveNow() {
    if (consented_) return;
    consented_ = true;
    timer_.cancel();  // stops a reconnection wait
    if (open_ && ws_) {
      Write({static_cast<uint8_t>(RoomCode::LeaveRoom)});
      // The server closes with 4000 at once; one that does not is cut off.
      auto t = std::make_shared<asio::steady_timer>(core_.io, Seconds(kLeaveCloseWaitSeconds));
      // The handler holds its own timer, as nothing else does; destroying the timer earlier would
      // cancel the wait.
      t->async_wait([self = shared_from_this(), t](boost::system::error_code ec) {
        // After a normal close the stream is already gone and there is nothing to cut off.
        if (ec || !self->ws_) return;
        boost::system::error_code ignored;
        beast::get_lowest_layer(*self->ws_).socket().close(ignored);
      });
    }
  }

  // The remaining members belong to the network thread and need no lock.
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
};

// ---------------------------------------------------------------------------------------------
// The room as the game sees it (main thread only)
// ---------------------------------------------------------------------------------------------

class RoomImpl : public IRoom, public std::enable_shared_from_this<RoomImpl> {
 public:
  // Owner lets the client route frames to this room by way of the session; it is a plain pointer
  // that the destructor clears, so the client checks it before each use.
  RoomImpl(std::shared_ptr<NetCore> core, std::shared_ptr<Session> session, RoomSeat seat)
      : core_(std::move(core)), session_(std::move(session)), seat_(std::move(seat)) {
    session_->owner = this;
  }
  ~RoomImpl() override {
    session_->owner = nullptr;
    if (!closed_ && !left_) session_->Leave();  // a dropped handle leaves the room
  }

  std::string roomId() const override { return seat_.roomId; }
  std::string sessionId() const override { return seat_.sessionId; }
  const RoomMap& state() const override {
    // Before the first full state, and in rooms without state, callers get this shared empty map
    // and need no null check.
    static const RoomMap kEmpty;
    return state_ ? state_->view() : kEmpty;
  }

  void Send(const std::string& type, const RoomMap& payload) override { SendFrame(type, &payload); }
  void Send(const std::string& type) override { SendFrame(type, nullptr); }

  void OnMessage(const std::string& type, std::function<void(const RoomValue& payload)> handler) override {
    // One handler per type: a second registration replaces the first. Messages of the type that
    // were held back arrive on a later Tick(), not inside this call.
    handlers_[type] = std::make_shared<std::function<void(const RoomValue&)>>(std::move(handler));
  }
  uint64_t OnLeave(std::function<void(int code)> handler) override {
    // Ids start at 1 and are shared by leave, error and state subscriptions, so an id is unique
    // within the room.
    const uint64_t id = ++nextId_;
    leaveHandlers_.emplace_back(id, std::make_shared<std::function<void(int)>>(std::move(handler)));
    return id;
  }
  void RemoveOnLeave(uint64_t subscription) override { Remove(leaveHandlers_, subscription); }
  uint64_t OnError(std::function<void(int code, const std::string& message)> handler) override {
    const uint64_t id = ++nextId_;
    errorHandlers_.emplace_back(id, std::make_shared<std::function<void(int, const std::string&)>>(std::move(handler)));
    return id;
  }
  void RemoveOnError(uint64_t subscription) override { Remove(errorHandlers_, subscription); }

  void Leave() override {
    if (left_ || closed_) return;
    left_ = true;
    session_->Leave();
  }

  uint64_t Listen(const std::string& field,
                  std::function<void(const RoomValue& value, const RoomValue& previous)> handler) override {
    // An unknown field is logged and leaves the index at -1. The listener gets an id all the same,
    // so the caller can remove it like any other.
    auto l = std::make_shared<Listener>();
    l->id = ++nextId_;
    l->field = FieldIndex(field, "Listen");
    l->onField = std::move(handler);
    listeners_.push_back(l);
    UpdateWatch();
    // The value already there is reported at once with an empty previous value, since the first
    // full state arrives before the game can register listeners.
    if (l->field >= 0 && state_) {
      auto it = state_->view().find(field);
      if (it != state_->view().end()) {
        static const RoomValue kNone;
        l->onField(it->second, kNone);
      }
    }
    return l->id;
  }
  uint64_t OnAdd(const std::string& mapField,
                 std::function<void(const std::string& key, const RoomValue& entry)> handler) override {
    const uint64_t id = AddEntryListener(mapField, StateChanges::EntryKind::Add, std::move(handler), "OnAdd");
    // What is already there counts as added.
    auto l = listeners_.back();
    if (l->field >= 0 && state_) {
      auto it = state_->view().find(mapField);
      if (it != state_->view().end()) {
        if (auto* m = std::get_if<RoomMap>(&it->second.value)) {
          const RoomMap entries = *m;  // the handler may change the state listeners, not the state
          for (const auto& [key, entry] : entries) {
            // The handler may remove its own subscription while the existing entries are being
            // replayed.
            if (!l->alive) break;
            l->onEntry(key, entry);
          }
        }
      }
    }
    return id;
  }
  uint64_t OnRemove(const std::string& mapField,
                    std::function<void(const std::string& key, const RoomValue& entry)> handler) override {
    return AddEntryListener(mapField, StateChanges::EntryKind::Remove, std::move(handler), "OnRemove");
  }
  uint64_t OnChange(const std::string& mapField,
                    std::function<void(const std::string& key, const RoomValue& entry)> handler) override {
    return AddEntryListener(mapField, StateChanges::EntryKind::Change, std::move(handler), "OnChange");
  }
  void RemoveListener(uint64_t subscription) override {
    // Only marks the listener as dead. Fire() walks the list by index, so the entries are erased
    // after the outermost round is done.
    for (auto& l : listeners_) {
      if (l->id == subscription) l->alive = false;
    }
    if (dispatching_ == 0) Compact();
    UpdateWatch();
  }

  // --- from the client ---

  // The server's JOIN_ROOM: the state's layout, checked against what the game declares.
  bool Joined(const std::string& serializer, const std::vector<uint8_t>& handshake, std::string* error) {
    // types_ stays empty here, and that makes ExpectsState() false, so the client hands the room
    // over without waiting for a state.
    if (serializer != "schema") return true;  // a room without state
    auto types = ReadReflection(handshake.data(), handshake.size(), error);
    if (!types) return false;
    types_ = std::make_shared<const SchemaTypes>(std::move(*types));
    if (const RoomDeclaration* d = core_->settings.declaration) {
      // Differences from the declaration are logged but do not fail the join; only an unreadable
      // layout does.
      for (const std::string& diff : CompareSchemas(*types_, *d)) {
        Log::Error("Room client: room " + seat_.roomId + " schema differs from the game's: " + diff);
      }
    }
    return true;
  }
  bool HasState() const { return state_ != nullptr; }
  const std::shared_ptr<Session>& session() const { return session_; }
  bool ExpectsState() const { return types_ != nullptr; }

  void Frame(const std::vector<uint8_t>& bytes) {
    // Frames may still be queued behind the event that closed the room; the handlers have already
    // been told it is over.
    if (closed_) return;
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    if (size == 0) return;
    auto self = shared_from_this();  // a handler may drop the game's last handle
    switch (static_cast<RoomCode>(data[0])) {
      case RoomCode::RoomState:
        Count(receivedByType_, "state", size);
        // Skips the protocol code. The state functions step back by that byte when they log a bad
        // frame, so they must be given a pointer into the whole frame.
        FullState(data + 1, size - 1);
        break;
      case RoomCode::RoomStatePatch:
        Count(receivedByType_, "patch", size);
        Patch(data + 1, size - 1);
        break;
      case RoomCode::RoomData:
        Message(data, size, false, true);
        break;
      case RoomCode::RoomDataBytes:
        Message(data, size, true, true);
        break;
      case RoomCode::Error: {
        Count(receivedByType_, "error", size);
        std::string why;
        auto e = ParseErrorFrame(data, size, &why);
        if (!e) {
          Bad("error frame " + why, data, size);
          break;
        }
        Log::Warning("Room client: room " + seat_.roomId + " reports error " + std::to_string(e->code) + ": " +
                     e->message);
        Dispatch(errorHandlers_, e->code, e->message);
        break;
      }
      case RoomCode::JoinRoom:
        break;  // only the first one matters; the network side read it
      default:
        Bad("unknown protocol code " + std::to_string(data[0]), data, size);
        break;
    }
  }

  void Closed(int code) {
    if (closed_) return;
    // Set before the handlers run, so that a Send() or Leave() from one of them does nothing and
    // the destructor does not ask to leave again.
    closed_ = true;
    auto self = shared_from_this();
    Log::Info("Room client: left room " + seat_.roomId + " (" + std::to_string(code) + ")");
    Dispatch(leaveHandlers_, code);
  }

  // Once per poll: messages kept for handlers that were not there yet.
  void Tick() {
    // Counts the polls since the hand-over and stops one past the limit. With a limit of 2 the
    // counter goes 1, 2, 3; messages are held through the first two polls, and on the third what
    // is left goes to Message(), which drops it with a warning if there is still no handler.
    if (pollsSinceHandover_ >= 0 && pollsSinceHandover_ <= core_->settings.unhandledMessagePolls) ++pollsSinceHandover_;
    if (held_.empty()) return;
    const bool graceOver = pollsSinceHandover_ > core_->settings.unhandledMessagePolls;
    bool due = graceOver;
    for (size_t i = 0; i < held_.size() && !due; ++i) due = handlers_.count(held_[i].first) > 0;
    if (!due) return;
    auto self = shared_from_this();
    std::vector<std::pair<std::string, std::vector<uint8_t>>> held;
    // Handlers may run below and the loop may put messages back, so it works on a list of its own.
    // Messages of one type keep their order; those still waiting for a handler are overtaken by
    // other types.
    held.swap(held_);
    for (auto& [type, bytes] : held) {
      if (handlers_.count(type) || pollsSinceHandover_ > core_->settings.unhandledMessagePolls) {
        // The last argument is false because the frame was counted in the traffic when it arrived.
        Message(bytes.data(), bytes.size(), bytes[0] == static_cast<uint8_t>(RoomCode::RoomDataBytes), false);
      } else {
        held_.emplace_back(std::move(type), std::move(bytes));
      }
    }
  }
  // Starts the grace period. Until then the counter is -1 and messages without a handler are held
  // with no limit on polls, as the game has no room to register handlers on.
  void HandedOver() { pollsSinceHandover_ = 0; }

 private:
  struct Listener {
    uint64_t id = 0;
    int field = -1;
    StateChanges::EntryKind kind = StateChanges::EntryKind::Add;
    bool isField = true;
    bool alive = true;
    std::function<void(const RoomValue&, const RoomValue&)> onField;
    std::function<void(const std::string&, const RoomValue&)> onEntry;
  };

  template <typename List>
  static void Remove(List& list, uint64_t id) {
    for (auto& [lid, fn] : list) {
      // Leaves an empty slot and does not erase, since a running Dispatch() walks the same list by
      // index; that function removes the slots at its end.
      if (lid == id) fn.reset();
    }
  }
  template <typename List, typename... Args>
  void Dispatch(List& list, Args&&... args) {
    // By index because a handler may add another, which can move the list in memory; one added
    // that way is called in the same round.
    for (size_t i = 0; i < list.size(); ++i) {
      auto fn = list[i].second;  // kept alive through the call
      // The arguments are passed as they are and not forwarded: they must still be intact for the
      // next handler.
      if (fn && *fn) (*fn)(args...);
    }
    std::erase_if(list, [](const auto& p) { return !p.second; });
  }

  int FieldIndex(const std::string& field, const char* what) {
    if (!types_) {
      // Also reached when a listener is registered on a room whose serializer is not "schema".
      Log::Error(std::string("Room client: ") + what + "('" + field + "') on a room without state");
      return -1;
    }
    const SchemaClass* root = types_->Find(types_->rootType);
    for (size_t i = 0; root && i < root->fields.size(); ++i) {
      if (root->fields[i].name == field) return static_cast<int>(i);
    }
    Log::Error(std::string("Room client: ") + what + "('" + field + "'): the room state has no such field");
    return -1;
  }

  uint64_t AddEntryListener(const std::string& mapField, StateChanges::EntryKind kind,
                            std::function<void(const std::string&, const RoomValue&)> handler, const char* what) {
    auto l = std::make_shared<Listener>();
    l->id = ++nextId_;
    l->field = FieldIndex(mapField, what);
    l->isField = false;
    l->kind = kind;
    l->onEntry = std::move(handler);
    // Does not touch the watch mask, which covers whole-field listeners only; Fire() offers entry
    // changes to entry listeners without consulting it.
    listeners_.push_back(l);
    return l->id;
  }

  // Builds one bit per field that has a live listener: index 5 sets the value 32. Only indexes 0
  // to 63 fit the mask. It must be called after any change to the field listeners.
  void UpdateWatch() {
    uint64_t mask = 0;
    for (const auto& l : listeners_) {
      if (l->alive && l->isField && l->field >= 0 && l->field < 64) mask |= uint64_t{1} << l->field;
    }
    watch_ = mask;
    if (state_) state_->Watch(mask);
  }

  void Compact() {
    std::erase_if(listeners_, [](const auto& l) { return !l->alive; });
  }

  void SendFrame(const std::string& type, const RoomMap* payload) {
    // After a leave or a close, messages are dropped without a log line, since a game may well
    // still be sending in that frame.
    if (left_ || closed_) return;
    if (type.empty()) {
      Log::Error("Room client: a message needs a type");
      return;
    }
    std::vector<uint8_t> frame;
    BuildRoomData(frame, type, payload);
    if (frame.size() > kMaxClientFrameBytes) {
      Log::Error("Room client: message '" + type + "' is " + std::to_string(frame.size()) +
                 " bytes, more than the server takes (" + std::to_string(kMaxClientFrameBytes) + "); not sent");
      return;
    }
    // Counted when handed to the session. A message dropped during a reconnection therefore shows
    // up here but not in the session's totals, which count finished writes.
    Count(sentByType_, type, frame.size(), true);
    session_->Send(std::move(frame));
  }

  static void Count(std::map<std::string, RoomTrafficLine, std::less<>>& lines, std::string_view kind, size_t payload,
                    bool masked = false) {
    // The transparent comparator allows a lookup by string_view; a string is built only for a kind
    // seen for the first time.
    auto it = lines.find(kind);
    if (it == lines.end()) it = lines.emplace(std::string(kind), RoomTrafficLine{}).first;
    ++it->second.frames;
    it->second.bytes += WebSocketFrameBytes(payload, masked);
  }

  void Bad(const std::string& what, const uint8_t* data, size_t size) {
    // With a limit of 20, frames 1 to 20 are logged in full, the 21st brings one notice, and later
    // ones only raise the counter.
    ++badFrames_;
    if (badFrames_ <= kMaxLoggedBadFrames) {
      Log::Error("Room client: room " + seat_.roomId + ": dropped a frame, " + what + " [" + HexPrefix(data, size) +
                 "]");
    } else if (badFrames_ == kMaxLoggedBadFrames + 1) {
      Log::Error("Room client: room " + seat_.roomId + ": more bad frames; no longer logging each");
    }
  }

  void FullState(const uint8_t* data, size_t size) {
    if (!types_) {
      Bad("a state for a room without state", data - 1, size + 1);
      return;
    }
    // Decoded into a new object so that the old state is still there to compare with after a
    // reconnection.
    auto fresh = std::make_unique<SchemaState>(types_);
    std::string error;
    if (!fresh->Apply(data, size, nullptr, &error)) Bad("full state: " + error, data - 1, size + 1);
    // The mask lives in the room as well because the new state object starts without the game's
    // subscriptions.
    fresh->Watch(watch_);
    std::unique_ptr<SchemaState> old = std::move(state_);
    state_ = std::move(fresh);
    if (!old) return;  // the first state: the game's listeners fire at once when it registers them
    // After a reconnection the new full state replaces the old one; listeners hear what differs.
    changes_.Clear();
    SchemaState::Diff(*types_, old->view(), state_->view(), watch_, changes_);
    Fire();
  }

  void Patch(const uint8_t* data, size_t size) {
    if (!state_) {
      Bad("a patch before the full state", data - 1, size + 1);
      return;
    }
    changes_.Clear();
    std::string error;
    if (!state_->Apply(data, size, &changes_, &error)) Bad("patch: " + error, data - 1, size + 1);
    Fire();
  }

  void Fire() {
    // Entry changes are told first, then whole fields. Handlers run while the state already holds
    // the new values, and may add or remove listeners.
    if (changes_.fields == 0 && changes_.entries.empty()) return;
    ++dispatching_;
    static const RoomValue kNone;
    const RoomMap& view = state_->view();
    for (const auto& e : changes_.entries) {
      const std::string& name = state_->FieldName(e.field);
      // A removed entry is no longer in the state, so its last value comes from the change record.
      const RoomValue* entry = &e.removed;
      if (e.kind != StateChanges::EntryKind::Remove) {
        auto f = view.find(name);
        const RoomMap* m = f == view.end() ? nullptr : std::get_if<RoomMap>(&f->second.value);
        auto it = m ? m->find(e.key) : RoomMap::const_iterator{};
        // The entry may be gone again by the end of the same patch, for example when it was added
        // and then removed; there is then no value to hand out.
        if (!m || it == m->end()) continue;
        entry = &it->second;
      }
      for (size_t i = 0; i < listeners_.size(); ++i) {
        // The copy keeps the listener alive during its call, even when the handler adds listeners
        // and the list moves.
        auto l = listeners_[i];
        if (l->alive && !l->isField && l->field == e.field && l->kind == e.kind) l->onEntry(e.key, *entry);
      }
    }
    for (int field = 0; field < 64; ++field) {
      // Reads the mask anew for each field, so one whose last listener was removed earlier in this
      // round is skipped.
      if (!(changes_.fields & (uint64_t{1} << field)) || !(watch_ & (uint64_t{1} << field))) continue;
      const RoomValue* previous = &kNone;
      for (const auto& [f, v] : changes_.previous) {
        if (f == field) previous = &v;
      }
      auto it = view.find(state_->FieldName(field));
      const RoomValue& value = it == view.end() ? kNone : it->second;
      for (size_t i = 0; i < listeners_.size(); ++i) {
        auto l = listeners_[i];
        if (l->alive && l->isField && l->field == field) l->onField(value, *previous);
      }
    }
    // A counter and not a flag, so that a nested round does not compact the list the outer one is
    // still walking.
    --dispatching_;
    if (dispatching_ == 0) Compact();
  }

  // `arrived`: the frame is new from the socket (not one held back for a later handler).
  void Message(const uint8_t* data, size_t size, bool rawBytes, bool arrived) {
    RoomDataHeader header;
    std::string why;
    if (!ParseRoomDataHeader(data, size, header, &why)) {
      if (arrived) Count(receivedByType_, "malformed", size);
      Bad(why, data, size);
      return;
    }
    if (arrived) Count(receivedByType_, header.type, size);
    auto h = handlers_.find(header.type);
    if (h == handlers_.end()) {
      // During the grace period the frame is copied, because the caller's buffer goes back to the
      // pool after the poll.
      if (pollsSinceHandover_ < 0 || pollsSinceHandover_ <= core_->settings.unhandledMessagePolls) {
        held_.emplace_back(header.type, std::vector<uint8_t>(data, data + size));
        return;
      }
      // insert() reports whether the type is new, which limits the warning to one per type and
      // room.
      if (unhandledLogged_.insert(header.type).second) {
        Log::Warning("Room client: room " + seat_.roomId + ": no handler for message '" + header.type + "'; dropped");
      }
      return;
    }
    // One value per type is reused from message to message. The handler receives a reference to
    // it, so a handler that wants to keep the payload has to copy it before the next message of
    // the type overwrites it.
    RoomValue& payload = scratch_[header.type];
    const uint8_t* body = data + header.payloadOffset;
    const size_t bodySize = size - header.payloadOffset;
    if (rawBytes) {
      payload.value = std::vector<uint8_t>(body, body + bodySize);
    } else if (!DecodeMsgpackInto(body, bodySize, payload, &why)) {
      Bad("message '" + header.type + "' payload: " + why, data, size);
      // Clears what a failed decode left behind, so that the next message of the type starts from
      // an empty value.
      payload = RoomValue{};
      return;
    }
    // A payload that does not fit its declared record is dropped before the handler sees it. Types
    // without a declaration, and raw bytes, are passed on unchecked.
    if (const RoomDeclaration* d = core_->settings.declaration; d && !rawBytes) {
      auto decl = d->serverMessages.find(header.type);
      if (decl != d->serverMessages.end() && !PayloadMatches(payload, decl->second, &why)) {
        Bad("message '" + header.type + "' does not fit its record: " + why, data, size);
        return;
      }
    }
    auto fn = h->second;  // the handler may register another for its type
    (*fn)(payload);
  }

  std::shared_ptr<NetCore> core_;
  std::shared_ptr<Session> session_;
  RoomSeat seat_;
  std::shared_ptr<const SchemaTypes> types_;
  std::unique_ptr<SchemaState> state_;
  StateChanges changes_;
  uint64_t watch_ = 0;
  std::map<std::string, std::shared_ptr<std::function<void(const RoomValue&)>>> handlers_;
  std::map<std::string, RoomValue> scratch_;
  std::vector<std::pair<uint64_t, std::shared_ptr<std::function<void(int)>>>> leaveHandlers_;
  std::vector<std::pair<uint64_t, std::shared_ptr<std::function<void(int, const std::string&)>>>> errorHandlers_;
  std::vector<std::shared_ptr<Listener>> listeners_;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> held_;
  std::set<std::string> unhandledLogged_;
  // -1 before the hand-over, then the number of polls since, capped at one past the limit.
  int pollsSinceHandover_ = -1;
  int dispatching_ = 0;
  int badFrames_ = 0;
  uint64_t nextId_ = 0;
  bool left_ = false;
  bool closed_ = false;

  // Received lines mix message types with the fixed names "state", "patch", "error" and
  // "malformed", so a message type with one of these names is added to the same line.
  std::map<std::string, RoomTrafficLine, std::less<>> sentByType_, receivedByType_;

  friend void DropRoomConnection(IRoom& room);
  friend RoomTraffic RoomConnectionTraffic(const IRoom& room);
};

// ---------------------------------------------------------------------------------------------
// The client
// ---------------------------------------------------------------------------------------------

class ColyseusRoomClient : public IRoomClient {
 public:
  // A bad endpoint does not fail here; each create or join reports it through its result. Rooms
  // share the core, so the network thread lives until the client and the last room are gone.
  ColyseusRoomClient(std::string endpoint, RoomClientSettings settings)
      : endpoint_(ParseEndpoint(endpoint)), core_(std::make_shared<NetCore>(settings)) {}

  void Create(const std::string& roomName, const RoomMap& options, RoomResult result) override {
    Start("create", roomName, options, std::move(result));
  }
  void JoinById(const std::string& roomId, const RoomMap& options, RoomResult result) override {
    Start("joinById", roomId, options, std::move(result));
  }

  void Poll() override {
    // Any callback may drop this client (leaving a room disconnects and forgets it): the core
    // and the events are held locally, and every step checks that the client still lives.
    std::shared_ptr<NetCore> core = core_;
    // alive_ is destroyed with the client, so this weak pointer expires exactly when the members
    // may no longer be touched.
    std::weak_ptr<bool> alive = alive_;
    for (size_t i = 0; i < rooms_.size(); ++i) {
      // The lock keeps the room alive through its Tick(), whatever its handlers drop.
      if (auto r = rooms_[i].lock()) {
        r->Tick();
        if (alive.expired()) return;
      }
    }
    std::erase_if(rooms_, [](const auto& r) { return r.expired(); });
    if (!pending_.empty()) {
      for (auto& [session, room, error] : ExpirePending()) {
        // The server believes the client has joined, so the seat is given back before the game
        // hears of the failure.
        room->Leave();
        Deliver(*session, nullptr, error);
        if (alive.expired()) return;
      }
    }
    if (!failures_.empty()) {
      // Moved out first: a result may start another join, which can add to failures_ while this
      // loop runs.
      auto failures = std::move(failures_);
      failures_.clear();
      for (auto& [result, error] : failures) {
        result(nullptr, &error);
        if (alive.expired()) return;
      }
    }
    if (!core->pending.load(std::memory_order_acquire)) return;
    // The swap below hands this emptied list to the network thread as its next inbox, so the two
    // lists take turns and keep their capacity.
    std::vector<NetEvent> events = std::move(spare_);
    {
      std::unique_lock lock(core->mutex, std::try_to_lock);
      if (!lock.owns_lock()) {
        spare_ = std::move(events);
        return;  // the network thread is handing over; next frame
      }
      events.swap(core->inbox);
      core->pending.store(false, std::memory_order_relaxed);
    }
    size_t handled = 0;
    // A callback may destroy the client; the remaining events are then skipped, but their buffers
    // still go back to the core, which is held locally.
    while (handled < events.size()) {
      Handle(events[handled++]);
      if (alive.expired()) break;
    }
    {
      std::lock_guard lock(core->mutex);
      for (NetEvent& e : events) {
        // The cap keeps a burst of frames from holding on to memory for good: once 256 buffers are
        // pooled, the rest are freed.
        if (e.bytes.capacity() > 0 && core->pool.size() < 256) {
          e.bytes.clear();
          core->pool.push_back(std::move(e.bytes));
        }
      }
    }
    events.clear();
    if (!alive.expired()) spare_ = std::move(events);  // keeps its capacity for the next poll
  }

 private:
  void Start(const char* method, const std::string& target, const RoomMap& options, RoomResult result) {
    if (!endpoint_.error.empty()) {
      // Errors known at once are queued for the next Poll(), so a result is not called from inside
      // Create() or JoinById().
      failures_.emplace_back(std::move(result), RoomError{kRoomErrorUnsupported, endpoint_.error});
      return;
    }
    // Applies to room names as well as room ids, since either becomes part of the request path.
    if (!IsSafeRoomId(target)) {
      failures_.emplace_back(std::move(result), RoomError{4212, "room \"" + target + "\" not found"});
      return;
    }
    auto session = std::make_shared<Session>(*core_, endpoint_);
    session->result = std::move(result);
    session->Start(method, target, OptionsToJson(options));
  }

  void Handle(NetEvent& e) {
    if (e.kind == NetEvent::Kind::Log) {
      Log::Write(static_cast<LogLevel>(e.code), e.text);
      return;
    }
    Session& s = *e.session;
    switch (e.kind) {
      case NetEvent::Kind::Log:
        break;
      case NetEvent::Kind::Failed: {
        // Taken out before the call so that it runs once, and so that the callback may drop the
        // client. A moved-from std::function has no defined content, hence the explicit null.
        RoomResult result = std::move(s.result);
        s.result = nullptr;
        RoomError error{e.code, e.text};
        Log::Error("Room client: " + e.text);
        if (result) result(nullptr, &error);
        break;
      }
      case NetEvent::Kind::Joined: {
        auto room = std::make_shared<RoomImpl>(core_, e.session, e.seat);
        // Until the hand-over this map holds the reference that keeps the room alive. The room
        // holds its session, so the session's address stays valid as a key.
        pending_[&s] = {room, std::chrono::steady_clock::now() + Seconds(core_->settings.requestTimeoutSeconds)};
        std::string error;
        if (!room->Joined(e.serializer, e.bytes, &error)) {
          Log::Error("Room client: room " + e.seat.roomId + ": " + error);
          pending_.erase(&s);
          Deliver(s, nullptr, RoomError{kRoomErrorMalformed, error});
          room->Leave();
          break;
        }
        if (!room->ExpectsState()) Handover(s);
        break;
      }
      case NetEvent::Kind::Frame: {
        if (!e.bytes.empty() && e.bytes[0] == static_cast<uint8_t>(RoomCode::Error) && s.result) {
          // Kept for the text of a failed join: a server may explain itself in an ERROR frame and
          // then close.
          if (auto err = ParseErrorFrame(e.bytes.data(), e.bytes.size(), nullptr)) s.lastError = err->message;
        }
        // A handler may drop the room during this call, which clears the owner; the next line
        // therefore looks at it again.
        if (s.owner) s.owner->Frame(e.bytes);
        // The first frame that leaves the room with a state completes the join.
        if (s.result && s.owner && s.owner->HasState()) Handover(s);
        break;
      }
      case NetEvent::Kind::Closed:
        if (s.result) {
          // Releases the half-joined room first, whose destructor clears the session's owner; the
          // result is reported after that.
          pending_.erase(&s);
          const std::string text = "the room closed before it was joined (" + std::to_string(e.code) + ")" +
                                   (s.lastError.empty() ? std::string() : ": " + s.lastError);
          Log::Error("Room client: " + text);
          Deliver(s, nullptr, RoomError{e.code, text});
        } else if (s.owner) {
          s.owner->Closed(e.code);
        }
        break;
    }
  }

  // Rooms that joined but sent no state in time are given up; the caller tells their results.
  struct Expired {
    std::shared_ptr<Session> session;
    std::shared_ptr<RoomImpl> room;
    RoomError error;
  };
  // Collects the expired rooms before any result is called, because a callback may change pending_
  // or destroy the client during the walk.
  std::vector<Expired> ExpirePending() {
    std::vector<Expired> out;
    const auto now = std::chrono::steady_clock::now();
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (now < it->second.deadline) {
        ++it;
        continue;
      }
      std::shared_ptr<RoomImpl> room = std::move(it->second.room);
      it = pending_.erase(it);
      const std::string text =
          "room " + room->roomId() + " sent no state within " + LogNumber(core_->settings.requestTimeoutSeconds) + " s";
      Log::Error("Room client: " + text);
      out.push_back({room->session(), room, RoomError{kRoomErrorTimeout, text}});
    }
    return out;
  }

  void Handover(Session& s) {
    auto it = pending_.find(&s);
    if (it == pending_.end()) return;
    std::shared_ptr<RoomImpl> room = std::move(it->second.room);
    pending_.erase(it);
    // Only a weak reference: the game owns the room from now on, and dropping its handle leaves
    // the room.
    rooms_.push_back(room);
    room->HandedOver();
    Log::Info("Room client: joined room " + room->roomId() + " as " + room->sessionId());
    Deliver(s, room, {});
  }

  void Deliver(Session& s, std::shared_ptr<IRoom> room, const RoomError& error) {
    // The only argument that is set tells the outcome: a room on success, the error otherwise. A
    // second delivery finds no result and does nothing.
    RoomResult result = std::move(s.result);
    s.result = nullptr;
    if (!result) return;
    if (room)
      result(std::move(room), nullptr);
    else
      result(nullptr, &error);
  }

  Endpoint endpoint_;
  std::shared_ptr<NetCore> core_;
  std::vector<NetEvent> spare_;  // the last poll's event list, kept for its capacity
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Joined, waiting for the first state until the deadline.
  struct Pending {
    std::shared_ptr<RoomImpl> room;
    std::chrono::steady_clock::time_point deadline;
  };
  std::map<Session*, Pending> pending_;
  std::vector<std::weak_ptr<RoomImpl>> rooms_;
  std::vector<std::pair<RoomResult, RoomError>> failures_;
};

ColyseusRoomClientFactory::ColyseusRoomClientFactory(RoomClientSettings settings) : settings_(settings) {}

std::unique_ptr<IRoomClient> ColyseusRoomClientFactory::MakeClient(const std::string& endpoint) {
  return std::make_unique<ColyseusRoomClient>(endpoint, settings_);
}

std::unique_ptr<IRoomClientFactory> MakeGameRoomClientFactory() { return MakeGameRoomClientFactory({}); }

std::unique_ptr<IRoomClientFactory> MakeGameRoomClientFactory(RoomClientSettings settings) {
  // The settings carry a plain pointer that each client and room goes on using, so the declaration
  // has to outlive them.
  settings.declaration = &GameRoomDeclaration();
  return std::make_unique<ColyseusRoomClientFactory>(settings);
}

void DropRoomConnection(IRoom& room) {
  // Other implementations of IRoom have no session and are left alone.
  if (auto* r = dynamic_cast<RoomImpl*>(&room)) r->session_->Drop();
}

RoomTraffic RoomConnectionTraffic(const IRoom& room) {
  RoomTraffic t;
  const auto* r = dynamic_cast<const RoomImpl*>(&room);
  if (!r) return t;
  // The counters are read one by one while the network thread may be adding to them, so frames and
  // bytes can be a moment apart. The maps by type have no lock, which ties this call to the main
  // thread.
  const Session& s = *r->session_;
  t.sent = {s.framesSent.load(std::memory_order_relaxed), s.bytesSent.load(std::memory_order_relaxed)};
  t.received = {s.framesReceived.load(std::memory_order_relaxed), s.bytesReceived.load(std::memory_order_relaxed)};
  t.reconnections = s.reconnections.load(std::memory_order_relaxed);
  t.sentByType.insert(r->sentByType_.begin(), r->sentByType_.end());
  t.receivedByType.insert(r->receivedByType_.begin(), r->receivedByType_.end());
  return t;
}

}  // namespace zf
