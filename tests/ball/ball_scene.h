#pragma once
// The least match scene the ball needs: a ground plane, the ball with its real body, the match
// settings and a real match controller with play running, and avatars (a TeamPlayer with a
// Catcher on the same object) placed where a test wants them.

#include <memory>
#include <string>

#include "ball/ball.h"
#include "ball/catcher.h"
#include "engine/effects.h"
#include "engine/physics.h"
#include "match/game_controller.h"
#include "rules/game_settings.h"
#include "rules/team_player.h"
#include "sim_support/sim_world.h"

namespace zf::test {

struct Avatar {
  GameObject* object = nullptr;
  Catcher* catcher = nullptr;
  TeamPlayer* player = nullptr;
};

class BallScene {
 public:
  BallScene() {
    // The controller's first enabling beside the menu is not a match, so it stays a plain
    // holder of the play flags that the tests set.
    tw.world.SetActiveScene("Menu");
    ground = &tw.Create("Ground");
    ground->AddComponent<GroundCollider>();

    settings = &tw.Create("GameSettings").AddComponent<GameSettings>();
    controller = &tw.Create("GameController").AddComponent<GameController>();
    controller->gameSettings = settings;

    GameObject& ballObject = tw.Create("Ball");
    ballObject.transform().SetPosition(Vector3(0.0f, 0.35f, 0.0f));
    AddBallBody(ballObject);
    ball = &ballObject.AddComponent<Ball>();
    ball->gameController = controller;
    ball->gameSettings = settings;
    body = ballObject.GetComponent<Rigidbody>();
    collider = ballObject.GetComponent<SphereCollider>();
    controller->ballEntity = ball;

    StartPlay();
    // Let the ball settle and every time stamp of the ball (all 0) grow old.
    tw.RunFor(2.0);
  }

  /// Play running: countdown over, play active, the camera on the pitch.
  void StartPlay() {
    controller->countDown = 0;
    controller->isGameActive = true;
    controller->isCameraFocusingScore = false;
  }

  Avatar AddAvatar(const std::string& name, Side team, const Vector3& position, bool isYou = false) {
    GameObject& obj = tw.Create(name);
    obj.transform().SetPosition(position);
    Avatar a;
    a.object = &obj;
    a.player = &obj.AddComponent<TeamPlayer>();
    a.player->team = team;
    a.player->username = name;
    a.player->isYou = isYou;
    a.player->gameController = controller;
    a.catcher = &obj.AddComponent<Catcher>();
    a.catcher->gameBall = ball;
    a.catcher->ownerPlayer = a.player;
    a.catcher->gameController = controller;
    a.catcher->gameSettings = settings;
    a.catcher->aimTarget = obj;
    a.catcher->isMainPlayer = isYou;
    return a;
  }

  /// An audio source on the ball playing a synthesized clip.
  AudioSource* AddSound(const std::string& name, const std::string& clip) {
    GameObject& obj = tw.Create(name, &ball->gameObject());
    auto& source = obj.AddComponent<AudioSource>();
    source.clip = tw.world.services().clips->Find("Sounds/" + clip);
    return &source;
  }

  /// Holds the ball for `avatar` through the catch request, as a Catcher does.
  /// The avatar takes the ball: offline by catching it, online as the room server's verdict.
  void GiveBall(const Avatar& avatar) {
    if (settings && settings->isMultiplayer) {
      avatar.catcher->AttachBall();
    } else {
      avatar.catcher->OnCatch(*ball);
    }
  }

  GameObject* Holder() const { return ball->catcherEntity.get(); }
  double Now() const { return tw.world.time().gameTime(); }
  Vector3 BallPosition() const { return ball->transform().position(); }

  SimWorld tw;
  GameObject* ground = nullptr;
  GameSettings* settings = nullptr;
  GameController* controller = nullptr;
  Ball* ball = nullptr;
  Rigidbody* body = nullptr;
  SphereCollider* collider = nullptr;
};

}  // namespace zf::test
