/*
 * Drives the room client from the first request to the final leave, first against small servers
 * that answer badly or not at all, then against the real room server. Tests with a connection
 * share one path: a factory makes a client, Create or JoinById gets the callback of a Joining, and
 * PumpUntil runs the listed clients until a condition holds or the time is up. Tests that wait for
 * effects on two members pass both clients. The fixture keeps one server for the whole suite;
 * tests that freeze a server or need other settings start their own.
 */
#include "runtime/room/colyseus_client.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/log.h"
#include "runtime/room/game_room_declaration.h"
#include "runtime/room/matchmaking.h"
#include "runtime/room/room_codec.h"
#include "runtime/room/room_server.h"

namespace zf {
namespace {

using test::PumpUntil;
using test::RawServer;
using test::RoomServer;

// One attempt to create or join, with what came back.
struct Joining {
  std::shared_ptr<IRoom> room;
  // A copy of the reported error, so code and message can still be read after the callback has
  // returned.
  std::optional<RoomError> error;
  bool done() const { return room || error; }
  // The callback writes through the captured this pointer, so the Joining must stay alive and in
  // place until done() is true. A copy made in the meantime would not receive the answer.
  RoomResult callback() {
    return [this](std::shared_ptr<IRoom> r, const RoomError* e) {
      room = std::move(r);
      if (e) error = *e;
    };
  }
};

// For "bob" this gives sessionId "device-bob" and username "bob", both held as std::string in the
// variant.
RoomMap Options(const std::string& username) {
  RoomMap o;
  o["sessionId"].value = std::string("device-") + username;
  o["username"].value = username;
  return o;
}

// For both helpers, std::get throws std::bad_variant_access when the value holds another kind, so
// a field of the wrong type fails the test instead of being misread.
const std::string& Str(const RoomValue& v) { return std::get<std::string>(v.value); }
const RoomMap& Map(const RoomValue& v) { return std::get<RoomMap>(v.value); }

// ---------------------------------------------------------------------------------------------
// Failures that need no room server
// ---------------------------------------------------------------------------------------------

TEST(RoomClientFailures, EachFailureGivesAClearErrorWithoutHanging) {
  // The chunk size is hexadecimal: 30 means the 48 bytes of the JSON body. The status is 200
  // although the body is an error, so the client has to undo the chunking and then decide by the
  // body.
  const std::string chunkedError =
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
      "30\r\n{\"code\":4212,\"error\":\"room \\\"ZZZZZ\\\" not found\"}\r\n0\r\n\r\n";
  RawServer chunked([&](int fd) {
    RawServer::ReadRequest(fd);
    RawServer::Write(fd, chunkedError);
  });
  // Valid HTTP whose Content-Length matches the 9 bytes of text, so the JSON itself is the only
  // thing wrong here.
  RawServer garbage([](int fd) {
    RawServer::ReadRequest(fd);
    RawServer::Write(fd, "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nnot json!");
  });
  // A complete line of another protocol. It must end as a malformed answer, not as a wait for
  // headers that never come.
  RawServer notHttp([](int fd) {
    RawServer::ReadRequest(fd);
    RawServer::Write(fd, "SSH-2.0-OpenSSH\r\n");
  });
  // Declared before the server whose handler reads it by reference, so it is destroyed after that
  // server.
  std::atomic<bool> release{false};
  RawServer silent([&](int fd) {
    RawServer::ReadRequest(fd);
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  const std::string refused = "ws://127.0.0.1:" + std::to_string(test::FreePort());

  RoomClientSettings settings;
  // Half a second is well below the 5 seconds each case may take, so the client's own timeout
  // fires before PumpUntil gives up.
  settings.requestTimeoutSeconds = 0.5;
  ColyseusRoomClientFactory factory(settings);
  const struct {
    const char* what;
    std::string endpoint;
    int code;
    // Only a fragment of the message is compared, which leaves the rest of the wording free to
    // change.
    const char* text;
  } cases[] = {
      {"chunked server error", chunked.endpoint(), 4212, "room \"ZZZZZ\" not found"},
      {"malformed answer", garbage.endpoint(), kRoomErrorMalformed, "malformed"},
      {"not HTTP at all", notHttp.endpoint(), kRoomErrorMalformed, "malformed"},
      {"refused connection", refused, kRoomErrorUnreachable, "refused the connection"},
      {"no answer", silent.endpoint(), kRoomErrorTimeout, "did not answer within"},
      {"secure endpoint", "wss://127.0.0.1:1", kRoomErrorUnsupported, "not supported"},
      {"unknown host", "ws://no-such-host.invalid:2567", kRoomErrorUnreachable, "no-such-host.invalid"},
  };
  // Each case gets its own client and its own Joining, so a late answer cannot be taken for the
  // result of the next case.
  for (const auto& c : cases) {
    auto client = factory.MakeClient(c.endpoint);
    Joining j;
    client->JoinById("ZZZZZ", Options("x"), j.callback());
    ASSERT_TRUE(PumpUntil(
        {client.get()}, [&] { return j.done(); }, 5))
        << c.what;
    // A room would also satisfy done(), so the error is asserted before it is dereferenced.
    ASSERT_TRUE(j.error) << c.what;
    EXPECT_EQ(j.error->code, c.code) << c.what << ": " << j.error->message;
    EXPECT_NE(j.error->message.find(c.text), std::string::npos) << c.what << ": " << j.error->message;
  }
  // Ends the sleep loop in the silent server's handler, which has no other way out.
  release = true;
}

TEST(RoomClientFailures, UnsafeRoomIdsNeverReachTheServer) {
  std::atomic<int> requests{0};
  // Counts as soon as the handler runs, before anything is read, so even a connection that sends
  // no request would show up.
  RawServer server([&](int fd) {
    ++requests;
    RawServer::ReadRequest(fd);
  });
  ColyseusRoomClientFactory factory;
  auto client = factory.MakeClient(server.endpoint());
  // One client serves all the ids, so a refused id must not keep it from answering the next call.
  for (const char* id : {"../admin", "a b", "", "x?y=1"}) {
    Joining j;
    client->JoinById(id, {}, j.callback());
    ASSERT_TRUE(PumpUntil(
        {client.get()}, [&] { return j.done(); }, 2))
        << id;
    ASSERT_TRUE(j.error) << id;
    // The same code that a well-formed but unknown id gets from the server, so a caller can treat
    // both alike.
    EXPECT_EQ(j.error->code, 4212) << id;
  }
  EXPECT_EQ(requests, 0);
}

TEST(RoomClientMatchmaking, AnswersAreReadOrRefused) {
  const struct {
    int status;
    const char* body;
    int code;  // 0: a seat
  } cases[] = {
      {200, R"({"room":{"roomId":"E9PRW","processId":"oxe9INKTk","name":"game_room"},"sessionId":"4OMox6ZpB"})", 0},
      {200, R"({"code":4214,"error":"reconnection token invalid or expired."})", 4214},
      {200, R"({"error":"Unexpected end of JSON input"})", 0 - 1000},
      {200, R"({"room":{"roomId":"../x","processId":"p"},"sessionId":"s"})", kRoomErrorMalformed},
      {200, R"({"room":{"roomId":"R","processId":"p"}})", kRoomErrorMalformed},
      {200, R"([1,2])", kRoomErrorMalformed},
      {503, "", 503},
  };
  // A status of 200 is not enough for a seat: the body may hold an error, an id with path
  // characters, or lack the sessionId. With status 503 the status itself becomes the error code.
  for (const auto& c : cases) {
    auto r = ParseMatchmakeAnswer(c.status, c.body);
    if (c.code == 0) {
      ASSERT_TRUE(std::holds_alternative<RoomSeat>(r)) << c.body;
      EXPECT_EQ(std::get<RoomSeat>(r).processId, "oxe9INKTk");
    } else {
      ASSERT_TRUE(std::holds_alternative<RoomError>(r)) << c.body;
      // In the table 0 already means a seat, so -1000 marks an error whose code is 0, as for the
      // body that has an error text but no code.
      EXPECT_EQ(std::get<RoomError>(r).code, c.code == -1000 ? 0 : c.code) << c.body;
      EXPECT_FALSE(std::get<RoomError>(r).message.empty());
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Against the real room server
// ---------------------------------------------------------------------------------------------

class RoomClientServerTest : public ::testing::Test {
 protected:
  // Runs once for the suite, so its tests share a single server process. If the server is not
  // built, server_ stays null and SetUp skips each test.
  static void SetUpTestSuite() {
    if (!std::filesystem::exists(test::RoomServerMain())) return;
    server_ = new RoomServer();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // A server that is not built skips the test, while one that is built but does not start fails
  // it. The skip returns before server_ is looked at.
  void SetUp() override {
    if (!std::filesystem::exists(test::RoomServerMain())) {
      GTEST_SKIP() << "the room server is not built at " << test::RoomServerMain()
                   << " (npm ci && npm run build in server/rooms)";
    }
    ASSERT_TRUE(server_ && server_->up()) << "the room server did not start";
    factory_ = MakeGameRoomClientFactory();
  }

  // A client with a room it created, or one it joined by id.
  struct Member {
    // Members are destroyed in reverse order, so this handle to the room is released before its
    // client.
    std::unique_ptr<IRoomClient> client;
    std::shared_ptr<IRoom> room;
  };
  // A null factory means the fixture's own. The checks are EXPECT because ASSERT can't be used in
  // a function that returns a value; after a failure the Member comes back with a null room, so
  // callers must assert the room before using it.
  Member Create(const std::string& username, IRoomClientFactory* factory = nullptr) {
    Member m{(factory ? factory : factory_.get())->MakeClient(server_->endpoint()), nullptr};
    Joining j;
    m.client->Create("game_room", Options(username), j.callback());
    EXPECT_TRUE(PumpUntil({m.client.get()}, [&] { return j.done(); }));
    EXPECT_TRUE(j.room) << (j.error ? j.error->message : "no answer");
    m.room = j.room;
    return m;
  }
  // Pumps only the joining client. Members already in the room see the newcomer when the test
  // pumps their clients too.
  Member Join(const std::string& roomId, const std::string& username, IRoomClientFactory* factory = nullptr) {
    Member m{(factory ? factory : factory_.get())->MakeClient(server_->endpoint()), nullptr};
    Joining j;
    m.client->JoinById(roomId, Options(username), j.callback());
    EXPECT_TRUE(PumpUntil({m.client.get()}, [&] { return j.done(); }));
    EXPECT_TRUE(j.room) << (j.error ? j.error->message : "no answer");
    m.room = j.room;
    return m;
  }

  static RoomServer* server_;
  std::unique_ptr<IRoomClientFactory> factory_;
};
RoomServer* RoomClientServerTest::server_ = nullptr;

TEST_F(RoomClientServerTest, CreateJoinByIdMessagesAndStateListeners) {
  // Started before the first join, so a schema warning logged while joining is caught by the check
  // at the end.
  LogCapture log;
  Member alice = Create("alice");
  ASSERT_TRUE(alice.room);
  const std::string code = alice.room->roomId();
  EXPECT_FALSE(code.empty());
  // The state is there when the room is handed over, and listeners fire at once for it.
  std::string author;
  alice.room->Listen("authorId", [&](const RoomValue& v, const RoomValue& previous) {
    author = Str(v);
    EXPECT_TRUE(previous.isNone());
  });
  // Nothing is pumped between Listen and this check, so it passes only if the listener ran inside
  // the call. The author is the member who created the room.
  EXPECT_EQ(author, alice.room->sessionId());
  std::vector<std::string> added, changed, removed;
  // OnAdd also reports entries that already exist: alice's own key is expected in the list below
  // without any pumping.
  alice.room->OnAdd("players", [&](const std::string& key, const RoomValue& entry) {
    added.push_back(key);
    EXPECT_EQ(Str(Map(entry).at("sessionId")), key);
  });
  alice.room->OnChange("players", [&](const std::string& key, const RoomValue&) { changed.push_back(key); });
  alice.room->OnRemove("players", [&](const std::string& key, const RoomValue&) { removed.push_back(key); });
  EXPECT_EQ(added, std::vector<std::string>{alice.room->sessionId()});
  std::vector<std::string> notes;
  alice.room->OnMessage("notification", [&](const RoomValue& p) { notes.push_back(Str(Map(p).at("message"))); });
  std::vector<RoomValue> snapshots;
  alice.room->OnMessage("p", [&](const RoomValue& p) { snapshots.push_back(p); });

  Member bob = Join(code, "bob");
  ASSERT_TRUE(bob.room);
  EXPECT_EQ(bob.room->roomId(), code);
  EXPECT_EQ(Map(bob.room->state().at("players")).size(), 2u);
  // The new entry and the notification are separate events, so the wait needs both and relies on
  // no order between them.
  ASSERT_TRUE(PumpUntil({alice.client.get(), bob.client.get()}, [&] { return added.size() == 2 && !notes.empty(); }));
  EXPECT_EQ(added[1], bob.room->sessionId());
  EXPECT_NE(notes.back().find("bob"), std::string::npos);

  // A message from bob changes his entry; alice hears the change.
  const std::string bobTeam = Str(Map(Map(alice.room->state().at("players")).at(bob.room->sessionId())).at("team"));
  RoomMap team;
  // Picks the team bob is not in, Blue if he is Red and Red otherwise. Sending his present team
  // would change nothing, and the wait for a change would time out.
  team["team"].value = std::string(bobTeam == "Red" ? "Blue" : "Red");
  bob.room->Send("selectTeam", team);
  ASSERT_TRUE(PumpUntil({alice.client.get(), bob.client.get()}, [&] { return !changed.empty(); }));
  EXPECT_EQ(changed.back(), bob.room->sessionId());
  EXPECT_EQ(Str(Map(Map(alice.room->state().at("players")).at(bob.room->sessionId())).at("team")), Str(team["team"]));

  // A player snapshot is relayed to alice with bob's id.
  RoomMap p;
  p["a"].value = RoomArray{{1.5}, {0.0}, {-2.25}, {0.0}, {0.0}, {1.0}, {90.0}, {0.0}};
  p["i"].value = std::string();
  bob.room->Send("p", p);
  ASSERT_TRUE(PumpUntil({alice.client.get(), bob.client.get()}, [&] { return !snapshots.empty(); }));
  const RoomMap& got = Map(snapshots[0]);
  EXPECT_EQ(Str(got.at("i")), bob.room->sessionId());
  ASSERT_EQ(std::get<RoomArray>(got.at("a").value).size(), 8u);

  // Bob leaves with consent: his leave code is 4000 and alice sees him go.
  int bobLeft = 0;
  // Registered before Leave() so that the leave code can't be missed; 0 stands for no leave yet.
  bob.room->OnLeave([&](int c) { bobLeft = c; });
  bob.room->Leave();
  ASSERT_TRUE(PumpUntil({alice.client.get(), bob.client.get()}, [&] { return bobLeft != 0 && !removed.empty(); }));
  EXPECT_EQ(bobLeft, 4000);
  EXPECT_EQ(removed.back(), bob.room->sessionId());
  EXPECT_FALSE(log.ContainsPrefix("Room client: room " + code + " schema differs"));
}

TEST(RoomTrafficCount, FrameSizesFollowTheWebSocketHeader) {
  const struct {
    uint64_t payload;
    bool masked;
    uint64_t wire;
  } cases[] = {
      {0, false, 2},         {125, false, 127}, {126, false, 130}, {65535, false, 65539},
      {65536, false, 65546}, {1, true, 7},      {126, true, 134},  {70000, true, 70014},
  };
  // The header takes 2 bytes, plus 2 for payloads from 126 to 65535 or 8 for larger ones, plus 4
  // if masked. So 126 masked bytes make 126 + 2 + 2 + 4 = 134, and 70000 make 70000 + 2 + 8 + 4 =
  // 70014.
  for (const auto& c : cases) EXPECT_EQ(WebSocketFrameBytes(c.payload, c.masked), c.wire) << c.payload;
}

TEST_F(RoomClientServerTest, TrafficCountsWhatTheSocketCarried) {
  Member alice = Create("alice");
  ASSERT_TRUE(alice.room);
  Member bob = Join(alice.room->roomId(), "bob");
  ASSERT_TRUE(bob.room);
  int snapshots = 0;
  alice.room->OnMessage("p", [&](const RoomValue&) { ++snapshots; });
  // Joining took frames both ways: the join acknowledgement up, the join and the state down.
  const RoomTraffic bobBefore = RoomConnectionTraffic(*bob.room);
  EXPECT_GE(bobBefore.sent.frames, 1u);
  EXPECT_GE(bobBefore.received.frames, 2u);
  EXPECT_EQ(bobBefore.receivedByType.at("state").frames, 1u);
  const RoomTraffic aliceBefore = RoomConnectionTraffic(*alice.room);

  RoomMap p;
  p["a"].value = RoomArray{{1.5}, {0.0}, {-2.25}, {0.0}, {0.0}, {1.0}, {90.0}, {0.0}};
  p["i"].value = std::string();
  std::vector<uint8_t> frame;
  // Encodes the same message locally just to learn its size, from which the expected bytes on the
  // wire are worked out.
  BuildRoomData(frame, "p", &p);
  bob.room->Send("p", p);
  // Alice having the snapshot is not enough: bob's sent counter must have moved as well before it
  // is read.
  ASSERT_TRUE(PumpUntil({alice.client.get(), bob.client.get()}, [&] {
    return snapshots == 1 && RoomConnectionTraffic(*bob.room).sent.frames > bobBefore.sent.frames;
  }));
  const RoomTraffic bobAfter = RoomConnectionTraffic(*bob.room);
  // Frames from a WebSocket client are masked, hence true and the 4 extra header bytes.
  const uint64_t wire = WebSocketFrameBytes(frame.size(), true);
  EXPECT_EQ(bobAfter.sentByType.at("p").frames, 1u);
  EXPECT_EQ(bobAfter.sentByType.at("p").bytes, wire);
  // Besides the snapshot only pongs (6 bytes each) may have gone up meanwhile.
  const uint64_t extra = bobAfter.sent.bytes - bobBefore.sent.bytes - wire;
  // An empty masked frame is 2 + 4 = 6 bytes, so two pongs leave 12 and a remainder of 0. Any
  // other frame would most likely break the remainder or the limit of two pongs below.
  EXPECT_EQ(extra % WebSocketFrameBytes(0, true), 0u) << extra;
  EXPECT_LE(extra, 2 * WebSocketFrameBytes(0, true)) << extra;
  // Alice got the relayed snapshot: one "p" frame, and her total grew by at least its bytes.
  const RoomTraffic aliceAfter = RoomConnectionTraffic(*alice.room);
  const RoomTrafficLine relayed = aliceAfter.receivedByType.at("p");
  EXPECT_EQ(relayed.frames, 1u);
  // At least, not exactly: pings or state changes may have reached alice in the same interval.
  EXPECT_GE(aliceAfter.received.bytes - aliceBefore.received.bytes, relayed.bytes);
  uint64_t byType = 0;
  for (const auto& [kind, line] : aliceAfter.receivedByType) byType += line.bytes;
  EXPECT_GT(aliceAfter.received.bytes, byType) << "the total also holds the join frame";
}

TEST_F(RoomClientServerTest, WrongIdIsAnErrorFromTheServer) {
  auto client = factory_->MakeClient(server_->endpoint());
  Joining j;
  // Unlike the unsafe ids above, this one is well formed, so the refusal has to come from the
  // server.
  client->JoinById("NOSUCH", Options("x"), j.callback());
  ASSERT_TRUE(PumpUntil({client.get()}, [&] { return j.done(); }));
  ASSERT_TRUE(j.error);
  EXPECT_EQ(j.error->code, 4212);
  EXPECT_NE(j.error->message.find("not found"), std::string::npos) << j.error->message;
}

TEST_F(RoomClientServerTest, ADroppedConnectionComesBackWithoutALeave) {
  Member alice = Create("alice");
  ASSERT_TRUE(alice.room);
  Member bob = Join(alice.room->roomId(), "bob");
  ASSERT_TRUE(bob.room);
  int aliceLeft = 0;
  alice.room->OnLeave([&](int c) { aliceLeft = c; });
  std::vector<std::string> removedAtBob;
  bob.room->OnRemove("players", [&](const std::string& key, const RoomValue&) { removedAtBob.push_back(key); });
  bool canMoveFalse = false;
  bob.room->OnChange("players", [&](const std::string& key, const RoomValue& e) {
    if (key == alice.room->sessionId() && !std::get<bool>(Map(e).at("canMove").value)) canMoveFalse = true;
  });
  LogCapture log;
  // Cuts the connection without a Leave(), so the client is expected to come back by itself.
  DropRoomConnection(*alice.room);
  // Coming back calls no leave listener, so the log line is the signal to wait for. Bob is pumped
  // as well; otherwise a removal sent to him could go unnoticed.
  ASSERT_TRUE(PumpUntil(
      {alice.client.get(), bob.client.get()}, [&] { return log.ContainsPrefix("Room client: back in room"); }, 10));
  EXPECT_EQ(aliceLeft, 0);
  EXPECT_TRUE(removedAtBob.empty());
  EXPECT_EQ(RoomConnectionTraffic(*alice.room).reconnections, 1);
  EXPECT_EQ(RoomConnectionTraffic(*bob.room).reconnections, 0);
  // Still one room: alice's messages reach the others after coming back.
  std::vector<std::string> changedAtBob;
  bob.room->OnChange("players", [&](const std::string& key, const RoomValue&) { changedAtBob.push_back(key); });
  const std::string aliceTeam = Str(Map(Map(bob.room->state().at("players")).at(alice.room->sessionId())).at("team"));
  RoomMap team;
  team["team"].value = std::string(aliceTeam == "Red" ? "Blue" : "Red");
  alice.room->Send("selectTeam", team);
  // Waits on alice's own copy of the state, which proves both directions of the new connection:
  // her message went up and the resulting change came down.
  ASSERT_TRUE(PumpUntil({alice.client.get(), bob.client.get()}, [&] {
    return Str(Map(Map(alice.room->state().at("players")).at(alice.room->sessionId())).at("team")) == Str(team["team"]);
  }));
  EXPECT_EQ(aliceLeft, 0);
}

TEST_F(RoomClientServerTest, AQuietLobbyHoldsWhileTheServerPings) {
  // Nothing is sent for three idle times (the default 10 s): only the server's pings arrive.
  // Before the session counted them, the connection dropped 10 s after the last message.
  Member alice = Create("alice");
  ASSERT_TRUE(alice.room);
  Member bob = Join(alice.room->roomId(), "bob");
  ASSERT_TRUE(bob.room);
  // Shared by both listeners, so a leave on either side ends the wait and fails the test.
  int left = 0;
  alice.room->OnLeave([&](int c) { left = c; });
  bob.room->OnLeave([&](int c) { left = c; });
  LogCapture log;
  const uint64_t heard = RoomConnectionTraffic(*alice.room).received.frames;
  // With the default of 10 s the wait may last 3 * 10 + 15 = 45 s, which leaves 15 s to spare over
  // the 30 s that ten pings take.
  const double idle = RoomClientSettings{}.idleTimeoutSeconds;
  // The server pings every 3 s: ten pings (and nothing else) is 30 s of a quiet lobby.
  ASSERT_TRUE(PumpUntil(
      {alice.client.get(), bob.client.get()},
      [&] { return left != 0 || RoomConnectionTraffic(*alice.room).received.frames >= heard + 10; }, 3 * idle + 15));
  // The wait also ends early on a leave, so this check tells a held connection from a lost one.
  EXPECT_EQ(left, 0);
  EXPECT_EQ(RoomConnectionTraffic(*alice.room).reconnections, 0);
  EXPECT_EQ(RoomConnectionTraffic(*bob.room).reconnections, 0);
  EXPECT_FALSE(log.ContainsPrefix("Room client: connection to room"));
  // The same connection still carries messages both ways.
  const std::string bobTeam = Str(Map(Map(alice.room->state().at("players")).at(bob.room->sessionId())).at("team"));
  RoomMap team;
  team["team"].value = std::string(bobTeam == "Red" ? "Blue" : "Red");
  bob.room->Send("selectTeam", team);
  ASSERT_TRUE(PumpUntil({alice.client.get(), bob.client.get()}, [&] {
    return Str(Map(Map(alice.room->state().at("players")).at(bob.room->sessionId())).at("team")) == Str(team["team"]);
  }));
}

TEST_F(RoomClientServerTest, ASilentServerEndsTheConnectionWithinTheIdleTime) {
  // A server of its own, because freezing the shared one would stall the other tests of the suite.
  RoomServer silent;
  ASSERT_TRUE(silent.up());
  RoomClientSettings quick;
  quick.declaration = &GameRoomDeclaration();
  quick.idleTimeoutSeconds = 2.0;
  quick.reconnectWindowSeconds = 0.0;  // a silent server is a leave at once
  ColyseusRoomClientFactory quickFactory(quick);
  auto client = quickFactory.MakeClient(silent.endpoint());
  Joining j;
  client->Create("game_room", Options("alice"), j.callback());
  ASSERT_TRUE(PumpUntil({client.get()}, [&] { return j.done(); }));
  ASSERT_TRUE(j.room);
  int left = 0;
  j.room->OnLeave([&](int c) { left = c; });
  LogCapture log;
  silent.Signal(SIGSTOP);  // the socket stays open, nothing more arrives
  const auto stopped = std::chrono::steady_clock::now();
  // The result is kept instead of asserted here, so that SIGCONT is sent whatever happens; a
  // failed ASSERT would return and leave the process stopped.
  const bool ended = PumpUntil(
      {client.get()}, [&] { return left != 0; }, 10);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
  silent.Signal(SIGCONT);
  ASSERT_TRUE(ended);
  // 1006 is the WebSocket code for an abnormal close, in contrast to the 4000 of a leave with
  // consent.
  EXPECT_EQ(left, 1006);
  EXPECT_TRUE(log.ContainsPrefix("Room client: nothing heard from room " + j.room->roomId()));
  // With an idle time of 2 s the limit is 1.25 * 2 + 1 = 3.5 s.
  EXPECT_LT(took, 1.25 * quick.idleTimeoutSeconds + 1.0);
}

TEST_F(RoomClientServerTest, AConnectionThatComesBackTooLateIsALeave) {
  // The server gives up a dropped seat after 1 second, half the delay before the client's first
  // attempt.
  RoomServer shortWindow(std::map<std::string, std::string>{{"ZANFARA_ROOMS_RECONNECT_SECONDS", "1"}});
  ASSERT_TRUE(shortWindow.up());
  RoomClientSettings late;
  late.declaration = &GameRoomDeclaration();
  late.reconnectDelaySeconds = 2.0;  // the first attempt comes after the server's window
  late.reconnectWindowSeconds = 6.0;
  ColyseusRoomClientFactory lateFactory(late);
  auto aliceClient = lateFactory.MakeClient(shortWindow.endpoint());
  Joining a;
  aliceClient->Create("game_room", Options("alice"), a.callback());
  ASSERT_TRUE(PumpUntil({aliceClient.get()}, [&] { return a.done(); }));
  ASSERT_TRUE(a.room);
  // Bob uses the fixture's factory with its usual settings but connects to this test's server,
  // where alice's room is.
  auto bobClient = factory_->MakeClient(shortWindow.endpoint());
  Joining b;
  bobClient->JoinById(a.room->roomId(), Options("bob"), b.callback());
  ASSERT_TRUE(PumpUntil({bobClient.get()}, [&] { return b.done(); }));
  ASSERT_TRUE(b.room);
  int aliceLeft = 0;
  a.room->OnLeave([&](int c) { aliceLeft = c; });
  std::vector<std::string> removedAtBob;
  b.room->OnRemove("players", [&](const std::string& key, const RoomValue&) { removedAtBob.push_back(key); });
  DropRoomConnection(*a.room);
  // Two separate results are needed: alice's client gives up, and the server removes her entry for
  // bob. The 10 s limit is longer than her reconnect window of 6 s.
  ASSERT_TRUE(PumpUntil(
      {aliceClient.get(), bobClient.get()}, [&] { return aliceLeft != 0 && !removedAtBob.empty(); }, 10));
  EXPECT_EQ(aliceLeft, 1006);
  EXPECT_EQ(removedAtBob.back(), a.room->sessionId());
  // The handle is dead now: sending does nothing and nothing breaks.
  a.room->Send("selectTeam", {});
  a.room->Leave();
  // One more poll, so that the client also runs after the two calls on the dead handle.
  aliceClient->Poll();
}

}  // namespace
}  // namespace zf
