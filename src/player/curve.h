#pragma once
// A small animation curve: keys of (time, value), each segment read linearly or smoothly.
// The avatar's strafe impulses are shaped by three of these (a forward or backward sidestep,
// a sidestep to the left or right, and the goalkeeper's dive), run through over curve time 0..1.

#include <vector>

namespace zf {

/// How the segment that starts at a key is read.
enum class CurveInterpolation {
  Linear,  // straight line to the next key
  Smooth,  // eases out of this key and into the next one (flat tangents at both ends)
};

struct CurveKey {
  float time = 0.0f;
  float value = 0.0f;
  CurveInterpolation interpolation = CurveInterpolation::Smooth;
};

/// Keys sorted by time (EvaluateCurve relies on the order; MakeCurve sorts them).
struct Curve {
  std::vector<CurveKey> keys;
};

/// A curve from keys in any order, sorted by time.
Curve MakeCurve(std::vector<CurveKey> keys);

/// The value at `time`: read between the neighbouring keys by the left key's interpolation,
/// held flat before the first key and after the last; 0 for a curve without keys.
float EvaluateCurve(const Curve& curve, float time);

/// The sidestep forward or backward with the ball: a quick push that fades out.
Curve DefaultStrafeCurve();
/// The sidestep to the left or right with the ball: a stronger, longer push.
Curve DefaultSideDribbleCurve();
/// The goalkeeper's dive: a burst that carries most of the way in the first half.
Curve DefaultGoalKeeperCurve();

}  // namespace zf
