/*
 * Each clip event passes from OnAnimationEvent through a side-word lookup to Touch, which hands
 * the chosen point's world position to the catcher; the catcher ignores it unless it holds a ball.
 */
#include "ball/kick_ball_listener.h"

#include "ball/catcher.h"

namespace zf {

const ObjectRef& KickFootFor(const KickBallListener& listener, std::string_view feetSide) {
  // The comparison is exact, so "left" or an empty word picks the right foot.
  return feetSide == "Left" ? listener.leftFoot : listener.rightFoot;
}

const ObjectRef& DribblePointFor(const KickBallListener& listener, std::string_view feetSide) {
  if (feetSide == "Left") return listener.leftDribblePosition;
  if (feetSide == "Forward") return listener.forwardDribblePosition;
  if (feetSide == "Backward") return listener.backDribblePosition;
  return listener.rightDribblePosition;
}

void KickBallListener::KickBall(std::string_view feetSide) { Touch(KickFootFor(*this, feetSide), footKickSpeed); }

void KickBallListener::DribbleBall(std::string_view feetSide) {
  Touch(DribblePointFor(*this, feetSide), dribbleKickSpeed);
}

bool KickBallListener::OnAnimationEvent(std::string_view function, std::string_view argument) {
  if (function == "KickBall") {
    KickBall(argument);
    // True even when Touch finds no catcher or no point: the name alone decides whether the event
    // counts as handled.
    return true;
  }
  if (function == "DribbleBall") {
    DribbleBall(argument);
    return true;
  }
  return false;
}

void KickBallListener::Touch(const ObjectRef& point, float touchSpeed) {
  // Tested before the point, so a listener without a catcher stays silent instead of logging a
  // warning at every touch.
  if (!catcher) return;
  if (!point) {
    Log::Warning("KickBallListener on " + gameObject().name + " has no point for this foot touch");
    return;
  }
  catcher->FeetKick(point->transform().position(), touchSpeed);
}

}  // namespace zf
