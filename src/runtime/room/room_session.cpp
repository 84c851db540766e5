#include "runtime/room/room_session.h"

#include <algorithm>
#include <chrono>
#include <variant>

#include "runtime/room/room_codec.h"

namespace zf {

namespace {

constexpr double kMaxReconnectDelay = 2.0;
// After a consented leave the server closes at once; a server that does not is cut off.
constexpr double kLeaveCloseWaitSeconds = 3.0;
constexpr int kCloseConsented = 4000;
constexpr int kCloseAbnormal = 1006;

// Close codes after which taking the seat back is worth trying: the network went away, not the
// server's decision.
bool ShouldReconnect(int code) {
  return code == 1001 || code == 1005 || code == kCloseAbnormal || (code >= 1011 && code <= 1014);
}

using Clock = std::chrono::steady_clock;

}  // namespace

// Every member below is touched on the network's context only (the public calls hand their
// work to it with RoomNet::Run); each step that waits (an answer, a connection, a timer) holds
// the session weakly and goes on in the callback.
class WebSocketSession final : public Session {
 public:
  WebSocketSession(NetCore& core, Endpoint endpoint) : core_(core), net_(*core.net), endpoint_(std::move(endpoint)) {
    backoff_ = net_.MakeTimer();
    joinDeadline_ = net_.MakeTimer();
    watchdog_ = net_.MakeTimer();
    leaveWait_ = net_.MakeTimer();
  }
  // The socket and timers are the network's objects: they go on its context.
  ~WebSocketSession() override {
    auto parts = std::make_shared<Parts>();
    parts->socket = std::move(socket_);
    for (auto* timer : {&backoff_, &joinDeadline_, &watchdog_, &leaveWait_}) parts->timers.push_back(std::move(*timer));
    net_.Run([parts] { parts->socket.reset(); });
  }

  void Start(std::string method, std::string target, std::string body) override {
    net_.Run([self = Self(), method, target, body] {
      self->core_.running.insert(self);
      self->Matchmake(method, target, body);
    });
  }
  void Send(std::vector<uint8_t> frame) override {
    net_.Run([self = Self(), f = std::move(frame)]() mutable { self->Write(std::move(f)); });
  }
  void Leave() override {
    net_.Run([self = Self()] { self->LeaveNow(); });
  }
  void Drop() override {
    net_.Run([self = Self()] {
      if (self->socket_) self->socket_->Cut();
    });
  }

 private:
  struct Parts {
    std::unique_ptr<RoomSocket> socket;
    std::vector<std::unique_ptr<RoomTimer>> timers;
  };
  enum class Phase : uint8_t { Matchmaking, Joining, Open, Reconnecting, Done };

  std::shared_ptr<WebSocketSession> Self() { return std::static_pointer_cast<WebSocketSession>(shared_from_this()); }
  std::weak_ptr<WebSocketSession> Weak() { return Self(); }

  // --- Joining --------------------------------------------------------------------------------

  void Matchmake(const std::string& method, const std::string& target, const std::string& body) {
    phase_ = Phase::Matchmaking;
    Request(method, target, body, [this](std::variant<RoomSeat, RoomError> answer) {
      if (auto* err = std::get_if<RoomError>(&answer)) {
        Fail(err->code, err->message);
        return;
      }
      seat_ = std::get<RoomSeat>(answer);
      if (consented_) {
        Fail(kRoomErrorClosed, "the room was left before it was joined");
        return;
      }
      Connect(seat_, false, [this](const std::string& error) {
        if (!error.empty()) Fail(kRoomErrorClosed, error);
      });
    });
  }

  // POST /matchmake/<method>/<target>; `done` gets the seat or the error.
  void Request(const std::string& method, const std::string& target, const std::string& body,
               std::function<void(std::variant<RoomSeat, RoomError>)> done) {
    net_.Post(endpoint_, endpoint_.prefix + "/matchmake/" + method + "/" + target, body,
              core_.settings.requestTimeoutSeconds, [weak = Weak(), done = std::move(done)](NetAnswer answer) {
                auto self = weak.lock();
                if (!self) return;
                if (answer.error) {
                  done(*answer.error);
                  return;
                }
                done(ParseMatchmakeAnswer(answer.status, answer.body));
              });
  }

