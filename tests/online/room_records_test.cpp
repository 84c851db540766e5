// The game's wire records held against the room protocol file that the room server is also
// checked against: names, indices, schema types and the game-side types of numbers; and the
// snapshot arrays packed and unpacked in the file's layout.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "online/room_records.h"

namespace zf::test {
namespace {

// Holds the game's message records and their encoders and readers against a JSON description of
// the room protocol. Tests that need the description parse it anew through the first helper, and
// the second compares one record's field list with its JSON entry. The table tests check sizes as
// well as entries, so a record or message known to one side only fails. The remaining tests feed
// hand-built payloads to the readers and pin down lengths, defaults and absent references.
nlohmann::json Protocol() {
  std::ifstream in(std::string(ZF_SOURCE_DIR) + "/protocol/room_protocol.json");
  // A fatal assertion can't be used in a function that returns a value, so a missing file is
  // reported here and the parse below then throws on the unreadable stream. This message is what
  // names the cause.
  EXPECT_TRUE(in.good()) << "protocol/room_protocol.json not found";
  return nlohmann::json::parse(in);
}

// Compares the fields by position. The size check is fatal only to this helper: it skips the field
// loop for the record, which would otherwise index past the shorter list, and the caller goes on
// with its next record.
void ExpectSameFields(const std::string& record, const nlohmann::json& expected, std::span<const SchemaField> actual) {
  ASSERT_EQ(expected.size(), actual.size()) << record;
  for (size_t k = 0; k < actual.size(); ++k) {
    const nlohmann::json& e = expected[k];
    const SchemaField& a = actual[k];
    SCOPED_TRACE(record + "." + std::string(a.name));
    // An entry without its own index is expected to sit at its position: the third field of a
    // record must then carry index 2.
    EXPECT_EQ(e.value("index", static_cast<int>(k)), a.index);
    EXPECT_EQ(e.at("name").get<std::string>(), a.name);
    EXPECT_EQ(e.at("type").get<std::string>(), a.type);
    // An absent "game" entry is compared as an empty string, so a game-side type that the file
    // doesn't mention fails too.
    EXPECT_EQ(e.value("game", std::string()), a.game);
    // The referenced type is looked up under "ref" first, then under "of". With neither, the
    // record must name no type.
    EXPECT_EQ(e.value("ref", e.value("of", std::string())), a.of);
  }
}

TEST(RoomRecords, SchemaRecordsMatchTheProtocolFile) {
  const nlohmann::json p = Protocol();
  const nlohmann::json& schema = p.at("schema");
  const std::vector<std::pair<std::string, std::span<const SchemaField>>> records{
      {"GameRoomState", GameRoomState::Fields()},
      {"NetPlayer", NetPlayer::Fields()},
      {"Vec3", Vec3::Fields()},
      {"Vector3Message", Vector3Message::Fields()},
      {"Vec4", Vec4::Fields()},
      {"Vector4Message", Vector4Message::Fields()},
      {"PlayerScoreMessage", PlayerScoreMessageFields()},
      {"MatchGoalMessage", MatchGoalMessageFields()},
  };
  // Looking up a name that the file lacks throws, which covers records missing from the file. The
  // size check after the loop covers the opposite case.
  for (const auto& [name, fields] : records) ExpectSameFields(name, schema.at(name), fields);
  EXPECT_EQ(schema.size(), records.size()) << "a record of the protocol file has no game-side record";
}

TEST(RoomRecords, ServerMessagesMatchTheProtocolFile) {
  const nlohmann::json p = Protocol();
  // Keyed by message type, not by record, because two types may share one record: attachBall and
  // tackleBall both use AttachMessage, message and rematch both use OverlayMessage.
  const std::map<std::string, std::pair<std::string, std::span<const SchemaField>>> messages{
      {"start", {"StartMessage", StartMessage::Fields()}},
      {"notification", {"NotificationMessage", NotificationMessage::Fields()}},
      {"ballSimulator", {"BallSimulatorMessage", BallSimulatorMessage::Fields()}},
      {"bots", {"BotsMessage", BotsMessage::Fields()}},
      {"respawn", {"RespawnMessage", RespawnMessage::Fields()}},
      {"goal", {"GoalMessage", GoalMessage::Fields()}},
      {"setAnimationBool", {"AnimationBoolMessage", AnimationBoolMessage::Fields()}},
      {"dribble", {"DribbleMessage", DribbleMessage::Fields()}},
      {"keeperCatch", {"KeeperCatchMessage", KeeperCatchMessage::Fields()}},
      {"attachBall", {"AttachMessage", AttachMessage::Fields()}},
      {"tackleBall", {"AttachMessage", AttachMessage::Fields()}},
      {"end", {"ResultMessage", ResultMessageFields()}},
      {"message", {"OverlayMessage", OverlayMessage::Fields()}},
      {"rematch", {"OverlayMessage", OverlayMessage::Fields()}},
      {"bp", {"BallSyncArray", BallSyncArray::Fields()}},
      {"p", {"PlayerSyncArray", PlayerSyncArray::Fields()}},
  };
  const nlohmann::json& server = p.at("serverMessages");
  // Not fatal, so the loop below still runs and can name the type that is missing.
  EXPECT_EQ(server.size(), messages.size());
  for (const auto& [type, spec] : server.items()) {
    auto it = messages.find(type);
    // Fatal because the iterator is dereferenced next.
    ASSERT_NE(it, messages.end()) << "the session handles no server message \"" << type << "\"";
    EXPECT_EQ(spec.at("record").get<std::string>(), it->second.first) << type;
    // The snapshot arrays carry the element type under "of"; the records name it the same way.
    ExpectSameFields(type, spec.at("fields"), it->second.second);
  }
}

TEST(RoomRecords, ClientPayloadsUseTheProtocolKeys) {
  const nlohmann::json p = Protocol();
  const nlohmann::json& client = p.at("clientMessages");
  // The keys the session writes, message by message: every payload comes from an encoder of
  // room_records (the three commands without a payload send none).
  PlayerSyncArray player;
  // Kept outside the table because the bot check below encodes the same numbers again under a
  // bot's id.
  player.a = PackPlayer({});
  // Only the keys of these payloads are compared, so the values are arbitrary samples. An empty
  // map stands for a message without a payload and must match an empty field list in the file.
  const std::map<std::string, RoomMap> sent{
      {"start", {}},
      {"rematch", {}},
      {"spawned", {}},
      {"selectTeam", ToRoom(SelectTeamMessage{"Red"})},
      {"setTeamMode", ToRoom(SetTeamModeMessage{1})},
      {"setBots", ToRoom(SetBotsMessage{false})},
      {"keepGoal", ToRoom(KeepGoalMessage{true})},
      {"goal", ToRoom(GoalClaimMessage{"Blue", "s1"})},
      {"ballCatch", ToRoom(BallClaimMessage{"s1"})},
      {"ballTackle", ToRoom(BallClaimMessage{"s1"})},
      {"ballLeave", ToRoom(BallClaimMessage{"s1"})},
      {"setAnimationBool", ToRoom(AnimationFlagMessage{"isKicking", true})},
      {"dribble", ToRoom(DirectionMessage{2})},
      {"keeperCatch", ToRoom(DirectionMessage{-1})},
      {"bp", ToRoom(BallSyncArray{PackBall({})})},
      {"p", ToRoom(player)},
      {"running", ToRoom(RunningMessage{})},
  };
  EXPECT_EQ(sent.size(), client.size()) << "a client message of the protocol file has no encoder here";
  for (const auto& [type, spec] : client.items()) {
    auto it = sent.find(type);
    ASSERT_NE(it, sent.end()) << "the game sends no \"" << type << "\"";
    // A user's game writes the keys that are not optional; the keys marked optional name a bot
    // that the game speaks for.
    std::vector<std::string> keys, botKeys;
    for (const auto& f : spec.at("fields")) {
      botKeys.push_back(f.at("name"));
      if (!f.value("optional", false)) keys.push_back(f.at("name"));
    }
    std::vector<std::string> written;
    // The written keys are not sorted here, while the expected ones are. The comparison therefore
    // relies on RoomMap iterating in key order.
    for (const auto& [k, v] : it->second) written.push_back(k);
    std::sort(keys.begin(), keys.end());
    std::sort(botKeys.begin(), botKeys.end());
    EXPECT_EQ(written, keys) << type;
    // Equal lists mean that the message has no optional key, so there is no separate bot form to
    // check.
    if (botKeys == keys) continue;
    // The player snapshot has a place for the bot's id in its own record, so it is encoded anew.
    // The other payloads get the id added to the finished map.
    RoomMap forBot = type == "p" ? ToRoom(PlayerSyncArray{"bot:1", player.a}) : SpeakingFor(it->second, "bot:1");
    std::vector<std::string> writtenForBot;
    for (const auto& [k, v] : forBot) writtenForBot.push_back(k);
    EXPECT_EQ(writtenForBot, botKeys) << type << " for a bot";
  }
  EXPECT_TRUE(IsBotSessionId("bot:1"));
  EXPECT_FALSE(IsBotSessionId("AbC12_x-9"));
  // The generated table names the same messages, each with a rate the server's table has.
  ASSERT_EQ(vocab::kClientMessages.size(), client.size());
  for (const auto& m : vocab::kClientMessages) {
    SCOPED_TRACE(std::string(m.type));
    // Two lookups: the message's entry gives the name of a rate, and that name selects the numbers
    // in the rate table. A message or rate name that the file lacks throws.
    const auto& rate = p.at("rates").at(client.at(std::string(m.type)).at("rate").get<std::string>());
    EXPECT_EQ(m.rate.ratePerSecond, rate.at("ratePerSecond").get<double>());
    EXPECT_EQ(m.rate.burst, rate.at("burst").get<double>());
  }
  EXPECT_EQ(p.at("snapshots").at("ball").at("length").get<size_t>(), kBallSnapshotLength);
  EXPECT_EQ(p.at("snapshots").at("player").at("length").get<size_t>(), kPlayerSnapshotLength);
  // Read as float, because a decimal that float can't hold exactly would differ from the constant
  // if it were compared as double.
  EXPECT_EQ(p.at("snapshots").at("ball").at("resetTimestamp").get<float>(), kBallResetTimestamp);
  EXPECT_EQ(p.at("roomName").get<std::string>(), "game_room");
}

TEST(RoomRecords, SnapshotsPackInTheProtocolLayout) {
  const nlohmann::json p = Protocol();
  BallSyncData ball;
  ball.pos = {1, 2, 3};
  ball.velocity = {4, 5, 6};
  // The constructor takes w first but the packed array ends with it: x, y, z fill places 7 to 9
  // and w, given as 10, fills place 10, before the timestamp at 11.
  ball.rot = Quaternion(10, 7, 8, 9);  // w, x, y, z
  ball.timestamp = 11;
  PlayerSyncData player{{1, 2, 3}, {4, 5, 6}, 7, 8};
  // Each layout name is the 1-based position of its value in the filled records above.
  for (const auto& [kind, packed] : {std::pair{"ball", PackBall(ball)}, std::pair{"player", PackPlayer(player)}}) {
    const auto layout = p.at("snapshots").at(kind).at("layout");
    // The loop indexes the layout by the packed array's positions in its failure message, so the
    // sizes must agree first.
    ASSERT_EQ(layout.size(), packed.size()) << kind;
    for (size_t k = 0; k < packed.size(); ++k)
      EXPECT_EQ(packed[k], static_cast<float>(k + 1)) << kind << " " << layout[k];
  }
  auto b = UnpackBall(PackBall(ball));
  ASSERT_TRUE(b);
  // Exact equality is fair after the round trip, since small whole numbers have exact float
  // values.
  EXPECT_EQ(b->pos, ball.pos);
  EXPECT_EQ(b->velocity, ball.velocity);
  EXPECT_EQ(b->rot, ball.rot);
  EXPECT_EQ(b->timestamp, ball.timestamp);
  auto pl = UnpackPlayer(PackPlayer(player));
  ASSERT_TRUE(pl);
  EXPECT_EQ(pl->pos, player.pos);
  EXPECT_EQ(pl->dir, player.dir);
  EXPECT_EQ(pl->rot, player.rot);
}

// The lengths lie on both sides of each limit. A player needs 8 numbers and a ball 11, so 7 suits
// neither, 8 and 10 suit the player alone, and 11 suits both. At 14 the surplus is no reason to
// refuse.
TEST(RoomRecords, ShortSnapshotsAreRefusedAndLongerOnesReadTheirFirstNumbers) {
  struct Case {
    size_t length;
    bool ball, player;
  };
  for (const Case c : {Case{0, false, false}, Case{7, false, false}, Case{8, false, true}, Case{10, false, true},
                       Case{11, true, true}, Case{14, true, true}}) {
    std::vector<float> a(c.length, 1.0f);
    EXPECT_EQ(UnpackBall(a).has_value(), c.ball) << c.length;
    EXPECT_EQ(UnpackPlayer(a).has_value(), c.player) << c.length;
  }
}

TEST(RoomRecords, PayloadsDecodeByFieldNameAndKeepDefaultsForMissingOrMistypedFields) {
  // One score is an integer and the other a floating-point value, because the reader has to accept
  // either kind of number for an integer field.
  RoomMap end{{"redScore", RoomValue{int64_t{3}}},
              {"blueScore", RoomValue{2.0}},
              {"scores", RoomValue{RoomArray{RoomValue{RoomMap{{"username", RoomValue{std::string("Ana")}},
                                                               {"team", RoomValue{std::string("Red")}},
                                                               {"score", RoomValue{int64_t{12}}},
                                                               {"sessionId", RoomValue{std::string("s1")}}}}}}}};
  ResultMessage r = ReadResultMessage(RoomValue{end});
  EXPECT_EQ(r.redScore, 3);
  EXPECT_EQ(r.blueScore, 2);
  ASSERT_EQ(r.scores.size(), 1u);
  EXPECT_EQ(r.scores[0].username, "Ana");
  EXPECT_EQ(r.scores[0].score, 12);
  EXPECT_EQ(r.scores[0].sessionId, "s1");
  // A missing list leaves the optional unset, which callers can tell apart from a match that ended
  // with an empty list of goals.
  EXPECT_FALSE(r.goals) << "a room server that sends no goals";
  end["goals"] = RoomValue{
      RoomArray{RoomValue{RoomMap{{"team", RoomValue{std::string("Blue")}},
                                  {"scoredBy", RoomValue{std::string("s1")}},
                                  {"time", RoomValue{int64_t{61}}}}},
                RoomValue{RoomMap{{"team", RoomValue{std::string("Green")}}, {"time", RoomValue{int64_t{70}}}}},
                RoomValue{RoomMap{{"team", RoomValue{std::string("Red")}}, {"time", RoomValue{int64_t{99}}}}}}};
  r = ReadResultMessage(RoomValue{end});
  ASSERT_TRUE(r.goals);
  // Three goals go in. The one for "Green" is dropped and the later ones move up, so the Red goal,
  // third in the payload, is read at position 1 below.
  ASSERT_EQ(r.goals->size(), 2u) << "the goal of an unknown side is left out";
  EXPECT_EQ((*r.goals)[0].team, Side::Blue);
  EXPECT_EQ((*r.goals)[0].scoredBy, "s1");
  EXPECT_EQ((*r.goals)[0].time, 61);
  EXPECT_EQ((*r.goals)[1].scoredBy, "") << "nobody seen";

  // A string where a number belongs leaves the score at 0 and does not fail the whole message.
  ResultMessage empty = ReadResultMessage(RoomValue{RoomMap{{"redScore", RoomValue{std::string("x")}}}});
  EXPECT_EQ(empty.redScore, 0);
  EXPECT_TRUE(empty.scores.empty());
  EXPECT_EQ(ReadRespawnMessage(RoomValue{}).sessionId, "") << "a payload that is no map reads as defaults";

  BallSyncArray mixed =
      ReadBallSyncArray(RoomValue{RoomMap{{"a", RoomValue{RoomArray{RoomValue{int64_t{1}}, RoomValue{true}}}}}});
  // An element that is no number becomes 0 and keeps its place. Dropping it would shift every
  // later number of a snapshot into the wrong slot.
  EXPECT_EQ(mixed.a, (std::vector<float>{1.0f, 0.0f}));
}

TEST(RoomRecords, StateCopiesOutWithAbsentReferencesLeftEmpty) {
  RoomMap state{{"inviteCode", RoomValue{std::string("ab12")}}, {"maxTeamSize", RoomValue{int64_t{5}}}};
  GameRoomState s = ReadGameRoomState(state);
  EXPECT_EQ(s.inviteCode, "ab12");
  // The integer 5 of the payload is converted to the record's float field.
  EXPECT_EQ(s.maxTeamSize, 5.0f);
  // Absent nested records stay unset instead of becoming zero-filled ones, so a reader must test
  // them before use.
  EXPECT_FALSE(s.bp);
  EXPECT_FALSE(s.players);
  state["bp"] = RoomValue{RoomMap{{"x", RoomValue{1.5}}}};
  state["players"] = RoomValue{RoomMap{{"s1", RoomValue{RoomMap{{"sessionId", RoomValue{std::string("s1")}}}}}}};
  s = ReadGameRoomState(state);
  ASSERT_TRUE(s.bp);
  EXPECT_EQ(s.bp->x, 1.5f);
  ASSERT_TRUE(s.players);
  // On the wire the players form a map keyed by session id, but the record is read by position:
  // the single entry under "s1" is element 0.
  EXPECT_EQ(s.players->at(0).sessionId, "s1");
}

}  // namespace
}  // namespace zf::test
