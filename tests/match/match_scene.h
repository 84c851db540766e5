#pragma once
// The least game view that a match needs, built in a test world: the match controller with its
// settings, both rosters and bot templates, the local avatar, the pitch points, the nets, the
// HUD texts and sounds, the fades, the HUD overlay, the result screen and (optionally) a real
// ball on a ground. Everything hangs under one root that starts inactive; Open() activates it,
// which is an enabling of the game view, and Close() deactivates it.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_player.h"
#include "analytics/analytics.h"
#include "analytics/match_analytics.h"
#include "backend/bot_match_recorder.h"
#include "ball/ball.h"
#include "ball/net.h"
#include "engine/animation.h"
#include "engine/effects.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "hud/overlay.h"
#include "match/game_controller.h"
#include "match/team_manager.h"
#include "online/network_manager.h"
#include "platform/http.h"
#include "player/player.h"
#include "reactions/match_hud.h"
#include "rules/game_settings.h"
#include "rules/match_events.h"
#include "rules/move_point.h"
#include "rules/team_player.h"
#include "support/test_world.h"
#include "ui/effect_manager.h"
#include "ui/result.h"

namespace zf::test {

/// Records every analytics event while it lives (installed as the process-wide sink).
class RecordingAnalytics : public IAnalyticsSink {
 public:
  RecordingAnalytics() { previous_ = Analytics::SetSink(this); }
  ~RecordingAnalytics() override { Analytics::SetSink(previous_); }
  RecordingAnalytics(const RecordingAnalytics&) = delete;
  RecordingAnalytics& operator=(const RecordingAnalytics&) = delete;

  void OnEvent(Component&, std::string_view eventName) override { events.emplace_back(eventName); }
  int Count(std::string_view eventName) const {
    int n = 0;
    for (const auto& e : events) n += e == eventName ? 1 : 0;
    return n;
  }
  std::vector<std::string> events;

 private:
  IAnalyticsSink* previous_ = nullptr;
};

/// A short silent clip with a name the recording audio device reports.
inline std::shared_ptr<const AudioClip> NamedClip(const std::string& name) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->samples.assign(441, 0);
  return clip;
}

/// An animation controller with one state per clip name.
inline std::shared_ptr<const AnimatorController> StatesController(const std::vector<std::string>& clips) {
  auto controller = std::make_shared<AnimatorController>();
  controller->parameters.push_back({"MenuState", ParameterType::Int, 0.0f});
  controller->states.push_back({"Idle", "Idle"});
  controller->clips.push_back({"Idle", 1.0f, true, {}});
  for (const auto& clip : clips) {
    controller->clips.push_back({clip, 0.5f, false, {}});
    controller->states.push_back({clip, clip});
  }
  controller->defaultState = "Idle";
  return controller;
}

struct MatchSceneOptions {
  /// Bot templates and the holder are wired, so offline matches build the roster.
  bool bots = true;
  /// A real ball (on a ground) is wired to the controller and the nets.
  bool ball = true;
  int gameTime = GameSettings::DEFAULT_GAME_TIME;
  int spawnPointsPerSide = 3;
  /// The controller's object comes first under the root, so that it is enabled before the
  /// avatars, the ball and the markers (the order in which the game view may build them).
  bool controllerFirst = false;
};

class MatchScene {
 public:
  static constexpr float kNetX = 24.0f;

