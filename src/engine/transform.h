#pragma once
// Transform: position, rotation and scale of an object relative to its parent.
//
// The world values (position, rotation, scale, matrix) are cached and each level is composed
// from its parent's cached world values: one step a level, whatever the depth.
//
// The cache's rule: a transform whose world values may be out of date is marked dirty, and
// every descendant of a dirty transform is dirty too. A write to a local value (or a change
// of parent) marks the transform and its subtree dirty, going down only through the clean
// ones, so writes in a row and subtrees nobody has read since cost nothing. A read of a clean
// transform returns the cached values; a read of a dirty one recomputes it (and any dirty
// ancestors first) and marks it clean. Each transform keeps links to its parent's transform
// and its children's for this; they follow the object's parent when it is set or destroyed.
// A world's transforms are written and read on the one thread that runs the world.
//
// A chain whose scales are uniform, or whose non-uniform scales have no rotation below them,
// maps a point as world position + world rotation * (world scale * point). Where a non-uniform
// scale has a rotation below it the map shears; such a level is marked sheared and composes
// and maps points through its matrix instead.

#include <cstdint>
#include <cstring>

#include "engine/math.h"

namespace zf {

class GameObject;
class Transform;

/// A local value of a transform (position, rotation or scale). It reads like the plain value;
/// assigning it marks the owning transform's world values out of date.
template <class T>
class TransformLocal {
 public:
  TransformLocal(Transform* owner, const T& value) : owner_(owner), value_(value) {}
  TransformLocal(const TransformLocal&) = delete;
  TransformLocal& operator=(const TransformLocal& other) { return *this = other.value_; }
  inline TransformLocal& operator=(const T& value);

  operator const T&() const { return value_; }
  const T& value() const { return value_; }
  const T* operator->() const { return &value_; }

  // glm's operators are templates and do not convert; these let the value mix with plain ones.
  friend bool operator==(const TransformLocal& a, const T& b) { return a.value_ == b; }
  friend bool operator==(const TransformLocal& a, const TransformLocal& b) { return a.value_ == b.value_; }
  friend T operator+(const TransformLocal& a, const T& b) { return a.value_ + b; }
  friend T operator+(const T& a, const TransformLocal& b) { return a + b.value_; }
  friend T operator+(const TransformLocal& a, const TransformLocal& b) { return a.value_ + b.value_; }
  friend T operator-(const TransformLocal& a, const T& b) { return a.value_ - b; }
  friend T operator-(const T& a, const TransformLocal& b) { return a - b.value_; }
  friend T operator*(const TransformLocal& a, const T& b) { return a.value_ * b; }
  friend T operator*(const T& a, const TransformLocal& b) { return a * b.value_; }

 private:
  Transform* owner_;
  T value_;
};

class Transform {
 public:
  Transform() = default;
  ~Transform();
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  TransformLocal<Vector3> localPosition{this, Vector3(0.0f)};
  TransformLocal<Quaternion> localRotation{this, Quaternion(1.0f, 0.0f, 0.0f, 0.0f)};
  TransformLocal<Vector3> localScale{this, Vector3(1.0f)};

  GameObject& gameObject() const { return *owner_; }
  Transform* parent() const;

  /// World position (cached; recomputed after a write to this transform or an ancestor).
  Vector3 position() const {
    Validate();
    return worldPosition_;
  }
  void SetPosition(const Vector3& world);
  /// World rotation (cached like the position).
  Quaternion rotation() const {
    Validate();
    return worldRotation_;
  }
  void SetRotation(const Quaternion& world);
  /// Euler angles in degrees of the world rotation.
  Vector3 eulerAngles() const { return math::EulerAngles(rotation()); }
  Vector3 localEulerAngles() const { return math::EulerAngles(localRotation); }
  void SetLocalEulerAngles(const Vector3& deg) { localRotation = math::Euler(deg); }

  Vector3 forward() const;
  Vector3 right() const;
  Vector3 up() const;

  /// Local-to-world matrix (cached).
  glm::mat4 LocalToWorld() const;
  /// A number that changes whenever the local-to-world matrix may have changed; equal numbers
  /// mean the same matrix. Brings the matrix up to date.
  uint64_t matrixVersion() const;
  Vector3 TransformPoint(const Vector3& local) const;
  Vector3 InverseTransformPoint(const Vector3& world) const;
  Vector3 TransformDirection(const Vector3& local) const;
  Vector3 InverseTransformDirection(const Vector3& world) const;

  /// Turns so that forward points at `target`.
  void LookAt(const Vector3& target, const Vector3& up = Vector3(0, 1, 0));
  /// Turns about `axis` (world space) by `degrees`.
  void Rotate(const Vector3& axis, float degrees, bool worldSpace = false);
  void Translate(const Vector3& delta) { SetPosition(position() + delta); }

 private:
  template <class T>
  friend class TransformLocal;
  friend class GameObject;
  friend class World;
  /// A local value changed: the world values of this transform and its subtree are stale.
  void LocalChanged() {
    if (!dirty_) MarkSubtreeDirty();
  }
  /// The object's parent was set or destroyed: follows it in the links, and marks the subtree.
  void MarkChanged();
  void MarkSubtreeDirty() const;
  /// Brings the cached world values up to date.
  void Validate() const {
    if (dirty_) Revalidate();
  }
  void Revalidate() const;
  /// Computes the world values from the parent's (already valid) ones; version_ is new.
  void Compose(const Transform* parent) const;
  /// The world matrix, built from the world values when not yet built for this version.
  const glm::mat4& Matrix() const;
  void LinkTo(const Transform* parent) const;
  void Unlink() const;

  GameObject* owner_ = nullptr;
  mutable Vector3 worldPosition_{0.0f};
  mutable Quaternion worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  // The product of the scales of the chain: the exact world scale unless sheared_.
  mutable Vector3 worldScale_{1.0f};
  mutable glm::mat4 world_{1.0f};
  // Unique over all transforms: a new number each time the world values are recomputed.
  mutable uint64_t version_ = 0;
  mutable uint64_t matrixBuiltFor_ = 0;  // the version_ world_ was built for
  // The links the dirty marks go down: the parent's transform and the children's (a list
  // through the siblings). They are brought to the object's parent at each recompute and at
  // each change of parent.
  mutable const Transform* linkedParent_ = nullptr;
  mutable const Transform* firstChild_ = nullptr;
  mutable const Transform* nextSibling_ = nullptr;
  mutable const Transform* previousSibling_ = nullptr;
  mutable bool dirty_ = true;
  // A non-uniform scale above has a rotation below it: points map through world_, which is
  // then always built with the world values.
  mutable bool sheared_ = false;
  mutable bool unitScale_ = true;  // every scale on the chain is 1 (so worldScale_ is too)
};

template <class T>
TransformLocal<T>& TransformLocal<T>::operator=(const T& value) {
  // Compared bit for bit: writing the same value back (a resting body, a camera at rest)
  // keeps the subtree's cache, while -0 and +0 still count as different.
  if (std::memcmp(&value_, &value, sizeof(T)) != 0) {
    value_ = value;
    owner_->LocalChanged();
  }
  return *this;
}

}  // namespace zf
