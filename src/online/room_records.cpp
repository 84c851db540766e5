/*
 * Translates between the room client's generic values and the game's typed records, and describes
 * those records in constant field tables. Incoming data goes through RoomField, which gives null
 * for a missing key, and then through RoomString, RoomNumber or RoomBool, which turn null or a
 * wrong type into a fallback; the Read functions build on that. Snapshots take one more step,
 * between a flat float array and a struct, in the Pack and Unpack pairs. Outgoing records become
 * maps through the ToRoom overloads. The tables are not consulted when reading or writing, so a
 * changed field has to be changed in its table and in its reader or writer alike.
 */
#include "online/room_records.h"

#include <cstdio>

namespace zf {

namespace {

// Taking the array by reference lets the compiler deduce N, so a table can grow without a count to
// maintain. The span only points at the table, which is sound because the tables have static
// lifetime.
template <size_t N>
std::span<const SchemaField> Span(const SchemaField (&fields)[N]) {
  return {fields, N};
}

// The state's vector declares its parts as "float32", while the message vector below declares them
// as "number" held in a float. The two need separate tables although both have x, y and z.
constexpr SchemaField kVec3[] = {{0, "x", "float32", "", ""}, {1, "y", "float32", "", ""}, {2, "z", "float32", "", ""}};
constexpr SchemaField kVector3Message[] = {
    {0, "x", "number", "float", ""}, {1, "y", "number", "float", ""}, {2, "z", "number", "float", ""}};
constexpr SchemaField kVec4[] = {
    {0, "x", "float32", "", ""}, {1, "y", "float32", "", ""}, {2, "z", "float32", "", ""}, {3, "w", "float32", "", ""}};
constexpr SchemaField kVector4Message[] = {{0, "x", "number", "float", ""},
                                           {1, "y", "number", "float", ""},
                                           {2, "z", "number", "float", ""},
                                           {3, "w", "number", "float", ""}};
// The first number in a row is the field's schema index, and rows stand in index order from 0.
// Moving a row without its number, or the reverse, changes what the table claims.
constexpr SchemaField kNetPlayer[] = {
    {0, "username", "string", "", ""},   {1, "sessionId", "string", "", ""},  {2, "team", "string", "", ""},
    {3, "canMove", "boolean", "", ""},   {4, "isRunning", "boolean", "", ""}, {5, "isSprinting", "boolean", "", ""},
    {6, "score", "number", "float", ""},
};
// For "bp" and "debugTransform" the last column names the record referred to, and for "players"
// the record type of the map's entries.
constexpr SchemaField kGameRoomState[] = {
    {0, "authorId", "string", "", ""},
    {1, "redGoalKeeper", "string", "", ""},
    {2, "blueGoalKeeper", "string", "", ""},
    {3, "gameMode", "string", "", ""},
    {4, "teamMode", "number", "float", ""},
    {5, "inviteCode", "string", "", ""},
    {6, "maxTeamSize", "number", "float", ""},
    {7, "totalRematchCount", "number", "float", ""},
    {8, "tick", "number", "float", ""},
    {9, "gameTime", "number", "float", ""},
    {10, "maxTime", "number", "float", ""},
    {11, "countDown", "number", "float", ""},
    {12, "blueScore", "number", "float", ""},
    {13, "redScore", "number", "float", ""},
    {14, "isGameStarted", "boolean", "", ""},
    {15, "isGameOver", "boolean", "", ""},
    {16, "bp", "ref", "", "Vec3"},
    {17, "debugTransform", "ref", "", "Vec3"},
    {18, "ballOwnerId", "string", "", ""},
    {19, "players", "map", "", "NetPlayer"},
};
constexpr SchemaField kStart[] = {{0, "gameMode", "string", "", ""}};
constexpr SchemaField kMessageText[] = {{0, "message", "string", "", ""}};
constexpr SchemaField kNotificationFields[] = {{0, "message", "string", "", ""}, {1, "sessionId", "string", "", ""}};
// The position is the message form of a vector, not the Vec3 that the room state uses.
constexpr SchemaField kRespawn[] = {{0, "sessionId", "string", "", ""}, {1, "position", "ref", "", "Vector3Message"}};
constexpr SchemaField kGoal[] = {{0, "team", "string", "", ""}, {1, "scoredBy", "string", "", ""}};
constexpr SchemaField kAnimationBool[] = {
    {0, "name", "string", "", ""}, {1, "value", "boolean", "", ""}, {2, "sessionId", "string", "", ""}};
// Shared by DribbleMessage and KeeperCatchMessage; a field added for one would appear in the
// schema of both.
constexpr SchemaField kDirection[] = {{0, "sessionId", "string", "", ""}, {1, "direction", "number", "int", ""}};
// Shared by AttachMessage and BallSimulatorMessage, which both carry just a session id.
constexpr SchemaField kAttach[] = {{0, "sessionId", "string", "", ""}};
constexpr SchemaField kResult[] = {{0, "redScore", "number", "int", ""},
                                   {1, "blueScore", "number", "int", ""},
                                   {2, "scores", "array", "", "PlayerScoreMessage"},
                                   {3, "goals", "array", "", "MatchGoalMessage"}};
constexpr SchemaField kMatchGoal[] = {
    {0, "team", "string", "", ""}, {1, "scoredBy", "string", "", ""}, {2, "time", "number", "int", ""}};
constexpr SchemaField kPlayerScore[] = {{0, "username", "string", "", ""},
                                        {1, "team", "string", "", ""},
                                        {2, "score", "number", "int", ""},
                                        {3, "sessionId", "string", "", ""}};
// In an array row the fourth column is the type the game holds an element in, and the fifth is the
// element's schema type.
constexpr SchemaField kBallSync[] = {{0, "a", "array", "float", "number"}};
constexpr SchemaField kPlayerSync[] = {{0, "i", "string", "", ""}, {1, "a", "array", "float", "number"}};
constexpr SchemaField kBots[] = {{0, "bots", "boolean", "", ""}};
constexpr SchemaField kRunning[] = {{0, "isRunning", "boolean", "", ""}, {1, "isSprinting", "boolean", "", ""}};

// This helper and the three after it accept a RoomMap or a RoomValue, as RoomField is overloaded
// for both. A missing or mistyped field gives 0, an empty text or false.
template <class M>
float F(const M& v, std::string_view key) {
  return static_cast<float>(RoomNumber(RoomField(v, key)));
}
// The cast drops the fraction towards zero: 2.9 reads as 2.
template <class M>
int I(const M& v, std::string_view key) {
  return static_cast<int>(RoomNumber(RoomField(v, key)));
}
template <class M>
std::string S(const M& v, std::string_view key) {
  return RoomString(RoomField(v, key));
}
template <class M>
bool B(const M& v, std::string_view key) {
  return RoomBool(RoomField(v, key));
}

// A missing field or a value that is no array gives an empty vector, which UnpackBall and
// UnpackPlayer then refuse by its length. Elements keep their positions, since a bad one becomes 0
// instead of being skipped.
std::vector<float> Numbers(const RoomValue* v) {
  std::vector<float> out;
  if (const RoomArray* arr = RoomArrayOf(v)) {
    out.reserve(arr->size());
    for (const RoomValue& n : *arr) out.push_back(static_cast<float>(RoomNumber(&n)));
  }
  return out;
}

// Each element is stored as a double, even a whole number such as 3, unlike the integers that Int
// makes for single fields.
RoomValue NumberArray(const std::vector<float>& a) {
  RoomArray arr;
  arr.reserve(a.size());
  for (float f : a) {
    RoomValue n;
    n.value = static_cast<double>(f);
    arr.push_back(std::move(n));
  }
  RoomValue out;
  out.value = std::move(arr);
  return out;
}

}  // namespace

// The returned pointer leads into the map itself, so it must not be used after the entry is erased
// or the map is gone.
const RoomValue* RoomField(const RoomMap& map, std::string_view key) {
  auto it = map.find(std::string(key));
  return it == map.end() ? nullptr : &it->second;
}

// std::get_if gives null when the value holds another type, so looking for a field in a text or a
// number ends in null and not in an exception.
const RoomValue* RoomField(const RoomValue& value, std::string_view key) {
  const RoomMap* map = std::get_if<RoomMap>(&value.value);
  return map ? RoomField(*map, key) : nullptr;
}

std::string RoomString(const RoomValue* value, const std::string& fallback) {
  if (!value) return fallback;
  if (const auto* s = std::get_if<std::string>(&value->value)) return *s;
  return fallback;
}

// Both number types are accepted, so a score of 3 reads the same whether it was decoded as an
// integer or as a double. Booleans and numeric texts such as "3" get the fallback.
double RoomNumber(const RoomValue* value, double fallback) {
  if (!value) return fallback;
  if (const auto* d = std::get_if<double>(&value->value)) return *d;
  if (const auto* i = std::get_if<int64_t>(&value->value)) return static_cast<double>(*i);
  return fallback;
}

// Only a real boolean counts: the number 1 gives the fallback, not true.
bool RoomBool(const RoomValue* value, bool fallback) {
  if (!value) return fallback;
  if (const auto* b = std::get_if<bool>(&value->value)) return *b;
  return fallback;
}

// Null is passed through, so the result of RoomField can be handed straight to this function and
// to RoomArrayOf.
const RoomMap* RoomMapOf(const RoomValue* value) { return value ? std::get_if<RoomMap>(&value->value) : nullptr; }
const RoomArray* RoomArrayOf(const RoomValue* value) { return value ? std::get_if<RoomArray>(&value->value) : nullptr; }

std::span<const SchemaField> Vec3::Fields() { return Span(kVec3); }
std::span<const SchemaField> Vector3Message::Fields() { return Span(kVector3Message); }
std::span<const SchemaField> Vec4::Fields() { return Span(kVec4); }
std::span<const SchemaField> Vector4Message::Fields() { return Span(kVector4Message); }
std::span<const SchemaField> NetPlayer::Fields() { return Span(kNetPlayer); }
std::span<const SchemaField> GameRoomState::Fields() { return Span(kGameRoomState); }
std::span<const SchemaField> StartMessage::Fields() { return Span(kStart); }
std::span<const SchemaField> NotificationMessage::Fields() { return Span(kNotificationFields); }
std::span<const SchemaField> BallSimulatorMessage::Fields() { return Span(kAttach); }
std::span<const SchemaField> BotsMessage::Fields() { return Span(kBots); }
std::span<const SchemaField> RespawnMessage::Fields() { return Span(kRespawn); }
std::span<const SchemaField> GoalMessage::Fields() { return Span(kGoal); }
std::span<const SchemaField> AnimationBoolMessage::Fields() { return Span(kAnimationBool); }
std::span<const SchemaField> DribbleMessage::Fields() { return Span(kDirection); }
std::span<const SchemaField> KeeperCatchMessage::Fields() { return Span(kDirection); }
std::span<const SchemaField> AttachMessage::Fields() { return Span(kAttach); }
std::span<const SchemaField> OverlayMessage::Fields() { return Span(kMessageText); }
std::span<const SchemaField> ResultMessageFields() { return Span(kResult); }
std::span<const SchemaField> PlayerScoreMessageFields() { return Span(kPlayerScore); }
std::span<const SchemaField> MatchGoalMessageFields() { return Span(kMatchGoal); }
std::span<const SchemaField> BallSyncArray::Fields() { return Span(kBallSync); }
std::span<const SchemaField> PlayerSyncArray::Fields() { return Span(kPlayerSync); }
std::span<const SchemaField> RunningMessage::Fields() { return Span(kRunning); }

// The local buffer hides the member of the same name, hence `this->score`. "%g" prints a whole
// score without trailing zeros, 3 and not 3.000000.
std::string NetPlayer::ToString() const {
  char score[32];
  std::snprintf(score, sizeof score, "%g", static_cast<double>(this->score));
  return "NetPlayer(" + sessionId + ", " + username + ", " + team + ", canMove " + (canMove ? "true" : "false") +
         ", running " + (isRunning ? "true" : "false") + ", sprinting " + (isSprinting ? "true" : "false") +
         ", score " + score + ")";
}

// The order is the wire format and must mirror UnpackBall: position at 0 to 2, velocity at 3 to 5,
// rotation at 6 to 9 with w last, timestamp at 10.
std::vector<float> PackBall(const BallSyncData& d) {
  return {d.pos.x, d.pos.y, d.pos.z, d.velocity.x, d.velocity.y, d.velocity.z,
          d.rot.x, d.rot.y, d.rot.z, d.rot.w,      d.timestamp};
}

std::optional<BallSyncData> UnpackBall(std::span<const float> a) {
  // Must come before any element is read, as the code below reaches up to a[10]: an array of 10
  // numbers would be one short.
  if (a.size() < kBallSnapshotLength) return std::nullopt;
  BallSyncData d;
  d.pos = {a[0], a[1], a[2]};
  d.velocity = {a[3], a[4], a[5]};
  d.rot = Quaternion(a[9], a[6], a[7], a[8]);  // glm takes w first
  d.timestamp = a[10];
  return d;
}

// The same layout as UnpackPlayer reads: position at 0 to 2, direction at 3 to 5, yaw at 6,
// timestamp at 7.
std::vector<float> PackPlayer(const PlayerSyncData& d) {
  return {d.pos.x, d.pos.y, d.pos.z, d.dir.x, d.dir.y, d.dir.z, d.rot, d.timestamp};
}

std::optional<PlayerSyncData> UnpackPlayer(std::span<const float> a) {
  // Guards the reads up to a[7]; the caller gets no snapshot rather than a partly filled one.
  if (a.size() < kPlayerSnapshotLength) return std::nullopt;
  PlayerSyncData d;
  d.pos = {a[0], a[1], a[2]};
  d.dir = {a[3], a[4], a[5]};
  d.rot = a[6];
  d.timestamp = a[7];
  return d;
}

// Components are read one by one, so a map with only x = 1 and z = 2 gives (1, 0, 2).
Vec3 ReadVec3(const RoomValue& v) { return {F(v, "x"), F(v, "y"), F(v, "z")}; }
Vector3Message ReadVector3Message(const RoomValue& v) { return {F(v, "x"), F(v, "y"), F(v, "z")}; }

// Fields that are missing come out as empty, false or 0, so a half-filled entry still makes a
// player; no check here refuses one without a session id.
NetPlayer ReadNetPlayer(const RoomValue& v) {
  NetPlayer p;
  p.username = S(v, "username");
  p.sessionId = S(v, "sessionId");
  p.team = S(v, "team");
  p.canMove = B(v, "canMove");
  p.isRunning = B(v, "isRunning");
  p.isSprinting = B(v, "isSprinting");
  p.score = F(v, "score");
  return p;
}

// Makes an independent copy: later changes to the live map do not reach the returned record.
GameRoomState ReadGameRoomState(const RoomMap& state) {
  const RoomMap& whole = state;
  GameRoomState s;
  s.authorId = S(whole, "authorId");
  s.redGoalKeeper = S(whole, "redGoalKeeper");
  s.blueGoalKeeper = S(whole, "blueGoalKeeper");
  s.gameMode = S(whole, "gameMode");
  s.teamMode = F(whole, "teamMode");
  s.inviteCode = S(whole, "inviteCode");
  s.maxTeamSize = F(whole, "maxTeamSize");
  s.totalRematchCount = F(whole, "totalRematchCount");
  s.tick = F(whole, "tick");
  s.gameTime = F(whole, "gameTime");
  s.maxTime = F(whole, "maxTime");
  s.countDown = F(whole, "countDown");
  s.blueScore = F(whole, "blueScore");
  s.redScore = F(whole, "redScore");
  s.isGameStarted = B(whole, "isGameStarted");
  s.isGameOver = B(whole, "isGameOver");
  // The test for a map keeps "no position" apart from a position at the origin. Without it, a
  // value of another type would be read by ReadVec3 as (0, 0, 0).
  if (const RoomValue* bp = RoomField(state, "bp"); RoomMapOf(bp)) s.bp = ReadVec3(*bp);
  if (const RoomValue* dt = RoomField(state, "debugTransform"); RoomMapOf(dt)) s.debugTransform = ReadVec3(*dt);
  s.ballOwnerId = S(whole, "ballOwnerId");
  if (const RoomMap* players = RoomMapOf(RoomField(state, "players"))) {
    // Done before the loop so that an empty players map gives an empty list, while a state without
    // the map leaves `players` unset.
    s.players.emplace();
    // The map's key is dropped; the player's session id is taken from the entry's own field.
    for (const auto& [key, entry] : *players) s.players->push_back(ReadNetPlayer(entry));
  }
  return s;
}

// This reader and others like it fill the record by position, so the order of the values must
// follow the order of the members in the struct. Swapping two text members there would swap their
// contents without a compile error.
StartMessage ReadStartMessage(const RoomValue& v) { return {S(v, "gameMode")}; }
NotificationMessage ReadNotificationMessage(const RoomValue& v) { return {S(v, "message"), S(v, "sessionId")}; }
BallSimulatorMessage ReadBallSimulatorMessage(const RoomValue& v) { return {S(v, "sessionId")}; }
BotsMessage ReadBotsMessage(const RoomValue& v) { return {B(v, "bots")}; }

RespawnMessage ReadRespawnMessage(const RoomValue& v) {
  RespawnMessage m;
  m.sessionId = S(v, "sessionId");
  // A position of the wrong type needs no test here, since its components read as 0, which is also
  // the default.
  if (const RoomValue* p = RoomField(v, "position")) m.position = ReadVector3Message(*p);
  return m;
}

GoalMessage ReadGoalMessage(const RoomValue& v) { return {S(v, "team"), S(v, "scoredBy")}; }
AnimationBoolMessage ReadAnimationBoolMessage(const RoomValue& v) {
  return {S(v, "name"), B(v, "value"), S(v, "sessionId")};
}
DribbleMessage ReadDribbleMessage(const RoomValue& v) { return {S(v, "sessionId"), I(v, "direction")}; }
KeeperCatchMessage ReadKeeperCatchMessage(const RoomValue& v) { return {S(v, "sessionId"), I(v, "direction")}; }
AttachMessage ReadAttachMessage(const RoomValue& v) { return {S(v, "sessionId")}; }
OverlayMessage ReadOverlayMessage(const RoomValue& v) { return {S(v, "message")}; }

// Each list is optional on its own: a result without "scores" or "goals" still delivers the two
// team scores.
ResultMessage ReadResultMessage(const RoomValue& v) {
  ResultMessage r;
  r.redScore = I(v, "redScore");
  r.blueScore = I(v, "blueScore");
  if (const RoomArray* rows = RoomArrayOf(RoomField(v, "scores"))) {
    // A row stays in the list even when its team is not recognised; what ParseSide returns is
    // handed on as it is. Goals are treated more strictly below.
    for (const RoomValue& row : *rows)
      r.scores.push_back({S(row, "username"), ParseSide(S(row, "team")), I(row, "score"), S(row, "sessionId")});
  }
  if (const RoomArray* goals = RoomArrayOf(RoomField(v, "goals"))) {
    // An empty "goals" array gives an empty list, whereas a missing one leaves `goals` unset, so a
    // reader of the result can tell the two apart.
    r.goals.emplace();
    for (const RoomValue& goal : *goals) {
      const std::optional<Side> side = ParseSide(S(goal, "team"));
      // The goal record is given a definite side, so a goal without one is logged and skipped. Of
      // three goals with a bad second one, the first and third remain, in order.
      if (!side) {
        Log::Warning("A result's goal names an unknown side \"" + S(goal, "team") + "\": it is left out");
        continue;
      }
      r.goals->push_back({*side, S(goal, "scoredBy"), I(goal, "time")});
    }
  }
  return r;
}

// The numbers are taken over at whatever length they came; the length is checked only when the
// array is unpacked.
BallSyncArray ReadBallSyncArray(const RoomValue& v) { return {Numbers(RoomField(v, "a"))}; }
PlayerSyncArray ReadPlayerSyncArray(const RoomValue& v) { return {S(v, "i"), Numbers(RoomField(v, "a"))}; }

namespace {

// The map's keys are strings, and a string_view does not convert to std::string implicitly, so the
// vocabulary's names are converted here.
std::string Key(std::string_view key) { return std::string(key); }
// Widens to int64_t, the integer type that RoomNumber looks for, so a value encoded here can be
// read back by it.
RoomValue Int(int v) { return RoomValue{static_cast<int64_t>(v)}; }

}  // namespace

RoomMap ToRoom(const BallSyncArray& m) { return {{Key(vocab::client::Bp::kA), NumberArray(m.a)}}; }
RoomMap ToRoom(const PlayerSyncArray& m) {
  RoomMap out{{Key(vocab::client::P::kA), NumberArray(m.a)}};
  // Only the server names the user a snapshot describes; the relayed record carries it.
  if (!m.i.empty()) out[Key(vocab::server::P::kI)] = RoomValue{m.i};
  return out;
}
RoomMap ToRoom(const SetBotsMessage& m) { return {{Key(vocab::client::SetBots::kBots), RoomValue{m.bots}}}; }
RoomMap ToRoom(const KeepGoalMessage& m) { return {{Key(vocab::client::KeepGoal::kKeep), RoomValue{m.keep}}}; }
// The payload comes by value, so a map the caller keeps is not changed. An existing "sessionId" is
// overwritten: running flags said for "bot:2" keep their two fields and gain that id. The key is
// taken from the running message and used for the other kinds too.
RoomMap SpeakingFor(RoomMap payload, const std::string& botId) {
  payload[Key(vocab::client::Running::kSessionId)] = RoomValue{botId};
  return payload;
}
// Only the beginning is compared; what follows the prefix is not checked.
bool IsBotSessionId(std::string_view sessionId) { return sessionId.starts_with(vocab::kBotSessionIdPrefix); }
RoomMap ToRoom(const RunningMessage& m) {
  using M = vocab::client::Running;
  return {{Key(M::kIsRunning), RoomValue{m.isRunning}}, {Key(M::kIsSprinting), RoomValue{m.isSprinting}}};
}
RoomMap ToRoom(const SelectTeamMessage& m) { return {{Key(vocab::client::SelectTeam::kTeam), RoomValue{m.team}}}; }
// Sent as an integer, although GameRoomState holds the same setting as a float; RoomNumber takes
// either form when reading.
RoomMap ToRoom(const SetTeamModeMessage& m) { return {{Key(vocab::client::SetTeamMode::kTeamMode), Int(m.teamMode)}}; }
RoomMap ToRoom(const GoalClaimMessage& m) {
  using M = vocab::client::Goal;
  return {{Key(M::kTeam), RoomValue{m.team}}, {Key(M::kPlayerId), RoomValue{m.playerId}}};
}
RoomMap ToRoom(const BallClaimMessage& m) {
  // One record serves three messages and writes a single key. Should the vocabulary ever give one
  // of them a different key, the build stops here instead of sending a field under the wrong name.
  static_assert(vocab::client::BallCatch::kSessionId == vocab::client::BallTackle::kSessionId &&
                vocab::client::BallCatch::kSessionId == vocab::client::BallLeave::kSessionId);
  return {{Key(vocab::client::BallCatch::kSessionId), RoomValue{m.sessionId}}};
}
RoomMap ToRoom(const AnimationFlagMessage& m) {
  using M = vocab::client::SetAnimationBool;
  return {{Key(M::kName), RoomValue{m.name}}, {Key(M::kValue), RoomValue{m.value}}};
}
RoomMap ToRoom(const DirectionMessage& m) {
  // The same guard for the two moves that share this record: the key of "dribble" is used for
  // "keeperCatch" as well, so both must stay equal.
  static_assert(vocab::client::Dribble::kDirection == vocab::client::KeeperCatch::kDirection);
  return {{Key(vocab::client::Dribble::kDirection), Int(m.direction)}};
}

}  // namespace zf
