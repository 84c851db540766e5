#pragma once
// A scriptable room client for the session's tests: the factory records the endpoints it was
// asked for, each client records its create and join calls and answers them when the test says
// so, and the room records what the game sends and lets the test play the server: set state
// fields, add, change and remove players, deliver messages, close the room or report an error.
// Callbacks run synchronously inside the test's calls (or in Poll for the create/join answers),
// on the test's thread, as the real client delivers them on the main thread.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/room.h"

namespace zf::test {

inline RoomValue V(const char* s) { return RoomValue{std::string(s)}; }
inline RoomValue V(const std::string& s) { return RoomValue{s}; }
inline RoomValue V(double d) { return RoomValue{d}; }
inline RoomValue V(int i) { return RoomValue{static_cast<int64_t>(i)}; }
inline RoomValue V(bool b) { return RoomValue{b}; }
inline RoomValue V(RoomMap m) {
  RoomValue v;
  v.value = std::move(m);
  return v;
}
inline RoomValue V(RoomArray a) {
  RoomValue v;
  v.value = std::move(a);
  return v;
}

/// A players-map entry as the server sends it.
inline RoomMap NetPlayerEntry(const std::string& sessionId, const std::string& username, const std::string& team,
                              bool canMove = true) {
  return {{"username", V(username)}, {"sessionId", V(sessionId)}, {"team", V(team)}, {"canMove", V(canMove)},
          {"isRunning", V(false)},   {"isSprinting", V(false)},   {"score", V(0.0)}};
}

class FakeRoom : public IRoom {
 public:
  struct Sent {
    std::string type;
    RoomMap payload;
    bool hasPayload = false;
  };

  FakeRoom(std::string id, std::string session) : id_(std::move(id)), session_(std::move(session)) {
    state_["players"] = V(RoomMap{});
  }

  // --- IRoom ---
  std::string roomId() const override { return id_; }
  std::string sessionId() const override { return session_; }
  const RoomMap& state() const override { return state_; }
  void Send(const std::string& type, const RoomMap& payload) override {
    sent.push_back({type, payload, true});
    if (onSend) onSend(sent.back());
  }
  void Send(const std::string& type) override {
    sent.push_back({type, {}, false});
    if (onSend) onSend(sent.back());
  }
  /// Plays the server's answer to what the game sends (called after recording it).
  std::function<void(const Sent&)> onSend;
  void OnMessage(const std::string& type, std::function<void(const RoomValue&)> handler) override {
    messages_[type] = std::move(handler);
  }
  uint64_t OnLeave(std::function<void(int)> handler) override {
    leave_[++next_] = std::move(handler);
    return next_;
  }
  void RemoveOnLeave(uint64_t id) override { leave_.erase(id); }
  uint64_t OnError(std::function<void(int, const std::string&)> handler) override {
    error_[++next_] = std::move(handler);
    return next_;
  }
  void RemoveOnError(uint64_t id) override { error_.erase(id); }
  void Leave() override { ++leaveCount; }
  uint64_t Listen(const std::string& field, std::function<void(const RoomValue&, const RoomValue&)> handler) override {
    const RoomValue* now = Field(field);
    handler(now ? *now : RoomValue{}, RoomValue{});
    listen_[++next_] = {field, std::move(handler)};
    return next_;
  }
  uint64_t OnAdd(const std::string& mapField,
                 std::function<void(const std::string&, const RoomValue&)> handler) override {
    if (const RoomMap* m = Map(mapField)) {
      const RoomMap copy = *m;
      for (const auto& [k, v] : copy) handler(k, v);
    }
    add_[++next_] = {mapField, std::move(handler)};
    return next_;
  }
  uint64_t OnRemove(const std::string& mapField,
                    std::function<void(const std::string&, const RoomValue&)> handler) override {
    remove_[++next_] = {mapField, std::move(handler)};
    return next_;
  }
  uint64_t OnChange(const std::string& mapField,
                    std::function<void(const std::string&, const RoomValue&)> handler) override {
    change_[++next_] = {mapField, std::move(handler)};
    return next_;
  }
  void RemoveListener(uint64_t id) override {
    listen_.erase(id);
    add_.erase(id);
    remove_.erase(id);
    change_.erase(id);
  }

  // --- Playing the server ---
  /// Sets a state field; a listened field calls its listeners with the new and previous value.
  void SetField(const std::string& field, RoomValue value) {
    RoomValue previous = state_.count(field) ? state_[field] : RoomValue{};
    state_[field] = value;
    for (auto& [id, l] : Copy(listen_))
      if (l.first == field) l.second(value, previous);
  }
  /// Sets a field without calling listeners (a field nobody listens to, or a quiet set-up).
  void SetQuiet(const std::string& field, RoomValue value) { state_[field] = std::move(value); }
  void AddPlayer(const RoomMap& entry) {
    const std::string key = std::get<std::string>(entry.at("sessionId").value);
    Players()[key] = V(entry);
    for (auto& [id, l] : Copy(add_))
      if (l.first == "players") l.second(key, V(entry));
  }
  void ChangePlayer(const std::string& key, const std::string& field, RoomValue value) {
    RoomMap& entry = std::get<RoomMap>(Players().at(key).value);
    entry[field] = std::move(value);
    const RoomValue copy = Players().at(key);
    for (auto& [id, l] : Copy(change_))
      if (l.first == "players") l.second(key, copy);
  }
  void RemovePlayer(const std::string& key) {
    const RoomValue entry = Players().at(key);
    Players().erase(key);
    for (auto& [id, l] : Copy(remove_))
      if (l.first == "players") l.second(key, entry);
  }
  /// Delivers a server message; false when the game registered no handler for its type.
  bool Deliver(const std::string& type, const RoomMap& payload = {}) {
    auto it = messages_.find(type);
    if (it == messages_.end()) return false;
    auto handler = it->second;
    handler(V(payload));
    return true;
  }
  void Close(int code) {
    for (auto& [id, h] : Copy(leave_)) h(code);
  }
  void Error(int code, const std::string& message) {
    for (auto& [id, h] : Copy(error_)) h(code, message);
  }

