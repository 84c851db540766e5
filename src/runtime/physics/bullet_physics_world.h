#pragma once
// The physics world on Bullet: the IPhysicsWorld that the app puts in World::services().
// Bullet stays inside the .cpp; this header only names the engine's own types.
//
// Lifetime: the physics world must outlive the World whose components register with it
// (declare it first), or the app clears services().physics before the physics world goes.

#include <cstddef>
#include <memory>

#include "engine/physics.h"
#include "vocabulary/motion.h"

namespace zf {

/// Tuning of the simulation as a whole; the objects' own values live on their components.
struct BulletPhysicsSettings {
  Vector3 gravity{0.0f, -vocab::motion::kGravity, 0.0f};
  /// Sequential-impulse solver iterations per step.
  int solverIterations = 10;
  /// Contact points closer than this (metres) count as touching for begin-contacts.
  float touchDistance = 0.01f;
  /// Gap a character mover keeps between its capsule and what it slides along (metres).
  float moverSkin = 0.01f;
  /// Sweeps per Move: the first one plus up to two slides.
  int moverIterations = 3;
};

/// Single-threaded discrete dynamics with continuous collision for fast bodies; the same
/// calls in the same order give the same results.
class BulletPhysicsWorld final : public IPhysicsWorld {
 public:
  explicit BulletPhysicsWorld(const BulletPhysicsSettings& settings = BulletPhysicsSettings());
  ~BulletPhysicsWorld() override;
  BulletPhysicsWorld(const BulletPhysicsWorld&) = delete;
  BulletPhysicsWorld& operator=(const BulletPhysicsWorld&) = delete;

  /// Advances by `dt` seconds: re-reads moved static colliders and kinematic bodies, takes up
  /// dynamic bodies whose transforms the game moved, simulates one step, writes dynamic bodies
  /// back to their transforms and then delivers the contacts that began to both objects.
  /// A `dt` of zero or less does nothing.
  void Step(float dt) override;
  /// Every registered collider (triggers included) on a layer in `mask` whose shape touches
  /// the sphere, at its object's current transform, in registration order.
  std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, LayerMask mask) override;
  /// Sets the gravity of every body that uses gravity.
  void SetGravity(const Vector3& g) override;
  Vector3 gravity() const override;

  /// A collider becomes part of its object's registered Rigidbody, or a static collider.
  void AddCollider(Collider& c) override;
  void RemoveCollider(Collider& c) override;
  /// A body takes over the colliders already registered on its object.
  void AddBody(Rigidbody& b) override;
  /// The body's colliders stay behind as static colliders.
  void RemoveBody(Rigidbody& b) override;
  void AddMover(CharacterMover& m) override;
  void RemoveMover(CharacterMover& m) override;
  /// Re-reads the collider's shape, size, centre, trigger flag and material.
  void Refresh(Collider& c) override;
  /// Re-reads mass, drag, gravity use, kinematic and continuous flags. Turning kinematic
  /// stops the body; turning dynamic starts it at rest where its transform is.
  void Refresh(Rigidbody& b) override;

  Vector3 GetVelocity(const Rigidbody& b) const override;
  /// Ignored for kinematic bodies: they move by their transform.
  void SetVelocity(Rigidbody& b, const Vector3& v) override;
  Vector3 GetAngularVelocity(const Rigidbody& b) const override;
  void SetAngularVelocity(Rigidbody& b, const Vector3& w) override;
  /// Changes the velocity by impulse ÷ mass at once; ignored for kinematic bodies.
  void AddImpulse(Rigidbody& b, const Vector3& impulse) override;
  /// Pushes the body during the next step only; ignored for kinematic bodies.
  void AddForce(Rigidbody& b, const Vector3& force) override;
  void Teleport(Rigidbody& b, const Vector3& position) override;
  /// A kinematic body reaches `position` at the end of the next step, moving at the matching
  /// velocity meanwhile; a dynamic body is simply placed there before the step.
  void MoveKinematic(Rigidbody& b, const Vector3& position) override;

  /// Sweeps the mover's upright capsule along `displacement` against static colliders and
  /// kinematic bodies (never other movers or dynamic bodies), sliding along what it hits, and
  /// never below a ground plane it stands on. A horizontal move stays horizontal.
  Vector3 Move(CharacterMover& m, const Vector3& displacement) override;

  /// Registered counts, for tests and benchmarks.
  size_t colliderCount() const;
  size_t bodyCount() const;
  size_t moverCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zf
