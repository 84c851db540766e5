#pragma once
// Turns the foot events of an avatar's running and dribbling clips into foot touches on the
// held ball, so a dribbled ball visibly moves from foot to foot with the clip. It sits on the
// avatar's animated model beside the Animator, which calls it with "KickBall" and
// "DribbleBall" and a side word ("Left", "Right", "Forward", "Backward").

#include <string_view>

#include "engine/animation.h"
#include "engine/engine.h"

namespace zf {

class Catcher;

class KickBallListener : public Component, public IAnimationEventReceiver {
 public:
  /// The avatar's possession component; without it the events do nothing.
  Ref<Catcher> catcher;
  ObjectRef leftFoot;
  ObjectRef rightFoot;
  ObjectRef leftDribblePosition;
  ObjectRef rightDribblePosition;
  ObjectRef backDribblePosition;
  ObjectRef forwardDribblePosition;
  float footKickSpeed = 10.0f;
  float dribbleKickSpeed = 10.0f;

  /// A running foot touch: the left foot for "Left", the right foot for any other word.
  void KickBall(std::string_view feetSide);
  /// A dribble touch: the left, forward or back dribble point for "Left", "Forward" and
  /// "Backward", the right one for any other word.
  void DribbleBall(std::string_view feetSide);

  /// Handles "KickBall" and "DribbleBall"; other events are left to other receivers.
  bool OnAnimationEvent(std::string_view function, std::string_view argument) override;

 private:
  void Touch(const ObjectRef& point, float touchSpeed);
};

/// The point a running foot touch uses for a side word.
const ObjectRef& KickFootFor(const KickBallListener& listener, std::string_view feetSide);
/// The point a dribble touch uses for a side word.
const ObjectRef& DribblePointFor(const KickBallListener& listener, std::string_view feetSide);

}  // namespace zf