  // --- What the game did ---
  std::vector<Sent> sent;
  int leaveCount = 0;
  /// The messages of `type` sent so far.
  std::vector<Sent> SentOf(const std::string& type) const {
    std::vector<Sent> out;
    for (const Sent& s : sent)
      if (s.type == type) out.push_back(s);
    return out;
  }
  bool HasHandler(const std::string& type) const { return messages_.count(type) > 0; }
  size_t leaveSubscribers() const { return leave_.size(); }
  size_t errorSubscribers() const { return error_.size(); }

 private:
  template <class M>
  static M Copy(const M& m) {
    return m;
  }
  const RoomValue* Field(const std::string& f) const {
    auto it = state_.find(f);
    return it == state_.end() ? nullptr : &it->second;
  }
  const RoomMap* Map(const std::string& f) const {
    const RoomValue* v = Field(f);
    return v ? std::get_if<RoomMap>(&v->value) : nullptr;
  }
  RoomMap& Players() { return std::get<RoomMap>(state_["players"].value); }

  std::string id_, session_;
  RoomMap state_;
  std::map<std::string, std::function<void(const RoomValue&)>> messages_;
  std::map<uint64_t, std::function<void(int)>> leave_;
  std::map<uint64_t, std::function<void(int, const std::string&)>> error_;
  std::map<uint64_t, std::pair<std::string, std::function<void(const RoomValue&, const RoomValue&)>>> listen_;
  using MapListener = std::pair<std::string, std::function<void(const std::string&, const RoomValue&)>>;
  std::map<uint64_t, MapListener> add_, remove_, change_;
  uint64_t next_ = 0;
};

/// One create or join asked of a client.
struct FakeRoomRequest {
  std::string endpoint;
  bool create = false;
  /// The room name of a create, the room id of a join.
  std::string name;
  RoomMap options;
  RoomResult result;
  bool answered = false;
};

/// Shared between the factory, its clients and the test.
struct FakeRoomServer {
  std::vector<std::string> endpoints;
  std::vector<std::shared_ptr<FakeRoomRequest>> requests;
  /// The last request not answered yet, or null.
  FakeRoomRequest* Pending() {
    for (auto it = requests.rbegin(); it != requests.rend(); ++it)
      if (!(*it)->answered) return it->get();
    return nullptr;
  }
  /// Answers the pending request with a new room for `session`; returns the room.
  std::shared_ptr<FakeRoom> Accept(const std::string& roomId, const std::string& session) {
    auto room = std::make_shared<FakeRoom>(roomId, session);
    FakeRoomRequest* r = Pending();
    if (!r) return nullptr;
    r->answered = true;
    r->result(room, nullptr);
    return room;
  }
  /// Answers the pending request with a room the test built (players already in it).
  void AcceptWith(std::shared_ptr<FakeRoom> room) {
    FakeRoomRequest* r = Pending();
    if (!r) return;
    r->answered = true;
    r->result(std::move(room), nullptr);
  }
  void Refuse(int code, const std::string& message) {
    FakeRoomRequest* r = Pending();
    if (!r) return;
    r->answered = true;
    RoomError e{code, message};
    r->result(nullptr, &e);
  }
  /// Clients alive now (dropped ones deliver nothing).
  int liveClients = 0;
  /// When set, a client's Poll answers its pending request with the room this returns (none:
  /// refused).
  std::function<std::shared_ptr<FakeRoom>(const FakeRoomRequest&)> autoAccept;
  /// Called at every client poll (once a frame): the server's own timeline.
  std::function<void()> onPoll;
};

class FakeRoomClient : public IRoomClient {
 public:
  FakeRoomClient(std::string endpoint, std::shared_ptr<FakeRoomServer> server)
      : endpoint_(std::move(endpoint)), server_(std::move(server)) {
    ++server_->liveClients;
  }
  ~FakeRoomClient() override { --server_->liveClients; }
  void Create(const std::string& roomName, const RoomMap& options, RoomResult result) override {
    server_->requests.push_back(
        std::make_shared<FakeRoomRequest>(FakeRoomRequest{endpoint_, true, roomName, options, std::move(result)}));
  }
  void JoinById(const std::string& roomId, const RoomMap& options, RoomResult result) override {
    server_->requests.push_back(
        std::make_shared<FakeRoomRequest>(FakeRoomRequest{endpoint_, false, roomId, options, std::move(result)}));
  }
  void Poll() override {
    ++polls;
    if (server_->onPoll) server_->onPoll();
    if (!server_->autoAccept) return;
    if (FakeRoomRequest* r = server_->Pending(); r && r->endpoint == endpoint_) {
      if (auto room = server_->autoAccept(*r)) {
        server_->AcceptWith(room);
      } else {
        server_->Refuse(4212, "room \"" + r->name + "\" not found");  // as the room server says it
      }
    }
  }
  int polls = 0;

 private:
  std::string endpoint_;
  std::shared_ptr<FakeRoomServer> server_;
};

class FakeRoomClientFactory : public IRoomClientFactory {
 public:
  std::unique_ptr<IRoomClient> MakeClient(const std::string& endpoint) override {
    server->endpoints.push_back(endpoint);
    return std::make_unique<FakeRoomClient>(endpoint, server);
  }
  std::shared_ptr<FakeRoomServer> server = std::make_shared<FakeRoomServer>();
};

}  // namespace zf::test
