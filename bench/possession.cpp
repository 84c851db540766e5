// One frame of the possession checks of ten avatars: every Catcher's sphere-overlap query on
// the ball's layer and the ball's guards, in a world with Bullet physics (the ball, ten
// capsule movers, the ground and the walls of a pitch). The ball stays uncatchable, so every
// check runs to its end and none of them ends the search by taking the ball.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ball/ball.h"
#include "ball/catcher.h"
#include "engine/physics.h"
#include "match/game_controller.h"
#include "platform/http.h"
#include "rules/game_settings.h"
#include "rules/team_player.h"
#include "support/test_world.h"

namespace zf {
namespace {

/// Exposes the per-frame step so one frame of possession checks can be timed on its own.
class TimedCatcher : public Catcher {
 public:
  using Catcher::Update;
};

constexpr int kAvatars = 10;
constexpr int kAvatarLayer = 9;

struct PossessionScene {
  PossessionScene() {
    tw.world.SetActiveScene("Menu");  // the controller only holds the play flags here
    tw.Create("Ground").AddComponent<GroundCollider>();
    // The four walls of a 48 × 30 pitch.
    const struct {
      Vector3 at;
      Vector3 size;
    } walls[] = {{{0, 1, 16.2f}, {52, 2, 1}},
                 {{0, 1, -16.2f}, {52, 2, 1}},
                 {{26.2f, 1, 0}, {1, 2, 34}},
                 {{-26.2f, 1, 0}, {1, 2, 34}}};
    for (const auto& w : walls) {
      GameObject& wall = tw.Create("Border");
      wall.transform().SetPosition(w.at);
      auto& box = wall.AddComponent<BoxCollider>();
      box.size = w.size;
      box.Refresh();
    }

    auto& settings = tw.Create("GameSettings").AddComponent<GameSettings>();
    controller = &tw.Create("GameController").AddComponent<GameController>();
    controller->gameSettings = &settings;

    GameObject& ballObject = tw.Create("Ball");
    ballObject.transform().SetPosition(Vector3(0.0f, 0.35f, 0.0f));
    AddBallBody(ballObject);
    ball = &ballObject.AddComponent<Ball>();
    ball->gameController = controller;
    ball->gameSettings = &settings;
    ball->canCatch = false;
    controller->ballEntity = ball;

    // Ten avatars in a ring close enough that every query finds the ball.
    for (int i = 0; i < kAvatars; ++i) {
      const float angle = 2.0f * math::kPi * static_cast<float>(i) / kAvatars;
      GameObject& avatar = tw.Create("Avatar" + std::to_string(i));
      avatar.layer = kAvatarLayer;
      avatar.transform().SetPosition(Vector3(1.5f * std::cos(angle), 0.0f, 1.5f * std::sin(angle)));
      avatar.AddComponent<CharacterMover>();
      auto& player = avatar.AddComponent<TeamPlayer>();
      player.team = i < kAvatars / 2 ? Side::Red : Side::Blue;
      GameObject& hand = tw.Create("Catcher", &avatar);
      hand.transform().localPosition = Vector3(0.0f, 0.6f, 0.4f);
      auto& catcher = hand.AddComponent<TimedCatcher>();
      catcher.gameBall = ball;
      catcher.ownerPlayer = &player;
      catcher.gameController = controller;
      catcher.gameSettings = &settings;
      catchers.push_back(&catcher);
    }

    controller->countDown = 0;
    controller->gameTime = 1 << 30;  // the clock never runs out during a run
    controller->isGameActive = true;
    controller->isCameraFocusingScore = false;
    tw.RunFor(1.0);  // the ball settles and the kick locks of the fresh Catchers pass
  }

  test::TestWorld tw;
  GameController* controller = nullptr;
  Ball* ball = nullptr;
  std::vector<TimedCatcher*> catchers;
};

void BM_PossessionChecksTenAvatars(benchmark::State& state) {
  PossessionScene scene;
  for (TimedCatcher* c : scene.catchers)
    if (!c->GetBallInRadius(c->catchRadius)) state.SkipWithError("an avatar is out of reach of the ball");
  for (auto _ : state) {
    for (TimedCatcher* c : scene.catchers) c->Update();
    benchmark::ClobberMemory();
  }
  if (scene.ball->IsHeld()) state.SkipWithError("the ball was caught: the checks stopped early");
  state.SetItemsProcessed(state.iterations() * kAvatars);
}
BENCHMARK(BM_PossessionChecksTenAvatars);

/// The whole frame of the same scene for scale: physics step, every component, the checks.
void BM_FrameOfThePossessionScene(benchmark::State& state) {
  PossessionScene scene;
  for (auto _ : state) scene.tw.Step();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameOfThePossessionScene);

}  // namespace
}  // namespace zf

BENCHMARK_MAIN();
