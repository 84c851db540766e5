#pragma once
// The least match a bot needs: ground, ball, two nets, a match controller that stays out of the
// way (its clock does not run, the test sets play on or off), position markers, bots and plain
// avatars. Frames are 1/64 s so that game time stays exact and locks can be probed at their
// boundaries.

#include <memory>
#include <string>
#include <vector>

#include "ai/ai_player.h"
#include "ball/ball.h"
#include "ball/catcher.h"
#include "engine/animation.h"
#include "engine/physics.h"
#include "match/game_controller.h"
#include "rules/move_point.h"
#include "rules/team_player.h"
#include "sim_support/sim_world.h"

namespace zf::test {

inline constexpr double kAiFrame = 1.0 / 64.0;
inline constexpr double kClockStart = 5.0;
/// Centre of the mouth of the goal each side defends (Side::Red at the positive end).
inline const Vector3 kRedNet{24.0f, 1.41f, 0.0f};
inline const Vector3 kBlueNet{-24.0f, 1.41f, 0.0f};

struct BotParts {
  GameObject* root = nullptr;
  AIPlayer* ai = nullptr;
  TeamPlayer* member = nullptr;
  Catcher* catcher = nullptr;
  Animator* animator = nullptr;
  Transform* body = nullptr;
};

class AiScene {
 public:
  explicit AiScene(uint64_t seed = 7) : tw(seed) {
    World& w = tw.world;
    // A match kicks off a few seconds into the game clock; stamps at 0 (a pass aimed at
    // nobody, a marker never taken) are then well in the past, as they are in play.
    while (tw.world.time().gameTime() < kClockStart) tw.Step(kAiFrame);
    GameObject& ground = w.CreateObject("Ground");
    ground.AddComponent<GroundCollider>();

    // The controller's own start-up would build a match; the test sets its state by hand.
    w.SetActiveScene("Menu");
    GameObject& gcObj = w.CreateObject("GameController");
    game = &gcObj.AddComponent<GameController>();
    game->SetEnabled(false);
    game->isGameActive = true;
    game->isGameOver = false;
    game->countDown = 0;
    w.SetActiveScene("Game");

    GameObject& redNet = w.CreateObject("RedNet");
    redNet.transform().SetPosition(kRedNet);
    GameObject& blueNet = w.CreateObject("BlueNet");
    blueNet.transform().SetPosition(kBlueNet);
    game->redNetTransform = ObjectRef(redNet);
    game->blueNetTransform = ObjectRef(blueNet);

    GameObject& ballObj = w.CreateObject("Ball");
    AddBallBody(ballObj);
    ball = &ballObj.AddComponent<Ball>();
    ball->gameController = game;
    ballObj.transform().SetPosition({0.0f, 0.22f, 0.0f});
    game->ballEntity = ball;
  }

