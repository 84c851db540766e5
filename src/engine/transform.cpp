/*
 * Keeps each transform's cached world values in step with its local ones, composing one level at a
 * time from the parent's cache. Writes and parent changes only set dirty marks down the linked
 * children; the first read afterwards goes through Validate and Revalidate, which refresh dirty
 * ancestors before the transform itself. World-space setters convert to the parent's space and
 * assign a local value, so they mark the subtree by the same path. Points map through position,
 * rotation and scale, except on sheared levels, which need the matrix.
 */
#include <glm/gtc/matrix_transform.hpp>

#include "engine/engine.h"

namespace zf {

Transform* Transform::parent() const {
  GameObject* p = owner_->parent();
  return p ? &p->transform() : nullptr;
}

namespace {
// Counting starts at 1, so a computed version differs from the initial 0 of matrixBuiltFor_ and
// the first Matrix() call builds.
uint64_t NextVersion() {
  thread_local uint64_t counter = 0;
  return ++counter;
}
}  // namespace

Transform::~Transform() {
  Unlink();
  // Children may outlive this transform, so their links are cleared; the next pointer is read
  // before it is nulled.
  for (const Transform* c = firstChild_; c;) {
    const Transform* next = c->nextSibling_;
    c->linkedParent_ = c->nextSibling_ = c->previousSibling_ = nullptr;
    c = next;
  }
}

void Transform::LinkTo(const Transform* p) const {
  Unlink();
  linkedParent_ = p;
  if (!p) return;
  nextSibling_ = p->firstChild_;
  if (nextSibling_) nextSibling_->previousSibling_ = this;
  p->firstChild_ = this;
}

void Transform::Unlink() const {
  if (!linkedParent_) return;
  if (previousSibling_)
    previousSibling_->nextSibling_ = nextSibling_;
  else
    linkedParent_->firstChild_ = nextSibling_;
  if (nextSibling_) nextSibling_->previousSibling_ = previousSibling_;
  linkedParent_ = nextSibling_ = previousSibling_ = nullptr;
}

void Transform::MarkChanged() {
  const Transform* p = parent();
  // Relinks even when already dirty, because later marks travel by these links; the marking can be
  // skipped then, as the subtree is dirty too.
  if (p != linkedParent_) LinkTo(p);
  if (!dirty_) MarkSubtreeDirty();
}

void Transform::MarkSubtreeDirty() const {
  // Only clean transforms are visited: below a dirty one everything is dirty already.
  dirty_ = true;
  for (const Transform* c = firstChild_; c; c = c->nextSibling_)
    if (!c->dirty_) c->MarkSubtreeDirty();
}

void Transform::Revalidate() const {
  const Transform* p = parent();
  // Linked before turning clean, or a later write to the parent would not reach this transform.
  if (p != linkedParent_) LinkTo(p);
  if (p) p->Validate();
  // Set before Compose, which records it as the matrix's version on a sheared level.
  version_ = NextVersion();
  Compose(p);
  dirty_ = false;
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
    unitScale_ = ls == Vector3(1.0f);
    sheared_ = false;
    return;
  }
  worldRotation_ = p->worldRotation_ * lr;
  if (p->unitScale_ && ls == Vector3(1.0f)) {
    // No scale anywhere on the chain, the common case.
    worldScale_ = ls;
    unitScale_ = true;
    sheared_ = false;
    worldPosition_ = p->worldPosition_ + p->worldRotation_ * lp;
    return;
  }
  worldScale_ = p->worldScale_ * ls;
  unitScale_ = false;
  // A uniform scale commutes with rotation, so it never starts a shear. A parent scale of (2, 1,
  // 1) above any rotated child does, and every level below inherits it.
  sheared_ = p->sheared_ || (!IsUniform(p->worldScale_) && lr != Quaternion(1.0f, 0.0f, 0.0f, 0.0f));
  if (sheared_) {
    world_ = p->Matrix() * PositionRotationScale(lp, lr, ls);
    worldPosition_ = Vector3(world_[3]);
    // Stops Matrix() from rebuilding world_ out of position, rotation and scale, which cannot
    // express the shear.
    matrixBuiltFor_ = version_;
  } else {
    // With an unrotated parent at x = 10 and scale 2, local x = 3 lands at 10 + 2 * 3 = 16.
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
  // The conjugate is the inverse of a unit quaternion; normalizing keeps rounding from building up
  // over repeated writes.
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
  if (unitScale_) return glm::conjugate(worldRotation_) * (world - worldPosition_);
  // Undoes TransformPoint in reverse order: translation, rotation, then scale.
  if (!sheared_) return Unscale(glm::conjugate(worldRotation_) * (world - worldPosition_), worldScale_);
  // Undone level by level down to the nearest unsheared ancestor (a sheared one has a parent).
  const Vector3 inParent = parent()->InverseTransformPoint(world);
  return Unscale(glm::conjugate(localRotation.value()) * (inParent - localPosition.value()), localScale);
}

Vector3 Transform::TransformDirection(const Vector3& local) const { return rotation() * local; }
Vector3 Transform::InverseTransformDirection(const Vector3& world) const { return glm::conjugate(rotation()) * world; }

void Transform::LookAt(const Vector3& target, const Vector3& up) {
  const Vector3 dir = target - position();
  // A target at the transform's own position gives no direction, so the rotation stays as it is.
  if (glm::length(dir) < math::kEpsilon) return;
  SetRotation(math::LookRotation(dir, up));
}

void Transform::Rotate(const Vector3& axis, float degrees, bool worldSpace) {
  const Quaternion q = glm::angleAxis(degrees * math::kDegToRad, glm::normalize(axis));
  // Multiplying on the left turns about world axes, on the right about the transform's own.
  if (worldSpace)
    SetRotation(q * rotation());
  else
    localRotation = glm::normalize(localRotation.value() * q);
}

}  // namespace zf
