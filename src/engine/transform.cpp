#include <glm/gtc/matrix_transform.hpp>

#include "engine/engine.h"

namespace zf {

Transform* Transform::parent() const {
  GameObject* p = owner_->parent();
  return p ? &p->transform() : nullptr;
}

namespace {
uint64_t NextVersion() {
  static uint64_t counter = 0;
  return ++counter;
}
}  // namespace

glm::mat4 Transform::LocalToWorld() const {
  const Transform* p = parent();
  const glm::mat4* parentMatrix = nullptr;
  uint64_t parentVersion = 0;
  if (p) {
    p->LocalToWorld();  // brings the parent's cache up to date
    parentMatrix = &p->world_;
    parentVersion = p->version_;
  }
  if (version_ != 0 && p == cachedParent_ && parentVersion == cachedParentVersion_ &&
      localPosition == cachedPosition_ && localRotation == cachedRotation_ && localScale == cachedScale_)
    return world_;
  glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition) * glm::mat4_cast(localRotation) *
                    glm::scale(glm::mat4(1.0f), localScale);
  world_ = parentMatrix ? *parentMatrix * local : local;
  cachedParent_ = p;
  cachedParentVersion_ = parentVersion;
  cachedPosition_ = localPosition;
  cachedRotation_ = localRotation;
  cachedScale_ = localScale;
  version_ = NextVersion();
  return world_;
}

Vector3 Transform::position() const {
  const Transform* p = parent();
  return p ? p->TransformPoint(localPosition) : localPosition;
}

void Transform::SetPosition(const Vector3& world) {
  const Transform* p = parent();
  localPosition = p ? p->InverseTransformPoint(world) : world;
}

Quaternion Transform::rotation() const {
  const Transform* p = parent();
  return p ? p->rotation() * localRotation : localRotation;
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
  const bool plain = localPosition == Vector3(0.0f) && localRotation == Quaternion(1.0f, 0.0f, 0.0f, 0.0f) &&
                     localScale == Vector3(1.0f);
  const Vector3 inParent = plain ? local : localPosition + localRotation * (localScale * local);
  const Transform* p = parent();
  return p ? p->TransformPoint(inParent) : inParent;
}

Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
  const Transform* p = parent();
  const Vector3 inParent = p ? p->InverseTransformPoint(world) : world;
  if (localPosition == Vector3(0.0f) && localRotation == Quaternion(1.0f, 0.0f, 0.0f, 0.0f) &&
      localScale == Vector3(1.0f))
    return inParent;
  const Vector3 unrotated = glm::conjugate(localRotation) * (inParent - localPosition);
  auto safeDiv = [](float a, float b) { return b == 0.0f ? 0.0f : a / b; };
  return {safeDiv(unrotated.x, localScale.x), safeDiv(unrotated.y, localScale.y), safeDiv(unrotated.z, localScale.z)};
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
    localRotation = glm::normalize(localRotation * q);
}

}  // namespace zf
