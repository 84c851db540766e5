/*
 * Checks the decoding of the room's binary state using captured frames, plus hand-written bytes
 * for the refusals. The class descriptions are read once from a join frame's handshake and shared
 * by the states built here. A state takes a full state frame first and patches after it, since a
 * patch only says what differs from what is already held. Results are judged by the decoded view,
 * by the reported changes (a bit mask of root fields plus a list of map entries) and by the number
 * of nodes the state still holds.
 */
#include "runtime/room/schema_state.h"

#include <gtest/gtest.h>

#include "runtime/room/game_room_declaration.h"
#include "runtime/room/room_codec.h"
#include "runtime/room/room_fixtures.h"

namespace zf {
namespace {

using test::FixtureFrame;
using test::ParseHex;
using Kind = StateChanges::EntryKind;

// The static lambda runs on the first call only, so the join frame is parsed once and later calls
// return the same shared, read-only types. Reading the types from a captured handshake, not from
// the game's own declaration, is what lets CompareSchemas below compare two independent sources.
std::shared_ptr<const SchemaTypes> GameTypes() {
  static const auto types = [] {
    const auto join = FixtureFrame("01_join_frame.txt");
    auto frame = ParseJoinRoom(join.data(), join.size(), nullptr);
    std::string error;
    auto t = ReadReflection(frame->handshake.data(), frame->handshake.size(), &error);
    EXPECT_TRUE(t) << error;
    return std::make_shared<const SchemaTypes>(*t);
  }();
  return types;
}

// A decoded number is held as int64 or as double, depending on the value, so tests compare through
// double. The conversion is exact up to 2^53, well above the largest number used here
// (5000000000). A value of another kind makes std::get throw, which fails the test.
double Num(const RoomValue& v) {
  if (auto* i = std::get_if<int64_t>(&v.value)) return static_cast<double>(*i);
  return std::get<double>(v.value);
}
// M and S return references into the value they are given, so that value has to outlive the
// result. The wrong kind throws std::bad_variant_access.
const RoomMap& M(const RoomValue& v) { return std::get<RoomMap>(v.value); }
const std::string& S(const RoomValue& v) { return std::get<std::string>(v.value); }

// Applies a frame as it comes off the wire (protocol code first).
bool ApplyFrame(SchemaState& s, const std::vector<uint8_t>& frame, StateChanges* changes,
                std::string* error = nullptr) {
  // The error goes to a local string first, so callers may pass null, and a caller's string is
  // overwritten on success too, leaving no text from an earlier call.
  std::string e;
  // Apply expects the bytes after the protocol code. The frame must hold at least that one byte,
  // because size() - 1 would wrap around on an empty one.
  const bool ok = s.Apply(frame.data() + 1, frame.size() - 1, changes, &e);
  if (error) *error = e;
  return ok;
}

// Each test gets its own state, already holding the two captured players, "4OMox6ZpB" (alice) and
// "StTvo0xLv" (bob). The setup passes null for the changes, so `changes` starts empty.
class SchemaStateTest : public ::testing::Test {
 protected:
  SchemaStateTest() : state(GameTypes()) {
    std::string error;
    EXPECT_TRUE(ApplyFrame(state, FixtureFrame("05_full_state_2_players.txt"), nullptr, &error)) << error;
  }
  // Looks the map up again on each call, so a test sees the players as they are after the latest
  // patch.
  const RoomMap& players() { return M(state.view().at("players")); }
  SchemaState state;
  StateChanges changes;
};

TEST(SchemaReflection, HandshakeDescribesTheGamesClassesAndMatchesTheDeclaration) {
  const SchemaTypes& t = *GameTypes();
  const SchemaClass* root = t.Find(t.rootType);
  ASSERT_NE(root, nullptr);
  // Field indexes are part of the wire format and also the bit positions in StateChanges::fields,
  // so position matters here as much as name: "players" at 19 is bit 19.
  ASSERT_EQ(root->fields.size(), 20u);
  EXPECT_EQ(root->fields[19].name, "players");
  EXPECT_EQ(root->fields[19].kind, FieldKind::Map);
  const SchemaClass* player = t.Find(root->fields[19].childType);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->fields[6].name, "score");
  EXPECT_EQ(player->fields[6].primitive, PrimitiveType::Number);
  const SchemaClass* vec = t.Find(root->fields[16].childType);
  ASSERT_NE(vec, nullptr);
  EXPECT_EQ(vec->fields[2].primitive, PrimitiveType::Float32);