  // Opens the WebSocket for the seat and waits for the server's JOIN_ROOM; acknowledges it.
  // `done` gets an error text, empty on success.
  void Connect(const RoomSeat& seat, bool rejoin, std::function<void(const std::string&)> done) {
    const double timeout = core_.settings.requestTimeoutSeconds;
    std::string host = endpoint_.host, port = endpoint_.port;
    if (!seat.publicAddress.empty()) {
      const auto colon = seat.publicAddress.rfind(':');
      host = seat.publicAddress.substr(0, colon);
      port = colon == std::string::npos ? (endpoint_.secure ? "443" : "80") : seat.publicAddress.substr(colon + 1);
    }
    const std::string where = host + ":" + port;
    std::string path = endpoint_.prefix + "/" + seat.processId + "/" + seat.roomId + "?sessionId=" + seat.sessionId;
    if (rejoin) path += "&reconnectionToken=" + token_;
    phase_ = rejoin ? Phase::Reconnecting : Phase::Joining;
    joinDone_ = std::move(done);
    joinRejoin_ = rejoin;
    joinTimedOut_ = false;
    serverError_.clear();
    const uint64_t connection = ++connection_;
    auto weak = Weak();
    RoomSocket::Events ev;
    ev.opened = [this, weak, connection, timeout] {
      auto self = weak.lock();
      if (!self || connection != connection_) return;
      // The upgrade is through: the server's JOIN_ROOM must follow within the time-out.
      joinDeadline_->Start(timeout, [this, weak, connection] {
        auto alive = weak.lock();
        if (!alive || connection != connection_ || !socket_ || open_) return;
        joinTimedOut_ = true;
        socket_->Cut();
      });
    };
    ev.frame = [this, weak, connection](const uint8_t* data, size_t size) {
      auto self = weak.lock();
      if (!self || connection != connection_) return;
      Received(size);
      if (open_)
        Deliver(data, size);
      else
        JoinFrame(data, size);
    };
    ev.control = [this, weak, connection](size_t payload) {
      auto self = weak.lock();
      if (!self || connection != connection_) return;
      Received(payload);
    };
    ev.wrote = [this, weak, connection](size_t payload) {
      auto self = weak.lock();
      if (!self || connection != connection_) return;
      Sent(payload);
    };
    ev.closed = [this, weak, connection, where, timeout](int code, const std::string& why) {
      auto self = weak.lock();
      if (!self || connection != connection_) return;
      SocketClosed(code, why, where, timeout);
    };
    socket_ = net_.Open(host, port, endpoint_.secure, path, timeout, std::move(ev));
  }

  // A frame before JOIN_ROOM: an ERROR (no seat) is kept for the failure text.
  void JoinFrame(const uint8_t* data, size_t size) {
    if (size == 0) return;
    if (data[0] == static_cast<uint8_t>(RoomCode::Error)) {
      if (auto e = ParseErrorFrame(data, size, nullptr)) serverError_ = e->message;
      return;
    }
    if (data[0] != static_cast<uint8_t>(RoomCode::JoinRoom)) return;  // nothing else comes first
    std::string why;
    auto join = ParseJoinRoom(data, size, &why);
    if (!join) {
      joinDeadline_->Cancel();
      EndJoin("the room server's join frame is malformed: " + why);
      return;
    }
    token_ = join->reconnectionToken;
    socket_->Send({static_cast<uint8_t>(RoomCode::JoinRoom)});
    joinDeadline_->Cancel();
    // A rejoin keeps the room the game holds; the full state that follows replaces its state.
    if (!joinRejoin_) {
      NetEvent e;
      e.kind = NetEvent::Kind::Joined;
      e.session = Self();
      e.seat = seat_;
      e.serializer = join->serializer;
      e.bytes = std::move(join->handshake);
      core_.Push(std::move(e));
    }
    open_ = true;
    phase_ = Phase::Open;
    StartWatchdog();
    auto done = std::move(joinDone_);
    joinDone_ = nullptr;
    if (done) done(std::string());
  }

