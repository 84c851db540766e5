#pragma once
// The match scene of the match tests with the online parts added: a scriptable room client
// installed in the world, the local avatar's network identity and possession component, a
// remote-avatar template, the menu overlay's message box, and the session wired to all of it.

#include <memory>
#include <string>

#include "ball/catcher.h"
#include "engine/animation.h"
#include "match/match_scene.h"
#include "online/ball_network.h"
#include "online/network_manager.h"
#include "online/player_entity.h"
#include "player/overlay_menu.h"
#include "rules/shared_storage.h"
#include "support/fake_room.h"

namespace zf::test {

/// Parameters of an animation controller with every parameter the avatars use.
inline std::shared_ptr<const AnimatorController> AvatarParameters() {
  auto c = std::make_shared<AnimatorController>();
  for (const char* b : {"Running", "Sprint", "GoalKeeper", "GKHasBall", "KickCharge"})
    c->parameters.push_back({b, ParameterType::Bool, 0.0f});
  for (const char* f : {"Horizontal", "Vertical"}) c->parameters.push_back({f, ParameterType::Float, 0.0f});
  c->parameters.push_back({"ActionDirection", ParameterType::Int, 0.0f});
  for (const char* t : {"Dribble", "GKCatch", "Tackle"}) c->parameters.push_back({t, ParameterType::Trigger, 0.0f});
  c->states.push_back({"Idle", "Idle"});
  c->clips.push_back({"Idle", 1.0f, true, {}});
  c->defaultState = "Idle";
  return c;
}

/// The remote avatar: identity, team membership, animations, a direction object and one part
/// of clothes per side.
inline Template RemoteAvatarTemplate() {
  return Template{"RemotePlayer", [](GameObject& root) {
                    World& w = root.world();
                    auto& entity = root.AddComponent<PlayerEntity>();
                    root.AddComponent<TeamPlayer>();
                    auto& animator = root.AddComponent<Animator>();
                    animator.controller = AvatarParameters();
                    entity.animator = animator;
                    entity.directionEntity = w.CreateObject("Direction", &root);
                    entity.redClothes = {w.CreateObject("RedShirt", &root)};
                    entity.blueClothes = {w.CreateObject("BlueShirt", &root)};
                  }};
}

class OnlineScene {
 public:
  explicit OnlineScene(TestWorld& tw) : tw(tw), scene(tw.world, {.bots = false}) {
    tw.world.services().rooms = &factory;
    SharedStorage::regionIndex = 0;
    World& w = tw.world;
    net = scene.network;
    GameObject& you = scene.you->gameObject();
    myEntity = &you.AddComponent<PlayerEntity>();
    myEntity->controlledByNetwork = false;
    myEntity->networkManager = net;
    catcher = &w.CreateObject("Catcher", &you).AddComponent<Catcher>();
    catcher->gameBall = scene.ball;
    catcher->ownerPlayer = scene.you;
    catcher->matchAuthority = net;
    catcher->gameSettings = scene.settings;
    catcher->gameController = scene.controller;
    catcher->isMainPlayer = true;

    GameObject& menu = w.CreateObject("MenuOverlay");
    menuOverlay = &menu.AddComponent<OverlayMenu>();
    menuOverlay->messageEntity = w.CreateObject("MessageBox", &menu);
    menuOverlay->messageText = &menuOverlay->messageEntity->AddComponent<Text>();
    menuOverlay->messageEntity->SetActive(false);

    ballNetwork = &scene.ball->gameObject().AddComponent<BallNetwork>();
    ballNetwork->ballEntity = scene.ball;
    ballNetwork->networkManager = net;
    ballNetwork->gameSettings = scene.settings;
    ballNetwork->playerCatcher = catcher->gameObject();

    loading = &w.CreateObject("Loading");
    loading->SetActive(false);
    remoteHolder = &w.CreateObject("RemotePlayers");
    net->myTeamPlayer = scene.you;
    net->myPlayerEntity = myEntity;
    net->playerScript = scene.player;
    net->overlay = menuOverlay;
    net->gameOverlay = scene.overlay;
    net->playerTemplate = RemoteAvatarTemplate();
    net->remotePlayerHolder = remoteHolder;
    net->loadingEntity = loading;
    net->ballNetwork = ballNetwork;
    net->catchEntity = catcher;
    net->blueKeeperArea = scene.blueKeeperArea;
    net->redKeeperArea = scene.redKeeperArea;
  }

  /// Opens the game view offline, then turns multiplayer on (as the Online entry does).
  void Open() {
    scene.Open();
    tw.Step();
    scene.settings->isMultiplayer = true;
  }

  /// Creates a room and lets the server accept it with `room`'s id and this client's `me`.
  std::shared_ptr<FakeRoom> Connected(const std::string& me = "me", std::shared_ptr<FakeRoom> room = nullptr) {
    net->CreateRoom();
    if (!room) room = std::make_shared<FakeRoom>("r1", me);
    server().AcceptWith(room);
    return room;
  }

  FakeRoomServer& server() { return *factory.server; }
  std::string MenuMessage() const {
    return menuOverlay->messageEntity->activeSelf() ? menuOverlay->messageText->text : "";
  }

  TestWorld& tw;
  FakeRoomClientFactory factory;
  MatchScene scene;
  NetworkManager* net = nullptr;
  PlayerEntity* myEntity = nullptr;
  Catcher* catcher = nullptr;
  OverlayMenu* menuOverlay = nullptr;
  BallNetwork* ballNetwork = nullptr;
  GameObject* loading = nullptr;
  GameObject* remoteHolder = nullptr;
};

}  // namespace zf::test