  // The empty result is the baseline for the next test: with no differences to begin with, one
  // edit to the declaration must give exactly one message.
  EXPECT_TRUE(CompareSchemas(t, GameRoomDeclaration()).empty());
}

TEST(SchemaReflection, DifferencesFromTheDeclarationAreNamed) {
  const struct {
    const char* record;
    int index;
    const char* name;
    const char* type;
    const char* expect;
  } cases[] = {
      {"GameRoomState", 8, "tick", "string",
       "GameRoomState field 8: the server has 'tick' number, the game declares 'tick' string"},
      {"NetPlayer", 6, "points", "number",
       "NetPlayer field 6: the server has 'score' number, the game declares 'points' number"},
      {"Vec3", 3, "w", "float32", "Vec3 field 3 'w' float32: the server has no such field"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case keeps the edits from adding up, which the check for a single
    // difference depends on.
    RoomDeclaration d = GameRoomDeclaration();
    auto& fields = d.records[c.record];
    // An index inside the record edits that field in place; one past the end appends a field. Vec3
    // has fields 0 to 2, so index 3 takes the second path and tests a field that only the game
    // declares.
    if (c.index < static_cast<int>(fields.size())) {
      fields[static_cast<size_t>(c.index)].name = c.name;
      fields[static_cast<size_t>(c.index)].type = c.type;
    } else {
      fields.push_back({c.index, c.name, c.type, ""});
    }
    const auto diffs = CompareSchemas(*GameTypes(), d);
    ASSERT_EQ(diffs.size(), 1u) << c.expect;
    EXPECT_EQ(diffs[0], c.expect);
  }
  RoomDeclaration fewer = GameRoomDeclaration();
  // The opposite direction: dropping the last declared NetPlayer field, index 6, leaves "score"
  // known to the server alone.
  fewer.records["NetPlayer"].pop_back();
  const auto diffs = CompareSchemas(*GameTypes(), fewer);
  ASSERT_EQ(diffs.size(), 1u);
  EXPECT_EQ(diffs[0], "NetPlayer field 6: the server has 'score' number, the game declares none");
}

TEST(SchemaReflection, BrokenHandshakesAreRefused) {
  const auto join = FixtureFrame("01_join_frame.txt");
  auto frame = ParseJoinRoom(join.data(), join.size(), nullptr);
  const auto& h = frame->handshake;
  std::string error;
  EXPECT_FALSE(ReadReflection(h.data(), h.size() / 2, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ReadReflection(h.data(), 0, &error));
  // Found by the state fuzzer: a reflection whose numbers are float64 beyond int64's range
  // (1.3e248) was converted with static_cast (undefined; a sanitizer build stops on it). Such a
  // number is no index or id: what it names is left out, and reading goes on.
  const std::vector<uint8_t> wild = ParseHex(
      "80 01 ff 01 80 00 02 80 01 03 80 00 40 00 02 06 80 03 07 80 04 08 80 05 09 80 06 0a 80 07 0b 80 08 0c 80 09 0d "
      "80 0a 04 80 0b 0f 80 0c 10 80 0d 11 80 0e 7a 80 0f 13 ff 04 80 3f ff 09 00 00 00 00 00 00 00 03 01 cb cb 70 6c "
      "61 79 65 72 73 00 00 00 00 00 4e");
  auto types = ReadReflection(wild.data(), wild.size(), &error);
  // Refusing these bytes and reading them in part are both accepted. What must not happen is a
  // class stored under a negative id made from an out-of-range number.
  if (types) {
    for (const auto& [id, cls] : types->classes) EXPECT_GE(id, 0);
  }
}

TEST_F(SchemaStateTest, FullStateHoldsEveryFieldAndEntry) {
  const RoomMap& v = state.view();
  EXPECT_EQ(S(v.at("inviteCode")), "E9PRW");
  EXPECT_EQ(Num(v.at("maxTime")), 180);
  EXPECT_EQ(std::get<bool>(v.at("isGameStarted").value), false);
  EXPECT_EQ(Num(M(v.at("bp")).at("y")), 0.5);
  ASSERT_EQ(players().size(), 2u);
  EXPECT_EQ(S(M(players().at("4OMox6ZpB")).at("username")), "alice");
  EXPECT_EQ(S(M(players().at("StTvo0xLv")).at("team")), "blue");
  EXPECT_EQ(state.NodeCount(), 6u);  // root, two vectors, the map, two players
}

// The steps run in order on one state and build on each other: "bot1" is added by one patch,
// replaced by the next and swapped for "bot2" by a third. Moving or dropping a step changes what
// later ones should report.
TEST_F(SchemaStateTest, PatchesChangeTheStateAndReportWhatChanged) {
  // Masks are built from field indexes. With "players" at 19 and "bp" at 16, the mixed patch must
  // report 524288 + 65536 = 589824.
  const int players = state.FieldIndex("players");
  const int bp = state.FieldIndex("bp");
  const struct {
    const char* file;
    uint64_t fields;
    std::vector<std::pair<Kind, std::string>> entries;
    std::function<void(const RoomMap&)> check;
  } steps[] = {
      {"10_patch_nested_score.txt",
       1ull << players,
       {{Kind::Change, "StTvo0xLv"}},
       [](const RoomMap& v) { EXPECT_EQ(Num(M(M(v.at("players")).at("StTvo0xLv")).at("score")), 2); }},
      {"11_patch_nested_mixed.txt",
       (1ull << players) | (1ull << bp),
       {{Kind::Change, "4OMox6ZpB"}},
       [](const RoomMap& v) {
         // One patch touches a player and the ball vector. The player shows up both as a field bit
         // and as a map entry; the vector is no map, so it gives only its field bit.
         EXPECT_EQ(S(M(M(v.at("players")).at("4OMox6ZpB")).at("team")), "blue");
         EXPECT_EQ(Num(M(v.at("bp")).at("x")), 1.25);
         EXPECT_EQ(Num(M(v.at("bp")).at("z")), -3.75);
       }},
      {"08_patch_tick_gameTime.txt",
       (1ull << 8) | (1ull << 9),
       {},
       [](const RoomMap& v) {
         EXPECT_EQ(Num(v.at("tick")), 1234);
         EXPECT_EQ(Num(v.at("gameTime")), 12.5);
       }},
      {"20_patch_player_removed.txt",
       1ull << players,
       {{Kind::Remove, "StTvo0xLv"}},
       [](const RoomMap& v) { EXPECT_EQ(M(v.at("players")).count("StTvo0xLv"), 0u); }},
      {"21_patch_bot_added.txt",
       1ull << players,
       {{Kind::Add, "bot1"}},
       [](const RoomMap& v) { EXPECT_EQ(S(M(M(v.at("players")).at("bot1")).at("username")), "robo"); }},
      {"22_patch_map_replace.txt",
       1ull << players,
       {{Kind::Remove, "bot1"}, {Kind::Add, "bot1"}},
       [](const RoomMap& v) { EXPECT_EQ(S(M(M(v.at("players")).at("bot1")).at("username")), "robo2"); }},
      {"23_patch_remove_and_add.txt",
       1ull << players,
       {{Kind::Remove, "bot1"}, {Kind::Add, "bot2"}},
       [](const RoomMap& v) {
         EXPECT_EQ(M(v.at("players")).count("bot1"), 0u);
         EXPECT_EQ(S(M(M(v.at("players")).at("bot2")).at("team")), "red");
       }},
      {"24_patch_ref_replaced.txt", 1ull << bp, {}, [](const RoomMap& v) { EXPECT_EQ(Num(M(v.at("bp")).at("x")), 9); }},
      {"25_patch_field_deleted.txt", 1ull << 18, {}, [](const RoomMap& v) { EXPECT_EQ(v.count("ballOwnerId"), 0u); }},
      {"26_patch_field_readded.txt",
       1ull << 18,
       {},
       [](const RoomMap& v) { EXPECT_EQ(S(v.at("ballOwnerId")), "4OMox6ZpB"); }},
      {"27_patch_number_encodings.txt",
       (1ull << 4) | (1ull << 6) | (1ull << 7) | (1ull << 9) | (1ull << 10) | (1ull << 11) | (1ull << 12) |
           (1ull << 13),
       {},
       [](const RoomMap& v) {
         // The values need different encodings: a negative, one below the int16 range, one above
         // 2^32, and a fraction that a float32 would round, so the exact comparison passes only if
         // it is read as a double.
         EXPECT_EQ(Num(v.at("teamMode")), -1);
         EXPECT_EQ(Num(v.at("blueScore")), -40000);
         EXPECT_EQ(Num(v.at("redScore")), 5000000000.0);
         EXPECT_EQ(Num(v.at("countDown")), 1234567.891);
       }},
      {"32_patch_map_clear.txt",
       1ull << players,
       {{Kind::Remove, "4OMox6ZpB"}, {Kind::Remove, "bot2"}},
       [](const RoomMap& v) { EXPECT_TRUE(M(v.at("players")).empty()); }},
  };
  for (const auto& step : steps) {
    // The fixture's `changes` is reused for all steps; emptying it makes the comparison cover this
    // patch alone.
    changes.Clear();
    std::string error;
    ASSERT_TRUE(ApplyFrame(state, FixtureFrame(step.file), &changes, &error)) << step.file << ": " << error;
    EXPECT_EQ(changes.fields, step.fields) << step.file;
    std::vector<std::pair<Kind, std::string>> entries;
    for (const auto& e : changes.entries) entries.emplace_back(e.kind, e.key);
    // The vectors compare in order, so a replaced key must be reported as Remove before Add. A
    // listener handling them the other way round would drop the new entry.
    EXPECT_EQ(entries, step.entries) << step.file;
    step.check(state.view());
  }
  // Everything the cleared map held is gone: root, the new ball vector, the old second vector, the map.
  EXPECT_EQ(state.NodeCount(), 4u);
}

TEST_F(SchemaStateTest, RemovedEntriesAreReportedWithTheirLastValue) {
  ASSERT_TRUE(ApplyFrame(state, FixtureFrame("20_patch_player_removed.txt"), &changes));
  ASSERT_EQ(changes.entries.size(), 1u);
  // The entry is already gone from the view, so the report has to carry the player's last value
  // itself.
  EXPECT_EQ(S(M(changes.entries[0].removed).at("username")), "bob");
  // One less than the six nodes of the full state: the removed player's node is released as well.
  EXPECT_EQ(state.NodeCount(), 5u);
}

TEST_F(SchemaStateTest, RepeatedStateIsHarmless) {
  // The first patch after a quick join repeats the whole state of one player.
  SchemaState fresh(GameTypes());
  ASSERT_TRUE(ApplyFrame(fresh, FixtureFrame("03_full_state_1_player.txt"), nullptr));
  // A copy, not a reference: the next patch changes the view, and the comparison needs it as it
  // was.
  const RoomMap before = fresh.view();
  changes.Clear();
  std::string error;
  ASSERT_TRUE(ApplyFrame(fresh, FixtureFrame("04_first_patch_after_create.txt"), &changes, &error)) << error;
  EXPECT_TRUE(RoomValueEquals(RoomValue{before}, RoomValue{fresh.view()}));
  EXPECT_TRUE(changes.entries.empty());
  // Root, two vectors, the map and one player. A sixth node would mean the repeated player had
  // been created a second time.
  EXPECT_EQ(fresh.NodeCount(), 5u);
}

TEST_F(SchemaStateTest, WatchedFieldsKeepTheirPreviousValue) {
  // Bit 8 is "tick". The patch also changes "gameTime", field 9, but that is not watched, so
  // exactly one previous value is expected: tick's 0 from before it became 1234.
  state.Watch(1ull << 8);
  ASSERT_TRUE(ApplyFrame(state, FixtureFrame("08_patch_tick_gameTime.txt"), &changes));
  ASSERT_EQ(changes.previous.size(), 1u);
  EXPECT_EQ(changes.previous[0].first, 8);
  EXPECT_EQ(Num(changes.previous[0].second), 0);
}

TEST_F(SchemaStateTest, BadPatchesStopAtTheBadOpAndLeaveAUsableState) {
  // These bytes have no protocol code in front, so they go straight to Apply. The reasons quote
  // numbers from the bytes in decimal: 63 hex is reference 99, 21 hex is operation 33, and bf is
  // 80 hex plus field 63.
  const struct {
    const char* what;
    const char* hex;
    const char* reason;
  } cases[] = {
      {"unknown reference", "ff 63 80 00", "patch for unknown reference 99"},
      {"field outside the type", "bf 00", "field 63 is not in type 0"},
      {"string longer than the frame", "80 bf 61 62", "string cut off or longer than the frame"},
      {"cut number", "88 cd d2", "number cut off"},
      {"unknown map index", "ff 03 00 09 04", "map entry index 9 is unknown"},
      {"unknown map op", "ff 03 21 04", "unknown map operation 33"},
      {"child is its own parent", "ff 03 80 07 a1 78 03", "reference 3 would contain itself"},
      {"child of the wrong kind", "90 03", "reference 3 is of another kind than field 'bp'"},
      {"root as a child", "90 00", "the root cannot be a child"},
  };
  // All cases hit the same state, one after another, so damage left by one refusal would show in a
  // later case or in the good patch at the end.
  for (const auto& c : cases) {
    const auto bytes = ParseHex(c.hex);
    std::string error;
    changes.Clear();
    EXPECT_FALSE(state.Apply(bytes.data(), bytes.size(), &changes, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
  // The connection keeps working: a good patch still applies on the same state.
  ASSERT_TRUE(ApplyFrame(state, FixtureFrame("10_patch_nested_score.txt"), &changes));
  EXPECT_EQ(Num(M(players().at("StTvo0xLv")).at("score")), 2);
  // Still two players: the refused map patches left no entry behind.
  EXPECT_EQ(players().size(), 2u);
}

TEST(SchemaStateCuts, EveryCutOfAFullStateLeavesAConsistentState) {
  const auto frame = FixtureFrame("05_full_state_2_players.txt");
  // n counts the protocol code too, so n = 1 hands Apply zero bytes, and the loop ends one byte
  // short of the whole frame.
  for (size_t n = 1; n < frame.size(); ++n) {
    SchemaState s(GameTypes());
    std::string error;
    // The result is deliberately not checked: a cut between two operations may read as a complete
    // shorter patch, while one inside an operation fails.
    s.Apply(frame.data() + 1, n - 1, nullptr, &error);
    // Whatever was cut, the full frame applied afterwards gives the whole state.
    ASSERT_TRUE(ApplyFrame(s, frame, nullptr, &error)) << n << ": " << error;
    EXPECT_EQ(M(s.view().at("players")).size(), 2u) << n;
  }
}

TEST(SchemaStateReplay, EveryCapturedSessionDecodesWithoutError) {
  for (const char* session : {"alice", "bob", "carol", "dave", "dave2", "big", "closer", "kicked", "kicked2"}) {
    std::unique_ptr<SchemaState> s;
    int frames = 0;
    for (const auto& f : test::SessionFrames(session)) {
      if (f.dir != "s2c") continue;
      // A full state starts a new SchemaState, so references from an earlier one in the same
      // session cannot mix with the new ones.
      if (f.code == "ROOM_STATE") s = std::make_unique<SchemaState>(GameTypes());
      if (f.code != "ROOM_STATE" && f.code != "ROOM_STATE_PATCH") continue;
      // A patch arriving before any full state has nothing to apply to, so it ends the test here.
      ASSERT_TRUE(s) << session;
      std::string error;
      StateChanges changes;
      EXPECT_TRUE(ApplyFrame(*s, f.bytes, &changes, &error)) << session << " frame " << frames << ": " << error;
      // Counts state frames only, so the number in a failure message is not the frame's position
      // in the capture file.
      ++frames;
    }
    ASSERT_TRUE(s) << session;
    // Every player entry's session id is its key.
    for (const auto& [key, p] : M(s->view().at("players"))) EXPECT_EQ(S(M(p).at("sessionId")), key) << session;
  }
}

// Diff compares two finished views instead of following a patch, yet must report in the same form:
// field bits, entries, and previous values for the watched mask, here bit 8.
TEST(SchemaStateDiff, AFullStateAfterReconnectingReportsOnlyWhatDiffers) {
  SchemaState before(GameTypes()), after(GameTypes());
  ASSERT_TRUE(ApplyFrame(before, FixtureFrame("05_full_state_2_players.txt"), nullptr));
  ASSERT_TRUE(ApplyFrame(after, FixtureFrame("05_full_state_2_players.txt"), nullptr));
  ASSERT_TRUE(ApplyFrame(after, FixtureFrame("10_patch_nested_score.txt"), nullptr));
  ASSERT_TRUE(ApplyFrame(after, FixtureFrame("21_patch_bot_added.txt"), nullptr));
  ASSERT_TRUE(ApplyFrame(after, FixtureFrame("08_patch_tick_gameTime.txt"), nullptr));
  StateChanges changes;
  SchemaState::Diff(*GameTypes(), before.view(), after.view(), 1ull << 8, changes);
  const int players = after.FieldIndex("players");
  EXPECT_EQ(changes.fields, (1ull << 8) | (1ull << 9) | (1ull << players));
  // Fields 8, 9 and 19 differ, but only the watched field 8 keeps its old value.
  ASSERT_EQ(changes.previous.size(), 1u);
  std::vector<std::pair<Kind, std::string>> entries;
  for (const auto& e : changes.entries) entries.emplace_back(e.kind, e.key);
  // Alice is equal in both views and so is not listed; bob's score changed and "bot1" exists only
  // in the later view.
  EXPECT_EQ(entries, (std::vector<std::pair<Kind, std::string>>{{Kind::Change, "StTvo0xLv"}, {Kind::Add, "bot1"}}));
}

}  // namespace
}  // namespace zf
