#pragma once
// The avatar's animator parameters (its controller is built in scenes/animation_controllers.cpp),
// each looked up once for every driver of an avatar: the user's, the bots' and the remote ones.

#include "engine/animation.h"

namespace zf {

inline const AnimatorParameterId kRunningParam = Animator::ParameterId("Running");
inline const AnimatorParameterId kSprintParam = Animator::ParameterId("Sprint");
inline const AnimatorParameterId kHorizontalParam = Animator::ParameterId("Horizontal");
inline const AnimatorParameterId kVerticalParam = Animator::ParameterId("Vertical");
inline const AnimatorParameterId kGoalKeeperParam = Animator::ParameterId("GoalKeeper");
inline const AnimatorParameterId kGKHasBallParam = Animator::ParameterId("GKHasBall");
inline const AnimatorParameterId kActionDirectionParam = Animator::ParameterId("ActionDirection");
inline const AnimatorParameterId kDirectionParam = Animator::ParameterId("Direction");
inline const AnimatorParameterId kDribbleParam = Animator::ParameterId("Dribble");
inline const AnimatorParameterId kGKCatchParam = Animator::ParameterId("GKCatch");
inline const AnimatorParameterId kTackleParam = Animator::ParameterId("Tackle");

}  // namespace zf
