// The physics components forward to the world's physics service; without one they are inert
// (a mover then simply translates its object).
#include "engine/physics.h"

namespace zf {
namespace {
// Null when the world has no physics service, so each caller tests the result before using it.
IPhysicsWorld* PhysicsOf(const Component& c) { return c.world().services().physics; }
}  // namespace

Rigidbody* Collider::attachedRigidbody() const { return gameObject().GetComponent<Rigidbody>(); }

void Collider::Refresh() {
  // Disabling takes the collider out of the simulation, so a refresh is passed on only while it is
  // active and enabled.
  if (auto* p = PhysicsOf(*this); p && isActiveAndEnabled()) p->Refresh(*this);
}
void Collider::OnEnable() {
  if (auto* p = PhysicsOf(*this)) p->AddCollider(*this);
}
void Collider::OnDisable() {
  if (auto* p = PhysicsOf(*this)) p->RemoveCollider(*this);
}

void Rigidbody::SetKinematic(bool kinematic) {
  if (isKinematic_ == kinematic) return;
  // The flag must change before Refresh, which hands over only the component itself. With no
  // simulation record yet, just the flag is kept.
  isKinematic_ = kinematic;
  Refresh();
}
Vector3 Rigidbody::velocity() const {
  auto* p = PhysicsOf(*this);
  // The record pointer is set by the physics world, so a null one means there is no simulated body
  // to ask, and the velocity reads as zero.
  return p && backendData_ ? p->GetVelocity(*this) : Vector3(0.0f);
}
void Rigidbody::SetVelocity(const Vector3& v) {
  if (auto* p = PhysicsOf(*this); p && backendData_) p->SetVelocity(*this, v);
}
Vector3 Rigidbody::angularVelocity() const {
  auto* p = PhysicsOf(*this);
  return p && backendData_ ? p->GetAngularVelocity(*this) : Vector3(0.0f);
}
void Rigidbody::SetAngularVelocity(const Vector3& w) {
  if (auto* p = PhysicsOf(*this); p && backendData_) p->SetAngularVelocity(*this, w);
}
void Rigidbody::AddImpulse(const Vector3& impulse) {
  // Without a simulated body the impulse is dropped, not saved for later; forces and velocity
  // changes behave the same way.
  if (auto* p = PhysicsOf(*this); p && backendData_) p->AddImpulse(*this, impulse);
}
void Rigidbody::AddForce(const Vector3& force) {
  if (auto* p = PhysicsOf(*this); p && backendData_) p->AddForce(*this, force);
}
void Rigidbody::Teleport(const Vector3& position) {
  // Unlike the velocity calls, this one still takes effect without a simulated body, by writing
  // the transform directly.
  if (auto* p = PhysicsOf(*this); p && backendData_)
    p->Teleport(*this, position);
  else
    transform().SetPosition(position);
}
void Rigidbody::MovePosition(const Vector3& position) {
  // With no simulated body there is no step to spread the motion over, so the object jumps to the
  // position at once.
  if (auto* p = PhysicsOf(*this); p && backendData_)
    p->MoveKinematic(*this, position);
  else
    transform().SetPosition(position);
}
void Rigidbody::Refresh() {
  if (auto* p = PhysicsOf(*this); p && backendData_) p->Refresh(*this);
}
void Rigidbody::OnEnable() {
  if (auto* p = PhysicsOf(*this)) p->AddBody(*this);
}
void Rigidbody::OnDisable() {
  if (auto* p = PhysicsOf(*this)) p->RemoveBody(*this);
}

Vector3 CharacterMover::Move(const Vector3& displacement) {
  auto* p = PhysicsOf(*this);
  // A disabled mover does not stand still: it falls through to a plain translation without
  // collision, and the full displacement is reported as made. Callers should use the returned
  // value, since sliding can make it differ from the request.
  if (p && backendData_ && isActiveAndEnabled()) return p->Move(*this, displacement);
  transform().Translate(displacement);
  return displacement;
}
void CharacterMover::OnEnable() {
  if (auto* p = PhysicsOf(*this)) p->AddMover(*this);
}
void CharacterMover::OnDisable() {
  if (auto* p = PhysicsOf(*this)) p->RemoveMover(*this);
}

}  // namespace zf