  // The join failed: the socket goes and the joiner hears why.
  void EndJoin(const std::string& error) {
    ++connection_;  // the socket's late events are not this join's
    if (socket_) socket_->Cut();
    socket_.reset();
    auto done = std::move(joinDone_);
    joinDone_ = nullptr;
    if (done) done(error);
  }

  void SocketClosed(int code, const std::string& why, const std::string& where, double timeout) {
    if (!open_) {
      joinDeadline_->Cancel();
      std::string error;
      if (joinTimedOut_)
        error = "the room server at " + where + " did not let this client join within " + LogNumber(timeout) + " s";
      else if (!why.empty())
        error = why;
      else
        error = "the room server closed the connection (" + std::to_string(code) + ")" +
                (serverError_.empty() ? std::string() : ": " + serverError_);
      EndJoin(error);
      return;
    }
    open_ = false;
    ++connection_;
    watchdog_->Cancel();
    leaveWait_->Cancel();
    socket_.reset();
    ConnectionEnded(code == 0 ? 1005 : code);
  }

  // --- Reconnection ---------------------------------------------------------------------------

  void ConnectionEnded(int code) {
    if (consented_ || code == kCloseConsented || !ShouldReconnect(code) || core_.settings.reconnectWindowSeconds <= 0) {
      Closed(consented_ ? kCloseConsented : code);
      return;
    }
    core_.Log(LogLevel::Warning, "Room client: connection to room " + seat_.roomId + " lost (" + std::to_string(code) +
                                     "), taking the seat back");
    phase_ = Phase::Reconnecting;
    lostCode_ = code;
    reconnectDeadline_ = Clock::now() + Seconds(core_.settings.reconnectWindowSeconds);
    delay_ = core_.settings.reconnectDelaySeconds;
    NextAttempt();
  }

  void NextAttempt() {
    if (consented_ || Clock::now() + Seconds(delay_) >= reconnectDeadline_) {
      GiveUp();
      return;
    }
    backoff_->Start(delay_, [this, weak = Weak()] {
      auto self = weak.lock();
      if (!self) return;
      if (consented_) {
        GiveUp();
        return;
      }
      delay_ = std::min(delay_ * 2, kMaxReconnectDelay);
      Request("reconnect", seat_.roomId, R"({"reconnectionToken":")" + token_ + R"("})",
              [this](std::variant<RoomSeat, RoomError> again) {
                if (phase_ == Phase::Done) return;  // the game left meanwhile
                if (auto* err = std::get_if<RoomError>(&again)) {
                  core_.Log(LogLevel::Warning, "Room client: reconnection refused: " + err->message);
                  if (err->code >= 4212 && err->code <= 4214) {  // the seat is gone: no point retrying
                    GiveUp();
                    return;
                  }
                  NextAttempt();
                  return;
                }
                RoomSeat seat = std::get<RoomSeat>(again);
                seat.sessionId = seat_.sessionId;
                Connect(seat, true, [this](const std::string& error) {
                  if (error.empty())
                    Back();
                  else
                    NextAttempt();
                });
              });
    });
  }

