// The small rules of the bots: names, pass power, marker choice, pass receivers, the keeper's
// guard point and dives, sidesteps and shot scatter.

#include <algorithm>
#include <cmath>
#include <numeric>

#include "ai/ai_player.h"

namespace zf {

std::string ComposeBotName(int firstIndex, int secondIndex, int number, float coin) {
  const auto first = kBotNameFirstWords[std::clamp(firstIndex, 0, static_cast<int>(kBotNameFirstWords.size()) - 1)];
  const auto second = kBotNameSecondWords[std::clamp(secondIndex, 0, static_cast<int>(kBotNameSecondWords.size()) - 1)];
  std::string name(first);
  if (coin <= 0.5f) name += second;
  name += std::to_string(number);
  return name;
}

float PassPower(float distance) {
  if (distance > 10.0f) return 1.0f;
  if (distance > 5.0f) return 0.3f;
  return 0.25f;
}

bool IsMarkerFree(double lastTakenTime, double now) {
  return lastTakenTime <= 0.0 || ElapsedMoreThan(now, lastTakenTime, AIPlayer::kMarkerRest);
}

bool IsMarkerRestedForKickOff(double lastTakenTime, double now) {
  return ElapsedMoreThan(now, lastTakenTime, AIPlayer::kMarkerRest);
}

std::size_t KickOffMarkerIndex(int randomSeed, int draw, std::size_t count) {
  const long long sum = static_cast<long long>(randomSeed) + draw;
  const long long n = static_cast<long long>(count);
  return static_cast<std::size_t>(((sum % n) + n) % n);
}

std::optional<std::size_t> PickMarkerNearBall(std::span<const Vector3> candidates, const Vector3& ball,
                                              const Vector3& net, std::size_t keep) {
  if (candidates.empty()) return std::nullopt;
  // Bots pick markers many times a second: the order is kept between calls, and ties are
  // broken by list order by hand, so neither the list nor a sort buffer is allocated.
  thread_local std::vector<std::size_t> order;
  order.resize(candidates.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const float da = glm::distance(candidates[a], ball), db = glm::distance(candidates[b], ball);
    return da < db || (da == db && a < b);
  });
  // Of the `keep` nearest the ball, the one nearest the net; the nearer to the ball on a tie.
  const std::size_t kept = std::min(keep, order.size());
  std::size_t best = order.front();
  float bestDistance = glm::distance(candidates[best], net);
  for (std::size_t i = 1; i < kept; ++i) {
    const float d = glm::distance(candidates[order[i]], net);
    if (d < bestDistance) {
      best = order[i];
      bestDistance = d;
    }
  }
  return best;
}

