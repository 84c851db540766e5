#pragma once
// The wire records between the game and the room server: the synchronised room state, every
// message payload in both directions, and the two snapshot arrays. Each schema record lists its
// fields (index, name, schema type, the type the game holds it in) so that a test can hold the
// game's view against the room protocol file; Read* functions turn a decoded payload (a map from
// field name to value) into a record, and tolerate missing or mistyped fields by keeping the
// defaults, so a malformed message never stops the match.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "platform/room.h"
#include "rules/ball_sync_data.h"
#include "rules/player_sync_data.h"
#include "rules/result_message.h"
#include "vocabulary/room_messages.h"

namespace zf {

/// One field of a schema record: its index, name, schema type ("string", "number", "float32",
/// "boolean", "ref", "map", "array"), the game-side type of a number ("float" or "int", "" for
/// the others) and the record or element type of a ref, map or array ("" for the others).
struct SchemaField {
  int index;
  std::string_view name;
  std::string_view type;
  std::string_view game;
  std::string_view of;
};

// ---- Reading decoded values ------------------------------------------------------------------

/// The field `key` of a map value, or null when `value` is no map or lacks the key.
const RoomValue* RoomField(const RoomValue& value, std::string_view key);
const RoomValue* RoomField(const RoomMap& map, std::string_view key);
/// A text value; `fallback` for anything else.
std::string RoomString(const RoomValue* value, const std::string& fallback = {});
/// A number (integer or floating) as a double; `fallback` for anything else.
double RoomNumber(const RoomValue* value, double fallback = 0.0);
/// A boolean; `fallback` for anything else.
bool RoomBool(const RoomValue* value, bool fallback = false);
/// The map held by a value, or null.
const RoomMap* RoomMapOf(const RoomValue* value);
/// The array held by a value, or null.
const RoomArray* RoomArrayOf(const RoomValue* value);

// ---- State records ---------------------------------------------------------------------------

struct Vec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  static std::span<const SchemaField> Fields();
};
struct Vector3Message {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  static std::span<const SchemaField> Fields();
};
struct Vec4 {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
  static std::span<const SchemaField> Fields();
};
struct Vector4Message {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
  static std::span<const SchemaField> Fields();
};

/// One user in the room, keyed by session id in the state's players map.
struct NetPlayer {
  std::string username;
  std::string sessionId;
  std::string team;
  bool canMove = false;
  bool isRunning = false;
  bool isSprinting = false;
  float score = 0.0f;
  static std::span<const SchemaField> Fields();
  /// The entry as a log line shows it.
  std::string ToString() const;
};

/// The synchronised room state. The session reads the live state map each frame; this record
/// is the same state copied out, for the screens and for tests.
struct GameRoomState {
  std::string authorId;
  std::string redGoalKeeper;
  std::string blueGoalKeeper;
  std::string gameMode;
  float teamMode = 0.0f;
  std::string inviteCode;
  float maxTeamSize = 0.0f;
  float totalRematchCount = 0.0f;
  float tick = 0.0f;
  float gameTime = 0.0f;
  float maxTime = 0.0f;
  float countDown = 0.0f;
  float blueScore = 0.0f;
  float redScore = 0.0f;
  bool isGameStarted = false;
  bool isGameOver = false;
  std::optional<Vec3> bp;
  std::optional<Vec3> debugTransform;
  std::string ballOwnerId;
  /// Absent when the state has no players map yet; entries in the map's order.
  std::optional<std::vector<NetPlayer>> players;
  static std::span<const SchemaField> Fields();
};

// ---- Messages from the server ----------------------------------------------------------------

struct StartMessage {
  std::string gameMode;
  static std::span<const SchemaField> Fields();
};
struct NotificationMessage {
  std::string message;
  /// The user a drop or return notice is about; empty for other notices (and from servers
  /// that do not send it).
  std::string sessionId;
  static std::span<const SchemaField> Fields();
};
/// "ballSimulator": whose game simulates the ball while it is free.
struct BallSimulatorMessage {
  std::string sessionId;
  static std::span<const SchemaField> Fields();
};
/// "bots": whether the room fills the seats its users leave empty with bots.
struct BotsMessage {
  bool bots = false;
  static std::span<const SchemaField> Fields();
};
struct RespawnMessage {
  std::string sessionId;
  Vector3Message position;
  static std::span<const SchemaField> Fields();
};
struct GoalMessage {
  std::string team;
  std::string scoredBy;
  static std::span<const SchemaField> Fields();
};
struct AnimationBoolMessage {
  std::string name;
  bool value = false;
  std::string sessionId;
  static std::span<const SchemaField> Fields();
};
struct DribbleMessage {
  std::string sessionId;
  int direction = 0;
  static std::span<const SchemaField> Fields();
};
struct KeeperCatchMessage {
  std::string sessionId;
  int direction = 0;
  static std::span<const SchemaField> Fields();
};
struct AttachMessage {
  std::string sessionId;
  static std::span<const SchemaField> Fields();
};
struct OverlayMessage {
  std::string message;
  static std::span<const SchemaField> Fields();
};
/// The schema of the result ("end"); the record itself belongs to the match (ResultMessage).
std::span<const SchemaField> ResultMessageFields();
std::span<const SchemaField> PlayerScoreMessageFields();
std::span<const SchemaField> MatchGoalMessageFields();

