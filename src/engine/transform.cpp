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
    version_ = NextVersion();
    Compose(p);
    changed_ = false;
    parentVersion_ = parentVersion;
  }
  checkedEpoch_ = epoch_;
}

namespace {
bool IsUniform(const Vector3& s) { return s.x == s.y && s.y == s.z; }

glm::mat4 PositionRotationScale(const Vector3& position, const Quaternion& rotation, const Vector3& scale) {
  const glm::mat3 r = glm::mat3_cast(rotation);
  return {glm::vec4(r[0] * scale.x, 0.0f), glm::vec4(r[1] * scale.y, 0.0f), glm::vec4(r[2] * scale.z, 0.0f),
          glm::vec4(position, 1.0f)};
}
}  // namespace

void Transform::Compose(const Transform* p) const {
  const Vector3& lp = localPosition.value();
  const Quaternion& lr = localRotation.value();
  const Vector3& ls = localScale.value();
  if (!p) {
    worldPosition_ = lp;
    worldRotation_ = lr;
    worldScale_ = ls;
    sheared_ = false;
    return;
  }
  if (IsPlain()) {
    // The many grouping objects take their parent's values as they are.
    worldPosition_ = p->worldPosition_;
    worldRotation_ = p->worldRotation_;
    worldScale_ = p->worldScale_;
    sheared_ = p->sheared_;
    if (sheared_) {
      world_ = p->world_;
      matrixBuiltFor_ = version_;
    }
    return;
  }
  worldRotation_ = p->worldRotation_ * lr;
  worldScale_ = p->worldScale_ * ls;
  sheared_ = p->sheared_ || (!IsUniform(p->worldScale_) && lr != Quaternion(1.0f, 0.0f, 0.0f, 0.0f));
  if (sheared_) {
    world_ = p->Matrix() * PositionRotationScale(lp, lr, ls);
    worldPosition_ = Vector3(world_[3]);
    matrixBuiltFor_ = version_;
  } else {
    worldPosition_ = p->worldPosition_ + p->worldRotation_ * (p->worldScale_ * lp);
  }
}

const glm::mat4& Transform::Matrix() const {
  // A sheared transform built its matrix with its world values; the others build it here.
  if (matrixBuiltFor_ != version_) {
    world_ = PositionRotationScale(worldPosition_, worldRotation_, worldScale_);
    matrixBuiltFor_ = version_;
  }
  return world_;
}

glm::mat4 Transform::LocalToWorld() const {
  Validate();
  return Matrix();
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
  localRotation = glm::normalize(p ? glm::conjugate(p->rotation()) * world : world);
}

Vector3 Transform::forward() const { return rotation() * Vector3(0, 0, 1); }
Vector3 Transform::right() const { return rotation() * Vector3(1, 0, 0); }
Vector3 Transform::up() const { return rotation() * Vector3(0, 1, 0); }

Vector3 Transform::TransformPoint(const Vector3& local) const {
  Validate();
  if (sheared_) return Vector3(world_ * glm::vec4(local, 1.0f));
  return worldPosition_ + worldRotation_ * (worldScale_ * local);
}

namespace {
// A zero scale flattens its axis: the point maps to 0 on it.
Vector3 Unscale(const Vector3& v, const Vector3& s) {
  auto safeDiv = [](float a, float b) { return b == 0.0f ? 0.0f : a / b; };
  return {safeDiv(v.x, s.x), safeDiv(v.y, s.y), safeDiv(v.z, s.z)};
}
}  // namespace

Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
  Validate();
  if (!sheared_) return Unscale(glm::conjugate(worldRotation_) * (world - worldPosition_), worldScale_);
  // Undone level by level down to the nearest unsheared ancestor (a sheared one has a parent).
  const Vector3 inParent = parent()->InverseTransformPoint(world);
  if (IsPlain()) return inParent;
  return Unscale(glm::conjugate(localRotation.value()) * (inParent - localPosition.value()), localScale);
}

Vector3 Transform::TransformDirection(const Vector3& local) const { return rotation() * local; }
Vector3 Transform::InverseTransformDirection(const Vector3& world) const { return glm::conjugate(rotation()) * world; }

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
