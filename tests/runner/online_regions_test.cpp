// Regions on the desktop: each region's room server comes from its setting, a new room goes to
// the chosen region's server, and a code's region digit joins on that digit's server. Two real
// room servers on loopback stand for two regions.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/log.h"
#include "engine/ui.h"
#include "online/network_manager.h"
#include "online/room_records.h"
#include "platform/settings.h"
#include "player/overlay_menu.h"
#include "rules/game_settings.h"
#include "rules/shared_storage.h"
#include "runner/headless_app.h"
#include "runtime/room/colyseus_client.h"
#include "runtime/room/room_server.h"

namespace zf::test {
namespace {

/// A headless game whose settings name a server for the regions "EU" (0) and "US" (1).
struct Game {
  std::unique_ptr<IRoomClientFactory> factory = MakeGameRoomClientFactory();
  HeadlessApp app{[] {
    HeadlessOptions o;
    o.network = false;
    return o;
  }()};
  NetworkManager* net = nullptr;

  Game(const RoomServer& eu, const RoomServer& us) {
    app.world().services().rooms = factory.get();
    app.world().services().settings->SetString("RoomServerURL.EU", eu.endpoint());
    app.world().services().settings->SetString("RoomServerURL.US", us.endpoint());
    EXPECT_TRUE(app.Boot());
    net = app.world().FindObjectOfType<NetworkManager>(true);
    for (GameSettings* s : app.world().FindObjectsOfType<GameSettings>(true)) s->isMultiplayer = true;
  }
  /// Runs frames until `done` or 10 s of real time.
  bool FramesUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      app.Frame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  std::string MenuMessage() {
    auto* menu = app.world().FindObjectOfType<OverlayMenu>(true);
    if (!menu || !menu->messageEntity || !menu->messageEntity->activeSelf() || !menu->messageText) return {};
    return menu->messageText->text;
  }
};

/// True when a bare client can join `code` on `server`.
bool RoomLivesOn(const RoomServer& server, const std::string& code) {
  auto client = MakeGameRoomClientFactory()->MakeClient(server.endpoint());
  bool done = false, joined = false;
  RoomMap options;
  options["username"].value = std::string("probe");
  client->JoinById(code, options, [&](std::shared_ptr<IRoom> room, const RoomError*) {
    done = true;
    joined = room != nullptr;
    if (room) room->Leave();
  });
  PumpUntil({client.get()}, [&] { return done; });
  return joined;
}

TEST(OnlineRegions, TheChosenRegionHostsTheRoomAndTheCodesDigitFindsIt) {
  if (!std::filesystem::exists(RoomServerMain()))
    GTEST_SKIP() << "the room server is not built at " << RoomServerMain();
  RoomServer eu, us;
  ASSERT_TRUE(eu.up() && us.up());
  LogCapture log;
  Game creator(eu, us);
  ASSERT_TRUE(creator.net);
  ASSERT_FALSE(creator.net->isDebug) << "the desktop honours the regions";
  SharedStorage::regionIndex = 1;
  creator.net->CreateRoom();
  ASSERT_TRUE(creator.FramesUntil([&] { return creator.net->isConnected; }));
  EXPECT_TRUE(log.Contains("Connecting to server: " + us.endpoint()));
  const std::string code = RoomString(RoomField(creator.net->room->state(), "inviteCode"));
  ASSERT_FALSE(code.empty());
  EXPECT_TRUE(RoomLivesOn(us, code));
  EXPECT_FALSE(RoomLivesOn(eu, code));

  Game friendGame(eu, us);
  SharedStorage::regionIndex = 0;  // the friend's own choice; the code's digit wins
  friendGame.net->JoinRoom("1" + code);
  ASSERT_TRUE(friendGame.FramesUntil([&] { return friendGame.net->isConnected; }));
  EXPECT_EQ(friendGame.net->room->roomId(), code);
  EXPECT_EQ(SharedStorage::regionIndex, 1);

  // The same code with another region's digit is no room there.
  friendGame.net->DestroyRoom();
  friendGame.net->JoinRoom("0" + code);
  ASSERT_TRUE(friendGame.FramesUntil([&] { return !friendGame.MenuMessage().empty(); }));
  EXPECT_EQ(friendGame.MenuMessage(), "Invalid invite code!");
  EXPECT_TRUE(log.Contains("Connecting to server: " + eu.endpoint()));
  SharedStorage::regionIndex = 0;
}

}  // namespace
}  // namespace zf::test