std::optional<std::size_t> PickMateCloserToNet(const Vector3& self, std::span<const Vector3> mates, const Vector3& net,
                                               float minDistance) {
  std::optional<std::size_t> best;
  float bestDistance = 0.0f;
  for (std::size_t i = 0; i < mates.size(); ++i) {
    if (glm::distance(self, mates[i]) <= minDistance) continue;
    const float d = glm::distance(mates[i], net);
    if (!best || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  if (best && glm::distance(self, net) < bestDistance) return std::nullopt;
  return best;
}

std::optional<std::size_t> PickNearest(const Vector3& self, std::span<const Vector3> positions) {
  std::optional<std::size_t> best;
  float bestDistance = 0.0f;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const float d = glm::distance(self, positions[i]);
    if (!best || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

bool KnocksTowardNet(const Vector3& self, const Vector3& ball, const Vector3& net, float reach, float halfAngleDeg) {
  const Vector3 toNet = math::Flat(net - ball);
  if (glm::length(toNet) >= reach) return false;
  const Vector3 knock = math::SafeNormalize(math::Flat(ball - self));
  return glm::dot(knock, math::SafeNormalize(toNet)) > std::cos(glm::radians(halfAngleDeg));
}

bool SlideMeetsBall(const Vector3& self, const Vector3& ball, const Vector3& ballVelocity, const Vector3& ownNet,
                    float delay, float reach) {
  const Vector3 atContact = ball + math::Flat(ballVelocity) * delay;
  return glm::distance(self, atContact) < reach && !KnocksTowardNet(self, atContact, ownNet);
}

namespace {
// Whether the ground segment a→b passes through the box [x0, x1] × [z0, z1] (slab test).
bool SegmentHitsBox(const Vector3& a, const Vector3& b, float x0, float x1, float z0, float z1) {
  float t0 = 0.0f;
  float t1 = 1.0f;
  const float d[2] = {b.x - a.x, b.z - a.z};
  const float o[2] = {a.x, a.z};
  const float lo[2] = {x0, z0};
  const float hi[2] = {x1, z1};
  for (int i = 0; i < 2; ++i) {
    if (std::abs(d[i]) < 1e-6f) {
      if (o[i] < lo[i] || o[i] > hi[i]) return false;
      continue;
    }
    float ta = (lo[i] - o[i]) / d[i];
    float tb = (hi[i] - o[i]) / d[i];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}
}  // namespace

namespace {
// The ground box a runner of radius `body` must keep out of: from the goal line back to the
// net's back plus the body, and the half width plus the body to each side.
struct NetFootprint {
  float out;  // from the goal line into the net: +1 or -1 along x
  float lineX;
  float half;
  float x0, x1, z0, z1;
};

NetFootprint FootprintOf(const NetBox& net, float body) {
  NetFootprint f;
  f.out = net.mouth.x >= 0.0f ? 1.0f : -1.0f;
  f.lineX = net.mouth.x;
  const float backX = f.lineX + f.out * (net.depth + body);
  f.half = net.halfWidth + body;
  f.x0 = std::min(f.lineX, backX);
  f.x1 = std::max(f.lineX, backX);
  f.z0 = net.mouth.z - f.half;
  f.z1 = net.mouth.z + f.half;
  return f;
}
}  // namespace

bool WayClearOfNet(const Vector3& self, const Vector3& target, const NetBox& net, float body) {
  const NetFootprint f = FootprintOf(net, body);
  // Both ends beyond one side of the box by the margin: the slab test of that axis then finds
  // the way entering the box only past its end (or before its start), whatever the rounding.
  return std::max(self.x, target.x) < f.x0 - kNetClearMargin || std::min(self.x, target.x) > f.x1 + kNetClearMargin ||
         std::max(self.z, target.z) < f.z0 - kNetClearMargin || std::min(self.z, target.z) > f.z1 + kNetClearMargin;
}

Vector3 RouteAroundNet(const Vector3& self, const Vector3& target, const NetBox& net, float body, float clearance) {
  const NetFootprint f = FootprintOf(net, body);
  const float out = f.out;
  const float lineX = f.lineX;
  const float half = f.half;
  if (!SegmentHitsBox(self, target, f.x0, f.x1, f.z0, f.z1)) return target;
  const float behind = (self.x - lineX) * out;  // > 0: past the goal line
  const float dz = self.z - net.mouth.z;
  Vector3 via = self;
  if (behind > 0.0f && std::abs(dz) < half) {
    // In the net: out through the mouth first.
    via.x = lineX - out * clearance;
  } else {
    // Round the post on the side of whichever end is beside the net.
    const float side = behind > 0.0f ? (dz >= 0.0f ? 1.0f : -1.0f) : (target.z >= net.mouth.z ? 1.0f : -1.0f);
    via.x = lineX - out * clearance;
    via.z = net.mouth.z + side * (half + clearance);
    // Already at that corner: the way along the side of the frame is clear.
    if (glm::length(math::Flat(via - self)) < clearance * 0.5f) {
      via.x = target.x;
    }
  }
  return via;
}

Vector3 KeeperGuardPoint(const Vector3& net, const Vector3& ball, float radius) {
  Vector3 p = net + math::SafeNormalize(ball - net) * radius;
  p.y = net.y;
  return p;
}

std::string_view ChooseDive(const CatchDistances& d, float radius) {
  // "Down" is a low save that needs the ball closer, so its distance counts double.
  const std::pair<std::string_view, float> options[] = {
      {"Left", d.left}, {"Right", d.right}, {"Up", d.up}, {"Down", d.down * 2.0f}};
  std::string_view best;
  float bestDistance = radius;
  for (const auto& [word, distance] : options) {
    if (distance < bestDistance) {
      best = word;
      bestDistance = distance;
    }
  }
  return best;
}

StrafeMove DiveMove(std::string_view word, const Vector3& current) {
  if (word == "Left") return {{1.0f, 0.0f, 0.0f}, 1};
  if (word == "Right") return {{-1.0f, 0.0f, 0.0f}, -1};
  if (word == "Up") return {{0.0f, 1.0f, 0.0f}, 2};
  if (word == "Down") return {{0.0f, 0.0f, 1.0f}, -2};
  return {current, 2};
}

StrafeMove SidestepMove(std::string_view word, const Vector3& right, const Vector3& forward, const Vector3& current) {
  if (word == "left") return {-right, -1};
  if (word == "right") return {right, 1};
  if (word == "up") return {forward, 2};
  if (word == "down") return {-forward, -2};
  return {current, 2};
}

StrafeMove KeeperCatchMove(float angleDeg, const Vector3& current) {
  if (std::abs(angleDeg) < 10.0f) return {Vector3(0.0f), 2};
  if (angleDeg < -10.0f) return {{-1.0f, 0.0f, 0.0f}, 1};
  if (angleDeg > 10.0f) return {{1.0f, 0.0f, 0.0f}, 0};
  return {current, 2};
}

Vector3 DrawShotOffset(Random& random, float spread) {
  const float x = random.Range(-spread, spread);
  const float y = random.Range(-spread, spread);
  const float z = random.Range(-spread, spread);
  return {x, y, z};
}

}  // namespace zf
