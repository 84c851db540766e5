/*
 * Turns a clip name and a normalised time into joint rotations, and joint rotations into body part
 * matrices. ComputePose looks the clip up, wraps or clamps the time, and picks a function that
 * describes the pose in degrees, either from sine waves or from a few mixed keyframes. ToPose
 * converts those degrees to quaternions and, for grounded poses, runs ComputeSkeleton once to find
 * how far to shift the body onto the ground. Callers can blend finished poses and then build the
 * skeleton to draw or to locate points on the body. Nothing here keeps state between calls, so the
 * same clip and time give the same pose.
 */
#include "runtime/render/pose.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "runtime/render/body_layout.h"
#include "runtime/render/render_log.h"

namespace zf::render {
namespace {

using namespace detail;

constexpr float kTau = glm::two_pi<float>();
// These also index the joint tables in ToPose, which list left before right.
constexpr int L = 0;  // index of the left limb in the per-side arrays
constexpr int R = 1;

// A pose described in degrees, the way an animator would key it. Per-side values are
// written for the avatar's own left and right and mirrored into joint rotations.
struct Angles {
  float pelvisPitch = 0, pelvisRoll = 0, pelvisYaw = 0;  // pitch > 0 tips forward, roll > 0 toward the left
  float spineLean = 0, spineTwist = 0, spineRoll = 0;
  float neckPitch = 0, neckYaw = 0;
  float shoulderSwing[2] = {0, 0};   // > 0 raises the arm forward
  // The small default keeps hanging arms clear of the torso in poses that don't set them.
  float shoulderAbduct[2] = {8, 8};  // > 0 raises the arm sideways, away from the body
  float elbow[2] = {8, 8};           // > 0 bends the forearm forward
  float hipSwing[2] = {0, 0};        // > 0 swings the thigh forward
  float hipAbduct[2] = {0, 0};
  float hipTwist[2] = {0, 0};  // > 0 turns the toes outward
  float knee[2] = {0, 0};      // > 0 bends the shin back
  float ankle[2] = {0, 0};     // > 0 points the toes down
  // Moves the pelvis away from its standing place, with +x to the avatar's left and +z forward. In
  // a grounded pose y is the height of the lower sole above the ground; otherwise it is measured
  // from the standing pelvis height.
  glm::vec3 offset{0.0f};
  bool grounded = true;  // shift the body so the lower sole touches the ground, then add offset.y
};

glm::quat Axis(float degrees, const glm::vec3& axis) { return glm::angleAxis(glm::radians(degrees), axis); }
const glm::vec3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// Moves each angle linearly from a (w = 0) to b (w = 1) without clamping w. A field added to
// Angles needs its own line here, or the result silently keeps a's value.
Angles Mix(const Angles& a, const Angles& b, float w) {
  Angles o = a;
  const auto m = [w](float x, float y) { return x + (y - x) * w; };
  o.pelvisPitch = m(a.pelvisPitch, b.pelvisPitch);
  o.pelvisRoll = m(a.pelvisRoll, b.pelvisRoll);
  o.pelvisYaw = m(a.pelvisYaw, b.pelvisYaw);
  o.spineLean = m(a.spineLean, b.spineLean);
  o.spineTwist = m(a.spineTwist, b.spineTwist);
  o.spineRoll = m(a.spineRoll, b.spineRoll);
  o.neckPitch = m(a.neckPitch, b.neckPitch);
  o.neckYaw = m(a.neckYaw, b.neckYaw);
  for (int s = 0; s < 2; ++s) {
    o.shoulderSwing[s] = m(a.shoulderSwing[s], b.shoulderSwing[s]);
    o.shoulderAbduct[s] = m(a.shoulderAbduct[s], b.shoulderAbduct[s]);
    o.elbow[s] = m(a.elbow[s], b.elbow[s]);
    o.hipSwing[s] = m(a.hipSwing[s], b.hipSwing[s]);
    o.hipAbduct[s] = m(a.hipAbduct[s], b.hipAbduct[s]);
    o.hipTwist[s] = m(a.hipTwist[s], b.hipTwist[s]);
    o.knee[s] = m(a.knee[s], b.knee[s]);
    o.ankle[s] = m(a.ankle[s], b.ankle[s]);
  }
  o.offset = a.offset + (b.offset - a.offset) * w;
  // A flag cannot be mixed, so it switches halfway; w = 0.5 already takes b's.
  o.grounded = w < 0.5f ? a.grounded : b.grounded;
  return o;
}

// The same pose for the other side of the body.
Angles Mirror(Angles a) {
  // Per-side values are only swapped, not negated, because ToPose applies the sign of each side.
  const auto swap = [](float(&v)[2]) { std::swap(v[0], v[1]); };
  swap(a.shoulderSwing);
  swap(a.shoulderAbduct);
  swap(a.elbow);
  swap(a.hipSwing);
  swap(a.hipAbduct);
  swap(a.hipTwist);
  swap(a.knee);
  swap(a.ankle);
  // Turns and leans to a side change sign, as does the sideways offset. Forward pitches and leans
  // look the same in a mirror and stay as they are.
  a.pelvisRoll = -a.pelvisRoll;
  a.pelvisYaw = -a.pelvisYaw;
  a.spineTwist = -a.spineTwist;
  a.spineRoll = -a.spineRoll;
  a.neckYaw = -a.neckYaw;
  a.offset.x = -a.offset.x;
  return a;
}

// Signs are settled here so that the pose functions can think in body terms. Limbs hang along -y
// and the avatar faces +z, so a positive turn about x carries a hanging limb backward; that is why
// forward swings are negated and the knee is not. The wrists are not set and keep the default of
// HumanoidPose.
HumanoidPose ToPose(const Angles& a) {
  HumanoidPose p;
  // The rightmost factor acts first: roll, then pitch, then yaw. Roll is negated because a
  // positive turn about z tips the body toward -x, the avatar's right.
  p[Joint::Pelvis] = Axis(a.pelvisYaw, kY) * Axis(a.pelvisPitch, kX) * Axis(-a.pelvisRoll, kZ);
  p[Joint::Spine] = Axis(a.spineTwist, kY) * Axis(a.spineLean, kX) * Axis(-a.spineRoll, kZ);
  p[Joint::Neck] = Axis(a.neckYaw, kY) * Axis(a.neckPitch, kX);
  const Joint shoulders[2] = {Joint::ShoulderLeft, Joint::ShoulderRight};
  const Joint elbows[2] = {Joint::ElbowLeft, Joint::ElbowRight};
  const Joint hips[2] = {Joint::HipLeft, Joint::HipRight};
  const Joint knees[2] = {Joint::KneeLeft, Joint::KneeRight};
  const Joint ankles[2] = {Joint::AnkleLeft, Joint::AnkleRight};
  for (int s = 0; s < 2; ++s) {
    const float side = s == L ? 1.0f : -1.0f;  // the left limbs lie toward +x
    // The swing is applied first and the result is then raised sideways; side flips that turn so
    // both arms move away from the body.
    p[shoulders[s]] = Axis(side * a.shoulderAbduct[s], kZ) * Axis(-a.shoulderSwing[s], kX);
    p[elbows[s]] = Axis(-a.elbow[s], kX);
    p[hips[s]] = Axis(side * a.hipAbduct[s], kZ) * Axis(-a.hipSwing[s], kX) * Axis(-side * a.hipTwist[s], kY);
    p[knees[s]] = Axis(a.knee[s], kX);
    p[ankles[s]] = Axis(a.ankle[s], kX);
  }
  p.pelvisOffset = a.offset;
  if (a.grounded) {
    // Put the lower sole on the ground, so bent legs crouch instead of floating; the
    // pose's own height (a bob, a jump) comes on top of that.
    p.pelvisOffset.y = 0.0f;
    // ComputeSkeleton reads only the pose passed in, so calling it on this half-finished one is
    // fine; every joint rotation must already be set, though.
    const HumanoidSkeleton sk = ComputeSkeleton(p);
    float lowest = 1e9f;
    for (BodyPart foot : {BodyPart::FootLeft, BodyPart::FootRight}) {
      // The back and front ends of the sole in the foot's own frame. Testing both handles a foot
      // that points its toes up or down.
      for (const glm::vec3& q : {glm::vec3(0, -0.08f, -0.06f), glm::vec3(0, -0.08f, 0.18f)}) {
        lowest = std::min(lowest, glm::vec3(sk[foot] * glm::vec4(q, 1.0f)).y);
      }
    }
    // Moving the pelvis moves the whole body equally, so the lower sole ends exactly at offset.y.
    // With a lowest point of 0.12 and a bob of 0.04 the pelvis shifts by -0.08.
    p.pelvisOffset.y = a.offset.y - lowest;
  }
  return p;
}

// Eases in and out with zero slope at both ends, so motion starts and stops gently at each key:
// 0.25 gives about 0.16 and 0.5 stays 0.5.
float Smooth(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return x * x * (3.0f - 2.0f * x);
}

// Keyframes at increasing times in [0, 1], mixed with smooth steps between neighbours.
struct Key {
  float time;
  Angles pose;
};
// Finds the first key at or after t and mixes it with the one before. Times before the first key
// or after the last hold that key's pose. The list must not be empty, and two neighbouring keys
// with the same pose make a hold. In KickLike, t = 0.45 lies midway between the keys at 0.35 and
// 0.55 and gives an even mix of the two.
Angles Keyed(std::initializer_list<Key> keys, float t) {
  const Key* prev = keys.begin();
  for (const Key* k = keys.begin(); k != keys.end(); ++k) {
    if (t <= k->time) {
      if (k == keys.begin()) return k->pose;
      // Two keys at the same time would otherwise divide by zero.
      const float span = std::max(k->time - prev->time, 1e-5f);
      return Mix(prev->pose, k->pose, Smooth((t - prev->time) / span));
    }
    prev = k;
  }
  return prev->pose;
}

// The waves complete whole turns as t goes from 0 to 1, so the loop has no jump. Idle(0) also
// serves other clips as their resting start or end pose, so changing it changes them as well.
Angles Idle(float t) {
  Angles a;
  const float breath = std::sin(kTau * t);
  a.spineLean = 2.0f + 1.5f * breath;
  // The phase shift keeps the head from turning in step with the breathing. It also means the pose
  // at t = 0 looks about 5 degrees to one side.
  a.neckYaw = 6.0f * std::sin(kTau * t * 1.0f + 1.0f);
  a.shoulderAbduct[L] = a.shoulderAbduct[R] = 9.0f + 1.5f * breath;
  a.elbow[L] = a.elbow[R] = 12.0f;
  a.hipSwing[L] = a.hipSwing[R] = 4.0f;
  a.knee[L] = a.knee[R] = 8.0f;
  a.hipAbduct[L] = a.hipAbduct[R] = 3.0f;
  return a;
}

struct Stride {
  // Run, Sprint and DribbleForward fill these by position, so the order must not change. The
  // angles are in degrees and bob is a height.
  float hip, kneeBase, kneeLift, arm, elbow, lean, bob, twist;
};
// One pass of t is a full cycle of two steps. The legs swing in opposition, and each arm swings
// against the leg on its own side. At t = 0 the left leg passes under the body on its way forward;
// at t = 0.25 it is furthest forward.
Angles Cycle(float t, const Stride& s) {
  Angles a;
  const float phi = kTau * t;
  const float sn = std::sin(phi), cs = std::cos(phi);
  a.hipSwing[L] = s.hip * sn;
  a.hipSwing[R] = -s.hip * sn;
  // A leg bends most while it swings forward under the body.
  a.knee[L] = s.kneeBase + s.kneeLift * std::max(0.0f, cs);
  // The right leg does the same half a cycle later, hence the opposite sign. For Run at t = 0 the
  // left knee bends 18 + 55 = 73 degrees while the right stays at 18.
  a.knee[R] = s.kneeBase + s.kneeLift * std::max(0.0f, -cs);
  a.ankle[L] = 10.0f * std::max(0.0f, cs);
  a.ankle[R] = 10.0f * std::max(0.0f, -cs);
  a.shoulderSwing[L] = -s.arm * sn;
  a.shoulderSwing[R] = s.arm * sn;
  a.shoulderAbduct[L] = a.shoulderAbduct[R] = 10.0f;
  a.elbow[L] = a.elbow[R] = s.elbow;
  a.spineLean = s.lean;
  a.spineTwist = s.twist * sn;
  // The absolute value gives two rises per cycle, one each time the legs pass each other. At t =
  // 0.25, with the legs furthest apart, the bob is zero.
  a.offset.y = s.bob * std::abs(std::cos(phi));
  return a;
}

Angles Run(float t) { return Cycle(t, {35.0f, 18.0f, 55.0f, 32.0f, 75.0f, 10.0f, 0.04f, 7.0f}); }
Angles Sprint(float t) { return Cycle(t, {50.0f, 22.0f, 75.0f, 48.0f, 85.0f, 18.0f, 0.06f, 10.0f}); }

// Loops while the right leg is held back, swinging between 30 and 40 degrees behind the body.
// KickLike builds its wind-up from the pose at t = 0, so edits here also change the kick and the
// pass.
Angles KickCharge(float t) {
  Angles a;
  const float sway = std::sin(kTau * t);
  a.hipSwing[R] = -35.0f - 5.0f * sway;  // the loaded leg rocks while the shot charges
  a.knee[R] = 65.0f;
  a.ankle[R] = 25.0f;
  a.hipSwing[L] = 10.0f;
  a.knee[L] = 18.0f;
  a.shoulderAbduct[L] = 45.0f;
  a.shoulderAbduct[R] = 30.0f;
  a.shoulderSwing[R] = -20.0f;
  a.elbow[L] = a.elbow[R] = 25.0f;
  a.spineLean = -4.0f + sway;
  a.spineTwist = 12.0f;
  a.neckPitch = 10.0f;
  return a;
}

// Shared by the kick and the pass, both with the right foot: rest, wind up, strike, follow
// through, rest. Each pose is copied from the one before, so only the joints that change are set
// and the rest carry over.
Angles KickLike(float t, float backSwing, float strike, float hipTwist, float power) {
  Angles rest = Idle(0.0f);
  Angles wind = KickCharge(0.0f);
  wind.hipSwing[R] = -backSwing;
  // More power folds the knee further: 80 degrees for the kick at power 1, 56 for the pass at 0.4.
  wind.knee[R] = 40.0f + 40.0f * power;
  wind.hipTwist[R] = hipTwist;
  Angles hit = wind;
  hit.hipSwing[R] = strike;
  hit.knee[R] = 8.0f;
  hit.ankle[R] = 30.0f;
  hit.spineLean = -8.0f * power;
  hit.spineTwist = -10.0f;
  hit.shoulderSwing[L] = 30.0f;
  hit.shoulderSwing[R] = -35.0f;
  Angles follow = hit;
  // The leg drops back to 60 percent of the strike angle, from 70 to 42 degrees for the kick.
  follow.hipSwing[R] = strike * 0.6f;
  follow.knee[R] = 25.0f;
  return Keyed({{0.0f, rest}, {0.35f, wind}, {0.55f, hit}, {0.7f, follow}, {1.0f, rest}}, t);
}

Angles Tackle(float t) {
  Angles rest = Idle(0.0f);
  Angles lunge;
  lunge.hipSwing[L] = 55.0f;
  lunge.knee[L] = 45.0f;
  lunge.hipSwing[R] = -30.0f;
  lunge.knee[R] = 15.0f;
  lunge.spineLean = 25.0f;
  lunge.shoulderAbduct[L] = lunge.shoulderAbduct[R] = 40.0f;
  lunge.shoulderSwing[L] = -20.0f;
  lunge.shoulderSwing[R] = 35.0f;
  lunge.elbow[L] = lunge.elbow[R] = 30.0f;
  // The lunge is listed twice so that it holds from 0.3 to 0.65 before the body recovers.
  return Keyed({{0.0f, rest}, {0.3f, lunge}, {0.65f, lunge}, {1.0f, rest}}, t);
}

Angles SlideTackle(float t) {
  Angles rest = Idle(0.0f);
  Angles low;
  low.pelvisPitch = -62.0f;  // lying back, legs thrown forward
  // The body rests on its back here, not on its feet, so grounding by the soles would lift it
  // wrongly; the offset places the pelvis by hand instead.
  low.grounded = false;
  low.offset = {0.0f, -0.68f, 0.25f};
  low.hipSwing[L] = 18.0f;  // the leading leg at the ball
  low.knee[L] = 5.0f;
  low.hipSwing[R] = 15.0f;
  low.knee[R] = 75.0f;
  low.spineLean = 25.0f;
  low.neckPitch = 30.0f;
  low.shoulderSwing[L] = -50.0f;
  low.shoulderAbduct[L] = 25.0f;
  low.shoulderSwing[R] = 30.0f;
  low.shoulderAbduct[R] = 40.0f;
  low.elbow[L] = 10.0f;
  // An in-between pose on the way down, 60 percent toward the slide, with a pelvis pitch of about
  // -37 degrees.
  Angles down = Mix(rest, low, 0.6f);
  down.grounded = false;
  // Replaces the mixed height of about -0.41, so the pelvis is a little higher at this key.
  down.offset.y = -0.35f;
  return Keyed({{0.0f, rest}, {0.18f, down}, {0.3f, low}, {0.8f, low}, {1.0f, rest}}, t);
}

// The right-hand version is this one passed through Mirror, so edits here change both directions.
Angles DribbleSide(float t) {  // a sidestep to the avatar's left with a touch of the left foot
  Angles rest = Idle(0.0f);
  Angles step = rest;
  step.hipAbduct[L] = 28.0f;
  step.hipAbduct[R] = -6.0f;
  step.knee[L] = 25.0f;
  step.knee[R] = 20.0f;
  step.pelvisRoll = 10.0f;
  // The spine leans against the pelvis to keep the upper body near upright: 10 degrees one way and
  // 14 back leave about 4.
  step.spineRoll = -14.0f;
  step.spineLean = 8.0f;
  step.shoulderAbduct[L] = 30.0f;
  step.shoulderAbduct[R] = 20.0f;
  // The sideways shift returns to zero with the rest pose, so the clip itself leaves the avatar
  // where it began.
  step.offset.x = 0.22f;
  return Keyed({{0.0f, rest}, {0.35f, step}, {0.6f, step}, {1.0f, rest}}, t);
}

Angles DribbleForward(float t) {
  // Plays a single stride cycle, gentler than Run's.
  Angles a = Cycle(t, {24.0f, 15.0f, 35.0f, 20.0f, 60.0f, 12.0f, 0.02f, 4.0f});
  // Half a sine wave: the body surges forward to 0.1 at mid-clip and is back at 0 at both ends.
  a.offset.z = 0.1f * std::sin(glm::pi<float>() * t);
  return a;
}

Angles DribbleBackward(float t) {
  Angles rest = Idle(0.0f);
  Angles drag = rest;
  drag.hipSwing[R] = -25.0f;
  drag.knee[R] = 45.0f;
  drag.ankle[R] = 35.0f;  // the sole rolls the ball back
  drag.hipSwing[L] = 12.0f;
  drag.knee[L] = 20.0f;
  drag.spineLean = 2.0f;
  drag.shoulderAbduct[L] = drag.shoulderAbduct[R] = 25.0f;
  drag.offset.z = -0.12f;
  return Keyed({{0.0f, rest}, {0.4f, drag}, {0.65f, drag}, {1.0f, rest}}, t);
}

// Loops as the keeper's idle, and its pose at t = 0, where the bounce is zero, opens the dives.
// Changing it moves their first frames too.
Angles KeeperStance(float t) {
  Angles a;
  const float bounce = std::sin(kTau * t);
  a.hipSwing[L] = a.hipSwing[R] = 38.0f + 3.0f * bounce;
  a.knee[L] = a.knee[R] = 62.0f + 6.0f * bounce;
  a.hipAbduct[L] = a.hipAbduct[R] = 12.0f;
  // Keeps the feet nearly flat: a hip swing of 38 forward, a knee bend of 62 back and this 20
  // leave the sole about 4 degrees off level.
  a.ankle[L] = a.ankle[R] = -20.0f;
  a.spineLean = 22.0f;
  a.neckPitch = -18.0f;
  a.shoulderSwing[L] = a.shoulderSwing[R] = 35.0f;
  a.shoulderAbduct[L] = a.shoulderAbduct[R] = 35.0f;
  a.elbow[L] = a.elbow[R] = 45.0f;
  return a;
}

// Ends lying on the side instead of returning to the crouch, and as the clip does not loop that
// last pose holds. Mirror turns it into the dive to the right.
Angles DiveSide(float t) {  // a dive to the avatar's left
  Angles crouch = KeeperStance(0.0f);
  Angles flight;
  flight.grounded = false;
  flight.pelvisRoll = 75.0f;
  // In the air the pelvis is placed by hand; it travels 0.9 sideways by mid-dive and 1.5 by the
  // landing.
  flight.offset = {0.9f, -0.15f, 0.0f};
  flight.shoulderAbduct[L] = 165.0f;
  flight.shoulderAbduct[R] = 150.0f;
  flight.elbow[L] = flight.elbow[R] = 5.0f;
  flight.hipAbduct[R] = 15.0f;
  flight.knee[L] = 20.0f;
  flight.knee[R] = 10.0f;
  Angles landed = flight;
  landed.pelvisRoll = 85.0f;
  landed.offset = {1.5f, -0.78f, 0.0f};
  landed.shoulderAbduct[L] = 150.0f;
  landed.knee[L] = 35.0f;
  // The crouch is held until 0.15, so the keeper pauses briefly before taking off.
  return Keyed({{0.0f, crouch}, {0.15f, crouch}, {0.5f, flight}, {0.7f, landed}, {1.0f, landed}}, t);
}

Angles DiveUp(float t) {
  Angles crouch = KeeperStance(0.0f);
  Angles jump;
  jump.shoulderSwing[L] = jump.shoulderSwing[R] = 170.0f;
  jump.shoulderAbduct[L] = jump.shoulderAbduct[R] = 12.0f;
  jump.elbow[L] = jump.elbow[R] = 5.0f;
  jump.knee[L] = 25.0f;
  jump.knee[R] = 40.0f;
  jump.hipSwing[R] = 25.0f;
  jump.ankle[L] = jump.ankle[R] = 30.0f;
  jump.spineLean = -5.0f;
  jump.neckPitch = -25.0f;
  // The pose stays grounded, so this is the clearance under the lower foot at the top of the jump,
  // whatever the knees do.
  jump.offset.y = 0.55f;
  Angles land = crouch;
  // Straighter than the crouch's 62 degrees, so the body lands tall and then sinks into the
  // stance.
  land.knee[L] = land.knee[R] = 45.0f;
  return Keyed({{0.0f, crouch}, {0.15f, crouch}, {0.45f, jump}, {0.8f, land}, {1.0f, crouch}}, t);
}

// Like the side dive it ends on the ground and holds there.
Angles DiveDown(float t) {
  Angles crouch = KeeperStance(0.0f);
  Angles smother;
  smother.grounded = false;
  smother.pelvisPitch = 70.0f;  // thrown forward onto the ground
  smother.offset = {0.0f, -0.7f, 0.55f};
  smother.shoulderSwing[L] = smother.shoulderSwing[R] = 150.0f;
  smother.shoulderAbduct[L] = smother.shoulderAbduct[R] = 15.0f;
  smother.elbow[L] = smother.elbow[R] = 25.0f;
  // Tips the head back against the forward pitch so the face looks ahead instead of into the
  // ground.
  smother.neckPitch = -40.0f;
  smother.knee[L] = smother.knee[R] = 30.0f;
  return Keyed({{0.0f, crouch}, {0.2f, crouch}, {0.55f, smother}, {1.0f, smother}}, t);
}

// Starts with the arms already stretched out, not from the plain stance, and holds the ball to the
// end.
Angles Catch(float t) {
  Angles ready = KeeperStance(0.0f);
  ready.shoulderSwing[L] = ready.shoulderSwing[R] = 70.0f;
  ready.shoulderAbduct[L] = ready.shoulderAbduct[R] = 20.0f;
  ready.elbow[L] = ready.elbow[R] = 20.0f;
  Angles hold = ready;
  hold.shoulderSwing[L] = hold.shoulderSwing[R] = 45.0f;
  hold.shoulderAbduct[L] = hold.shoulderAbduct[R] = 2.0f;
  hold.elbow[L] = hold.elbow[R] = 115.0f;  // the ball clutched to the chest
  hold.spineLean = 30.0f;
  hold.hipSwing[L] = hold.hipSwing[R] = 30.0f;
  hold.knee[L] = hold.knee[R] = 40.0f;
  return Keyed({{0.0f, ready}, {0.4f, hold}, {1.0f, hold}}, t);
}

// Rises from lying on the back through sitting and a crouch. The last key is the idle pose at t =
// 0, so the Idle clip can follow without a jump.
Angles GetUp(float t) {
  Angles lying;
  lying.grounded = false;
  lying.pelvisPitch = -85.0f;
  lying.offset = {0.0f, -0.8f, -0.1f};
  lying.shoulderAbduct[L] = lying.shoulderAbduct[R] = 35.0f;
  lying.hipSwing[L] = 5.0f;
  lying.knee[R] = 40.0f;
  lying.hipSwing[R] = 30.0f;
  Angles sitting;
  // The first two poses place the pelvis by hand; halfway from sitting to the crouch the mix
  // switches to standing on the soles.
  sitting.grounded = false;
  sitting.pelvisPitch = -20.0f;
  sitting.offset = {0.0f, -0.55f, 0.0f};
  sitting.spineLean = 35.0f;
  sitting.hipSwing[L] = sitting.hipSwing[R] = 95.0f;
  sitting.knee[L] = sitting.knee[R] = 110.0f;
  sitting.shoulderSwing[L] = sitting.shoulderSwing[R] = 40.0f;
  sitting.elbow[L] = sitting.elbow[R] = 40.0f;
  Angles crouch = KeeperStance(0.0f);
  Angles stand = Idle(0.0f);
  return Keyed({{0.0f, lying}, {0.35f, sitting}, {0.7f, crouch}, {1.0f, stand}}, t);
}

Angles Victory(float t) {
  Angles a;
  const float phi = kTau * t;
  // The absolute value makes two hops per loop, touching down at t = 0 and 0.5.
  const float hop = std::abs(std::sin(phi));
  a.shoulderSwing[L] = a.shoulderSwing[R] = 160.0f + 10.0f * std::sin(2.0f * phi);
  a.shoulderAbduct[L] = a.shoulderAbduct[R] = 28.0f;
  a.elbow[L] = a.elbow[R] = 20.0f + 25.0f * (1.0f - hop);
  a.hipSwing[L] = a.hipSwing[R] = 15.0f * (1.0f - hop);
  // The legs are bent by 30 degrees at touchdown and straight at the top of the hop, which reads
  // as pushing off and landing.
  a.knee[L] = a.knee[R] = 30.0f * (1.0f - hop);
  a.spineLean = -8.0f;
  a.neckPitch = -20.0f;
  a.offset.y = 0.22f * hop;
  return a;
}

// The order must match kClips entry for entry, because ComputePose casts an index in that table to
// this enum.
enum class ClipKind {
  Idle,
  Run,
  Sprint,
  KickCharge,
  Kick,
  Pass,
  Tackle,
  SlideTackle,
  DribbleLeft,
  DribbleRight,
  DribbleForward,
  DribbleBackward,
  KeeperIdle,
  DiveLeft,
  DiveRight,
  DiveUp,
  DiveDown,
  Catch,
  GetUp,
  Victory
};

// Entry 5 is Pass, for example, and so is value 5 of ClipKind; insert or move entries in both
// places together. Idle must stay first, since ComputePose falls back to entry 0.
constexpr ClipInfo kClips[] = {
    {"Idle", 2.5f, true},
    {"Run", 0.7f, true},
    {"Sprint", 0.55f, true},
    {"KickCharge", 1.0f, true},
    {"Kick", 0.6f, false},
    {"Pass", 0.5f, false},
    {"Tackle", 0.6f, false},
    {"SlideTackle", 1.1f, false},
    {"DribbleLeft", 0.5f, false},
    {"DribbleRight", 0.5f, false},
    {"DribbleForward", 0.5f, false},
    {"DribbleBackward", 0.5f, false},
    {"KeeperIdle", 1.2f, true},
    {"DiveLeft", 1.0f, false},
    {"DiveRight", 1.0f, false},
    {"DiveUp", 0.9f, false},
    {"DiveDown", 0.9f, false},
    {"Catch", 0.6f, false},
    {"GetUp", 1.0f, false},
    {"Victory", 1.0f, true},
};

// There is no default case, so a compiler can warn when a new kind is left out; such a value would
// end in the Idle at the bottom.
Angles ClipAngles(ClipKind kind, float t) {
  switch (kind) {
    case ClipKind::Idle:
      return Idle(t);
    case ClipKind::Run:
      return Run(t);
    case ClipKind::Sprint:
      return Sprint(t);
    case ClipKind::KickCharge:
      return KickCharge(t);
    case ClipKind::Kick:
      return KickLike(t, 45.0f, 70.0f, 0.0f, 1.0f);
    case ClipKind::Pass:
      // The pass reuses the kick with a shorter back swing (25 against 45), a lower strike (40
      // against 70) and less power.
      return KickLike(t, 25.0f, 40.0f, 35.0f, 0.4f);
    case ClipKind::Tackle:
      return Tackle(t);
    case ClipKind::SlideTackle:
      return SlideTackle(t);
    case ClipKind::DribbleLeft:
      return DribbleSide(t);
    case ClipKind::DribbleRight:
      return Mirror(DribbleSide(t));
    case ClipKind::DribbleForward:
      return DribbleForward(t);
    case ClipKind::DribbleBackward:
      return DribbleBackward(t);
    case ClipKind::KeeperIdle:
      return KeeperStance(t);
    case ClipKind::DiveLeft:
      return DiveSide(t);
    case ClipKind::DiveRight:
      return Mirror(DiveSide(t));
    case ClipKind::DiveUp:
      return DiveUp(t);
    case ClipKind::DiveDown:
      return DiveDown(t);
    case ClipKind::Catch:
      return Catch(t);
    case ClipKind::GetUp:
      return GetUp(t);
    case ClipKind::Victory:
      return Victory(t);
  }
  return Idle(t);
}

}  // namespace

// The span views a constant table that lives as long as the program, so it can be kept.
std::span<const ClipInfo> Clips() { return kClips; }

const ClipInfo* FindClip(std::string_view name) {
  for (const auto& c : kClips) {
    // Points into kClips, not at a copy; ComputePose relies on that to work out the index.
    if (c.name == name) return &c;
  }
  return nullptr;
}

HumanoidPose ComputePose(std::string_view clip, float normalizedTime) {
  const ClipInfo* info = FindClip(clip);
  if (info == nullptr) {
    LogWarningOnce("unknown animation clip \"" + std::string(clip) + "\", showing Idle");
    info = &kClips[0];
  }
  // NaN or infinity would pass through floor or clamp into the joint angles, so they become 0.
  float t = std::isfinite(normalizedTime) ? normalizedTime : 0.0f;
  // Looping clips keep only the fraction, so 1.25 becomes 0.25 and -0.25 becomes 0.75. The others
  // clamp, so they hold their first pose before 0 and their last after 1.
  t = info->loops ? t - std::floor(t) : std::clamp(t, 0.0f, 1.0f);
  const auto kind = static_cast<ClipKind>(info - kClips);
  return ToPose(ClipAngles(kind, t));
}

// Rotations are interpolated along the arc, so they stay unit length. The pelvis offset is mixed
// linearly and already holds each pose's ground shift, which is not measured again for the blended
// legs.
HumanoidPose BlendPoses(const HumanoidPose& a, const HumanoidPose& b, float w) {
  w = std::clamp(w, 0.0f, 1.0f);
  HumanoidPose out;
  for (std::size_t i = 0; i < kJointCount; ++i) out.rotations[i] = glm::slerp(a.rotations[i], b.rotations[i], w);
  out.pelvisOffset = a.pelvisOffset + (b.pelvisOffset - a.pelvisOffset) * w;
  return out;
}

// Walks from the pelvis outward, each matrix built from its parent's, so a turn at one joint
// carries everything beyond it. Parents must therefore be computed before their children. The
// results are relative to the avatar's own origin on the ground.
HumanoidSkeleton ComputeSkeleton(const HumanoidPose& pose) {
  HumanoidSkeleton sk;
  const auto at = [](const glm::mat4& parent, const glm::vec3& offset, const glm::quat& rotation) {
    // The offset is measured in the parent's frame and the rotation comes after it, so the part
    // turns about its own joint.
    return glm::translate(parent, offset) * glm::mat4_cast(rotation);
  };
  const auto set = [&sk](BodyPart p, const glm::mat4& m) { sk.parts[static_cast<std::size_t>(p)] = m; };
  const glm::mat4 pelvis =
      at(glm::mat4(1.0f), glm::vec3(0.0f, kPelvisHeight, 0.0f) + pose.pelvisOffset, pose[Joint::Pelvis]);
  // No offset here: the torso bends about the pelvis origin.
  const glm::mat4 torso = pelvis * glm::mat4_cast(pose[Joint::Spine]);
  set(BodyPart::Pelvis, pelvis);
  set(BodyPart::Torso, torso);
  set(BodyPart::Head, at(torso, {0.0f, kNeckHeight, 0.0f}, pose[Joint::Neck]));
  struct Side {
    // Mirrors the shoulder and hip offsets: +1 on the left, -1 on the right.
    float x;
    Joint shoulder, elbow, wrist, hip, knee, ankle;
    BodyPart upperArm, lowerArm, hand, thigh, shin, foot;
  };
  const Side sides[2] = {{1.0f, Joint::ShoulderLeft, Joint::ElbowLeft, Joint::WristLeft, Joint::HipLeft,
                          Joint::KneeLeft, Joint::AnkleLeft, BodyPart::UpperArmLeft, BodyPart::LowerArmLeft,
                          BodyPart::HandLeft, BodyPart::UpperLegLeft, BodyPart::LowerLegLeft, BodyPart::FootLeft},
                         {-1.0f, Joint::ShoulderRight, Joint::ElbowRight, Joint::WristRight, Joint::HipRight,
                          Joint::KneeRight, Joint::AnkleRight, BodyPart::UpperArmRight, BodyPart::LowerArmRight,
                          BodyPart::HandRight, BodyPart::UpperLegRight, BodyPart::LowerLegRight, BodyPart::FootRight}};
  for (const Side& s : sides) {
    // Arms hang from the torso and legs from the pelvis, so leaning the spine moves the arms but
    // leaves the legs in place.
    const glm::mat4 upper =
        at(torso, {s.x * kShoulderOffset.x, kShoulderOffset.y, kShoulderOffset.z}, pose[s.shoulder]);
    // Limbs extend down -y in their own frame, so the next joint sits one segment length below.
    const glm::mat4 lower = at(upper, {0.0f, -kUpperArmLength, 0.0f}, pose[s.elbow]);
    set(s.upperArm, upper);
    set(s.lowerArm, lower);
    set(s.hand, at(lower, {0.0f, -kLowerArmLength, 0.0f}, pose[s.wrist]));
    const glm::mat4 thigh = at(pelvis, {s.x * kHipOffset.x, kHipOffset.y, kHipOffset.z}, pose[s.hip]);
    const glm::mat4 shin = at(thigh, {0.0f, -kThighLength, 0.0f}, pose[s.knee]);
    set(s.thigh, thigh);
    set(s.shin, shin);
    set(s.foot, at(shin, {0.0f, -kShinLength, 0.0f}, pose[s.ankle]));
  }
  return sk;
}

// Places a fixed point in a part's frame and carries it through that part's matrix, so it follows
// the pose. The fourth component of 1 makes the translation count.
glm::vec3 BodyPointPosition(const HumanoidSkeleton& sk, BodyPoint point) {
  const auto p = [&sk](BodyPart part, glm::vec3 local) { return glm::vec3(sk[part] * glm::vec4(local, 1.0f)); };
  switch (point) {
    case BodyPoint::HeadTop:
      return p(BodyPart::Head, {0.0f, kHeadCentre + kHeadRadius * 1.1f, 0.0f});
    case BodyPoint::Chest:
      return p(BodyPart::Torso, {0.0f, 0.32f, 0.14f});
    case BodyPoint::HandLeft:
      return p(BodyPart::HandLeft, {0.0f, -0.05f, 0.0f});
    case BodyPoint::HandRight:
      return p(BodyPart::HandRight, {0.0f, -0.05f, 0.0f});
    case BodyPoint::FootLeft:
      // Halfway between the ankle and the sole (-0.08) and forward toward the toes.
      return p(BodyPart::FootLeft, {0.0f, -0.04f, 0.1f});
    case BodyPoint::FootRight:
      return p(BodyPart::FootRight, {0.0f, -0.04f, 0.1f});
  }
  return glm::vec3(0.0f);
}

}  // namespace zf::render
