#include "scenes/avatar.h"

#include <gtest/gtest.h>

#include "ai/ai_player.h"
#include "support/test_world.h"

namespace zf {
namespace {

// A keeper dives toward the catch point the ball came near: the dive that a point's word
// chooses must move the keeper (in its body frame) to that point's side.
TEST(Avatar, EachSideCatchPointIsOnTheSideItsDiveMovesTo) {
  test::TestWorld t;
  GameObject& root = t.world.CreateObject("Keeper");
  const scenes::AvatarParts parts = scenes::BuildAvatar(t.world, root, 1);
  ASSERT_NE(parts.leftCatch, nullptr);
  ASSERT_NE(parts.rightCatch, nullptr);
  const struct {
    const char* word;
    const GameObject* point;
  } cases[] = {{"Left", parts.leftCatch}, {"Right", parts.rightCatch}};
  for (const auto& c : cases) {
    const float sideOfPoint = c.point->transform().localPosition->x;
    const float sideOfDive = DiveMove(c.word, Vector3(0.0f)).strafeDirection.x;
    EXPECT_GT(sideOfPoint * sideOfDive, 0.0f)
        << c.word << " point at x " << sideOfPoint << ", dive toward x " << sideOfDive;
  }
}

}  // namespace
}  // namespace zf
