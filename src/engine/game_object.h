#pragma once
// Objects: a name, a tag, a layer, a transform, a parent and children, and the components
// the object owns.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/transform.h"

namespace zf {

class World;

class GameObject {
 public:
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  std::string name;
  std::string tag = "Untagged";
  /// Physics layer index 0..31; queries filter by a mask of layers.
  int layer = 0;

  World& world() const { return *world_; }
  Handle handle() const { return handle_; }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  /// The view (scene) the object belongs to, e.g. "Menu" or "Game".
  const std::string& scene() const { return scene_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  /// Activates or deactivates the object; its children follow in the hierarchy.
  void SetActive(bool active);
  bool isDestroyed() const { return destroyed_; }

  GameObject* parent() const { return parentPtr_ && !parentPtr_->destroyed_ ? parentPtr_ : nullptr; }
  /// Re-parents; keeps the world position and rotation when `worldPositionStays`.
  void SetParent(GameObject* parent, bool worldPositionStays = true);
  const std::vector<Handle>& childHandles() const { return children_; }
  /// Live children in order (skips those being destroyed).
  std::vector<GameObject*> children() const;
  int childCount() const;
  GameObject* GetChild(int index) const;
  /// Finds a descendant by a path of names separated by '/' (like "Body/Head"); null when a
  /// name on the path has no live child. An empty path names this object.
  GameObject* FindChild(std::string_view path);
  const GameObject* FindChild(std::string_view path) const;

  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::unique_ptr<T>(new T(std::forward<Args>(args)...));
    T& ref = *c;
    Attach(std::move(c));
    return ref;
  }
  template <class T>
  T* GetComponent() const {
    // Answers are remembered per type until a component is added or destroyed: objects are
    // asked for the same few types every frame, and a cast over every component is dear.
    const std::type_info* type = &typeid(T);
    for (const FoundComponent& f : found_)
      if (f.type == type) return static_cast<T*>(f.component);
    T* found = nullptr;
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) {
          found = t;
          break;
        }
    found_.push_back({type, found});
    return found;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  /// First component of type T on this object or a descendant, depth first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    T* found = nullptr;
    VisitDepthFirst(includeInactive, [&](GameObject& o) {
      found = o.GetComponent<T>();
      return found != nullptr;
    });
    return found;
  }
  /// First component of type T on this object or an ancestor.
  template <class T>
  T* GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->parent())
      if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  /// Visits this object and its descendants depth first until `visit` returns true.
  /// Inactive objects (and their subtrees) are skipped unless `includeInactive`.
  void VisitDepthFirst(bool includeInactive, const std::function<bool(GameObject&)>& visit) const;

 private:
  friend class World;
  friend class Transform;
  GameObject() = default;
  void Attach(std::unique_ptr<Component> c);
  void UpdateActiveInHierarchy(bool parentActive);

  World* world_ = nullptr;
  Handle handle_;
  std::string scene_;
  Transform transform_;
  Handle parent_;
  // A child never outlives its parent (destruction takes the subtree), so this stays valid.
  GameObject* parentPtr_ = nullptr;
  std::vector<Handle> children_;
  std::vector<std::unique_ptr<Component>> components_;
  // GetComponent's answers (the T* as void*, or null) by type; cleared when components_ or
  // a component's destroyed flag changes.
  struct FoundComponent {
    const std::type_info* type;
    void* component;
  };
  mutable std::vector<FoundComponent> found_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyed_ = false;
};

/// A template builds an object tree with its components and internal references wired.
/// The world makes the root inactive before calling `build`, so nothing in the tree wakes

}  // namespace zf
