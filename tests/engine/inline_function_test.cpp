#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>

#include "engine/engine.h"

namespace zf {
namespace {

// The captures are counted through a shared pointer: every copy or leak shows in its use count.
TEST(InlineFunction, KeepsBigCapturesAndDestroysThemOnceThroughMovesAndResets) {
  auto token = std::make_shared<int>(0);
  std::array<double, 5> values{1, 2, 3, 4, 5};  // with the pointer: 56 bytes of captures
  InlineFunction f = [token, values] { *token += static_cast<int>(values[4]); };
  EXPECT_EQ(token.use_count(), 2);
  InlineFunction g = std::move(f);
  EXPECT_FALSE(f);
  EXPECT_TRUE(g);
  EXPECT_EQ(token.use_count(), 2) << "a move leaves one capture";
  f();  // empty: does nothing
  g();
  g();
  EXPECT_EQ(*token, 10);
  InlineFunction h;
  h = std::move(g);
  EXPECT_EQ(token.use_count(), 2);
  h = [token] { *token = -1; };  // replacing destroys the old callable
  EXPECT_EQ(token.use_count(), 2);
  h = nullptr;
  EXPECT_FALSE(h);
  EXPECT_EQ(token.use_count(), 1);
}

class Scheduled : public Component {
 public:
  int runs = 0;
};

// A step that cancels its own name while it runs (or schedules another) keeps its captures
// alive until it returns: the world runs a moved-out copy.
TEST(InlineFunction, AScheduledStepMayCancelAndRescheduleItselfWhileRunning) {
  World world;
  Scheduled* s = &world.CreateObject("o").AddComponent<Scheduled>();
  auto token = std::make_shared<int>(7);
  s->Invoke("Step", 0.01, [s, token] {
    s->CancelInvoke("Step");
    s->Invoke("Step", 0.01, [s] { ++s->runs; });
    s->runs += *token;
  });
  for (int i = 0; i < 10; ++i) world.Step(1.0 / 60.0);
  EXPECT_EQ(s->runs, 8);
  EXPECT_EQ(token.use_count(), 1) << "the run step's captures are gone";
}

}  // namespace
}  // namespace zf
