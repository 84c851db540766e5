#pragma once
// A room-based multiplayer client with schema state synchronisation over WebSocket: make a
// client for an endpoint, create or join a room with an options map, send typed messages,
// handle the server's messages, watch the synchronised state change, and leave. Payloads and
// options travel as maps from field name to value (MessagePack on the wire). Every callback
// arrives on the main thread, during the app's per-frame poll.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace zf {

/// One value of a message payload, an option or a state field.
struct RoomValue;
using RoomMap = std::map<std::string, RoomValue>;
using RoomArray = std::vector<RoomValue>;
struct RoomValue {
  std::variant<std::monostate, bool, int64_t, double, std::string, std::vector<uint8_t>, RoomArray, RoomMap> value;
  bool isNone() const { return std::holds_alternative<std::monostate>(value); }
};

/// A room the client is in. Handles stay valid until the room is left or the connection ends;
/// afterwards their operations do nothing.
class IRoom {
 public:
  virtual ~IRoom() = default;
  virtual std::string roomId() const = 0;
  /// The id the server gave this client in the room.
  virtual std::string sessionId() const = 0;
  /// The current synchronised state, as field name to value (schema maps as RoomMap).
  virtual const RoomMap& state() const = 0;
  /// Sends a message of `type` with a payload record.
  virtual void Send(const std::string& type, const RoomMap& payload) = 0;
  /// Sends a message of `type` without a payload.
  virtual void Send(const std::string& type) = 0;
  /// Handles every message of `type` (the last registration for a type wins).
  virtual void OnMessage(const std::string& type, std::function<void(const RoomValue& payload)> handler) = 0;
  /// Called with the close code when the room is left or the connection closes.
  virtual uint64_t OnLeave(std::function<void(int code)> handler) = 0;
  virtual void RemoveOnLeave(uint64_t subscription) = 0;
  /// Called with a code and a message text on an error the server reports.
  virtual uint64_t OnError(std::function<void(int code, const std::string& message)> handler) = 0;
  virtual void RemoveOnError(uint64_t subscription) = 0;
  /// Leaves the room as a consented leave.
  virtual void Leave() = 0;

  // State callbacks. Field and add listeners also fire at once for what is already there.
  /// A top-level field changed: new value, previous value.
  virtual uint64_t Listen(const std::string& field,
                          std::function<void(const RoomValue& value, const RoomValue& previous)> handler) = 0;
  /// An entry of a map field was added (and at once for each present entry).
  virtual uint64_t OnAdd(const std::string& mapField,
                         std::function<void(const std::string& key, const RoomValue& entry)> handler) = 0;
  /// An entry of a map field was removed.
  virtual uint64_t OnRemove(const std::string& mapField,
                            std::function<void(const std::string& key, const RoomValue& entry)> handler) = 0;
  /// A field of an entry of a map field changed.
  virtual uint64_t OnChange(const std::string& mapField,
                            std::function<void(const std::string& key, const RoomValue& entry)> handler) = 0;
  virtual void RemoveListener(uint64_t subscription) = 0;
};

/// Why creating or joining a room failed.
struct RoomError {
  int code = 0;
  std::string message;
};

/// Error codes a client gives for failures of its own (the server's codes are 4xxx).
inline constexpr int kRoomErrorUnreachable = -1;  ///< no connection to the server
inline constexpr int kRoomErrorTimeout = -2;      ///< the server did not answer in time
inline constexpr int kRoomErrorMalformed = -3;    ///< the server's answer made no sense
inline constexpr int kRoomErrorClosed = -4;       ///< the connection closed while joining
inline constexpr int kRoomErrorUnsupported = -5;  ///< an endpoint this client cannot speak to

using RoomResult = std::function<void(std::shared_ptr<IRoom> room, const RoomError* error)>;

/// A client for one endpoint ("ws://host:port").
class IRoomClient {
 public:
  virtual ~IRoomClient() = default;
  /// Creates a room of `roomName` ("game_room") with the options; calls back with the room or an error.
  virtual void Create(const std::string& roomName, const RoomMap& options, RoomResult result) = 0;
  /// Joins an existing room by its id with the options.
  virtual void JoinById(const std::string& roomId, const RoomMap& options, RoomResult result) = 0;
  /// Delivers the callbacks of what arrived; called once per frame, never blocks.
  virtual void Poll() = 0;
};

/// Makes clients for endpoints (the app installs one in the world's services).
class IRoomClientFactory {
 public:
  virtual ~IRoomClientFactory() = default;
  virtual std::unique_ptr<IRoomClient> MakeClient(const std::string& endpoint) = 0;
};

}  // namespace zf
