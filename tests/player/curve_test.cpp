/*
 * Checks how a curve built from keys is evaluated between, at and beyond those keys, and the
 * general shape of the default movement profiles.
 */
#include "player/curve.h"

#include <gtest/gtest.h>

namespace zf {
namespace {

TEST(Curve, ReadsLinearAndSmoothSegmentsAndHoldsOutsideTheKeys) {
  // The linear keys are passed in reverse, so MakeCurve has to put them in time order. Smooth
  // segments follow 3t^2 - 2t^3: at 0.25 that is 0.1875 - 0.03125 = 0.15625, times 4 gives 0.625.
  const Curve linear = MakeCurve({{1.0f, 4.0f, CurveInterpolation::Linear}, {0.0f, 0.0f, CurveInterpolation::Linear}});
  const Curve smooth = MakeCurve({{0.0f, 0.0f, CurveInterpolation::Smooth}, {1.0f, 4.0f, CurveInterpolation::Smooth}});
  struct Case {
    float t, linear, smooth;
  };
  for (const Case c :
       {Case{-1.0f, 0.0f, 0.0f}, Case{0.0f, 0.0f, 0.0f}, Case{0.25f, 1.0f, 4.0f * 0.15625f}, Case{0.5f, 2.0f, 2.0f},
        Case{0.75f, 3.0f, 4.0f * 0.84375f}, Case{1.0f, 4.0f, 4.0f}, Case{2.0f, 4.0f, 4.0f}}) {
    EXPECT_FLOAT_EQ(EvaluateCurve(linear, c.t), c.linear) << "t=" << c.t;
    EXPECT_FLOAT_EQ(EvaluateCurve(smooth, c.t), c.smooth) << "t=" << c.t;
  }
  EXPECT_EQ(EvaluateCurve(Curve{}, 0.5f), 0.0f);
}

TEST(Curve, EachSegmentUsesTheInterpolationOfItsLeftKey) {
  const Curve c = MakeCurve({{0.0f, 0.0f, CurveInterpolation::Linear},
                             {1.0f, 1.0f, CurveInterpolation::Smooth},
                             {2.0f, 0.0f, CurveInterpolation::Smooth}});
  EXPECT_FLOAT_EQ(EvaluateCurve(c, 0.25f), 0.25f);
  // This segment falls from 1 to 0, so a quarter of the way along it has lost 0.15625.
  EXPECT_FLOAT_EQ(EvaluateCurve(c, 1.25f), 1.0f - 0.15625f);
}

TEST(Curve, DefaultStrafeProfilesStartAtRestPushAndFadeOut) {
  for (const Curve& c : {DefaultStrafeCurve(), DefaultSideDribbleCurve(), DefaultGoalKeeperCurve()}) {
    EXPECT_EQ(EvaluateCurve(c, 0.0f), 0.0f);
    EXPECT_EQ(EvaluateCurve(c, 1.0f), 0.0f);
    float peak = 0.0f;
    // Adding 0.01f repeatedly need not land exactly on 1, which is why the end value has its own
    // check above.
    for (float t = 0.0f; t <= 1.0f; t += 0.01f) {
      EXPECT_GE(EvaluateCurve(c, t), 0.0f);
      peak = std::max(peak, EvaluateCurve(c, t));
    }
    EXPECT_GT(peak, 0.9f);
  }
}

}  // namespace
}  // namespace zf