  void Back() {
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

  void GiveUp() { Closed(consented_ ? kCloseConsented : lostCode_); }

  // --- The open connection --------------------------------------------------------------------

  void Deliver(const uint8_t* data, size_t size) {
    NetEvent e;
    e.kind = NetEvent::Kind::Frame;
    e.session = Self();
    e.bytes = core_.TakeBuffer();
    e.bytes.assign(data, data + size);
    core_.Push(std::move(e));
  }

  void Fail(int code, std::string text) {
    phase_ = Phase::Done;
    NetEvent e;
    e.kind = NetEvent::Kind::Failed;
    e.session = Self();
    e.code = code;
    e.text = std::move(text);
    core_.Push(std::move(e));
    Finished();
  }

  void Closed(int code) {
    phase_ = Phase::Done;
    if (closedSent_) return;
    closedSent_ = true;
    NetEvent e;
    e.kind = NetEvent::Kind::Closed;
    e.session = Self();
    e.code = code;
    core_.Push(std::move(e));
    Finished();
  }

  // The session is no longer held by its network; the caller's reference keeps it to the end of
  // the step.
  void Finished() {
    auto self = Self();
    core_.running.erase(self);
  }

  void Write(std::vector<uint8_t> frame) {
    if (!open_ || !socket_) {
      ++dropped_;
      return;
    }
    socket_->Send(std::move(frame));
  }

  void Sent(size_t payload) {
    framesSent.fetch_add(1, std::memory_order_relaxed);
    bytesSent.fetch_add(WebSocketFrameBytes(payload, true), std::memory_order_relaxed);
  }
  void Received(size_t payload) {
    lastHeard_ = Clock::now();
    framesReceived.fetch_add(1, std::memory_order_relaxed);
    bytesReceived.fetch_add(WebSocketFrameBytes(payload, false), std::memory_order_relaxed);
  }

  // Cuts the connection when nothing at all (no message, ping, pong or close) was read for the
  // idle time; the drop then takes the seat back as any other. Checked at a quarter of the idle
  // time, so a silent connection ends within 1.25 idle times. A network that hides the server's
  // pings (the browser's) has no watchdog: a quiet lobby would look dead there.
  void StartWatchdog() {
    lastHeard_ = Clock::now();
    if (core_.settings.idleTimeoutSeconds <= 0 || !net_.SeesControlFrames()) return;
    WatchNext(connection_);
  }
  void WatchNext(uint64_t connection) {
    const double idle = core_.settings.idleTimeoutSeconds;
    watchdog_->Start(idle / 4, [this, weak = Weak(), connection, idle] {
      auto self = weak.lock();
      if (!self || connection != connection_ || !socket_ || !open_) return;
      if (Clock::now() - lastHeard_ < Seconds(idle)) {
        WatchNext(connection);
        return;
      }
      core_.Log(LogLevel::Warning, "Room client: nothing heard from room " + seat_.roomId + " for " + LogNumber(idle) +
                                       " s; closing the connection");
      socket_->Cut();
    });
  }

  void LeaveNow() {
    if (consented_) return;
    consented_ = true;
    backoff_->Cancel();  // stops a reconnection wait
    if (phase_ == Phase::Reconnecting && !socket_) {
      GiveUp();
      return;
    }
    if (open_ && socket_) {
      Write({static_cast<uint8_t>(RoomCode::LeaveRoom)});
      // The server closes with 4000 at once; one that does not is cut off.
      leaveWait_->Start(kLeaveCloseWaitSeconds, [this, weak = Weak()] {
        auto self = weak.lock();
        if (!self || !socket_) return;
        socket_->Cut();
      });
    }
  }

  NetCore& core_;
  RoomNet& net_;
  Endpoint endpoint_;
  std::unique_ptr<RoomSocket> socket_;
  std::unique_ptr<RoomTimer> backoff_, joinDeadline_, watchdog_, leaveWait_;
  Phase phase_ = Phase::Matchmaking;
  bool open_ = false;
  bool consented_ = false;
  bool closedSent_ = false;
  RoomSeat seat_;
  std::string token_;
  uint64_t dropped_ = 0;
  // The join under way.
  std::function<void(const std::string&)> joinDone_;
  bool joinRejoin_ = false;
  bool joinTimedOut_ = false;
  std::string serverError_;
  // Taking the seat back.
  int lostCode_ = kCloseAbnormal;
  Clock::time_point reconnectDeadline_{};
  double delay_ = 0;
  Clock::time_point lastHeard_{};
  uint64_t connection_ = 0;  // counts sockets, so late events of an earlier one are ignored
};

std::shared_ptr<Session> Session::Make(NetCore& core, Endpoint endpoint) {
  return std::make_shared<WebSocketSession>(core, std::move(endpoint));
}

}  // namespace zf
