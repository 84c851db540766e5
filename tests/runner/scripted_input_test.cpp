/*
 * Looks up touches by index, inside and outside the range of those held down.
 */
#include <gtest/gtest.h>

#include "runtime/headless/scripted_input.h"

namespace zf {
namespace {

TEST(Input, GetTouchOutsideTheTouchesGivesTheCanceledNoTouch) {
  ScriptedInput input;
  input.TouchDown(3, Vector2(10.0f, 20.0f));
  input.TouchDown(5, Vector2(30.0f, 40.0f));
  ASSERT_EQ(input.touchCount(), 2);
  EXPECT_EQ(input.GetTouch(0).fingerId, 3);
  EXPECT_EQ(input.GetTouch(1).fingerId, 5);
  // With two touches the last valid index is 1, so 2 is the first one past the end.
  for (int bad : {-1, 2, 1000}) {
    SCOPED_TRACE(bad);
    const Touch& t = input.GetTouch(bad);
    EXPECT_EQ(t.fingerId, -1);
    EXPECT_EQ(t.phase, TouchPhase::Canceled);
    EXPECT_EQ(t.position, Vector2(0.0f));
  }
  ScriptedInput none;
  EXPECT_EQ(none.GetTouch(0).fingerId, -1);
}

}  // namespace
}  // namespace zf
