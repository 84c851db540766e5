/*
 * Samples animation clips at chosen phases and checks the resulting bodies. ComputePose turns a
 * clip name and a phase, where 1 is the clip's full length, into joint rotations and a pelvis
 * offset; ComputeSkeleton turns those into a matrix per body part, whose fourth column is the
 * position. Tests about timing and blending compare poses, while those about stance and direction
 * measure skeleton positions.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/log.h"
#include "runtime/render/pose.h"

namespace zf::render {
namespace {

float LowestSole(const HumanoidPose& pose) {
  const HumanoidSkeleton sk = ComputeSkeleton(pose);
  float lowest = 1e9f;
  for (BodyPart foot : {BodyPart::FootLeft, BodyPart::FootRight}) {
    // Two points under each foot, one toward the heel and one toward the toes, 0.08 below the
    // foot's own origin. Checking both catches a foot tilted either way.
    for (glm::vec3 q : {glm::vec3(0, -0.08f, -0.06f), glm::vec3(0, -0.08f, 0.18f)}) {
      lowest = std::min(lowest, glm::vec3(sk[foot] * glm::vec4(q, 1)).y);
    }
  }
  return lowest;
}

bool SamePose(const HumanoidPose& a, const HumanoidPose& b, float eps = 1e-4f) {
  if (glm::length(a.pelvisOffset - b.pelvisOffset) > eps) return false;
  // For unit quaternions |dot| is the cosine of half the angle between them, so the default eps
  // accepts a joint difference of up to about 1.6 degrees.
  for (std::size_t i = 0; i < kJointCount; ++i) {
    // q and -q are the same rotation.
    if (std::abs(std::abs(glm::dot(a.rotations[i], b.rotations[i])) - 1.0f) > eps) return false;
  }
  return true;
}

TEST(Pose, EveryClipTheGameAsksForExists) {
  const char* const names[] = {"Idle",        "Run",          "Sprint",         "KickCharge",
                               "Kick",        "Pass",         "Tackle",         "SlideTackle",
                               "DribbleLeft", "DribbleRight", "DribbleForward", "DribbleBackward",
                               "KeeperIdle",  "DiveLeft",     "DiveRight",      "DiveUp",
                               "DiveDown",    "Catch",        "GetUp",          "Victory"};
  // The sizes must agree too, so a newly added clip has to be added to this list.
  EXPECT_EQ(Clips().size(), std::size(names));
  for (const char* n : names) {
    const ClipInfo* clip = FindClip(n);
    ASSERT_NE(clip, nullptr) << n;
    EXPECT_GT(clip->durationSeconds, 0.0f);
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
      const HumanoidPose p = ComputePose(n, t);
      // A quaternion of another length could scale or distort the limb once turned into a matrix.
      for (const glm::quat& q : p.rotations) ASSERT_NEAR(glm::length(q), 1.0f, 1e-4f) << n << " at " << t;
      ASSERT_TRUE(std::isfinite(p.pelvisOffset.x) && std::isfinite(p.pelvisOffset.y)) << n;
    }
  }
}

TEST(Pose, StandingClipsKeepAFootOnTheGround) {
  for (const char* n : {"Idle", "KickCharge", "KeeperIdle", "Catch", "DribbleLeft", "Tackle"}) {
    for (float t : {0.0f, 0.3f, 0.6f, 0.9f}) {
      EXPECT_NEAR(LowestSole(ComputePose(n, t)), 0.0f, 1e-3f) << n << " at " << t;
    }
  }
  // A run bobs: the lower foot is never under the ground and leaves it in mid-stride.
  float highest = 0.0f;
  // Twenty phases from 0 to 0.95 cover one cycle; the largest value must show a moment with both
  // feet off the ground.
  for (int i = 0; i < 20; ++i) {
    const float sole = LowestSole(ComputePose("Run", static_cast<float>(i) / 20.0f));
    EXPECT_GE(sole, -1e-3f);
    highest = std::max(highest, sole);
  }
  EXPECT_GT(highest, 0.02f);
  // A keeper crouches: its pelvis sits lower than when standing.
  EXPECT_LT(ComputeSkeleton(ComputePose("KeeperIdle", 0))[BodyPart::Pelvis][3].y,
            ComputeSkeleton(ComputePose("Idle", 0))[BodyPart::Pelvis][3].y - 0.1f);
}

TEST(Pose, LoopingClipsWrapAndOneShotsHoldTheirEnds) {
  for (const ClipInfo& clip : Clips()) {
    if (clip.loops) {
      // Phase 2.3 is two cycles after 0.3 and -0.7 is one before it, so wrapping has to work for
      // negative phases too, where a plain remainder would stay negative.
      EXPECT_TRUE(SamePose(ComputePose(clip.name, 0.3f), ComputePose(clip.name, 2.3f))) << clip.name;
      EXPECT_TRUE(SamePose(ComputePose(clip.name, 0.3f), ComputePose(clip.name, -0.7f))) << clip.name;
    } else {
      EXPECT_TRUE(SamePose(ComputePose(clip.name, 1.0f), ComputePose(clip.name, 7.0f))) << clip.name;
      EXPECT_TRUE(SamePose(ComputePose(clip.name, 0.0f), ComputePose(clip.name, -3.0f))) << clip.name;
    }
  }
}

TEST(Pose, ClipsMove) {
  // A clip that gives the same pose at all times would be a stub.
  for (const ClipInfo& clip : Clips()) {
    const HumanoidPose a = ComputePose(clip.name, 0.1f);
    bool changes = false;
    // The tighter eps, about half a degree per joint, lets small movements count as change.
    for (float t : {0.3f, 0.5f, 0.7f}) changes = changes || !SamePose(a, ComputePose(clip.name, t), 1e-5f);
    EXPECT_TRUE(changes) << clip.name;
  }
}

TEST(Pose, DivesAndSidestepsGoToTheirSides) {
  // Avatar space: the avatar's left is +x.
  const auto pelvisX = [](const char* clip) { return ComputeSkeleton(ComputePose(clip, 1.0f))[BodyPart::Pelvis][3].x; };
  EXPECT_GT(pelvisX("DiveLeft"), 0.8f);
  EXPECT_LT(pelvisX("DiveRight"), -0.8f);
  // The two dives must mirror each other, not just go opposite ways.
  EXPECT_NEAR(pelvisX("DiveLeft"), -pelvisX("DiveRight"), 1e-4f);
  const auto midX = [](const char* clip) { return ComputeSkeleton(ComputePose(clip, 0.5f))[BodyPart::Pelvis][3].x; };
  EXPECT_GT(midX("DribbleLeft"), 0.1f);
  EXPECT_LT(midX("DribbleRight"), -0.1f);
  // A dive up raises the hands above the head's rest height; a slide puts the pelvis low.
  const HumanoidSkeleton up = ComputeSkeleton(ComputePose("DiveUp", 0.45f));
  EXPECT_GT(BodyPointPosition(up, BodyPoint::HandLeft).y, 2.0f);
  EXPECT_LT(ComputeSkeleton(ComputePose("SlideTackle", 0.5f))[BodyPart::Pelvis][3].y, 0.45f);
}

TEST(Pose, KickSwingsTheRightFootForwardThroughTheBall) {
  const auto footZ = [](float t) {
    return BodyPointPosition(ComputeSkeleton(ComputePose("Kick", t)), BodyPoint::FootRight).z;
  };
  // Forward is +z, and both phases are measured against the foot's place at the start of the clip.
  EXPECT_LT(footZ(0.35f), footZ(0.0f) - 0.1f) << "wind-up draws the foot back";
  EXPECT_GT(footZ(0.55f), footZ(0.0f) + 0.2f) << "the strike carries it forward";
}

TEST(Pose, BlendGoesFromOnePoseToTheOther) {
  const HumanoidPose a = ComputePose("Idle", 0.0f);
  const HumanoidPose b = ComputePose("Sprint", 0.25f);
  EXPECT_TRUE(SamePose(BlendPoses(a, b, 0.0f), a));
  EXPECT_TRUE(SamePose(BlendPoses(a, b, 1.0f), b));
  EXPECT_TRUE(SamePose(BlendPoses(a, b, 3.0f), b)) << "the weight is clamped";
  const HumanoidPose mid = BlendPoses(a, b, 0.5f);
  const std::size_t hip = static_cast<std::size_t>(Joint::HipLeft);
  // Half the angle of the rotation that leads from a's hip to b's; at weight 0.5 the blend must
  // have turned by this much.
  const float half = glm::angle(glm::inverse(a.rotations[hip]) * b.rotations[hip]) * 0.5f;
  EXPECT_NEAR(glm::angle(glm::inverse(a.rotations[hip]) * mid.rotations[hip]), half, 1e-3f);
}

TEST(Pose, UnknownClipShowsIdleAndWarnsOnce) {
  // The capture has to be in place before the first request, because a repeat of the same name
  // logs nothing more.
  LogCapture capture;
  EXPECT_TRUE(SamePose(ComputePose("Moonwalk", 0.3f), ComputePose("Idle", 0.3f)));
  ComputePose("Moonwalk", 0.6f);
  int warnings = 0;
  for (const LogLine& line : capture.Lines()) {
    if (line.level == LogLevel::Warning && line.text.find("Moonwalk") != std::string::npos) ++warnings;
  }
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(FindClip("Moonwalk"), nullptr);
}

}  // namespace
}  // namespace zf::render