  MatchScene(World& w, MatchSceneOptions options = {}) : world(w) {
    root = &world.CreateObject("GameRoot");
    root->SetActive(false);
    if (options.controllerFirst) controllerObject = &world.CreateObject("GameController", root);

    if (options.ball) {
      GameObject& ground = world.CreateObject("Ground", root);
      ground.AddComponent<GroundCollider>();
      GameObject& ballObj = world.CreateObject("Ball", root);
      AddBallBody(ballObj);
      ball = &ballObj.AddComponent<Ball>();
      ballObj.transform().SetPosition({0.0f, 0.35f, 0.0f});
    }

    GameObject& settingsObj = world.CreateObject("GameSettings", root);
    settings = &settingsObj.AddComponent<GameSettings>();
    settings->gameTime = options.gameTime;
    // The room session stays active while the game view is closed (the room screens are in
    // the menu), as in the real game view.
    network = &world.CreateObject("NetworkManager").AddComponent<NetworkManager>();

    redManager = &world.CreateObject("RedTeam", root).AddComponent<TeamManager>();
    redManager->teamName = Side::Red;
    redManager->purposes = {"Defend", "Attack", "Goalie", "Attack", "Defend"};
    blueManager = &world.CreateObject("BlueTeam", root).AddComponent<TeamManager>();
    blueManager->teamName = Side::Blue;
    blueManager->purposes = {"Defend", "Attack", "Goalie", "Attack"};

    GameObject& youObj = world.CreateObject("You", root);
    you = &youObj.AddComponent<TeamPlayer>();
    you->username = "You";
    you->team = Side::Blue;
    you->isYou = true;
    // The local controller, without its avatar wiring: only what the match calls on it.
    player = &youObj.AddComponent<Player>();
    player->isGoalKeeper = true;

    GameObject& pitch = world.CreateObject("Pitch", root);
    auto point = [&](const std::string& name, Vector3 at) {
      GameObject& p = world.CreateObject(name, &pitch);
      p.transform().SetPosition(at);
      return &p;
    };
    blueKickOff = point("BlueKickOff", {-1.0f, 0.0f, 0.0f});
    redKickOff = point("RedKickOff", {1.0f, 0.0f, 0.0f});
    for (int i = 0; i < options.spawnPointsPerSide; ++i) {
      blueSpawns.push_back(point("BlueSpawn" + std::to_string(i), {-5.0f - 3.0f * i, 0.0f, 2.0f}));
      redSpawns.push_back(point("RedSpawn" + std::to_string(i), {5.0f + 3.0f * i, 0.0f, 2.0f}));
    }
    blueKeeper = point("BlueKeeper", {-kNetX + 1.0f, 0.0f, 0.0f});
    redKeeper = point("RedKeeper", {kNetX - 1.0f, 0.0f, 0.0f});
    blueNet = point("BlueNet", {-kNetX, 1.41f, 0.0f});
    redNet = point("RedNet", {kNetX, 1.41f, 0.0f});
    blueScorePoint = point("BlueScorePoint", {-kNetX, 2.0f, 0.0f});
    redScorePoint = point("RedScorePoint", {kNetX, 2.0f, 0.0f});
    blueKeeperArea = point("BlueKeeperArea", {-kNetX + 3.0f, 0.0f, 0.0f});
    redKeeperArea = point("RedKeeperArea", {kNetX - 3.0f, 0.0f, 0.0f});
    for (int i = 0; i < 4; ++i)
      point("Marker" + std::to_string(i), {-6.0f + 4.0f * i, 0.0f, -4.0f})->AddComponent<MovePoint>().team =
          i < 2 ? Side::Blue : Side::Red;

    for (GameObject* netObj : {blueNet, redNet}) {
      Net& net = netObj->AddComponent<Net>();
      net.team = netObj == redNet ? Side::Red : Side::Blue;
      net.ballEntity = ball;
      net.matchAuthority = network;
      (netObj == redNet ? redNetComponent : blueNetComponent) = &net;
    }

    holder = &world.CreateObject("Bots", root);

    // HUD texts, sounds and fades.
    GameObject& hud = world.CreateObject("Hud", root);
    auto text = [&](const std::string& name) { return &world.CreateObject(name, &hud).AddComponent<Text>(); };
    redScoreText = text("RedScore");
    blueScoreText = text("BlueScore");
    redScoreUIText = text("RedScoreUI");
    blueScoreUIText = text("BlueScoreUI");
    rematchCountText = text("RematchCount");
    gameTimeText = text("GameTime");
    coinText = text("Coins");
    xpText = text("Xp");
    countDownDisplay = &world.CreateObject("CountDown", &hud);
    countDownText = &countDownDisplay->AddComponent<Text>();
    countDownAnimator = &countDownDisplay->AddComponent<Animator>();
    countDownAnimator->controller = StatesController({"CountDown"});
    transition = &world.CreateObject("Transition", &hud).AddComponent<Animator>();
    transition->controller = StatesController({"TransitionIn", "TransitionOut"});
    auto sound = [&](const std::string& name) {
      AudioSource& s = world.CreateObject(name + "Sound", &hud).AddComponent<AudioSource>();
      s.clip = NamedClip(name);
      return &s;
    };
    whistle = sound("Whistle");
    countSound = sound("Count");
    goalSound = sound("Goal");
    goalCheer = sound("Cheer");

    // The HUD overlay: notifications, announcement and the points popup.
    GameObject& overlayObj = world.CreateObject("Overlay", &hud);
    overlay = &overlayObj.AddComponent<Overlay>();
    notificationHolder = &world.CreateObject("Notifications", &overlayObj);
    overlay->notificationHolder = notificationHolder;
    overlay->notificationTemplate = Template{"Notification", [](GameObject& n) {
                                               GameObject& bg = n.world().CreateObject("Background", &n);
                                               n.world().CreateObject("Text", &bg).AddComponent<Text>();
                                             }};
    announcement = &world.CreateObject("Announcement", &overlayObj);
    overlay->announcementEntity = announcement;
    overlay->announcementText = &announcement->AddComponent<Text>();
    overlay->addingScoreText = &world.CreateObject("AddingScore", &overlayObj).AddComponent<Text>();

    // The one-shot effects.
    effects = &world.CreateObject("Effects", &hud).AddComponent<EffectManager>();
    GameObject& goalEffect = world.CreateObject("Goal", &effects->gameObject());
    goalParticles = &goalEffect.AddComponent<ParticleSystem>();
    goalEffect.SetActive(false);
    effects->effects = {&goalEffect};

    // The HUD's answers to goals and the end of the clock.
    hudReactions = &world.CreateObject("MatchHud", &hud).AddComponent<MatchHud>();

    // The result screen.
    resultEntity = &world.CreateObject("ResultScreen", root);
    result = &resultEntity->AddComponent<Result>();
    result->redTeamHolder = &world.CreateObject("RedRows", resultEntity);
    result->blueTeamHolder = &world.CreateObject("BlueRows", resultEntity);
    result->redScoreResultText = &world.CreateObject("RedResult", resultEntity).AddComponent<Text>();
    result->blueScoreResultText = &world.CreateObject("BlueResult", resultEntity).AddComponent<Text>();
    result->scoreTemplate = RowTemplate();
    result->matchAuthority = network;
    rematchButton = &world.CreateObject("RematchButton", resultEntity);
    continueButton = &world.CreateObject("ContinueButton", resultEntity);
    resultEntity->SetActive(false);  // shown by the match at its end

    // The controller last, so that it is enabled after everything it places and counts.
    if (!controllerObject) controllerObject = &world.CreateObject("GameController", root);
    // The announcements and their listeners beside the controller, before it (as the game view
    // has them), so that they hear the start of the match.
    events = &controllerObject->AddComponent<MatchEvents>();
    controllerObject->AddComponent<MatchAnalytics>();
    botMatches = &controllerObject->AddComponent<BotMatchRecorder>();
    controller = &controllerObject->AddComponent<GameController>();
    Wire(options);
  }

