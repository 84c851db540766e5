#pragma once
// Weak references: ObjectRef and Ref<T> hold a handle and read through the world that owns
// their target, so they read as none once it is destroyed.

#include <cstddef>
#include <type_traits>

#include "engine/handle.h"
#include "engine/world.h"

namespace zf {

class Transform;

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
  bool operator==(const ObjectRef& o) const { return slot_ == o.slot_ && generation_ == o.generation_; }
  /// The target's transform, or null.
  Transform* transform() const {
    GameObject* o = get();
    return o ? &o->transform() : nullptr;
  }
  void reset() { *this = ObjectRef(); }

 private:
  // The target's slot in its world (slots never move) and the generation it had: a slot
  // reused for another object has moved on to a new generation. A reference to nothing
  // points at a slot that never matches, so a read needs no null test.
  const World::ObjectSlot* slot_ = &World::kNoObjectSlot;
  uint32_t generation_ = 0;
};

/// Untyped weak reference to a component; see Ref<T>.
class ComponentRefBase {
 public:
  ComponentRefBase() = default;
  explicit ComponentRefBase(Component* c);
  inline Component* getBase() const;
  bool operator==(const ComponentRefBase& o) const { return slot_ == o.slot_ && generation_ == o.generation_; }

 private:
  const World::ComponentSlot* slot_ = &World::kNoComponentSlot;  // as in ObjectRef
  uint32_t generation_ = 0;
};

/// A weak reference to a component of type T. Reads as none once the component (or its
/// object) is destroyed, so it can never dangle.
template <class T>
class Ref : public ComponentRefBase {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* c) : ComponentRefBase(c) {}   // NOLINT
  Ref(T& c) : ComponentRefBase(&c) {}  // NOLINT
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
  Ref(const Ref<U>& o) : ComponentRefBase(o.get()) {}  // NOLINT
  T* get() const { return static_cast<T*>(getBase()); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { *this = Ref(); }
};

inline GameObject* ObjectRef::get() const { return slot_->generation == generation_ ? slot_->live : nullptr; }
inline Component* ComponentRefBase::getBase() const { return slot_->generation == generation_ ? slot_->live : nullptr; }

}  // namespace zf