// ---- Snapshot arrays and messages in both directions ------------------------------------------

/// "bp": the ball snapshot as an array of numbers.
struct BallSyncArray {
  std::vector<float> a;
  static std::span<const SchemaField> Fields();
};
/// "p": a player snapshot; `i` names the user described (set by the server on relay).
struct PlayerSyncArray {
  std::string i;
  std::vector<float> a;
  static std::span<const SchemaField> Fields();
};
/// "running": the local running state.
struct RunningMessage {
  bool isRunning = false;
  bool isSprinting = false;
  static std::span<const SchemaField> Fields();
};

/// Numbers in a ball snapshot and in a player snapshot.
inline constexpr size_t kBallSnapshotLength = vocab::kBallSnapshotLength;
inline constexpr size_t kPlayerSnapshotLength = vocab::kPlayerSnapshotLength;
/// The ball snapshot timestamp that orders every receiver to reset the ball.
inline constexpr float kBallResetTimestamp = vocab::kBallResetTimestamp;

/// The 11 numbers of a ball snapshot: position, velocity, rotation (x, y, z, w), timestamp.
std::vector<float> PackBall(const BallSyncData& data);
/// Fills a ball snapshot from `a`; none when it holds fewer than 11 numbers (extra ones ignored).
std::optional<BallSyncData> UnpackBall(std::span<const float> a);
/// The 8 numbers of a player snapshot: position, direction, yaw, timestamp.
std::vector<float> PackPlayer(const PlayerSyncData& data);
/// Fills a player snapshot from `a`; none when it holds fewer than 8 numbers.
std::optional<PlayerSyncData> UnpackPlayer(std::span<const float> a);

// ---- Decoding payloads -----------------------------------------------------------------------

Vec3 ReadVec3(const RoomValue& v);
Vector3Message ReadVector3Message(const RoomValue& v);
NetPlayer ReadNetPlayer(const RoomValue& v);
GameRoomState ReadGameRoomState(const RoomMap& state);
StartMessage ReadStartMessage(const RoomValue& v);
NotificationMessage ReadNotificationMessage(const RoomValue& v);
BallSimulatorMessage ReadBallSimulatorMessage(const RoomValue& v);
BotsMessage ReadBotsMessage(const RoomValue& v);
RespawnMessage ReadRespawnMessage(const RoomValue& v);
GoalMessage ReadGoalMessage(const RoomValue& v);
AnimationBoolMessage ReadAnimationBoolMessage(const RoomValue& v);
DribbleMessage ReadDribbleMessage(const RoomValue& v);
KeeperCatchMessage ReadKeeperCatchMessage(const RoomValue& v);
AttachMessage ReadAttachMessage(const RoomValue& v);
OverlayMessage ReadOverlayMessage(const RoomValue& v);
ResultMessage ReadResultMessage(const RoomValue& v);
/// A number array payload field; numbers that are not numbers read as 0 so the length check
/// still sees them.
BallSyncArray ReadBallSyncArray(const RoomValue& v);
PlayerSyncArray ReadPlayerSyncArray(const RoomValue& v);

// ---- Messages to the server -------------------------------------------------------------------
// "start", "rematch" and "spawned" carry no payload.

/// "selectTeam": the side the user asks for.
struct SelectTeamMessage {
  std::string team;
};
/// "setTeamMode": the room's team mode by its number.
struct SetTeamModeMessage {
  int teamMode = 0;
};
/// "setBots": the author fills the room's empty seats with bots, or not.
struct SetBotsMessage {
  bool bots = true;
};
/// "keepGoal": the sender keeps its side's goal, or plays in the field.
struct KeepGoalMessage {
  bool keep = true;
};
/// "goal": the claim that the ball entered the goal that `team` scores into, by `playerId`.
struct GoalClaimMessage {
  std::string team;
  std::string playerId;
};
/// "ballCatch", "ballTackle", "ballLeave": who caught, tackled or let go of the ball.
struct BallClaimMessage {
  std::string sessionId;
};
/// "setAnimationBool": an animation flag of the local avatar.
struct AnimationFlagMessage {
  std::string name;
  bool value = false;
};
/// "dribble", "keeperCatch": the direction of the move.
struct DirectionMessage {
  int direction = 0;
};

// ---- Encoding outgoing payloads (with the protocol file's keys) --------------------------------

RoomMap ToRoom(const BallSyncArray& m);
RoomMap ToRoom(const PlayerSyncArray& m);
RoomMap ToRoom(const RunningMessage& m);
RoomMap ToRoom(const SelectTeamMessage& m);
RoomMap ToRoom(const SetTeamModeMessage& m);
RoomMap ToRoom(const SetBotsMessage& m);
RoomMap ToRoom(const KeepGoalMessage& m);
/// `payload` (of "spawned", "running", "setAnimationBool", "dribble" or "keeperCatch") said for
/// the bot `botId` by the game that simulates it: the bot named under "sessionId".
RoomMap SpeakingFor(RoomMap payload, const std::string& botId);
/// True for the session id of a room's bot.
bool IsBotSessionId(std::string_view sessionId);
RoomMap ToRoom(const GoalClaimMessage& m);
RoomMap ToRoom(const BallClaimMessage& m);
RoomMap ToRoom(const AnimationFlagMessage& m);
RoomMap ToRoom(const DirectionMessage& m);

}  // namespace zf
