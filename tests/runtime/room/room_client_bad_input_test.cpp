// The room client against a scripted stand-in for the room server: it takes the seat request,
// opens the room with captured frames, then sends what a test wants (bad frames among good
// ones, pings, a close code) and records what the client sent back.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <thread>

#include "engine/log.h"
#include "runtime/room/colyseus_client.h"
#include "runtime/room/game_room_declaration.h"
#include "runtime/room/matchmaking.h"
#include "runtime/room/room_fixtures.h"
#include "runtime/room/room_server.h"

namespace zf {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using test::FixtureFrame;
using test::ParseHex;
using test::PumpUntil;

// Serves with blocking calls on a thread of its own. The test steers it only through the script,
// fixed at construction, and learns of progress only through the atomic flags.
class ScriptedRoomServer {
 public:
  // The tests fill this by position, so the order of the fields matters: {{}, false, 4002} means
  // no frames, no ping, close with 4002.
  struct Script {
    std::vector<std::vector<uint8_t>> frames;  // sent after the full state
    bool ping = false;                         // sends a ping and waits for its pong
    int closeCode = 0;                         // 0: waits for the client's leave and closes with 4000
    bool sendState = true;                     // false: joins and then says nothing
    bool waitForClient = false;                // sends `frames` only after a message from the client
  };

  // Port 0 lets the system pick a free port. The acceptor is already listening when the
  // constructor body starts, so a client may connect as soon as the object exists, even before the
  // thread reaches accept.
  explicit ScriptedRoomServer(Script script)
      : script_(std::move(script)), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] {
      // An exception that left the thread function would end the whole test program, and a socket
      // shut down by the destructor surfaces here as one.
      try {
        Serve();
      } catch (const std::exception&) {
        // the client went away; the test checks what it saw
      }
    });
  }
  ~ScriptedRoomServer() {
    // Wakes the server thread wherever it blocks: in accept, or reading the room's socket.
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
    // Shutting down, unlike closing, leaves the descriptors with their asio objects and only makes
    // the blocked call return. Without it the join below could wait forever.
    if (const int fd = roomFd_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
    thread_.join();
  }

  std::string endpoint() const { return "ws://127.0.0.1:" + std::to_string(port_); }
  // Written by the server thread and read by the test while it pumps, hence atomic.
  std::atomic<bool> pongSeen{false};
  std::atomic<bool> leaveSeen{false};

 private:
  // Handles one connection per turn. A plain HTTP request gets the seat answer, whatever its path,
  // and the loop goes on to the next connection; a WebSocket upgrade becomes the room and ends the
  // function when it closes.
  void Serve() {
    for (;;) {
      tcp::socket socket(io_);
      acceptor_.accept(socket);
      beast::flat_buffer buffer;
      http::request<http::string_body> req;
      http::read(socket, buffer, req);
      if (!websocket::is_upgrade(req)) {
        http::response<http::string_body> res{http::status::ok, 11};
        res.set(http::field::content_type, "application/json");
        // Tests look for these ids again: FAKE1 in log lines and error texts, sess1 as the session
        // id of the room.
        res.body() = R"({"room":{"roomId":"FAKE1","processId":"proc1","name":"game_room"},"sessionId":"sess1"})";
        // Sets the content length from the body, so it has to follow the assignment of the body.
        res.prepare_payload();
        http::write(socket, res);
        continue;
      }
      // Taken before the move on the next line, after which `socket` no longer holds the
      // descriptor.
      roomFd_ = socket.native_handle();
      websocket::stream<tcp::socket> ws(std::move(socket));
      ws.binary(true);
      // The upgrade request was already consumed by the HTTP read above, so it is handed over here
      // and not read from the socket again.
      ws.accept(req);
      auto send = [&](const std::vector<uint8_t>& f) { ws.write(asio::buffer(f)); };
      // Joining has a fixed order: the join frame goes out, the client answers, and only then does
      // the state follow.
      send(FixtureFrame("01_join_frame.txt"));
      beast::flat_buffer in;
      ws.read(in);  // the acknowledgement
      if (script_.sendState) send(FixtureFrame("05_full_state_2_players.txt"));
      // Holding the frames back until the client speaks gives a test time to register its
      // listeners first.
      if (script_.waitForClient) {
        in.clear();
        ws.read(in);
      }
      for (const auto& f : script_.frames) send(f);
      // Closes right behind the frames and returns, so a script with a close code neither pings
      // nor records a leave.
      if (script_.closeCode) {
        ws.close(websocket::close_reason(static_cast<uint16_t>(script_.closeCode)));
        // The descriptor goes away with `ws` on return; -1 tells the destructor that there is no
        // room socket to shut down.
        roomFd_ = -1;
        return;
      }
      // Beast calls this from within reads, so a pong is noticed by the loop below. It is
      // installed before the ping goes out so that the answer cannot be missed.
      ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
        if (kind == websocket::frame_type::pong) pongSeen = true;
      });
      // The ping travels behind the scripted frames on the same connection, so its pong shows that
      // the client has read past all of them and is still connected.
      if (script_.ping) ws.ping({});
      for (;;) {
        in.clear();
        ws.read(in);
        const auto* d = static_cast<const uint8_t*>(in.data().data());
        // A leave is a message of this single byte. The size is tested first, so an empty message
        // is never indexed, and other messages are ignored.
        if (in.size() == 1 && d[0] == 0x0C) {
          leaveSeen = true;
          ws.close(websocket::close_reason(4000));
          roomFd_ = -1;
          return;
        }
      }
    }
  }

  Script script_;
  // Declared before the acceptor, which is built on it and must be destroyed first.
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::atomic<int> roomFd_{-1};
  int port_ = 0;
  std::thread thread_;
};

