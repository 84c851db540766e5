#include "scenes/pitch_layout.h"

namespace zf {

Vector3 PitchLayout::NetPosition(Side team) const { return {EndSign(team) * halfLength, goalHeight * 0.5f, 0.0f}; }

Vector3 PitchLayout::KickOffPosition(Side team) const { return {EndSign(team) * 0.9f, 0.0f, 0.0f}; }

Vector3 PitchLayout::KeeperPosition(Side team) const { return {EndSign(team) * (halfLength - 1.5f), 0.0f, 0.0f}; }

Vector3 PitchLayout::ScorePosition(Side team) const { return {EndSign(team) * (halfLength + 0.5f), 1.2f, 0.0f}; }

Vector3 PitchLayout::KeeperAreaCenter(Side team) const {
  return {EndSign(team) * (halfLength - KeeperAreaSize().x * 0.5f), 0.02f, 0.0f};
}

std::vector<MovePointDef> PitchLayout::MovePoints() const {
  // For each side a grid over the whole pitch, denser in the attacking half, so that bots
  // spread in attack and fall back in defence. Positions are mirrored between the sides.
  std::vector<MovePointDef> out;
  const float xs[] = {-18.0f, -12.0f, -6.0f, 0.0f, 6.0f, 12.0f, 18.0f};
  const float zs[] = {-10.0f, -3.5f, 3.5f, 10.0f};
  for (const Side team : {Side::Blue, Side::Red}) {
    const float attack = -EndSign(team);  // Blue attacks toward +x
    for (float x : xs)
      for (float z : zs) out.push_back({{attack * x, 0.0f, z}, team});
  }
  return out;
}

}  // namespace zf
