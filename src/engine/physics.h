#pragma once
// Physics: rigid bodies, colliders, contacts, sphere-overlap queries and a capsule character
// mover. The components below are what game code attaches to objects; a physics world
// (IPhysicsWorld in platform/physics.h, supplied to the World's services) simulates them at
// the fixed step.

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/physics.h"

namespace zf {

class Collider;
class Rigidbody;
class CharacterMover;

/// A contact that began during the last physics step.
struct Collision {
  ObjectRef other;        // the object touched
  std::string otherName;  // its name ("Border", "Ground", ...), kept even if it is destroyed
  Vector3 point{0.0f};    // world contact point
  Vector3 normal{0.0f};   // from the other object toward this one
  float relativeSpeed = 0.0f;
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

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class IPhysicsWorld;
  void* backendData_ = nullptr;  // the physics world's record of this collider, owned by it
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

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class IPhysicsWorld;
  bool isKinematic_ = false;
  void* backendData_ = nullptr;  // the physics world's record of this body, owned by it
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

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class IPhysicsWorld;
  void* backendData_ = nullptr;  // the physics world's record of this mover, owned by it
};

inline void* IPhysicsWorld::BackendData(const Collider& c) { return c.backendData_; }
inline void IPhysicsWorld::SetBackendData(Collider& c, void* data) { c.backendData_ = data; }
inline void* IPhysicsWorld::BackendData(const Rigidbody& b) { return b.backendData_; }
inline void IPhysicsWorld::SetBackendData(Rigidbody& b, void* data) { b.backendData_ = data; }
inline void* IPhysicsWorld::BackendData(const CharacterMover& m) { return m.backendData_; }
inline void IPhysicsWorld::SetBackendData(CharacterMover& m, void* data) { m.backendData_ = data; }

}  // namespace zf
