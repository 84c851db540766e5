/*
 * Steps particle effects and a trail by hand with chosen times and reads back their points, so
 * nothing has to be drawn. Play starts an effect and Tick moves it on; a one-shot effect then ends
 * by itself, while a looping one needs Stop. The seed given at construction makes runs repeatable.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "runtime/render/particles.h"
#include "runtime/render/trail.h"

namespace zf::render {
namespace {

float HighestParticle(const ParticleSystem& s) {
  // With no particles this low start value is returned, so an empty system fails a check for
  // rising.
  float y = -1e9f;
  for (const Particle& p : s.Particles()) y = std::max(y, p.position.y);
  return y;
}

TEST(Particles, EffectsAreFoundByTheirNames) {
  for (const char* name : {"Goal", "Charge", "SmallEnergy", "Dust"}) {
    const auto effect = FindParticleEffect(name);
    ASSERT_TRUE(effect.has_value()) << name;
    EXPECT_EQ(effect->name, name);
    EXPECT_FALSE(effect->emitters.empty());
  }
  EXPECT_EQ(FindParticleEffect("Energy")->name, "SmallEnergy");
  EXPECT_FALSE(FindParticleEffect("goal").has_value());
}

TEST(Particles, GoalBurstShowsAtOnceThenRisesFallsAndEnds) {
  ParticleSystem goal(GoalEffect(), 3);
  EXPECT_FALSE(goal.IsAlive());
  goal.Play({10.0f, 0.0f, 2.0f});
  ASSERT_GE(goal.Particles().size(), 200u) << "the confetti burst is visible in the first frame";
  const float start = HighestParticle(goal);
  // Twenty steps of 0.02 are 0.4 seconds; the 40 steps below bring the effect to 1.2 seconds.
  for (int i = 0; i < 20; ++i) goal.Tick(0.02f);
  EXPECT_GT(HighestParticle(goal), start + 1.0f) << "thrown upward";
  // Firework shells open later, overhead.
  bool squares = false, glows = false;
  for (int i = 0; i < 40; ++i) goal.Tick(0.02f);
  for (const Particle& p : goal.Particles()) (p.shape == ParticleShape::Square ? squares : glows) = true;
  EXPECT_TRUE(squares && glows);
  // The step limit, 8 seconds in all, keeps an effect that never ends from hanging the test.
  for (int i = 0; i < 400 && goal.IsAlive(); ++i) goal.Tick(0.02f);
  EXPECT_FALSE(goal.IsAlive()) << "a one-shot effect ends by itself";
  EXPECT_TRUE(goal.Particles().empty());
}

TEST(Particles, ChargeRingRunsUntilStoppedAndFollowsItsOrigin) {
  ParticleSystem charge(ChargeEffect(), 5);
  charge.Play({0.0f, 0.3f, 0.0f});
  for (int i = 0; i < 100; ++i) charge.Tick(0.02f);
  EXPECT_TRUE(charge.IsPlaying()) << "a looping effect runs while played";
  EXPECT_GT(charge.Particles().size(), 10u);
  charge.SetOrigin({5.0f, 0.3f, 0.0f});
  // After one more second no particle may remain near the old origin at x = 0; the lowest x
  // allowed is 3.5.
  for (int i = 0; i < 50; ++i) charge.Tick(0.02f);
  for (const Particle& p : charge.Particles()) EXPECT_NEAR(p.position.x, 5.0f, 1.5f);
  charge.Stop();
  for (int i = 0; i < 60; ++i) charge.Tick(0.02f);
  EXPECT_FALSE(charge.IsAlive()) << "after Stop the live particles fade out";
  charge.Play({0.0f, 0.0f, 0.0f});
  charge.Tick(0.1f);
  // Passing true drops the particles at once, where the plain Stop above lets them fade.
  charge.Stop(true);
  EXPECT_TRUE(charge.Particles().empty());
}

TEST(Particles, SameSeedSameParticles) {
  ParticleSystem a(SmallEnergyEffect(), 11), b(SmallEnergyEffect(), 11), c(SmallEnergyEffect(), 12);
  for (ParticleSystem* s : {&a, &b, &c}) {
    s->Play({1.0f, 1.0f, 1.0f});
    s->Tick(0.05f);
  }
  ASSERT_EQ(a.Particles().size(), b.Particles().size());
  for (std::size_t i = 0; i < a.Particles().size(); ++i)
    EXPECT_EQ(a.Particles()[i].position, b.Particles()[i].position);
  EXPECT_NE(a.Particles()[0].position, c.Particles()[0].position);
}

TEST(Particles, ParticlesFadeBeforeTheyDie) {
  ParticleSystem spark(SmallEnergyEffect(), 2);
  spark.Play({});
  // Play has already emitted, so element 0 exists before the first Tick.
  const float first = spark.Particles()[0].colour.a;
  for (int i = 0; i < 20; ++i) spark.Tick(0.02f);
  float maxAlpha = 0.0f;
  for (const Particle& p : spark.Particles()) maxAlpha = std::max(maxAlpha, p.colour.a);
  EXPECT_LT(maxAlpha, first);
  spark.Tick(-1.0f);  // a negative frame time changes nothing
}

TEST(Trail, KeepsRecentSpacedPointsNewestFirstAndClears) {
  TrailHistory trail(5, 0.1f, 0.5f);
  for (int i = 0; i < 10; ++i) trail.Add({static_cast<float>(i), 0.0f, 0.0f}, 0.01f * static_cast<float>(i));
  // Ten points went in and the limit is 5, so x = 9 down to 5 remain; at time 0.09 none of these
  // has expired.
  const auto& points = trail.Points(0.09f);
  ASSERT_EQ(points.size(), 5u);
  EXPECT_EQ(points.front().x, 9.0f);
  EXPECT_EQ(points.back().x, 5.0f);
  EXPECT_TRUE(trail.Points(5.0f).empty()) << "old points expire";
  trail.Add({0, 0, 0}, 6.0f);
  trail.Add({1, 0, 0}, 6.01f);
  // The two points would be at most 0.02 seconds old at the query, so an empty result comes from
  // Clear, not from age.
  trail.Clear();
  EXPECT_TRUE(trail.Points(6.02f).empty());
}

}  // namespace
}  // namespace zf::render
