#pragma once
// The physics service: the simulation behind the engine's physics components (engine/physics.h).
// The app creates one and puts it in the World's services.

#include <cstdint>
#include <vector>

#include "platform/vectors.h"

namespace zf {

class Collider;
class Rigidbody;
class CharacterMover;

/// Layer masks: bit n selects layer n (GameObject::layer).
using LayerMask = uint32_t;
constexpr LayerMask kAllLayers = 0xFFFFFFFFu;
constexpr LayerMask LayerBit(int layer) { return 1u << layer; }

/// The simulation behind the physics components. The app creates one and puts it in the
/// World's services; components register themselves with it when they are enabled.
class IPhysicsWorld {
 public:
  virtual ~IPhysicsWorld() = default;
  /// Advances the simulation by `dt` seconds of game time: reads the transforms of kinematic
  /// bodies and static colliders, simulates, writes back dynamic bodies, and delivers the
  /// contacts that began to both objects (World::SendCollision).
  virtual void Step(float dt) = 0;
  /// Every enabled collider on a layer in `mask` whose shape overlaps the sphere.
  virtual std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, LayerMask mask) = 0;
  virtual void SetGravity(const Vector3& g) = 0;
  virtual Vector3 gravity() const = 0;

  // Registration, called by the components themselves.
  virtual void AddCollider(Collider& c) = 0;
  virtual void RemoveCollider(Collider& c) = 0;
  virtual void AddBody(Rigidbody& b) = 0;
  virtual void RemoveBody(Rigidbody& b) = 0;
  virtual void AddMover(CharacterMover& m) = 0;
  virtual void RemoveMover(CharacterMover& m) = 0;
  /// A body's or collider's settings changed (shape, mass, kinematic flag, ...).
  virtual void Refresh(Collider& c) = 0;
  virtual void Refresh(Rigidbody& b) = 0;

  // Rigid body state, read and written through the Rigidbody component.
  virtual Vector3 GetVelocity(const Rigidbody& b) const = 0;
  virtual void SetVelocity(Rigidbody& b, const Vector3& v) = 0;
  virtual Vector3 GetAngularVelocity(const Rigidbody& b) const = 0;
  virtual void SetAngularVelocity(Rigidbody& b, const Vector3& w) = 0;
  virtual void AddImpulse(Rigidbody& b, const Vector3& impulse) = 0;
  virtual void AddForce(Rigidbody& b, const Vector3& force) = 0;
  /// Teleports the body (and its transform) at once; velocities are kept.
  virtual void Teleport(Rigidbody& b, const Vector3& position) = 0;
  /// Moves a kinematic body to `position` over the next step (it pushes what it meets).
  virtual void MoveKinematic(Rigidbody& b, const Vector3& position) = 0;

  /// Moves the mover's capsule by `displacement`, sliding along static colliders; returns
  /// the displacement actually made. A disabled mover is simply translated.
  virtual Vector3 Move(CharacterMover& m, const Vector3& displacement) = 0;

 protected:
  /// The record this physics world keeps for a component while it is registered (null
  /// otherwise). The component carries the pointer; the physics world owns what it points to.
  static void* BackendData(const Collider& c);
  static void SetBackendData(Collider& c, void* data);
  static void* BackendData(const Rigidbody& b);
  static void SetBackendData(Rigidbody& b, void* data);
  static void* BackendData(const CharacterMover& m);
  static void SetBackendData(CharacterMover& m, void* data);
};

}  // namespace zf
