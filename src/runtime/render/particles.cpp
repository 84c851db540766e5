/*
 * Builds the stock effects as emitter data and simulates one of them on the CPU. Play rewinds the
 * clock and runs a zero-length Tick; each Tick then fires due bursts, pays out steady rates
 * through Spawn, moves and ages the live particles and rebuilds the list to draw. Play has to come
 * first, because a new system is idle and Tick spawns nothing while idle. Live particles refer to
 * their emitter by index, so the emitter list must stay unchanged.
 */
#include "runtime/render/particles.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/trigonometric.hpp>

namespace zf::render {

ParticleEffectDef GoalEffect() {
  ParticleEffectDef e;
  e.name = "Goal";
  ParticleEmitterDef confetti;
  confetti.burst = 220;
  confetti.rate = 60.0f;
  confetti.duration = 1.5f;
  confetti.shape = EmitShape::Sphere;
  confetti.shapeRadius = 1.0f;
  confetti.offset = {0.0f, 1.5f, 0.0f};
  confetti.direction = {0.0f, 1.0f, 0.0f};
  confetti.spreadDegrees = 55.0f;
  confetti.speedMin = 4.0f;
  confetti.speedMax = 9.0f;
  confetti.lifeMin = 2.0f;
  confetti.lifeMax = 3.5f;
  confetti.sizeStart = confetti.sizeEnd = 0.14f;
  confetti.gravity = 5.0f;
  confetti.drag = 1.2f;
  confetti.spin = 6.0f;
  confetti.look = ParticleShape::Square;
  confetti.palette = {{0.95f, 0.2f, 0.2f, 1},
                      {0.2f, 0.4f, 0.95f, 1},
                      {1.0f, 0.85f, 0.15f, 1},
                      {0.2f, 0.85f, 0.35f, 1},
                      {1.0f, 1.0f, 1.0f, 1}};
  e.emitters.push_back(confetti);
  const glm::vec3 shells[] = {{-2.5f, 7.0f, -1.5f}, {2.0f, 8.5f, 1.0f}, {0.0f, 6.0f, 2.5f}};
  const glm::vec4 colours[] = {{1.0f, 0.55f, 0.2f, 1}, {0.5f, 0.8f, 1.0f, 1}, {1.0f, 0.4f, 0.9f, 1}};
  for (int i = 0; i < 3; ++i) {
    ParticleEmitterDef fw;
    // The shells go off at 0.25, 0.70 and 1.15 seconds.
    fw.startTime = 0.25f + 0.45f * static_cast<float>(i);
    fw.burst = 120;
    fw.offset = shells[i];
    fw.speedMin = 3.0f;
    fw.speedMax = 5.0f;
    fw.lifeMin = 0.9f;
    fw.lifeMax = 1.5f;
    fw.sizeStart = 0.35f;
    fw.sizeEnd = 0.05f;
    fw.gravity = 2.0f;
    fw.drag = 1.5f;
    fw.palette = {colours[i], {1.0f, 1.0f, 0.9f, 1}};
    e.emitters.push_back(fw);
  }
  return e;
}

ParticleEffectDef ChargeEffect() {
  ParticleEffectDef e;
  e.name = "Charge";
  ParticleEmitterDef ring;
  ring.rate = 90.0f;
  // With loops set the rate has no end, so this effect spawns until Stop is called.
  ring.loops = true;
  ring.shape = EmitShape::Ring;
  ring.shapeRadius = 0.45f;
  ring.tangential = true;
  ring.speedMin = 0.6f;
  ring.speedMax = 1.0f;
  ring.lifeMin = 0.35f;
  ring.lifeMax = 0.6f;
  ring.sizeStart = 0.22f;
  ring.sizeEnd = 0.04f;
  ring.gravity = -0.6f;  // glows drift upward
  ring.palette = {{1.0f, 0.75f, 0.2f, 0.9f}, {1.0f, 0.45f, 0.1f, 0.9f}};
  e.emitters.push_back(ring);
  return e;
}

ParticleEffectDef SmallEnergyEffect() {
  ParticleEffectDef e;
  e.name = "SmallEnergy";
  ParticleEmitterDef spark;
  spark.burst = 24;
  spark.shape = EmitShape::Sphere;
  spark.shapeRadius = 0.1f;
  spark.speedMin = 1.0f;
  spark.speedMax = 2.5f;
  spark.lifeMin = 0.25f;
  spark.lifeMax = 0.5f;
  spark.sizeStart = 0.12f;
  spark.sizeEnd = 0.02f;
  spark.drag = 3.0f;
  spark.palette = {{0.5f, 0.9f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
  e.emitters.push_back(spark);
  return e;
}

ParticleEffectDef DustEffect() {
  ParticleEffectDef e;
  e.name = "Dust";
  ParticleEmitterDef dust;
  dust.burst = 30;
  dust.shape = EmitShape::Ring;
  dust.shapeRadius = 0.3f;
  dust.speedMin = 0.5f;
  dust.speedMax = 1.4f;
  dust.lifeMin = 0.5f;
  dust.lifeMax = 0.9f;
  dust.sizeStart = 0.25f;
  dust.sizeEnd = 0.5f;
  dust.gravity = -0.3f;
  dust.drag = 2.0f;
  dust.look = ParticleShape::Square;
  dust.palette = {{0.55f, 0.50f, 0.40f, 0.45f}, {0.45f, 0.42f, 0.35f, 0.4f}};
  e.emitters.push_back(dust);
  return e;
}

std::optional<ParticleEffectDef> FindParticleEffect(std::string_view name) {
  if (name == "Goal") return GoalEffect();
  if (name == "Charge") return ChargeEffect();
  if (name == "SmallEnergy" || name == "Energy") return SmallEnergyEffect();
  if (name == "Dust") return DustEffect();
  return std::nullopt;
}

ParticleSystem::ParticleSystem(ParticleEffectDef effect, std::uint32_t seed) : effect_(std::move(effect)), rng_(seed) {
  // Both per-emitter arrays must match the emitter count, since Tick indexes them and the emitters
  // with the same number.
  carry_.assign(effect_.emitters.size(), 0.0f);
  burstDone_.assign(effect_.emitters.size(), false);
}

// Live particles from an earlier run are kept and finish their lives. The generator is not
// reseeded, so a replay draws different numbers.
void ParticleSystem::Play(const glm::vec3& origin) {
  origin_ = origin;
  time_ = 0.0f;
  playing_ = true;
  std::fill(carry_.begin(), carry_.end(), 0.0f);
  std::fill(burstDone_.begin(), burstDone_.end(), false);
  Tick(0.0f);  // bursts at time 0 show in the very next frame
}

void ParticleSystem::Stop(bool clear) {
  playing_ = false;
  if (clear) {
    live_.clear();
    // The draw list goes too, otherwise Particles() would still return the old ones until the next
    // Tick.
    drawn_.clear();
  }
}

void ParticleSystem::Spawn(std::size_t index, int count) {
  const ParticleEmitterDef& e = effect_.emitters[index];
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const auto range = [&](float a, float b) { return a + (b - a) * unit(rng_); };
  // Normalising a zero vector would give NaN, so a zero direction becomes straight up.
  const glm::vec3 axis = glm::length(e.direction) > 1e-6f ? glm::normalize(e.direction) : glm::vec3(0, 1, 0);
  // The helper must not be parallel to the axis, or the cross product vanishes; an axis of (0, 1,
  // 0) takes the x axis instead.
  const glm::vec3 helper = std::abs(axis.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
  const glm::vec3 u = glm::normalize(glm::cross(helper, axis));
  const glm::vec3 v = glm::cross(axis, u);
  // A spread of 180 degrees gives -1, so z below covers the whole sphere.
  const float cosSpread = std::cos(glm::radians(std::clamp(e.spreadDegrees, 0.0f, 180.0f)));
  for (int i = 0; i < count; ++i) {
    Live p{};
    p.emitter = static_cast<std::uint16_t>(index);
    glm::vec3 local(0.0f);
    glm::vec3 dir;
    // A direction within the cone, uniform over the sphere cap.
    const float z = range(cosSpread, 1.0f);
    const float a = range(0.0f, glm::two_pi<float>());
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    dir = axis * z + u * (r * std::cos(a)) + v * (r * std::sin(a));
    if (e.shape == EmitShape::Sphere) {
      // The cube root spreads the starts evenly through the volume instead of crowding the centre:
      // a draw of 0.125 lands at half the radius. Reusing dir makes the particle fly outward.
      local = dir * (e.shapeRadius * std::cbrt(unit(rng_)));
    } else if (e.shape == EmitShape::Ring) {
      const float ang = range(0.0f, glm::two_pi<float>());
      const glm::vec3 radial(std::cos(ang), 0.0f, std::sin(ang));
      local = radial * e.shapeRadius;
      // A ring lies flat in the XZ plane and replaces the cone direction, so direction and spread
      // have no effect here.
      dir = e.tangential ? glm::vec3(-radial.z, 0.0f, radial.x) : radial;
    }
    p.position = origin_ + e.offset + local;
    p.velocity = dir * range(e.speedMin, e.speedMax);
    // The floor keeps the division by life in Tick away from zero.
    p.life = std::max(range(e.lifeMin, e.lifeMax), 0.01f);
    p.colour = e.palette.empty()
                   ? glm::vec4(1.0f)
                   : e.palette[std::min(static_cast<std::size_t>(unit(rng_) * e.palette.size()), e.palette.size() - 1)];
    p.rotation = range(0.0f, glm::two_pi<float>());
    p.spin = e.spin * (unit(rng_) < 0.5f ? -1.0f : 1.0f) * range(0.5f, 1.0f);
    live_.push_back(p);
  }
}

void ParticleSystem::Tick(float dt) {
  // Written as a negated test so that NaN also becomes 0.
  if (!(dt >= 0.0f)) dt = 0.0f;
  const float t0 = time_;
  time_ += dt;
  if (playing_) {
    bool anyRunning = false;
    for (std::size_t i = 0; i < effect_.emitters.size(); ++i) {
      const ParticleEmitterDef& e = effect_.emitters[i];
      // Testing for "at or past" lets a long frame that steps over startTime still fire the burst,
      // once.
      if (!burstDone_[i] && time_ >= e.startTime) {
        burstDone_[i] = true;
        Spawn(i, e.burst);
      }
      const float end = e.loops ? 1e30f : e.startTime + e.duration;
      if (e.rate > 0.0f) {
        // The part of this frame that overlaps the emitter's running time.
        const float from = std::max(t0, e.startTime), to = std::min(time_, end);
        if (to > from) {
          // The fraction is carried over so the rate holds at any frame time: 90 per second at
          // 1/60 s owes 1.5, which spawns 1, then 2, then 1 again.
          carry_[i] += e.rate * (to - from);
          const int n = static_cast<int>(carry_[i]);
          carry_[i] -= static_cast<float>(n);
          Spawn(i, n);
        }
      }
      // An emitter still counts as running while its burst is pending or its rate has time left;
      // when none does, playing ends by itself.
      if (!burstDone_[i] || (e.rate > 0.0f && time_ < end)) anyRunning = true;
    }
    playing_ = anyRunning;
  }
  // Move and age; a dead particle is swapped out (order does not matter for billboards).
  for (std::size_t i = 0; i < live_.size();) {
    Live& p = live_[i];
    p.age += dt;
    if (p.age >= p.life) {
      p = live_.back();
      live_.pop_back();
      // The index stays put, so the particle swapped in from the back gets its own update next.
      continue;
    }
    const ParticleEmitterDef& e = effect_.emitters[p.emitter];
    p.velocity.y -= e.gravity * dt;
    // Clamped so a long frame stops the particle instead of reversing it: drag 3 over 0.5 s would
    // give a factor of -0.5.
    p.velocity *= std::max(0.0f, 1.0f - e.drag * dt);
    p.position += p.velocity * dt;
    p.rotation += p.spin * dt;
    ++i;
  }
  // The list is rebuilt in place, so a span taken from Particles() earlier must not be used after
  // this.
  drawn_.clear();
  drawn_.reserve(live_.size());
  for (const Live& p : live_) {
    const ParticleEmitterDef& e = effect_.emitters[p.emitter];
    // Stays below 1, since particles that reached their life were removed above.
    const float k = p.age / p.life;
    Particle d;
    d.position = p.position;
    d.size = e.sizeStart + (e.sizeEnd - e.sizeStart) * k;
    d.colour = p.colour;
    d.colour.a *= k < 0.7f ? 1.0f : (1.0f - k) / 0.3f;  // fade over the last third of its life
    d.rotation = p.rotation;
    d.shape = e.look;
    drawn_.push_back(d);
  }
}

}  // namespace zf::render
