#pragma once
// Transform: position, rotation and scale of an object relative to its parent.

#include <cstdint>

#include "engine/math.h"

namespace zf {

class GameObject;

class Transform {
 public:
  Vector3 localPosition{0.0f};
  Quaternion localRotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vector3 localScale{1.0f};

  GameObject& gameObject() const { return *owner_; }
  Transform* parent() const;

  Vector3 position() const;
  void SetPosition(const Vector3& world);
  Quaternion rotation() const;
  void SetRotation(const Quaternion& world);
  /// Euler angles in degrees of the world rotation.
  Vector3 eulerAngles() const { return math::EulerAngles(rotation()); }
  void SetEulerAngles(const Vector3& deg) { SetRotation(math::Euler(deg)); }
  Vector3 localEulerAngles() const { return math::EulerAngles(localRotation); }
  void SetLocalEulerAngles(const Vector3& deg) { localRotation = math::Euler(deg); }

  Vector3 forward() const;
  Vector3 right() const;
  Vector3 up() const;

  /// Local-to-world matrix.
  glm::mat4 LocalToWorld() const;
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
  friend class GameObject;
  friend class World;
  GameObject* owner_ = nullptr;
  // The world matrix, kept with what it was made from: recomputed only when this transform's
  // local values, its parent or the parent's matrix changed since.
  mutable glm::mat4 world_{1.0f};
  mutable Vector3 cachedPosition_{0.0f};
  mutable Quaternion cachedRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  mutable Vector3 cachedScale_{1.0f};
  mutable const Transform* cachedParent_ = nullptr;
  mutable uint64_t cachedParentVersion_ = 0;
  mutable uint64_t version_ = 0;  // 0: never computed
};

}  // namespace zf