  /// An enabling of the game view.
  void Open() { root->SetActive(true); }
  /// A disabling of the game view.
  void Close() { root->SetActive(false); }

  /// The bots under the holder (live ones).
  std::vector<GameObject*> Bots() const { return holder->children(); }

  static Template RowTemplate() {
    return Template{"ScoreRow", [](GameObject& row) {
                      row.AddComponent<Image>();
                      World& w = row.world();
                      w.CreateObject("Username", &row).AddComponent<Text>();
                      w.CreateObject("Score", &row).AddComponent<Text>();
                      w.CreateObject("You", &row);
                    }};
  }

  World& world;
  GameObject* root = nullptr;
  GameController* controller = nullptr;
  MatchEvents* events = nullptr;
  BotMatchRecorder* botMatches = nullptr;
  GameObject* controllerObject = nullptr;
  GameSettings* settings = nullptr;
  NetworkManager* network = nullptr;
  TeamManager* redManager = nullptr;
  TeamManager* blueManager = nullptr;
  TeamPlayer* you = nullptr;
  Player* player = nullptr;
  Ball* ball = nullptr;
  GameObject* holder = nullptr;
  GameObject *blueKickOff = nullptr, *redKickOff = nullptr, *blueKeeper = nullptr, *redKeeper = nullptr;
  GameObject *blueNet = nullptr, *redNet = nullptr, *blueScorePoint = nullptr, *redScorePoint = nullptr;
  GameObject *blueKeeperArea = nullptr, *redKeeperArea = nullptr;
  Net *blueNetComponent = nullptr, *redNetComponent = nullptr;
  std::vector<GameObject*> blueSpawns, redSpawns;
  Text *redScoreText = nullptr, *blueScoreText = nullptr, *redScoreUIText = nullptr, *blueScoreUIText = nullptr;
  Text *rematchCountText = nullptr, *gameTimeText = nullptr, *countDownText = nullptr, *coinText = nullptr,
       *xpText = nullptr;
  GameObject* countDownDisplay = nullptr;
  Animator* countDownAnimator = nullptr;
  Animator* transition = nullptr;
  AudioSource *whistle = nullptr, *countSound = nullptr, *goalSound = nullptr, *goalCheer = nullptr;
  Overlay* overlay = nullptr;
  EffectManager* effects = nullptr;
  MatchHud* hudReactions = nullptr;
  ParticleSystem* goalParticles = nullptr;
  GameObject* notificationHolder = nullptr;
  GameObject* announcement = nullptr;
  GameObject* resultEntity = nullptr;
  Result* result = nullptr;
  GameObject *rematchButton = nullptr, *continueButton = nullptr;

