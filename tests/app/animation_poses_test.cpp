// The game's avatar controller and the renderer's poses agree: every clip the controller
// plays has a pose, and each foot event stands where the pose puts that foot forward.
#include <gtest/gtest.h>

#include "runtime/render/pose.h"
#include "scenes/animation_controllers.h"

namespace zf {
namespace {

TEST(AvatarAnimation, EveryClipOfTheControllerHasAPose) {
  for (const AnimationClip& clip : scenes::AvatarController()->clips)
    EXPECT_NE(render::FindClip(clip.name), nullptr) << clip.name;
}

TEST(AvatarAnimation, RunAndDribbleEventsTouchTheBallWithTheFootThatIsForward) {
  struct Case {
    const char* clip;
    const char* function;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {{"Run", "KickBall", {"Left", "Right"}},
                        {"Sprint", "KickBall", {"Left", "Right"}},
                        {"DribbleLeft", "DribbleBall", {"Left"}},
                        {"DribbleRight", "DribbleBall", {"Right"}},
                        {"DribbleForward", "DribbleBall", {"Forward", "Forward"}},
                        {"DribbleBackward", "DribbleBall", {"Backward"}}};
  const auto controller = scenes::AvatarController();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    const AnimationClip* clip = controller->FindClip(c.clip);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->events.size(), c.arguments.size());
    for (size_t i = 0; i < c.arguments.size(); ++i) {
      const AnimationEvent& e = clip->events[i];
      EXPECT_EQ(e.functionName, c.function);
      EXPECT_EQ(e.stringParameter, c.arguments[i]);
      EXPECT_GE(e.time, 0.0f);
      EXPECT_LT(e.time, clip->length);
      if (std::string(c.function) != "KickBall") continue;
      // The run touches the ball with the foot that is forward at that moment.
      const auto skeleton = render::ComputeSkeleton(render::ComputePose(c.clip, e.time / clip->length));
      const float left = render::BodyPointPosition(skeleton, render::BodyPoint::FootLeft).z;
      const float right = render::BodyPointPosition(skeleton, render::BodyPoint::FootRight).z;
      EXPECT_EQ(e.stringParameter == "Left", left > right) << "event at " << e.time;
    }
  }
}

TEST(AvatarAnimation, SidestepPosesLeanTheWayTheirEventsPush) {
  // Avatar space: the avatar's left is +x; halfway through a sidestep the pelvis has moved.
  const auto midX = [](const char* clip) {
    return render::ComputeSkeleton(render::ComputePose(clip, 0.5f))[render::BodyPart::Pelvis][3].x;
  };
  EXPECT_GT(midX("DribbleLeft"), 0.1f);
  EXPECT_LT(midX("DribbleRight"), -0.1f);
}

}  // namespace
}  // namespace zf
