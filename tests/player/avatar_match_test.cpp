// The user's avatar in a real offline match, driven only by scripted touches on the screen and
// the HUD: it runs, sprints until out of breath, turns the camera, passes to a team mate within
// range (pass points), sidesteps with the ball past an opponent (dribble point), tackles the
// ball back from the opponent (tackle points) and shoots into the net for Side::Blue.

#include <gtest/gtest.h>

#include "match/match_scene.h"
#include "player/player_scene.h"
#include "rules/scores.h"

namespace zf::test {
namespace {

class AvatarInAMatch : public ::testing::Test {
 protected:
  AvatarInAMatch() : scene(tw.world, {.bots = false}) {
    tw.world.SetActiveScene("Game");
    rig =
        BuildPlayerRig(tw.world, scene.you->gameObject(), scene.controller, scene.ball, scene.settings, scene.overlay);
    player = rig.player;
    mate = AddAvatar("Mate", Side::Blue);
    rival = AddAvatar("Rival", Side::Red);
  }

  TeamPlayer* AddAvatar(const std::string& name, Side team) {
    GameObject& obj = tw.world.CreateObject(name, scene.root);
    auto& member = obj.AddComponent<TeamPlayer>();
    member.username = name;
    member.team = team;
    member.gameController = scene.controller;
    auto& c = obj.AddComponent<Catcher>();
    c.gameBall = scene.ball;
    c.ownerPlayer = &member;
    c.gameController = scene.controller;
    c.gameSettings = scene.settings;
    return &member;
  }

  static void Place(GameObject& obj, const Vector3& at) {
    auto* mover = obj.GetComponent<CharacterMover>();
    if (mover) mover->SetEnabled(false);
    obj.transform().SetPosition(at);
    if (mover) mover->SetEnabled(true);
  }

  /// Holds the movement finger deflected by `deflection` of the ring toward a world direction.
  void Stick(const Vector3& worldDir, float deflection) {
    const Vector3 screen = glm::inverse(math::YawRotation(rig.cameraController->yaw)) * glm::normalize(worldDir);
    const Vector2 offset = Vector2(screen.x, screen.z) * deflection * rig.StickRadius();
    if (!tw.services.input.IsTouching(0)) {
      tw.services.input.TouchDown(0, kStickAt);
      tw.Step();
    }
    tw.services.input.TouchMove(0, kStickAt + offset);
  }
  void ReleaseStick() {
    tw.services.input.TouchUp(0);
    tw.Step();
  }
  /// A look drag on the right half turning the camera by `degrees` of yaw.
  void TurnCamera(float degrees) {
    const Vector2 from(900.0f, 600.0f);
    const int finger = FreeFinger();
    tw.services.input.TouchDown(finger, from);
    tw.Step();
    tw.services.input.TouchMove(finger, from + Vector2(degrees / (0.2f * 1.01f), 0.0f));
    tw.Step();
    tw.services.input.TouchUp(finger);
    tw.Step();
  }
  /// A finger on a HUD control for `seconds`, then lifted.
  void Press(GameObject* control, double seconds) {
    const int finger = FreeFinger();
    tw.services.input.TouchDown(finger, PlayerRig::Center(control));
    tw.Step();
    tw.RunFor(seconds);
    tw.services.input.TouchUp(finger);
    tw.Step();
  }
  void Swipe(Vector2 offset) {
    // The pad reads its finger by its id as an index into the touch list.
    const Vector2 c = PlayerRig::Center(rig.dribblePad);
    const int finger = FreeFinger();
    tw.services.input.TouchDown(finger, c);
    tw.Step();
    tw.services.input.TouchMove(finger, c + offset);
    tw.Step();
    tw.services.input.TouchUp(finger);
    tw.Step();
  }
  /// The lowest finger id not on the screen, as a phone numbers a new finger.
  int FreeFinger() const {
    int id = 0;
    while (tw.services.input.IsTouching(id)) ++id;
    return id;
  }
  Vector3 At() const { return rig.avatar->transform().position(); }
  Vector3 BallAt() const { return scene.ball->transform().position(); }

