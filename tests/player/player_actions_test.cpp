// The user's avatar on the ball, driven through the HUD controls and keys: the charge and its
// power bands, the double press and the tackle locks, passes and their range, the swipe pads
// with their classes and strafe directions, dribble points, and the action label.

#include <gtest/gtest.h>

#include "engine/animation.h"
#include "player/player_scene.h"

namespace zf::test {
namespace {

/// Presses the action button with a finger and holds it for `seconds`, then lifts it.
void PressAction(PlayerScene& s, double seconds, int finger = 5) {
  // The step after the touch gives the press a frame of its own, so with 0 seconds the button is
  // still held for one frame, and longer holds last one frame more than asked.
  s.input().TouchDown(finger, PlayerRig::Center(s.rig.actionButton));
  s.tw.Step();
  if (seconds > 0.0) s.tw.RunFor(seconds);
  s.input().TouchUp(finger);
  s.tw.Step();
}

/// A swipe on the dribble pad by `offset` pixels, one stroke from its centre.
void Swipe(PlayerScene& s, Vector2 offset, int finger = 0, GameObject* pad = nullptr) {
  const Vector2 c = PlayerRig::Center(pad ? pad : s.rig.dribblePad);
  // Down, move and up take a frame each, so the pad first sees the finger at its centre and
  // measures the stroke from there.
  s.input().TouchDown(finger, c);
  s.tw.Step();
  s.input().TouchMove(finger, c + offset);
  s.tw.Step();
  s.input().TouchUp(finger);
  s.tw.Step();
}

// In the middle band the power equals the seconds held: 0.5 s and a frame give about 0.52, within
// 0.02 of 0.5. Shorter charges are raised to 0.35 and longer ones cut to 0.6, while a mere tap of
// 0.05 s counts as 0.5.
TEST(PlayerActions, ChargeTimeGivesThePowerBands) {
  struct Case {
    double hold;
    float power;
  };
  for (const Case c : {Case{0.05, 0.5f}, Case{0.2, 0.35f}, Case{0.5, 0.5f}, Case{1.0, 0.6f}}) {
    PlayerScene s;
    s.GiveBall();
    PressAction(s, c.hold);
    EXPECT_FALSE(s.player->isChargingKick);
    EXPECT_TRUE(s.player->HasBall()) << "the ball leaves the foot after kickTime";
    s.tw.RunFor(0.7);
    EXPECT_FALSE(s.player->HasBall());
    // The charge counts whole frames from the press to the release.
    EXPECT_NEAR(s.player->kickPower, c.power, 0.02) << "hold " << c.hold;
  }
}

TEST(PlayerActions, HoldingToTheLongestChargeReleasesByItself) {
  PlayerScene s;
  s.GiveBall();
  s.input().TouchDown(5, PlayerRig::Center(s.rig.actionButton));
  s.tw.Step();
  s.tw.Step();
  EXPECT_TRUE(s.player->isChargingKick);
  EXPECT_TRUE(s.rig.crosshair->activeSelf());
  EXPECT_EQ(s.rig.actionText->text, "Release");
  s.tw.RunFor(0.75);
  // Half full after 0.75 s means that the longest charge is 1.5 s. The next run of 0.8 s passes
  // that point with the finger still down, so the release comes from the elapsed time.
  EXPECT_NEAR(s.rig.powerBar->value(), 0.5f, 0.02f);
  s.tw.RunFor(0.8);
  EXPECT_FALSE(s.player->isChargingKick);
  EXPECT_FALSE(s.rig.crosshair->activeSelf());
  s.tw.RunFor(0.7);
  EXPECT_FALSE(s.player->HasBall());
  EXPECT_FLOAT_EQ(s.player->kickPower, 0.6f);
  // The shot flies toward the aim point in front of the camera.
  EXPECT_GT(glm::length(s.ball->gameObject().GetComponent<Rigidbody>()->velocity()), 5.0f);
}

TEST(PlayerActions, ADoublePressCancelsAndTacklesAreLockedFor125Seconds) {
  PlayerScene s;
  Catcher& c = *s.rig.catcher;
  // Without the ball a press tackles.
  PressAction(s, 0.0);
  const double first = s.player->lastTackleTime;
  EXPECT_NEAR(first, s.Now(), 0.05);
  // A tackle stamps the player and the catcher with the same time; both must stay unchanged when
  // the lock refuses a press.
  EXPECT_DOUBLE_EQ(c.lastTackleTime, first);
  // A second press within 0.25 s only cancels.
  s.tw.RunFor(0.1);
  PressAction(s, 0.0);
  EXPECT_DOUBLE_EQ(s.player->lastTackleTime, first);
  // One second after the first: the 1.25 s lock refuses it.
  s.tw.RunFor(0.8);
  PressAction(s, 0.0);
  EXPECT_DOUBLE_EQ(s.player->lastTackleTime, first);
  EXPECT_DOUBLE_EQ(c.lastTackleTime, first);
  // Past the lock it tackles again.
  s.tw.RunFor(0.4);
  // About 1.4 s after the first tackle, but only some 0.4 s after the refused press: a refusal
  // must not restart the lock.
  PressAction(s, 0.0);
  EXPECT_GT(s.player->lastTackleTime, first + 1.25);

  // With the ball, a second press within 0.25 s cancels the charge.
  s.tw.RunFor(1.0);
  s.GiveBall();
  s.input().TouchDown(5, PlayerRig::Center(s.rig.actionButton));
  s.tw.Step();
  // Without a running charge the cancel check below would pass for nothing.
  ASSERT_TRUE(s.player->isChargingKick);
  s.player->StartKickCharge();
  EXPECT_FALSE(s.player->isChargingKick);
  EXPECT_FALSE(s.rig.crosshair->activeSelf());
}

TEST(PlayerActions, AReleaseSoonAfterATackleCancelsTheShot) {
  PlayerScene s;
  PressAction(s, 0.0);  // a tackle (no ball)
  s.tw.RunFor(0.3);
  s.GiveBall();
  PressAction(s, 0.2);  // released 0.55 s after the tackle
  // Shots in the other tests leave within 0.7 s, so a ball still held after 0.8 s means that the
  // shot was dropped. A power of 0 lies below the 0.35 of the weakest kick.
  s.tw.RunFor(0.8);
  EXPECT_TRUE(s.player->HasBall());
  EXPECT_EQ(s.player->kickPower, 0.0f);
}

TEST(PlayerActions, TheSpaceBarChargesAndReleasesAndTacklesWithoutTheBall) {
  PlayerScene s;
  s.input().TapKey(Key::Space);
  s.tw.Step();
  EXPECT_NEAR(s.player->lastTackleTime, s.Now(), 0.05);
  // Puts the tackle far enough back that it does not cancel the coming shot, as it does for a
  // release 0.55 s after one.
  s.tw.RunFor(1.5);
  s.GiveBall();
  s.input().KeyDown(Key::Space);
  s.tw.Step();
  EXPECT_TRUE(s.player->isChargingKick);
  s.tw.RunFor(0.4);
  s.input().KeyUp(Key::Space);
  s.tw.Step();
  EXPECT_FALSE(s.player->isChargingKick);
  s.tw.RunFor(0.7);
  EXPECT_FALSE(s.player->HasBall());
  // 24 frames of holding plus the release frame make 25 / 60 = 0.4167 s, and in this band the
  // power equals the time.
  EXPECT_NEAR(s.player->kickPower, 0.4167f, 0.03f);
}

TEST(PlayerActions, TheActionLabelFollowsTheBallAndTheCharge) {
  PlayerScene s;
  s.tw.Step();
  EXPECT_EQ(s.rig.actionText->text, "Tackle");
  s.GiveBall();
  s.tw.Step();
  EXPECT_EQ(s.rig.actionText->text, "Shoot");
  s.player->StartKickCharge();
  s.tw.Step();
  EXPECT_EQ(s.rig.actionText->text, "Release");
}

TEST(PlayerActions, APassFindsNobodyAtExactly15Units) {
  PlayerScene s;
  LogCapture log;
  // The range is exclusive: a mate at exactly 15 units is already too far, as is the one at 20.
  s.AddAvatar("Mate", Side::Blue, s.AvatarPosition() + Vector3(15.0f, 0.0f, 0.0f));
  s.AddAvatar("Far", Side::Blue, s.AvatarPosition() + Vector3(0.0f, 0.0f, -20.0f));
  s.tw.Step();
  s.GiveBall();
  s.player->StartKickCharge();
  s.input().TapKey(Key::R);
  s.tw.Step();
  EXPECT_TRUE(log.Contains("No teammates in range"));
  EXPECT_FALSE(s.player->isChargingKick);  // the charge is cancelled
  // The pass is scheduled under this method name. A misspelt name would also read as not
  // scheduled, so the string has to follow any renaming.
  EXPECT_FALSE(s.player->IsInvoking("ApplyPass"));
  EXPECT_FALSE(static_cast<bool>(s.player->passTeamMate));
}

TEST(PlayerActions, APassGoesToTheNearestMateAndScoresWhenTheSideStillHoldsTheBall) {
  PlayerScene s;
  // The three avatars stand inside the 15 units, so side decides first and distance second: Red at
  // 5 is skipped, and Blue at 8 beats Blue at 12.
  TeamPlayer* near = s.AddAvatar("Near", Side::Blue, s.AvatarPosition() + Vector3(8.0f, 0.0f, 0.0f));
  s.AddAvatar("Nearer", Side::Red, s.AvatarPosition() + Vector3(-5.0f, 0.0f, 0.0f));  // not a mate
  s.AddAvatar("Farther", Side::Blue, s.AvatarPosition() + Vector3(0.0f, 0.0f, 12.0f));
  s.tw.Step();
  s.GiveBall();
  s.input().TouchDown(2, PlayerRig::Center(s.rig.passButton));
  s.tw.Step();
  s.input().TouchUp(2);
  s.tw.Step();
  ASSERT_EQ(s.player->passTeamMate.get(), &near->gameObject());
  EXPECT_NEAR(near->waitForPass, s.Now() + 0.5, 0.05);
  EXPECT_NEAR(s.rig.cameraController->lastCameraFocusTime, s.Now(), 0.05);
  EXPECT_EQ(s.rig.cameraController->cameraFocusPosition, near->transform().position());
  // The kick and the points are two delayed steps: the ball leaves within 0.45 s, and the score
  // waits for a later check that Blue holds the ball.
  s.tw.RunFor(0.45);
  EXPECT_FALSE(s.player->HasBall());
  EXPECT_FLOAT_EQ(s.player->kickPower, 0.35f);  // no shot yet: the pass leaves at 0.35
  s.tw.RunFor(1.1);
  EXPECT_EQ(s.ball->catchedTeam, Side::Blue);
  EXPECT_EQ(s.rig.team->score, 2);
  EXPECT_EQ(s.rig.overlay->addingScoreText->text, "+2 pass");
}

TEST(PlayerActions, ALostPassScoresNothing) {
  PlayerScene s;
  LogCapture log;
  s.AddAvatar("Mate", Side::Blue, s.AvatarPosition() + Vector3(0.0f, 0.0f, 14.0f));
  TeamPlayer* thief = s.AddAvatar("Thief", Side::Red, s.AvatarPosition() + Vector3(0.0f, 0.0f, 40.0f));
  s.tw.Step();
  s.GiveBall();
  s.player->Pass();
  s.tw.RunFor(0.5);
  // The ball is taken by the other side before the check.
  s.ball->ClearCatcher();
  s.ball->transform().SetPosition(thief->transform().position());
  s.tw.RunFor(1.0);
  EXPECT_EQ(s.ball->catchedTeam, Side::Red);
  EXPECT_TRUE(log.Contains("Pass failed, ball is not in our team"));
  EXPECT_EQ(s.rig.team->score, 0);
}

TEST(PlayerActions, SwipesOnThePadClassifyAndMoveFieldPlayerAndKeeperDifferently) {
  struct Case {
    Vector2 offset;
    bool keeper;
    const char* swipe;
    int action;
    Vector3 along;  // expected direction of the avatar's displacement (facing +z)
  };
  // A field player's side swipe also carries the avatar slightly forward, 0.2 for 1.5 sideways,
  // while a keeper's goes straight to the side. A keeper's down swipe moves forward, where a field
  // player's moves back.
  for (const Case c : {Case{{0, 120}, false, "up", 2, {0, 0, 1}}, Case{{0, -120}, false, "down", -2, {0, 0, -1}},
                       Case{{-120, 0}, false, "left", -1, {-1.5f, 0, 0.2f}},
                       Case{{120, 0}, false, "right", 1, {1.5f, 0, 0.2f}}, Case{{0, -120}, true, "down", -2, {0, 0, 1}},
                       Case{{-120, 0}, true, "left", -1, {-1, 0, 0}}, Case{{120, 0}, true, "right", 1, {1, 0, 0}}}) {
    PlayerScene s;
    Animator& anim = s.rig.avatar->AddComponent<Animator>();
    auto ctrl = std::make_shared<AnimatorController>();
    ctrl->parameters = {{"ActionDirection", ParameterType::Int},
                        {"Dribble", ParameterType::Trigger},
                        {"GKCatch", ParameterType::Trigger}};
    anim.controller = ctrl;
    s.player->animator = &anim;
    s.player->isGoalKeeper = c.keeper;
    s.tw.Step();
    const Vector3 start = s.AvatarPosition();
    Swipe(s, c.offset, 0, c.keeper ? s.rig.catchPad : s.rig.dribblePad);
    EXPECT_EQ(s.player->swipeDirection, c.swipe);
    EXPECT_EQ(anim.GetInteger("ActionDirection"), c.action);
    // -1 stands for no finger, since 0 is a real finger id.
    EXPECT_EQ(s.player->dribbleTouchId, -1);
    s.tw.RunFor(1.0);
    const Vector3 moved = s.AvatarPosition() - start;
    EXPECT_GT(glm::length(moved), 0.5f) << c.swipe << " keeper " << c.keeper;
    EXPECT_GT(glm::dot(glm::normalize(moved), glm::normalize(c.along)), 0.99f) << c.swipe << " keeper " << c.keeper;
  }
}

TEST(PlayerActions, AKeeperUpSwipeJumpsInPlaceAndAKeeperHoldingTheBallCannotSwipe) {
  PlayerScene s;
  s.player->isGoalKeeper = true;
  s.tw.Step();
  const Vector3 start = s.AvatarPosition();
  Swipe(s, {0, 120}, 0, s.rig.catchPad);
  EXPECT_EQ(s.player->swipeDirection, "up");
  s.tw.RunFor(1.0);
  EXPECT_NEAR(glm::distance(s.AvatarPosition(), start), 0.0f, 1e-4);

  s.player->hasBallInHand = true;
  s.tw.RunFor(0.6);
  s.rig.catchPad->SetActive(true);  // shown only without the ball; a finger already on it
  // Cleared because the first swipe left "up" here. More than the 0.4 s swipe lock has passed, so
  // the refusal comes from the ball in hand.
  s.player->swipeDirection = "none";
  Swipe(s, {120, 0}, 0, s.rig.catchPad);
  EXPECT_EQ(s.player->swipeDirection, "none");
}

TEST(PlayerActions, TheSwipeFiresAt90PercentOfThePadAndLocksFor04Seconds) {
  PlayerScene s;
  const float r = s.rig.PadRadius();
  const Vector2 c = PlayerRig::Center(s.rig.dribblePad);
  s.input().TouchDown(0, c);
  s.tw.Step();
  EXPECT_EQ(s.player->dribbleTouchId, 0);
  EXPECT_NEAR(s.rig.cameraController->disableLook, s.Now(), 0.05);
  // 0.88 and 0.92 of the radius lie just either side of the 0.9 at which a swipe fires.
  s.input().TouchMove(0, c + Vector2(0.88f * r, 0.0f));
  s.tw.Step();
  EXPECT_EQ(s.player->swipeDirection, "none");
  // The anchored position is in canvas units; the scale factor turns it into the pixels of the
  // touch.
  EXPECT_NEAR(s.player->dribbleJoystick->anchoredPosition.x * s.player->dribbleJoystick->canvas()->scaleFactor(),
              0.88f * r, 1e-3);
  s.input().TouchMove(0, c + Vector2(0.92f * r, 0.0f));
  s.tw.Step();
  EXPECT_EQ(s.player->swipeDirection, "right");  // before the finger lifts
  EXPECT_EQ(s.player->dribbleJoystick->anchoredPosition, Vector2(0.0f));
  s.input().TouchUp(0);
  s.tw.Step();
  // Another swipe 0.3 s later is ignored; 0.5 s later it is taken.
  s.tw.RunFor(0.25);
  Swipe(s, {0, 120});
  EXPECT_EQ(s.player->swipeDirection, "right");
  s.tw.RunFor(0.3);
  // The refused swipe does not prolong the lock: this one starts over 0.6 s after the swipe that
  // fired, yet only about 0.32 s after the refused one ended.
  Swipe(s, {0, 120});
  EXPECT_EQ(s.player->swipeDirection, "up");
}

TEST(PlayerActions, ASwipeShorterThanAPixelStaysArmed) {
  PlayerScene s;
  LogCapture log;
  const Vector2 c = PlayerRig::Center(s.rig.dribblePad);
  s.input().TouchDown(0, c);
  s.tw.Step();
  s.input().TouchMove(0, c + Vector2(0.5f, 0.0f));
  s.tw.Step();
  s.input().TouchUp(0);
  s.tw.Step();
  EXPECT_TRUE(log.Contains("Swipe too short"));
  // A stroke under one pixel is logged and not classified. The id stays at 0 even after the finger
  // lifts, where a finished swipe sets it back to -1.
  EXPECT_EQ(s.player->dribbleTouchId, 0);
  EXPECT_EQ(s.player->swipeDirection, "none");
}

TEST(PlayerActions, ADribbleScoresOnlyWithTheBallAndAnOpponentCloserThan4) {
  struct Case {
    bool ball;
    float opponentAt;
    int points;
  };
  // The second and third cases each break one condition of the first: the distance, then the ball.
  for (const Case c : {Case{true, 3.5f, 1}, Case{true, 4.5f, 0}, Case{false, 3.5f, 0}}) {
    PlayerScene s;
    s.AddAvatar("Opponent", Side::Red, s.AvatarPosition() + Vector3(c.opponentAt, 0.0f, 0.0f));
    s.tw.Step();
    if (c.ball) s.GiveBall();
    Swipe(s, {-120, 0});
    EXPECT_EQ(s.rig.team->score, c.points) << c.ball << " " << c.opponentAt;
    if (c.points) {
      EXPECT_EQ(s.rig.overlay->addingScoreText->text, "+1 dribble");
    }
    if (c.ball) {
      // The dribble is timed even when the opponent is too far away for a point.
      EXPECT_NEAR(s.ball->lastDribbleTime, s.Now(), 0.1);
    }
  }
}

TEST(PlayerActions, ChargingHalvesTheLookAndTheVictoryPlays) {
  PlayerScene s;
  LogCapture log;
  s.GiveBall();
  s.player->StartKickCharge();
  const float yaw = s.rig.cameraController->yaw;
  s.input().TouchDown(3, {900, 650});
  s.tw.Step();
  s.input().TouchMove(3, {1000, 650});
  s.tw.Step();
  // A drag of 100 pixels turns the view by 10.1 degrees, half of what it would without the charge.
  EXPECT_NEAR(s.rig.cameraController->yaw - yaw, 10.1f, 1e-3);
  s.player->PlayVictory();
  EXPECT_TRUE(log.Contains("Play victory animation"));
}

}  // namespace
}  // namespace zf::test