 private:
  void Wire(const MatchSceneOptions& options) {
    GameController& gc = *controller;
    gc.ballEntity = ball;
    gc.matchAuthority = network;
    gc.gameSettings = settings;
    gc.playerEntity = you;
    gc.playerScript = player;
    player->gameController = controller;
    gc.teamManagers = {redManager, blueManager};
    gc.overlay = overlay;
    effects->matchEvents = events;
    hudReactions->matchEvents = events;
    hudReactions->overlay = overlay;
    hudReactions->playerScript = player;
    result->matchEvents = events;
    gc.resultEntity = resultEntity;
    gc.rematchButton = rematchButton;
    gc.continueButton = continueButton;
    gc.transition = transition;
    gc.countDownDisplay = countDownDisplay;
    gc.countDownAnimator = countDownAnimator;
    gc.redScoreText = redScoreText;
    gc.blueScoreText = blueScoreText;
    gc.redScoreUIText = redScoreUIText;
    gc.blueScoreUIText = blueScoreUIText;
    gc.rematchCountText = rematchCountText;
    gc.countDownText = countDownText;
    gc.gameTimeText = gameTimeText;
    botMatches->coinText = coinText;
    botMatches->xpText = xpText;
    botMatches->playerEntity = you;
    gc.blueKickOffPosition = blueKickOff;
    gc.redKickOffPosition = redKickOff;
    for (GameObject* s : blueSpawns) gc.blueSpawnPositions.emplace_back(s);
    for (GameObject* s : redSpawns) gc.redSpawnPositions.emplace_back(s);
    gc.blueKeeperPosition = blueKeeper;
    gc.redKeeperPosition = redKeeper;
    gc.blueNetTransform = blueNet;
    gc.redNetTransform = redNet;
    gc.blueScorePosition = blueScorePoint;
    gc.redScorePosition = redScorePoint;
    gc.blueKeeperArea = blueKeeperArea;
    gc.redKeeperArea = redKeeperArea;
    gc.kickOffSound = whistle;
    gc.countSound = countSound;
    gc.goalSound = goalSound;
    gc.goalCheer = goalCheer;
    if (options.bots) {
      gc.aiPlayerHolder = holder;
      gc.aiPlayerTemplate = BotTemplate("Bot");
      gc.aiKeeperTemplate = BotTemplate("BotKeeper");
    }
    you->gameController = controller;
    redManager->gameController = controller;
    blueManager->gameController = controller;
    blueNetComponent->gameController = controller;
    redNetComponent->gameController = controller;
    result->gameController = controller;
    network->gameController = controller;
    network->ballEntity = ball;
    network->gameSettings = settings;
    if (ball) {
      ball->gameController = controller;
      ball->gameSettings = settings;
      ball->matchAuthority = network;
    }
  }

  Template BotTemplate(const std::string& name) {
    Ref<GameController> gc(controller);
    Ref<Ball> theBall(ball);
    return Template{name, [gc, theBall](GameObject& bot) {
                      TeamPlayer& member = bot.AddComponent<TeamPlayer>();
                      AIPlayer& ai = bot.AddComponent<AIPlayer>();
                      member.gameController = gc;
                      ai.gameController = gc;
                      ai.teamPlayer = &member;
                      ai.ballEntity = theBall;
                    }};
  }
};

/// Steps frames until the controller's clock ticked once more; returns false after `maxSeconds`.
inline bool StepToNextTick(TestWorld& tw, const GameController& gc, double maxSeconds = 2.0) {
  const double before = gc.lastTimeUpdate;
  return tw.RunUntil([&] { return gc.lastTimeUpdate != before; }, maxSeconds);
}

}  // namespace zf::test