  /// A bot of `team` standing at `position` (its feet), wired as the bot templates are.
  BotParts AddBot(Side team, const Vector3& position, const std::string& playerType = "Player",
                  const std::string& purpose = "Attack") {
    World& w = tw.world;
    BotParts b;
    b.root = &w.CreateObject(SideName(team) + "Bot" + std::to_string(bots.size()));
    b.root->SetActive(false);
    b.root->transform().SetPosition(position);
    GameObject& body = w.CreateObject("Body", b.root);
    b.body = &body.transform();
    b.member = &b.root->AddComponent<TeamPlayer>();
    b.member->team = team;
    b.member->isKeeper = playerType == "Keeper";
    b.member->gameController = game;
    b.root->AddComponent<CharacterMover>();
    b.animator = &b.root->AddComponent<Animator>();
    b.catcher = &b.root->AddComponent<Catcher>();
    b.catcher->gameBall = ball;
    b.catcher->ownerPlayer = b.member;
    b.catcher->gameController = game;
    b.ai = &b.root->AddComponent<AIPlayer>();
    b.ai->playerType = playerType;
    b.ai->purpose = purpose;
    b.ai->gameController = game;
    b.ai->controller = b.root->GetComponent<CharacterMover>();
    b.ai->ballEntity = ball;
    b.ai->catcherEntity = b.catcher;
    b.ai->teamPlayer = b.member;
    b.ai->animator = b.animator;
    b.ai->directionEntity = ObjectRef(body);
    if (playerType == "Keeper") {
      GameObject& temp = w.CreateObject(b.root->name + "Target");
      b.ai->tempTransform = ObjectRef(temp);
      const char* names[] = {"LeftCatch", "RightCatch", "UpCatch", "DownCatch"};
      const Vector3 local[] = {{1.2f, 1.0f, 0.5f}, {-1.2f, 1.0f, 0.5f}, {0.0f, 2.2f, 0.5f}, {0.0f, 0.2f, 1.0f}};
      ObjectRef* slots[] = {&b.ai->leftCatchTransform, &b.ai->rightCatchTransform, &b.ai->upCatchTransform,
                            &b.ai->downCatchTransform};
      for (int i = 0; i < 4; ++i) {
        GameObject& p = w.CreateObject(names[i], &body);
        p.transform().localPosition = local[i];
        *slots[i] = ObjectRef(p);
      }
    }
    b.root->SetActive(true);
    bots.push_back(b);
    return b;
  }

  /// An avatar without a bot controller (a stand-in for the user or any other player).
  TeamPlayer& AddAvatar(Side team, const Vector3& position) {
    GameObject& obj = tw.world.CreateObject(SideName(team) + "Avatar");
    obj.transform().SetPosition(position);
    auto& member = obj.AddComponent<TeamPlayer>();
    member.team = team;
    member.gameController = game;
    return member;
  }

  /// An avatar that can hold the ball (a TeamPlayer with a Catcher), without a bot controller.
  Catcher& AddHolder(Side team, const Vector3& position) {
    TeamPlayer& member = AddAvatar(team, position);
    auto& catcher = member.gameObject().AddComponent<Catcher>();
    catcher.gameBall = ball;
    catcher.ownerPlayer = &member;
    catcher.gameController = game;
    return catcher;
  }

  MovePoint& AddMarker(const Vector3& position, std::optional<Side> team = std::nullopt) {
    GameObject& obj = tw.world.CreateObject("Marker" + std::to_string(game->allPositions.size()));
    obj.transform().SetPosition(position);
    auto& point = obj.AddComponent<MovePoint>();
    point.team = team;
    game->allPositions.emplace_back(&point);
    return point;
  }

  /// Hands the ball to a bot or a holder at once, at its catcher (the catch rules are the
  /// ball's, tested there).
  void GiveBall(const BotParts& b) { GiveBall(*b.catcher); }
  void GiveBall(Catcher& catcher) {
    PlaceBall(catcher.transform().position());
    ball->DoCatchBy(catcher, *catcher.ownerPlayer);
  }
  /// Puts a held ball exactly at its holder's catcher (a ball held for long drifts toward
  /// the holder's last foot touch).
  void SettleHeldBall() {
    if (!ball->IsHeld()) return;
    const Vector3 at = ball->catcherEntity->transform().position();
    ball->transform().SetPosition(at);
    ball->feetKickVector = at;
  }
  /// Puts the ball at `position`, free and at rest.
  void PlaceBall(const Vector3& position) {
    if (ball->IsHeld()) ball->ClearCatcher();
    ball->rigidbodyComponent->Teleport(position);
    ball->rigidbodyComponent->SetVelocity(Vector3(0.0f));
  }

  double Now() const { return tw.world.time().gameTime(); }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) tw.Step(kAiFrame);
  }
  void RunFor(double seconds) {
    const double end = Now() + seconds - 1e-9;
    while (Now() < end) Step();
  }

  SimWorld tw;
  GameController* game = nullptr;
  Ball* ball = nullptr;
  std::vector<BotParts> bots;
};

}  // namespace zf::test
