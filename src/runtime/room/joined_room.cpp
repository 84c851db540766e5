/*
 * Turns one session's frames into what the game sees: messages, a state map with listeners, errors
 * and the end of the room. Joined() reads the state's layout, then Frame() switches on the first
 * byte: FullState() and Patch() update state_ and Fire() tells the listeners, while Message()
 * decodes a payload for its handler or holds the frame until Tick() finds one. Handlers run inside
 * these calls and may add or remove handlers or drop the last handle, so lists are walked by
 * index, removals are marked first and swept later, and the room holds itself alive.
 */
#include "runtime/room/joined_room.h"

#include <functional>
#include <map>
#include <set>

#include "engine/log.h"
#include "runtime/room/room_codec.h"
#include "runtime/room/room_session.h"
#include "runtime/room/room_transport.h"
#include "runtime/room/schema_state.h"
#include "runtime/room/schema_types.h"

namespace zf {

namespace {

// Bad frames of one room are each logged up to this many; the rest are counted.
constexpr int kMaxLoggedBadFrames = 20;

class JoinedRoomImpl final : public JoinedRoom, public std::enable_shared_from_this<JoinedRoomImpl> {
 public:
  JoinedRoomImpl(std::shared_ptr<NetCore> core, std::shared_ptr<Session> session, RoomSeat seat)
      : core_(std::move(core)), session_(std::move(session)), seat_(std::move(seat)) {
    session_->owner = this;
  }
  ~JoinedRoomImpl() override {
    session_->owner = nullptr;
    if (!closed_ && !left_) session_->Leave();  // a dropped handle leaves the room
  }

  std::string roomId() const override { return seat_.roomId; }
  std::string sessionId() const override { return seat_.sessionId; }
  const RoomMap& state() const override {
    // Before the first state this gives an empty map. A new full state replaces the object behind
    // the reference, so it should not be kept across polls.
    static const RoomMap kEmpty;
    return state_ ? state_->view() : kEmpty;
  }

  void Send(const std::string& type, const RoomMap& payload) override { SendFrame(type, &payload); }
  void Send(const std::string& type) override { SendFrame(type, nullptr); }

  void OnMessage(const std::string& type, std::function<void(const RoomValue& payload)> handler) override {
    // One handler per type: a second registration replaces the first. The shared_ptr lets a
    // running handler survive its own replacement.
    handlers_[type] = std::make_shared<std::function<void(const RoomValue&)>>(std::move(handler));
  }
  uint64_t OnLeave(std::function<void(int code)> handler) override {
    // One counter numbers the leave, error and state subscriptions alike, so an id is unique
    // within the room and 0 is not given out.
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
    // From here SendFrame() refuses, but frames are still taken until Closed(), and the leave
    // handlers still hear the close code.
    left_ = true;
    session_->Leave();
  }

  uint64_t Listen(const std::string& field,
                  std::function<void(const RoomValue& value, const RoomValue& previous)> handler) override {
    auto l = std::make_shared<Listener>();
    l->id = ++nextId_;
    l->field = FieldIndex(field, "Listen");
    l->onField = std::move(handler);
    listeners_.push_back(l);
    UpdateWatch();
    if (l->field >= 0 && state_) {
      auto it = state_->view().find(field);
      if (it != state_->view().end()) {
        static const RoomValue kNone;
        l->onField(it->second, kNone);
      }
    }
    return l->id;
  }
  // With "a" and "b" already in the map the handler runs twice before OnAdd returns, so before the
  // caller has the id.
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
    for (auto& l : listeners_) {
      if (l->id == subscription) l->alive = false;
    }
    // Fire() may be walking listeners_ by index, and erasing now would shift the entries and skip
    // one. The dead mark already stops further calls, and Fire() sweeps at its end.
    if (dispatching_ == 0) Compact();
    UpdateWatch();
  }

  // --- from the client ---

  RoomTraffic Traffic() const override {
    RoomTraffic t;
    const Session& s = *session_;
    t.sent = {s.framesSent.load(std::memory_order_relaxed), s.bytesSent.load(std::memory_order_relaxed)};
    t.received = {s.framesReceived.load(std::memory_order_relaxed), s.bytesReceived.load(std::memory_order_relaxed)};
    t.reconnections = s.reconnections.load(std::memory_order_relaxed);
    // The members use a transparent comparator, which makes them a different map type, so they are
    // inserted instead of assigned.
    t.sentByType.insert(sentByType_.begin(), sentByType_.end());
    t.receivedByType.insert(receivedByType_.begin(), receivedByType_.end());
    return t;
  }

