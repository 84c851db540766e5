/*
 * Adds online play to a match that is already built. BuildRoomSession makes the session object
 * first, at the world's top level. WireOnlineView later hands that session the match objects,
 * gives the local avatar its PlayerEntity and the ball its BallNetwork, and adds a Leave control.
 * It ends by storing the template from RemoteAvatarTemplate in the session, whose closure builds a
 * full avatar with a network identity on each run. The session is the shared hub: the parts point
 * to it and it points back.
 */
#include "scenes/online_view.h"

#include "ball/ball.h"
#include "ball/catcher.h"
#include "engine/animation.h"
#include "engine/physics.h"
#include "hud/overlay.h"
#include "match/game_controller.h"
#include "online/ball_network.h"
#include "online/network_manager.h"
#include "online/player_entity.h"
#include "online/room_bots.h"
#include "online/room_screens.h"
#include "online/room_server_config.h"
#include "player/camera_controller.h"
#include "player/player.h"
#include "rules/game_settings.h"
#include "rules/team_player.h"
#include "scenes/scene_kit.h"

namespace zf::scenes {

NetworkManager& BuildRoomSession(World& world) {
  GameObject& obj = world.CreateObject("NetworkManager");
  auto& net = obj.AddComponent<NetworkManager>();
  auto& bots = obj.AddComponent<RoomBots>();
  bots.session = net;
  net.roomBots = bots;
  net.serverURLs = RoomServerConfig::Endpoints(world.services().settings);
  // The first endpoint doubles as the debug URL. Both tests are needed: the list may be empty, and
  // its first entry may hold nothing to dereference.
  if (!net.serverURLs.empty() && net.serverURLs[0]) net.debugURL = *net.serverURLs[0];
  return net;
}

Template RemoteAvatarTemplate(GameSettings& settings, NetworkManager& net) {
  // The closure runs after this function has returned, so it captures Ref handles by value instead
  // of the reference parameters.
  Ref<GameSettings> settingsRef = settings;
  Ref<NetworkManager> netRef = net;
  return Template{"RemotePlayer", [settingsRef, netRef](GameObject& root) {
                    World& w = root.world();
                    // The avatar's seed comes from its handle: index 3 with generation 2 gives 3 *
                    // 7919 + 2 = 23759. A reused index with a new generation therefore gets
                    // another seed.
                    const uint64_t seed = root.handle().index * 7919u + root.handle().generation;
                    AvatarParts a = BuildAvatar(w, root, seed);
                    auto& entity = root.AddComponent<PlayerEntity>();
                    entity.networkManager = netRef;
                    entity.characterController = *a.mover;
                    entity.animator = *a.animator;
                    entity.directionEntity = *a.model;
                    entity.redClothes = a.redClothes;
                    entity.blueClothes = a.blueClothes;
                    // The server hands out the ball: a remote avatar's hand never reaches for it.
                    a.catcher->gameSettings = settingsRef;
                  }};
}

void WireOnlineView(World& world, GameObject& root, NetworkManager& net, GameController& gc, GameSettings& settings,
                    Ball& ball, const AvatarParts& user, Player& player, CameraController& camera, Overlay& hud) {
  net.gameController = gc;
  net.gameSettings = settings;
  net.cameraController = camera;
  net.gameOverlay = hud;
  net.ballEntity = ball;
  net.playerScript = player;
  net.myTeamPlayer = *user.teamPlayer;
  net.catchEntity = *user.catcher;
  // The areas are read from the controller once, here, so it must have them before this function
  // is called.
  net.blueKeeperArea = gc.blueKeeperArea;
  net.redKeeperArea = gc.redKeeperArea;

  auto& me = user.root->AddComponent<PlayerEntity>();
  // Marks this entity as the one the local user moves; the remote template leaves the flag at its
  // default.
  me.controlledByNetwork = false;
  me.networkManager = net;
  me.animator = *user.animator;
  me.redClothes = user.redClothes;
  me.blueClothes = user.blueClothes;
  me.team = user.teamPlayer->team;
  net.myPlayerEntity = me;

  auto& sync = ball.gameObject().AddComponent<BallNetwork>();
  sync.ballEntity = ball;
  sync.networkManager = net;
  sync.gameSettings = settings;
  sync.playerCatcher = user.catcher->gameObject();
  // A ball without a Rigidbody is accepted, and rb then keeps its default.
  if (auto* body = ball.gameObject().GetComponent<Rigidbody>()) sync.rb = *body;
  net.ballNetwork = sync;

  // Online the result screen offers a rematch only: this control leads back to the menu (and
  // out of the room) during the match and after it.
  GameObject& canvas = kit::CanvasRoot(world, "OnlineHud", 60, &root);
  Button& leave = kit::ButtonWithLabel(world, canvas, "LeaveButton", "Leave", kit::kTopLeft, {130, -60}, {200, 80},
                                       Color(0.2f, 0.25f, 0.35f, 0.9f), 34);
  Ref<GameController> gcRef = gc;
  leave.onClick.AddListener([gcRef] {
    if (gcRef) gcRef->GoBackMenu();
  });
  auto& shown = canvas.AddComponent<ShowWhileConnected>();
  // The component sits on the canvas, not on the button it targets, so hiding the button leaves it
  // active.
  shown.networkManager = net;
  shown.target = leave.gameObject();
  leave.gameObject().SetActive(false);

  GameObject& holder = world.CreateObject("RemotePlayers", &root);
  net.remotePlayerHolder = holder;
  net.playerTemplate = RemoteAvatarTemplate(settings, net);
}

}  // namespace zf::scenes
