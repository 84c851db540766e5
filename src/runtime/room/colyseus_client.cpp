/*
 * Starts joins and brings their outcome, and everything a joined room hears, to the game's thread.
 * Start() queues a refusal or starts a Session; the network side's events wait in the shared
 * NetCore inbox until Poll() takes them out under its mutex and passes them to Handle(). A joined
 * room stays in pending_ until its first state arrives or its deadline passes. Handover() then
 * gives it to the caller, and the client keeps only a weak reference.
 */
#include "runtime/room/colyseus_client.h"

#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "engine/log.h"
#include "runtime/room/game_room_declaration.h"
#include "runtime/room/joined_room.h"
#include "runtime/room/matchmaking.h"
#include "runtime/room/room_codec.h"
#include "runtime/room/room_session.h"
#include "runtime/room/room_transport.h"

namespace zf {

namespace {

// The client: starts sessions, and on Poll() takes the network side's inbox and hands each
// event to its room, or to the caller waiting for a room.
class ColyseusRoomClient : public IRoomClient {
 public:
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
    std::weak_ptr<bool> alive = alive_;
    for (size_t i = 0; i < rooms_.size(); ++i) {
      if (auto r = rooms_[i].lock()) {
        r->Tick();
        if (alive.expired()) return;
      }
    }
    std::erase_if(rooms_, [](const auto& r) { return r.expired(); });
    if (!pending_.empty()) {
      // The rooms are out of pending_ before the first callback runs, and the loop owns the list,
      // not the client. A result may therefore start another join or destroy the client.
      for (auto& [session, room, error] : ExpirePending()) {
        room->Leave();
        Deliver(*session, nullptr, error);
        if (alive.expired()) return;
      }
    }
    if (!failures_.empty()) {
      // Taken out first, because a result may call Create() or JoinById() again and be refused at
      // once. That new failure is told on the next poll.
      auto failures = std::move(failures_);
      failures_.clear();
      for (auto& [result, error] : failures) {
        result(nullptr, &error);
        if (alive.expired()) return;
      }
    }
    if (!core->pending.load(std::memory_order_acquire)) return;
    std::vector<NetEvent> events = std::move(spare_);
    {
      std::unique_lock lock(core->mutex, std::try_to_lock);
      if (!lock.owns_lock()) {
        spare_ = std::move(events);
        return;  // the network thread is handing over; next frame
      }
      // The lock covers only the swap. Handlers run with it released, so a slow one does not hold
      // up the network side.
      events.swap(core->inbox);
      core->pending.store(false, std::memory_order_relaxed);
    }
    size_t handled = 0;
    while (handled < events.size()) {
      Handle(events[handled++]);
      if (alive.expired()) break;
    }
    {
      // Runs even when the client is gone, hence the local core: buffers of handled and unhandled
      // events alike go back to the pool until it holds 256.
      std::lock_guard lock(core->mutex);
      for (NetEvent& e : events) {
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
  // A refusal is queued in failures_ instead of called, so the caller does not get it before
  // Create() or JoinById() has returned.
  void Start(const char* method, const std::string& target, const RoomMap& options, RoomResult result) {
    if (std::string refused = endpoint_.error.empty() ? core_->net->Refuses(endpoint_) : endpoint_.error;
        !refused.empty()) {
      failures_.emplace_back(std::move(result), RoomError{kRoomErrorUnsupported, refused});
      return;
    }
    if (!IsSafeRoomId(target)) {
      failures_.emplace_back(std::move(result), RoomError{4212, "room \"" + target + "\" not found"});
      return;
    }
    auto session = Session::Make(*core_, endpoint_);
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
        RoomResult result = std::move(s.result);
        s.result = nullptr;
        RoomError error{e.code, e.text};
        Log::Error("Room client: " + e.text);
        if (result) result(nullptr, &error);
        break;
      }
      case NetEvent::Kind::Joined: {
        auto room = JoinedRoom::Make(core_, e.session, e.seat);
        // Entered before the handshake is read, so Handover() can find it. Joined at t = 0 with
        // the default 10 s, it expires at t = 10 s if no state came. The raw key stays valid
        // because the room in the entry holds the session.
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
        // While the join is unanswered the error's text is kept, because a close that follows
        // brings only a code.
        if (!e.bytes.empty() && e.bytes[0] == static_cast<uint8_t>(RoomCode::Error) && s.result) {
          if (auto err = ParseErrorFrame(e.bytes.data(), e.bytes.size(), nullptr)) s.lastError = err->message;
        }
        if (s.owner) s.owner->Frame(e.bytes);
        // The owner is read again because Frame() may have ended with the room destroyed. After a
        // handover s.result is empty, so this stops before touching a client that a handler may
        // have destroyed.
        if (s.result && s.owner && s.owner->HasState()) Handover(s);
        break;
      }
      case NetEvent::Kind::Closed:
        // An unanswered join becomes an error: code 1006 after an error frame saying "full" reads
        // "the room closed before it was joined (1006): full".
        if (s.result) {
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
    std::shared_ptr<JoinedRoom> room;
    RoomError error;
  };
  std::vector<Expired> ExpirePending() {
    std::vector<Expired> out;
    const auto now = std::chrono::steady_clock::now();
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (now < it->second.deadline) {
        ++it;
        continue;
      }
      std::shared_ptr<JoinedRoom> room = std::move(it->second.room);
      it = pending_.erase(it);
      const std::string text =
          "room " + room->roomId() + " sent no state within " + LogNumber(core_->settings.requestTimeoutSeconds) + " s";
      Log::Error("Room client: " + text);
      out.push_back({room->session(), room, RoomError{kRoomErrorTimeout, text}});
    }
    return out;
  }

  // Deliver() comes last because the result may destroy this client. If the caller does not keep
  // the room, the local pointer is the last one and the room is left on return.
  void Handover(Session& s) {
    auto it = pending_.find(&s);
    if (it == pending_.end()) return;
    std::shared_ptr<JoinedRoom> room = std::move(it->second.room);
    pending_.erase(it);
    rooms_.push_back(room);
    room->HandedOver();
    Log::Info("Room client: joined room " + room->roomId() + " as " + room->sessionId());
    Deliver(s, room, {});
  }

  // The caller gets either a room or an error, and the error pointer is good only during the call.
  // A second call for the same session does nothing.
  void Deliver(Session& s, std::shared_ptr<IRoom> room, const RoomError& error) {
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
  // The value is not read. Only the client owns it, so a weak_ptr to it expires when the client is
  // destroyed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Joined, waiting for the first state until the deadline.
  struct Pending {
    std::shared_ptr<JoinedRoom> room;
    std::chrono::steady_clock::time_point deadline;
  };
  std::map<Session*, Pending> pending_;
  std::vector<std::weak_ptr<JoinedRoom>> rooms_;
  std::vector<std::pair<RoomResult, RoomError>> failures_;
};

}  // namespace

ColyseusRoomClientFactory::ColyseusRoomClientFactory(RoomClientSettings settings) : settings_(settings) {}

std::unique_ptr<IRoomClient> ColyseusRoomClientFactory::MakeClient(const std::string& endpoint) {
  return std::make_unique<ColyseusRoomClient>(endpoint, settings_);
}

std::unique_ptr<IRoomClientFactory> MakeGameRoomClientFactory() { return MakeGameRoomClientFactory({}); }

std::unique_ptr<IRoomClientFactory> MakeGameRoomClientFactory(RoomClientSettings settings) {
  settings.declaration = &GameRoomDeclaration();
  return std::make_unique<ColyseusRoomClientFactory>(settings);
}

void DropRoomConnection(IRoom& room) {
  // Goes past Leave(), so left_ stays false and the room still counts as joined while the session
  // may take its seat back.
  if (auto* r = dynamic_cast<JoinedRoom*>(&room)) r->session()->Drop();
}

RoomTraffic RoomConnectionTraffic(const IRoom& room) {
  const auto* r = dynamic_cast<const JoinedRoom*>(&room);
  return r ? r->Traffic() : RoomTraffic{};
}

}  // namespace zf
