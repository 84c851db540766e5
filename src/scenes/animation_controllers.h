#pragma once
// The animation controllers of the views: the avatars' state machine with its clips and foot
// events, and the short UI clips (the fade, the countdown number, the points text). Built
// once and shared by every animator that uses them.

#include <memory>

#include "engine/animation.h"

namespace zf::scenes {

/// The avatars' controller: locomotion, kick charge, kicks and passes, tackles, dribble
/// sidesteps in four directions, keeper stance, dives, get-up and victory. The run, sprint
/// and dribble clips raise "KickBall" / "DribbleBall" with "Left", "Right", "Forward" or
/// "Backward", so a dribbled ball moves from foot to foot.
std::shared_ptr<const AnimatorController> AvatarController();

/// The full-screen fade: clips "TransitionIn" (covers, 0.5 s) and "TransitionOut"
/// (uncovers, 0.5 s), starting uncovered.
std::shared_ptr<const AnimatorController> TransitionController();

/// The centre number's pop: clip "CountDown" (0.9 s).
std::shared_ptr<const AnimatorController> CountDownController();

/// The points text's pop: clip "AddingScore" (1.2 s).
std::shared_ptr<const AnimatorController> AddingScoreController();

/// The menu character and camera: integers "MenuState", "Tab" and "FullBody".
std::shared_ptr<const AnimatorController> MenuController();

}  // namespace zf::scenes
