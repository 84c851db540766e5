#include "player/curve.h"

#include <algorithm>
#include "vocabulary/motion.h"

namespace zf {

Curve MakeCurve(std::vector<CurveKey> keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const CurveKey& a, const CurveKey& b) { return a.time < b.time; });
  return Curve{std::move(keys)};
}

float EvaluateCurve(const Curve& curve, float time) {
  const auto& keys = curve.keys;
  if (keys.empty()) return 0.0f;
  if (time <= keys.front().time) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  // The first key after `time`; the segment runs from the key before it.
  const auto next =
      std::upper_bound(keys.begin(), keys.end(), time, [](float t, const CurveKey& k) { return t < k.time; });
  const CurveKey& b = *next;
  const CurveKey& a = *(next - 1);
  const float span = b.time - a.time;
  if (span <= 0.0f) return b.value;
  float u = (time - a.time) / span;
  if (a.interpolation == CurveInterpolation::Smooth) u = u * u * (3.0f - 2.0f * u);
  return a.value + (b.value - a.value) * u;
}

// The three profiles below are tuned with the default strafe force 5 and curve speed 1: the
// area under each curve times 5 is roughly the distance the impulse adds (times the length of
// the strafe direction, 1.5 for a sidestep to the side).

Curve DefaultStrafeCurve() {
  return MakeCurve({{0.0f, 0.0f, CurveInterpolation::Linear},
                    {0.08f, 1.0f, CurveInterpolation::Smooth},
                    {0.45f, 0.35f, CurveInterpolation::Smooth},
                    {1.0f, 0.0f, CurveInterpolation::Smooth}});
}

Curve DefaultSideDribbleCurve() {
  return MakeCurve({{0.0f, 0.0f, CurveInterpolation::Linear},
                    {0.1f, vocab::motion::kSidestepCurvePeak, CurveInterpolation::Smooth},
                    {0.5f, 0.4f, CurveInterpolation::Smooth},
                    {1.0f, 0.0f, CurveInterpolation::Smooth}});
}

Curve DefaultGoalKeeperCurve() {
  return MakeCurve({{0.0f, 0.0f, CurveInterpolation::Linear},
                    {0.06f, vocab::motion::kKeeperDiveCurvePeak, CurveInterpolation::Smooth},
                    {0.4f, 0.3f, CurveInterpolation::Smooth},
                    {1.0f, 0.0f, CurveInterpolation::Smooth}});
}

}  // namespace zf