// Builds a room message: the code byte, the type as a MessagePack string, then the payload given
// in hex. Data("good", "80") gives 0D A4 67 6F 6F 64 80, where the final 80 is an empty map.
std::vector<uint8_t> Data(const std::string& type, const std::string& payloadHex) {
  std::vector<uint8_t> f;
  f.push_back(0x0D);
  // The length shares a byte with the string marker: 4 gives A4 and 12 gives AC. Only five bits
  // are free, so a type may have at most 31 characters.
  f.push_back(static_cast<uint8_t>(0xA0 | type.size()));
  for (char c : type) f.push_back(static_cast<uint8_t>(c));
  for (uint8_t b : ParseHex(payloadHex)) f.push_back(b);
  return f;
}

// The order of the members matters at the end of a test: the room handle is destroyed first, then
// the client.
struct Entered {
  std::unique_ptr<IRoomClient> client;
  std::shared_ptr<IRoom> room;
};

// Creates a room and polls for up to five seconds. On an error or a timeout the room stays null,
// so callers assert on it before going on.
Entered Enter(IRoomClientFactory& factory, const std::string& endpoint) {
  Entered e{factory.MakeClient(endpoint), nullptr};
  bool done = false;
  e.client->Create("game_room", {}, [&](std::shared_ptr<IRoom> r, const RoomError*) {
    e.room = std::move(r);
    done = true;
  });
  PumpUntil(
      {e.client.get()}, [&] { return done; }, 5);
  return e;
}

TEST(RoomClientBadInput, BadFramesAreLoggedAndDroppedAndTheRoomKeepsWorking) {
  // The well-formed patch and the `good` message come last, so they can only arrive if the client
  // survived everything before them.
  ScriptedRoomServer server(
      {{
           ParseHex("0f 88 cd d2"),     // a cut patch
           ParseHex("63 01 02"),        // an unknown protocol code
           ParseHex("0f ff 63 80 00"),  // a patch for an unknown reference
           Data("nobody", "80"),        // a type nobody handles, twice
           Data("nobody", "80"), Data("notification", "81 a7 6d 65 73 73 61 67 65 05"),  // message: 5, not a string
           ParseHex("0d a9 61"),                                                         // a type longer than the frame
           Data("good", "de 00 02 a1"),                                                  // a cut payload
           FixtureFrame("10_patch_nested_score.txt"), Data("good", "81 a1 6e 01"),       // {n: 1}
       },
       true,
       0});
  RoomClientSettings settings;
  settings.declaration = &GameRoomDeclaration();
  settings.unhandledMessagePolls = 0;
  ColyseusRoomClientFactory factory(settings);
  // Starts before entering because the server sends its frames right behind the state without
  // waiting for the test.
  LogCapture log;
  Entered e = Enter(factory, server.endpoint());
  ASSERT_TRUE(e.room);
  EXPECT_EQ(e.room->sessionId(), "sess1");
  std::vector<RoomValue> good;
  int notifications = 0, left = 0;
  e.room->OnMessage("good", [&](const RoomValue& p) { good.push_back(p); });
  e.room->OnMessage("notification", [&](const RoomValue&) { ++notifications; });
  e.room->OnLeave([&](int code) { left = code; });
  // Both conditions are needed: the message shows that the last frame was delivered, the pong that
  // the connection still answers.
  ASSERT_TRUE(PumpUntil(
      {e.client.get()}, [&] { return !good.empty() && server.pongSeen; }, 5));
  ASSERT_EQ(good.size(), 1u);
  EXPECT_EQ(std::get<int64_t>(std::get<RoomMap>(good[0].value).at("n").value), 1);
  // The handler is registered, yet must not run: the payload carries a number where the
  // declaration wants a string.
  EXPECT_EQ(notifications, 0);
  EXPECT_EQ(left, 0);
  // The good patch after the bad ones still applied.
  const auto& bob = std::get<RoomMap>(std::get<RoomMap>(e.room->state().at("players").value).at("StTvo0xLv").value);
  EXPECT_EQ(std::get<int64_t>(bob.at("score").value), 2);

  int dropped = 0;
  // Searching backwards from position 0 can only match at the start of the line, so this adds one
  // for each line with that prefix.
  for (const auto& line : log.Lines()) dropped += line.text.rfind("Room client: room FAKE1: dropped a frame", 0) == 0;
  // One each for the cut patch, the unknown code, the unknown reference, the misfit notification,
  // the cut type and the cut payload. The two `nobody` frames are well formed and are logged
  // separately, once for both. The byte 63 in the frames is the 99 in the texts.
  EXPECT_EQ(dropped, 6);
  for (const char* what :
       {"patch: number cut off", "unknown protocol code 99", "patch for unknown reference 99",
        "'notification' does not fit its record", "message type string cut off", "message 'good' payload"}) {
    bool found = false;
    for (const auto& line : log.Lines()) found |= line.text.find(what) != std::string::npos;
    EXPECT_TRUE(found) << what;
  }
  EXPECT_EQ(log.Count("Room client: room FAKE1: no handler for message 'nobody'; dropped"), 1);

  e.room->Leave();
  ASSERT_TRUE(PumpUntil(
      {e.client.get()}, [&] { return left != 0; }, 5));
  EXPECT_EQ(left, 4000);
  // No further wait is needed, as the server sets the flag before it sends the close that ended
  // the pump.
  EXPECT_TRUE(server.leaveSeen);
}

