#pragma once
// Identity and weak references: slot handles, ObjectRef and Ref<T>. A reference reads
// through the world that owns its target (engine/world.h defines those reads).

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zf {

class World;
class GameObject;
class Component;
class Transform;

/// An object or component slot: index plus generation. Generation 0 never names anything.
struct Handle {
  uint32_t index = 0;
  uint32_t generation = 0;
  explicit operator bool() const { return generation != 0; }
  bool operator==(const Handle&) const = default;
};

/// A weak reference to an object. Reads as none once the object is destroyed.
class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(GameObject* obj);  // NOLINT: implicit on purpose, like assigning a pointer
  ObjectRef(GameObject& obj) : ObjectRef(&obj) {}
  inline GameObject* get() const;
  GameObject* operator->() const { return get(); }
  GameObject& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const ObjectRef& o) const { return world_ == o.world_ && handle_ == o.handle_; }
  /// The target's transform, or null.
  Transform* transform() const;
  void reset() { *this = ObjectRef(); }

 private:
  World* world_ = nullptr;
  Handle handle_;
};

/// Untyped weak reference to a component; see Ref<T>.
class ComponentRefBase {
 public:
  ComponentRefBase() = default;
  explicit ComponentRefBase(Component* c);
  inline Component* getBase() const;
  bool operator==(const ComponentRefBase& o) const { return world_ == o.world_ && handle_ == o.handle_; }

 private:
  World* world_ = nullptr;
  Handle handle_;
};

/// A weak reference to a component of type T. Reads as none once the component (or its
/// object) is destroyed, so it can never dangle.
template <class T>
class Ref : public ComponentRefBase {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* c) : ComponentRefBase(c) {}  // NOLINT
  Ref(T& c) : ComponentRefBase(&c) {}  // NOLINT
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
  Ref(const Ref<U>& o) : ComponentRefBase(o.get()) {}  // NOLINT
  T* get() const { return static_cast<T*>(getBase()); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { *this = Ref(); }
};

}  // namespace zf