  static constexpr Vector2 kStickAt{250.0f, 200.0f};
  TestWorld tw;
  MatchScene scene;
  PlayerRig rig;
  Player* player = nullptr;
  TeamPlayer* mate = nullptr;
  TeamPlayer* rival = nullptr;
};

TEST_F(AvatarInAMatch, RunsSprintsPassesDribblesTacklesAndScores) {
  GameController& gc = *scene.controller;
  scene.Open();
  // The kick-off countdown: the stick moves on screen but the avatar stands.
  const Vector3 spawn = At();
  Stick({1, 0, 0}, 0.5f);
  tw.RunFor(1.0);
  EXPECT_GT(gc.countDown, 0);
  EXPECT_EQ(At(), spawn);
  ReleaseStick();
  ASSERT_TRUE(tw.RunUntil([&] { return gc.countDown == 0; }, 5.0));
  tw.RunFor(2.0);  // the camera settles behind the avatar

  // Everyone away from the centre, where the ball goes back (whoever caught it at the kick-off).
  Place(*rig.avatar, {-20.0f, 0.0f, -12.0f});
  Place(mate->gameObject(), {-20.0f, 0.0f, 12.0f});
  Place(rival->gameObject(), {20.0f, 0.0f, 12.0f});
  scene.ball->Reset();
  tw.RunFor(0.5);

  // Runs: half a deflection.
  Vector3 from = At();
  Stick({1, 0, 0}, 0.5f);
  tw.RunFor(1.0);
  EXPECT_TRUE(player->isRunning);
  EXPECT_FALSE(player->isSprinting);
  EXPECT_GT(At().x - from.x, 8.0f);
  EXPECT_NEAR(At().z, from.z, 0.3f);

  // Sprints until out of breath. This view tires faster than the default drain, which levels
  // off at half stamina.
  player->staminaDecay = 0.5f;
  Stick({-1, 0, 0}, 2.0f);
  tw.Step();
  EXPECT_TRUE(player->isSprinting);
  EXPECT_GT(rig.camera->fieldOfView, rig.cameraController->defaultFOV);
  ASSERT_TRUE(tw.RunUntil([&] { return player->stamina < 0.1f; }, 10.0));
  tw.RunFor(0.2);
  EXPECT_FALSE(player->isSprinting);
  EXPECT_TRUE(player->isRunning);
  EXPECT_NEAR(player->lastStaminaFinishTime, tw.world.time().gameTime(), 0.3);
  ReleaseStick();
  player->staminaDecay = 0.2f;

  // Turns the camera: a 100-pixel drag is 20.2 degrees.
  const float yaw = rig.cameraController->yaw;
  TurnCamera(20.2f);
  EXPECT_NEAR(rig.cameraController->yaw - yaw, 20.2f, 1e-2);
  TurnCamera(-20.2f);

  // Runs onto the free ball, which its possession component catches.
  Place(*rig.avatar, BallAt() + Vector3(-4.0f, 0.0f, 0.0f));
  Stick({1, 0, 0}, 0.5f);
  ASSERT_TRUE(tw.RunUntil([&] { return player->HasBall(); }, 3.0));
  ReleaseStick();
  tw.RunFor(1.0);

  // Passes to the team mate 5 units away through the pass button (a longer pass rolls for more
  // than the 1.4 s after which the side must hold the ball).
  Place(mate->gameObject(), At() + Vector3(5.0f, 0.0f, 0.0f));
  tw.RunFor(0.6);
  Press(rig.passButton, 0.0);
  EXPECT_EQ(player->passTeamMate.get(), &mate->gameObject());
  tw.RunFor(1.5);
  EXPECT_EQ(scene.ball->catcherEntity.get(), &mate->gameObject());
  EXPECT_EQ(rig.team->score, Scores::pass);
  EXPECT_EQ(scene.overlay->addingScoreText->text, "+2 pass");

  // The mate plays it back.
  tw.RunFor(1.0);
  mate->gameObject().GetComponent<Catcher>()->KickToTarget(0.35f, &rig.avatar->transform());
  ASSERT_TRUE(tw.RunUntil([&] { return player->HasBall(); }, 3.0));
  tw.RunFor(1.6);

  // Sidesteps left past the opponent standing 3 units in front: a dribble point.
  Place(rival->gameObject(), At() + Vector3(3.0f, 0.0f, 0.0f));
  tw.RunFor(0.1);
  const Vector3 beforeSwipe = At();
  Swipe({-150.0f, 0.0f});
  EXPECT_EQ(player->swipeDirection, "left");
  EXPECT_EQ(rig.team->score, Scores::pass + Scores::dribble);
  EXPECT_EQ(scene.overlay->addingScoreText->text, "+1 dribble");
  tw.RunFor(1.0);
  const Vector3 side = math::YawRotation(rig.cameraController->yaw) * Vector3(-1, 0, 0);
  EXPECT_GT(glm::dot(At() - beforeSwipe, side), 1.5f);
  EXPECT_TRUE(player->HasBall());

  // The opponent takes the ball; the avatar tackles it back with the action button.
  tw.RunFor(1.6);
  Place(rival->gameObject(), At() + Vector3(0.5f, 0.0f, 0.5f));
  tw.Step();
  rival->gameObject().GetComponent<Catcher>()->Tackle();
  ASSERT_EQ(scene.ball->catchedTeam, Side::Red);
  EXPECT_FALSE(player->HasBall());
  tw.RunFor(1.6);
  Place(rival->gameObject(), At() + Vector3(0.5f, 0.0f, 0.5f));
  tw.RunFor(0.3);
  EXPECT_EQ(rig.actionText->text, "Tackle");
  Press(rig.actionButton, 0.0);
  ASSERT_TRUE(player->HasBall());
  EXPECT_EQ(scene.ball->catchedTeam, Side::Blue);
  EXPECT_EQ(rig.team->score, Scores::pass + Scores::dribble + Scores::tackle);
  EXPECT_EQ(scene.overlay->addingScoreText->text, "+2 tackle");

  // Faces the red net from 12 units, charges and shoots: a goal for Side::Blue.
  Place(rival->gameObject(), {0.0f, 0.0f, 15.0f});
  Place(mate->gameObject(), {0.0f, 0.0f, -15.0f});
  Place(*rig.avatar, {MatchScene::kNetX - 12.0f, 0.0f, 0.0f});
  TurnCamera(90.0f - rig.cameraController->yaw);
  ASSERT_TRUE(tw.RunUntil([&] { return std::abs(rig.cameraRoot->transform().position().z) < 0.05f; }, 10.0));
  ASSERT_TRUE(player->HasBall());
  EXPECT_EQ(rig.actionText->text, "Shoot");
  Press(rig.actionButton, 0.4);
  ASSERT_TRUE(tw.RunUntil([&] { return gc.blueScore == 1; }, 4.0));
  EXPECT_EQ(gc.redScore, 0);
  EXPECT_EQ(gc.goalNet, Side::Red);
  EXPECT_EQ(rig.team->goals, 1);
  EXPECT_EQ(rig.team->score, Scores::pass + Scores::dribble + Scores::tackle + Scores::goal);
  EXPECT_EQ(scene.overlay->addingScoreText->text, "+10 goal");
}

}  // namespace
}  // namespace zf::test