TEST(RoomClientBadInput, ServerCloseCodesReachTheLeaveHandlersWithoutReconnecting) {
  for (int code : {4002, 4201, 1000}) {
    ScriptedRoomServer server({{}, false, code});
    RoomDeclaration changed = GameRoomDeclaration();
    // Renaming one field in a copy makes the declaration differ from what the server describes.
    // The copy stands before the factory and the client, so it outlives both users of the pointer.
    changed.records["Vec3"][2].name = "depth";
    RoomClientSettings settings;
    settings.declaration = &changed;
    ColyseusRoomClientFactory factory(settings);
    LogCapture log;
    Entered e = Enter(factory, server.endpoint());
    ASSERT_TRUE(e.room) << code;
    // A differing schema is only reported; the assertion above shows that the room is entered all
    // the same.
    EXPECT_TRUE(
        log.Contains("Room client: room FAKE1 schema differs from the game's: Vec3 field 2: the server has 'z' "
                     "float32, the game declares 'depth' float32"));
    int left = 0;
    e.room->OnLeave([&](int c) { left = c; });
    ASSERT_TRUE(PumpUntil(
        {e.client.get()}, [&] { return left != 0; }, 5))
        << code;
    EXPECT_EQ(left, code);
    // Any of these codes ends the room for good, so the client must not treat the close as a lost
    // connection to be restored.
    EXPECT_FALSE(log.ContainsPrefix("Room client: connection to room FAKE1 lost")) << code;
  }
}

