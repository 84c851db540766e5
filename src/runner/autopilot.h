#pragma once
// Plays the user's avatar in headless matches through the same input a person has: a thumb
// on the movement joystick (left half), a thumb dragging the camera (right half), the action
// button held and released for a shot, the R key for a pass, the space bar for a tackle, and
// swipes on the dribble pad. It reads the match to decide, but never calls the avatar's
// controller; so every headless match runs the user's own code paths.

#include <string>

#include "engine/engine.h"

namespace zf {

class ScriptedInput;
class Player;
class Ball;
class GameController;
class CameraController;

class Autopilot {
 public:
  Autopilot(World& world, ScriptedInput& input);
  /// Sets this frame's touches and keys. Call before the world's frame.
  void Drive();

  /// Screen-space finger ids: movement, look and the one for buttons and pads.
  static constexpr int kMoveFinger = 0;
  static constexpr int kLookFinger = 1;
  static constexpr int kButtonFinger = 2;

 private:
  bool Bind();
  void Steer(const Vector3& worldDirection, bool sprint);
  void Release(int finger);
  void Look(float targetYaw);
  /// The avatar keeps goal (online a user may): stay between the ball and the goal, come out
  /// for a free ball near it, clear a caught one up the pitch.
  void DriveKeeper(double now, const Vector3& me, const Vector3& ballPos, const Vector3& goal, bool mine);
  Vector2 CenterOf(const char* objectName) const;
  double Now() const;

  World& world_;
  ScriptedInput& input_;
  Ref<Player> player_;
  Ref<Ball> ball_;
  Ref<GameController> gc_;
  Ref<CameraController> camera_;
  Vector2 moveOrigin_{0.0f};
  Vector2 lookPos_{0.0f};
  // What the button finger is doing: nothing, holding the action button, swiping a pad.
  enum class Hand { Free, Charging, Swiping } hand_ = Hand::Free;
  double handSince_ = 0.0;
  double chargeFor_ = 0.0;
  Vector2 swipeTo_{0.0f};
  double lastDecision_ = -10.0;
  double lastSwipe_ = -10.0;
  double lastTackle_ = -10.0;
  bool hadBall_ = false;
  float aimOffset_ = 0.0f;
  /// The ball's position a frame ago (a keeper reads the shot's speed from it: a ball this game
  /// follows has no speed of its own).
  Vector3 lastBallPos_{0.0f};
};

/// The yaw in degrees (clockwise from +z) of the direction from `from` to `to` on the ground.
float YawTowards(const Vector3& from, const Vector3& to);

}  // namespace zf
