#pragma once
// Physics: rigid bodies, colliders, contacts, sphere-overlap queries and a capsule character
// mover. The components below are what game code attaches to objects; a physics world
// (IPhysicsWorld, supplied to the World's services) simulates them at the fixed step.

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace zf {

class Collider;
class Rigidbody;
class CharacterMover;

/// Layer masks: bit n selects layer n (GameObject::layer).
using LayerMask = uint32_t;
constexpr LayerMask kAllLayers = 0xFFFFFFFFu;
constexpr LayerMask LayerBit(int layer) { return 1u << layer; }

/// A contact that began during the last physics step.
struct Collision {
  ObjectRef other;          // the object touched
  std::string otherName;    // its name ("Border", "Ground", ...), kept even if it is destroyed
  Vector3 point{0.0f};      // world contact point
  Vector3 normal{0.0f};     // from the other object toward this one
  float relativeSpeed = 0.0f;
};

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
};

/// Base of the collider components. The collider's world pose is its object's transform
/// plus `center` (in local space).
class Collider : public Component {
 public:
  Vector3 center{0.0f};
  bool isTrigger = false;
  float friction = 0.5f;
  float bounciness = 0.0f;
  /// Which Rigidbody drives this collider (on the same object), or none for a static one.
  Rigidbody* attachedRigidbody() const;
  /// Re-reads the shape and material into the simulation after a change.
  void Refresh();

  /// Back-end data; the physics world owns what it points to.
  void* backendData = nullptr;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
};

class BoxCollider : public Collider {
 public:
  Vector3 size{1.0f};
};

/// A capsule standing along the object's up axis.
class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.0f;
};

/// An infinite ground plane at the object's height, facing up.
class GroundCollider : public Collider {};

class Rigidbody : public Component {
 public:
  float mass = 1.0f;
  float drag = 0.0f;          // linear damping per second
  float angularDrag = 0.05f;  // angular damping per second
  bool useGravity = true;
  /// Continuous collision detection so that a fast small body cannot tunnel.
  bool continuous = false;

  bool isKinematic() const { return isKinematic_; }
  /// Kinematic bodies follow their transform and are not moved by forces.
  void SetKinematic(bool kinematic);

  Vector3 velocity() const;
  void SetVelocity(const Vector3& v);
  Vector3 angularVelocity() const;
  void SetAngularVelocity(const Vector3& w);
  /// Adds an instantaneous change of momentum (mass × velocity).
  void AddImpulse(const Vector3& impulse);
  /// Adds a force for the next step.
  void AddForce(const Vector3& force);
  /// Puts the body at `position` at once.
  void Teleport(const Vector3& position);
  /// Moves a kinematic body smoothly to `position` during the next step.
  void MovePosition(const Vector3& position);
  /// Re-reads mass, drag and flags into the simulation.
  void Refresh();

  /// Back-end data; the physics world owns what it points to.
  void* backendData = nullptr;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  bool isKinematic_ = false;
};

/// A capsule that moves by displacements and slides along the static world (walls, posts,
/// the ground). It has no gravity of its own; its owner decides the vertical motion.
class CharacterMover : public Component {
 public:
  float radius = 0.4f;
  float height = 1.8f;
  Vector3 center{0.0f, 0.9f, 0.0f};
  /// Moves by `displacement` with sliding collision. Returns the displacement made.
  Vector3 Move(const Vector3& displacement);

  void* backendData = nullptr;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace zf