  // The server's JOIN_ROOM: the state's layout, checked against what the game declares.
  bool Joined(const std::string& serializer, const std::vector<uint8_t>& handshake, std::string* error) override {
    // types_ stays null here, so ExpectsState() is false and the client hands the room over
    // without waiting for a state.
    if (serializer != "schema") return true;  // a room without state
    auto types = ReadReflection(handshake.data(), handshake.size(), error);
    if (!types) return false;
    types_ = std::make_shared<const SchemaTypes>(std::move(*types));
    if (const RoomDeclaration* d = core_->settings.declaration) {
      for (const std::string& diff : CompareSchemas(*types_, *d)) {
        Log::Error("Room client: room " + seat_.roomId + " schema differs from the game's: " + diff);
      }
    }
    return true;
  }
  bool HasState() const override { return state_ != nullptr; }
  const std::shared_ptr<Session>& session() const override { return session_; }
  bool ExpectsState() const override { return types_ != nullptr; }

  void Frame(const std::vector<uint8_t>& bytes) override {
    if (closed_) return;
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    if (size == 0) return;
    auto self = shared_from_this();  // a handler may drop the game's last handle
    switch (static_cast<RoomCode>(data[0])) {
      case RoomCode::RoomState:
        Count(receivedByType_, "state", size);
        // The code byte is counted but cut off here; FullState() and Patch() step back over it to
        // log a bad frame whole. Message() takes the frame with it.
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

  void Closed(int code) override {
    if (closed_) return;
    // Set before the handlers run: Send() and Leave() called from them do nothing, and the
    // destructor will not leave again.
    closed_ = true;
    auto self = shared_from_this();
    Log::Info("Room client: left room " + seat_.roomId + " (" + std::to_string(code) + ")");
    Dispatch(leaveHandlers_, code);
  }

  // Once per poll: messages kept for handlers that were not there yet.
  void Tick() override {
    // Counts up to one past the limit and stops: with 120, the 121st tick after the handover makes
    // it 121 and ends the grace. At -1, before the handover, it stands still.
    if (pollsSinceHandover_ >= 0 && pollsSinceHandover_ <= core_->settings.unhandledMessagePolls) ++pollsSinceHandover_;
    if (held_.empty()) return;
    const bool graceOver = pollsSinceHandover_ > core_->settings.unhandledMessagePolls;
    bool due = graceOver;
    for (size_t i = 0; i < held_.size() && !due; ++i) due = handlers_.count(held_[i].first) > 0;
    if (!due) return;
    auto self = shared_from_this();
    std::vector<std::pair<std::string, std::vector<uint8_t>>> held;
    // Taken out first, because handlers run in the loop and may register others. Each message is
    // checked again, and those still without a handler go back in order. The client ticks its
    // rooms before it handles the inbox, so a handler registered between polls gets the held
    // messages ahead of newer ones.
    held.swap(held_);
    for (auto& [type, bytes] : held) {
      if (handlers_.count(type) || pollsSinceHandover_ > core_->settings.unhandledMessagePolls) {
        Message(bytes.data(), bytes.size(), bytes[0] == static_cast<uint8_t>(RoomCode::RoomDataBytes), false);
      } else {
        held_.emplace_back(std::move(type), std::move(bytes));
      }
    }
  }
  void HandedOver() override { pollsSinceHandover_ = 0; }

 private:
  // A state subscription: isField picks onField, otherwise onEntry is called for changes of its
  // kind. The field is a position in the root class's list, or -1 for a name that was not found;
  // the subscription then still has an id that can be removed.
  struct Listener {
    uint64_t id = 0;
    int field = -1;
    StateChanges::EntryKind kind = StateChanges::EntryKind::Add;
    bool isField = true;
    bool alive = true;
    std::function<void(const RoomValue&, const RoomValue&)> onField;
    std::function<void(const std::string&, const RoomValue&)> onEntry;
  };

  // Only empties the slot, since Dispatch() may be walking the list; the next Dispatch() to finish
  // erases it.
  template <typename List>
  static void Remove(List& list, uint64_t id) {
    for (auto& [lid, fn] : list) {
      if (lid == id) fn.reset();
    }
  }
  template <typename List, typename... Args>
  void Dispatch(List& list, Args&&... args) {
    // The size is read each round, so a handler added by a running one is called in the same pass.
    // The arguments are not forwarded, because several handlers use them.
    for (size_t i = 0; i < list.size(); ++i) {
      auto fn = list[i].second;  // kept alive through the call
      if (fn && *fn) (*fn)(args...);
    }
    std::erase_if(list, [](const auto& p) { return !p.second; });
  }

  int FieldIndex(const std::string& field, const char* what) {
    if (!types_) {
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
    listeners_.push_back(l);
    return l->id;
  }

  // Sets one bit per field that has a live field listener: fields 0 and 3 give binary 1001, or 9.
  // Entry listeners set no bit. The mask is also kept in watch_, because FullState() must pass it
  // on to the next state object.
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
    Count(sentByType_, type, frame.size(), true);
    session_->Send(std::move(frame));
  }

  // Adds the WebSocket overhead: a 10-byte frame from the client counts 2 + 4 + 10 = 16 bytes, a
  // received one of 200 counts 2 + 2 + 200 = 204. The transparent comparator finds a string_view
  // without building a string; only a new kind makes one.
  static void Count(std::map<std::string, RoomTrafficLine, std::less<>>& lines, std::string_view kind, size_t payload,
                    bool masked = false) {
    auto it = lines.find(kind);
    if (it == lines.end()) it = lines.emplace(std::string(kind), RoomTrafficLine{}).first;
    ++it->second.frames;
    it->second.bytes += WebSocketFrameBytes(payload, masked);
  }

  void Bad(const std::string& what, const uint8_t* data, size_t size) {
    // Frames 1 to 20 are logged one by one, the 21st gives the closing notice, and later ones only
    // count.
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
    // Built aside and without a change list, because the old state must survive until Diff() has
    // compared the two.
    auto fresh = std::make_unique<SchemaState>(types_);
    std::string error;
    if (!fresh->Apply(data, size, nullptr, &error)) Bad("full state: " + error, data - 1, size + 1);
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
    // Applied to the live state in place, so Fire() runs after a failure too and tells the
    // listeners whatever changes were recorded.
    if (!state_->Apply(data, size, &changes_, &error)) Bad("patch: " + error, data - 1, size + 1);
    Fire();
  }

  // Tells map entries first, then fields in index order. Raising dispatching_ keeps
  // RemoveListener() from erasing while the loops run; the outermost call sweeps the dead ones.
  void Fire() {
    if (changes_.fields == 0 && changes_.entries.empty()) return;
    ++dispatching_;
    static const RoomValue kNone;
    const RoomMap& view = state_->view();
    for (const auto& e : changes_.entries) {
      const std::string& name = state_->FieldName(e.field);
      const RoomValue* entry = &e.removed;
      // Adds and changes are looked up in the state as it is after the frame, so an entry added
      // and removed again in one patch is not told as an add. A removed entry is no longer there
      // and comes from the change itself.
      if (e.kind != StateChanges::EntryKind::Remove) {
        auto f = view.find(name);
        const RoomMap* m = f == view.end() ? nullptr : std::get_if<RoomMap>(&f->second.value);
        auto it = m ? m->find(e.key) : RoomMap::const_iterator{};
        if (!m || it == m->end()) continue;
        entry = &it->second;
      }
      for (size_t i = 0; i < listeners_.size(); ++i) {
        auto l = listeners_[i];
        if (l->alive && !l->isField && l->field == e.field && l->kind == e.kind) l->onEntry(e.key, *entry);
      }
    }
    for (int field = 0; field < 64; ++field) {
      // watch_ is read afresh for each field, since a handler may have removed the field's last
      // listener.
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
      // Before the handover the count is -1 and messages are held without a time limit; afterwards
      // they are held through count 120 by default. The frame is copied whole because the event's
      // buffer goes back to the pool, and Tick() has it parsed again from the first byte.
      if (pollsSinceHandover_ < 0 || pollsSinceHandover_ <= core_->settings.unhandledMessagePolls) {
        held_.emplace_back(header.type, std::vector<uint8_t>(data, data + size));
        return;
      }
      if (unhandledLogged_.insert(header.type).second) {
        Log::Warning("Room client: room " + seat_.roomId + ": no handler for message '" + header.type + "'; dropped");
      }
      return;
    }
    // One value per type is reused, so the next message of that type overwrites the payload a
    // handler was given; it must copy what it keeps.
    RoomValue& payload = scratch_[header.type];
    const uint8_t* body = data + header.payloadOffset;
    const size_t bodySize = size - header.payloadOffset;
    if (rawBytes) {
      payload.value = std::vector<uint8_t>(body, body + bodySize);
    } else if (!DecodeMsgpackInto(body, bodySize, payload, &why)) {
      Bad("message '" + header.type + "' payload: " + why, data, size);
      payload = RoomValue{};
      return;
    }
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
  // Type and whole frame, code byte included, in arrival order.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> held_;
  std::set<std::string> unhandledLogged_;
  int pollsSinceHandover_ = -1;
  int dispatching_ = 0;
  int badFrames_ = 0;
  uint64_t nextId_ = 0;
  // left_ is set when the game asks to leave, closed_ when the network side reports the end; only
  // closed_ stops incoming frames.
  bool left_ = false;
  bool closed_ = false;

  std::map<std::string, RoomTrafficLine, std::less<>> sentByType_, receivedByType_;
};

}  // namespace

std::shared_ptr<JoinedRoom> JoinedRoom::Make(std::shared_ptr<NetCore> core, std::shared_ptr<Session> session,
                                             RoomSeat seat) {
  // Must be a shared_ptr from the start, because shared_from_this() works only on an object that
  // one owns.
  return std::make_shared<JoinedRoomImpl>(std::move(core), std::move(session), std::move(seat));
}

}  // namespace zf
