#pragma once
// CPU particle effects: the goal celebration, the charge glow and the small energy sparkle.
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace zf::render {

/// How a particle is drawn: a soft round glow (added to the picture, it brightens what is
/// behind it) or a flat square (blended over it, for confetti).
enum class ParticleShape : std::uint8_t { Glow, Square };

/// One billboard to draw: what Renderer::SubmitParticles takes.
struct Particle {
  glm::vec3 position{0.0f};
  float size = 0.1f;  ///< world units across
  glm::vec4 colour{1.0f};
  float rotation = 0.0f;  ///< radians, in the screen plane (squares only)
  ParticleShape shape = ParticleShape::Glow;
};

/// Where an emitter spawns particles relative to the effect's origin.
enum class EmitShape : std::uint8_t { Point, Sphere, Ring };

/// One stream of particles of an effect: a burst at `startTime`, and/or a steady rate while it runs.
struct ParticleEmitterDef {
  float startTime = 0.0f;  ///< seconds after Play
  int burst = 0;           ///< particles spawned at once at startTime
  float rate = 0.0f;       ///< particles per second from startTime for `duration`
  float duration = 0.0f;   ///< how long the rate runs; with `loops`, forever while playing
  bool loops = false;
  EmitShape shape = EmitShape::Point;
  float shapeRadius = 0.0f;
  glm::vec3 offset{0.0f};  ///< from the origin
  glm::vec3 direction{0.0f, 1.0f, 0.0f};
  float spreadDegrees = 180.0f;  ///< cone half-angle round `direction`; 180 is every way
  float speedMin = 1.0f, speedMax = 2.0f;
  float lifeMin = 0.5f, lifeMax = 1.0f;
  float sizeStart = 0.1f, sizeEnd = 0.05f;
  float gravity = 0.0f;     ///< downward acceleration
  float drag = 0.0f;        ///< share of the speed lost per second
  float spin = 0.0f;        ///< radians per second, either way at random
  bool tangential = false;  ///< ring emitters: move along the ring instead of away from it
  ParticleShape look = ParticleShape::Glow;
  std::vector<glm::vec4> palette{{1.0f, 1.0f, 1.0f, 1.0f}};  ///< each particle takes one at random
};

/// A named effect: its emitters.
struct ParticleEffectDef {
  std::string name;
  std::vector<ParticleEmitterDef> emitters;
};

/// "Goal": a confetti shower with three firework bursts overhead.
ParticleEffectDef GoalEffect();
/// "Charge": a glowing ring round the ball that runs while played (a shot being charged).
ParticleEffectDef ChargeEffect();
/// "SmallEnergy": a short sparkle at the ball on a foot touch.
ParticleEffectDef SmallEnergyEffect();
/// "Dust": a puff of dust kicked up by a slide.
ParticleEffectDef DustEffect();
/// One of the effects above by its name ("Energy" also names the small energy); nothing
/// for another name.
std::optional<ParticleEffectDef> FindParticleEffect(std::string_view name);

/// A running instance of an effect. Play() restarts it at an origin; Tick() advances it by
/// a frame time; Particles() are what to submit this frame.
class ParticleSystem {
 public:
  /// An effect ready to play; the same seed gives the same particles.
  explicit ParticleSystem(ParticleEffectDef effect, std::uint32_t seed = 1);

  /// Starts the effect from its beginning at `origin` (a running one restarts).
  void Play(const glm::vec3& origin);
  /// Stops spawning; live particles fade out unless `clear` removes them at once.
  void Stop(bool clear = false);
  /// Moves where new particles appear (a charge ring following the ball).
  void SetOrigin(const glm::vec3& origin) { origin_ = origin; }
  /// Advances by `dt` seconds: spawns, moves and ages particles. Negative dt is ignored.
  void Tick(float dt);
  /// True while it spawns or has live particles.
  bool IsAlive() const { return playing_ || !live_.empty(); }
  /// True between Play and Stop (or the end of its last emitter).
  bool IsPlaying() const { return playing_; }
  /// The particles to draw this frame.
  std::span<const Particle> Particles() const { return drawn_; }
  /// The effect it plays.
  const ParticleEffectDef& Effect() const { return effect_; }

 private:
  struct Live {
    glm::vec3 position, velocity;
    glm::vec4 colour;
    float age, life, rotation, spin;
    std::uint16_t emitter;
  };
  void Spawn(std::size_t emitterIndex, int count);

  ParticleEffectDef effect_;
  std::mt19937 rng_;
  glm::vec3 origin_{0.0f};
  float time_ = 0.0f;
  bool playing_ = false;
  std::vector<float> carry_;  // fractional particles owed per emitter
  std::vector<bool> burstDone_;
  std::vector<Live> live_;
  std::vector<Particle> drawn_;
};

}  // namespace zf::render
