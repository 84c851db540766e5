#include <glm/gtc/matrix_transform.hpp>

#include "engine/engine.h"

namespace zf {

Transform* Transform::parent() const {
  GameObject* p = owner_->parent();
  return p ? &p->transform() : nullptr;
}

thread_local uint64_t Transform::epoch_ = 1;

namespace {
uint64_t NextVersion() {
  thread_local uint64_t counter = 0;
  return ++counter;
}
}  // namespace

bool Transform::IsPlain() const {
  if (plain_ < 0)
    plain_ = localPosition.value() == Vector3(0.0f) && localRotation.value() == Quaternion(1.0f, 0.0f, 0.0f, 0.0f) &&
             localScale.value() == Vector3(1.0f);
  return plain_ != 0;
}

void Transform::Revalidate() const {
  const Transform* p = parent();
  uint64_t parentVersion = 0;
  if (p) {
    p->Validate();
    parentVersion = p->version_;
  }
  if (changed_ || parentVersion != parentVersion_ || version_ == 0) {
    if (p) {
      worldRotation_ = p->worldRotation_ * localRotation.value();
      // Composed level by level through the ancestors (as TransformPoint does), so a cached
      // read equals the uncached one to the bit.
      worldPosition_ = p->TransformPoint(localPosition);
    } else {
      worldRotation_ = localRotation;
      worldPosition_ = localPosition;
    }
    changed_ = false;
    parentVersion_ = parentVersion;
    version_ = NextVersion();
  }
  checkedEpoch_ = epoch_;
}

void Transform::RefreshMatrix() const {
  const Transform* p = parent();
  const glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition.value()) *
                          glm::mat4_cast(localRotation.value()) * glm::scale(glm::mat4(1.0f), localScale.value());
  if (p) {
    if (p->matrixBuiltFor_ != p->version_) p->RefreshMatrix();
    world_ = p->world_ * local;
  } else {
    world_ = local;
  }
  matrixBuiltFor_ = version_;
}

glm::mat4 Transform::LocalToWorld() const {
  Validate();
  if (matrixBuiltFor_ != version_) RefreshMatrix();
  return world_;
}

uint64_t Transform::matrixVersion() const {
  Validate();
  return version_;
}

void Transform::SetPosition(const Vector3& world) {
  const Transform* p = parent();
  localPosition = p ? p->InverseTransformPoint(world) : world;
}

void Transform::SetRotation(const Quaternion& world) {
  const Transform* p = parent();
  localRotation = glm::normalize(p ? glm::inverse(p->rotation()) * world : world);
}

Vector3 Transform::forward() const { return rotation() * Vector3(0, 0, 1); }
Vector3 Transform::right() const { return rotation() * Vector3(1, 0, 0); }
Vector3 Transform::up() const { return rotation() * Vector3(0, 1, 0); }

Vector3 Transform::TransformPoint(const Vector3& local) const {
  // Composed level by level (a rotation and an add each), cheaper than the matrices for the
  // shallow trees of the game; the many plain grouping objects cost nothing.
  const Vector3 inParent =
      IsPlain() ? local : localPosition.value() + localRotation.value() * (localScale.value() * local);
  const Transform* p = parent();
  return p ? p->TransformPoint(inParent) : inParent;
}

Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
  const Transform* p = parent();
  const Vector3 inParent = p ? p->InverseTransformPoint(world) : world;
  if (IsPlain()) return inParent;
  const Vector3 unrotated = glm::conjugate(localRotation.value()) * (inParent - localPosition.value());
  const Vector3& s = localScale;
  auto safeDiv = [](float a, float b) { return b == 0.0f ? 0.0f : a / b; };
  return {safeDiv(unrotated.x, s.x), safeDiv(unrotated.y, s.y), safeDiv(unrotated.z, s.z)};
}

Vector3 Transform::TransformDirection(const Vector3& local) const { return rotation() * local; }
Vector3 Transform::InverseTransformDirection(const Vector3& world) const { return glm::inverse(rotation()) * world; }

void Transform::LookAt(const Vector3& target, const Vector3& up) {
  const Vector3 dir = target - position();
  if (glm::length(dir) < math::kEpsilon) return;
  SetRotation(math::LookRotation(dir, up));
}

void Transform::Rotate(const Vector3& axis, float degrees, bool worldSpace) {
  const Quaternion q = glm::angleAxis(degrees * math::kDegToRad, glm::normalize(axis));
  if (worldSpace)
    SetRotation(q * rotation());
  else
    localRotation = glm::normalize(localRotation.value() * q);
}

}  // namespace zf