TEST(RoomClientListeners, FieldAndEntryListenersFollowPatchesAndCanBeRemoved) {
  // The last flag holds all these patches back until the client sends `go`. The `done` message
  // follows them, so its arrival means that each patch has been handled.
  ScriptedRoomServer server({{FixtureFrame("08_patch_tick_gameTime.txt"), FixtureFrame("10_patch_nested_score.txt"),
                              FixtureFrame("09_patch_tick_gameTime_2.txt"), FixtureFrame("11_patch_nested_mixed.txt"),
                              FixtureFrame("20_patch_player_removed.txt"), Data("done", "80")},
                             false,
                             0,
                             true,
                             true});
  ColyseusRoomClientFactory factory;
  Entered e = Enter(factory, server.endpoint());
  ASSERT_TRUE(e.room);
  // Pairs of new and previous value, in the order of delivery.
  std::vector<std::pair<RoomValue, RoomValue>> ticks;
  const uint64_t tick =
      e.room->Listen("tick", [&](const RoomValue& v, const RoomValue& p) { ticks.emplace_back(v, p); });
  ASSERT_EQ(ticks.size(), 1u);  // at once, for the current value
  EXPECT_EQ(std::get<int64_t>(ticks[0].first.value), 0);
  EXPECT_TRUE(ticks[0].second.isNone());
  std::vector<std::string> changed, once, removed;
  e.room->OnChange("players", [&](const std::string& key, const RoomValue&) { changed.push_back(key); });
  uint64_t onceId = 0;
  // The id is known only once OnChange has returned. That works because OnChange, unlike Listen,
  // does not fire at once for what is already there.
  onceId = e.room->OnChange("players", [&](const std::string& key, const RoomValue&) {
    once.push_back(key);
    e.room->RemoveListener(onceId);  // removing itself while the change is being delivered
  });
  // The entry handed over is the removed player's last value, so its fields can still be read.
  e.room->OnRemove("players", [&](const std::string& key, const RoomValue& entry) {
    removed.push_back(key + ":" + std::get<std::string>(std::get<RoomMap>(entry.value).at("username").value));
    e.room->RemoveListener(tick);  // another listener, removed from inside a callback
  });
  bool done = false;
  e.room->OnMessage("done", [&](const RoomValue&) { done = true; });
  e.room->Send("go");
  ASSERT_TRUE(PumpUntil(
      {e.client.get()}, [&] { return done; }, 5));

  // The call at registration plus one for each of the two tick patches. The listener is removed
  // only later, when the player goes.
  ASSERT_EQ(ticks.size(), 3u);
  EXPECT_EQ(std::get<int64_t>(ticks[1].first.value), 1234);
  EXPECT_EQ(std::get<int64_t>(ticks[1].second.value), 0);
  EXPECT_EQ(std::get<int64_t>(ticks[2].first.value), 70000);
  EXPECT_EQ(std::get<int64_t>(ticks[2].second.value), 1234);
  EXPECT_EQ(changed, (std::vector<std::string>{"StTvo0xLv", "4OMox6ZpB"}));
  // The listener that removed itself saw the first change and not the second.
  EXPECT_EQ(once, std::vector<std::string>{"StTvo0xLv"});
  EXPECT_EQ(removed, std::vector<std::string>{"StTvo0xLv:bob"});
}

TEST(RoomClientLifetime, HandlersMayDropTheClientAndTheRoomDuringPoll) {
  // Leaving disconnects: the game forgets the room and the client from inside the leave handler.
  ScriptedRoomServer server({{Data("good", "80")}, false, 4002, true, false});
  ColyseusRoomClientFactory factory;
  Entered e = Enter(factory, server.endpoint());
  ASSERT_TRUE(e.room);
  // Needed to poll, because the handler empties e.client while Poll is still running on that
  // object.
  IRoomClient* raw = e.client.get();
  int left = 0;
  e.room->OnLeave([&](int code) {
    left = code;
    e.room.reset();
    e.client.reset();
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The owner is tested before each Poll, so the raw pointer is not used again once the handler
  // has deleted the client.
  while (e.client && std::chrono::steady_clock::now() < deadline) {
    raw->Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(left, 4002);
  EXPECT_FALSE(e.client);

  // A failed join does the same from its result.
  auto client = factory.MakeClient("ws://127.0.0.1:" + std::to_string(test::FreePort()));
  raw = client.get();
  bool failed = false;
  // Nobody listens on the chosen port, so the join fails and the client is destroyed from inside
  // its own result callback.
  client->JoinById("ROOM1", {}, [&](std::shared_ptr<IRoom>, const RoomError* error) {
    failed = error != nullptr;
    client.reset();
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (client && std::chrono::steady_clock::now() < until) {
    raw->Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(failed);
}

TEST(RoomClientBadInput, ARoomThatSendsNoStateIsAnErrorNotAHang) {
  // The server joins the client and then stays silent, while its read loop keeps waiting for a
  // leave.
  ScriptedRoomServer server({{}, false, 0, false, false});
  RoomClientSettings settings;
  // Well below the five seconds of the pump, so the client's own timeout ends the wait. The value
  // reappears in the expected message.
  settings.requestTimeoutSeconds = 0.5;
  ColyseusRoomClientFactory factory(settings);
  auto client = factory.MakeClient(server.endpoint());
  std::optional<RoomError> error;
  bool done = false;
  client->Create("game_room", {}, [&](std::shared_ptr<IRoom> room, const RoomError* e) {
    EXPECT_FALSE(room);
    // Copied so that it can be checked after the callback has returned.
    if (e) error = *e;
    done = true;
  });
  ASSERT_TRUE(PumpUntil(
      {client.get()}, [&] { return done; }, 5));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, kRoomErrorTimeout);
  EXPECT_EQ(error->message, "room FAKE1 sent no state within 0.5 s");
  // The client left the room it could not use.
  ASSERT_TRUE(PumpUntil(
      {client.get()}, [&] { return server.leaveSeen.load(); }, 5));
}

}  // namespace
}  // namespace zf
