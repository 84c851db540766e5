#pragma once
// The world: owns every object and component, runs the frame loop, loads the views.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/handle.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/services.h"
#include "engine/slot_array.h"
#include "engine/template.h"
#include "engine/time.h"

namespace zf {

class World {
 public:
  explicit World(uint64_t seed = 1);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  /// Creates an object in the scene being built (or the active scene). Active by default.
  GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
  /// Builds a template under `parent`; the returned root is inactive.
  GameObject& Instantiate(const Template& tmpl, GameObject* parent = nullptr);
  /// Destroys the object and its subtree at the end of this frame, or after `delay` seconds
  /// of game time. Queries stop finding it at once. Destroying twice is harmless.
  void Destroy(GameObject* obj, double delay = 0.0);
  void Destroy(Component* component);

  /// The live object or component a handle names, or null (destroyed, or never).
  GameObject* GetObject(Handle h) const {
    if (h.index >= objectSlots_.size()) return nullptr;
    const ObjectSlot& slot = objectSlots_[h.index];
    return slot.generation == h.generation ? slot.live : nullptr;
  }
  Component* GetComponentByHandle(Handle h) const {
    if (h.index >= componentSlots_.size()) return nullptr;
    const ComponentSlot& slot = componentSlots_[h.index];
    return slot.generation == h.generation ? slot.live : nullptr;
  }

  /// First live object with this name; inactive ones only when `includeInactive`.
  GameObject* Find(std::string_view name, bool includeInactive = false) const;
  std::vector<GameObject*> FindObjectsWithTag(std::string_view tag, bool includeInactive = false) const;
  /// Live objects in creation order.
  std::vector<GameObject*> AllObjects(bool includeInactive = true) const;

  /// The first live component of type T (or derived), in object creation order.
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const {
    Component* c = FindFirstComponent(typeid(T), &IsA<T>, includeInactive);
    return c ? dynamic_cast<T*>(c) : nullptr;
  }
  /// Every live component of type T (or derived), in object creation order.
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectComponents(typeid(T), &IsA<T>, includeInactive,
                      [&out](Component* c) { out.push_back(dynamic_cast<T*>(c)); });
    return out;
  }

  /// Calls `visit(T&)` for each live component whose type is exactly T (not a derived one), in
  /// creation order, without building a list; inactive ones too when `includeInactive`.
  /// Components of type T added during the visit are visited as well.
  template <class T, class F>
  void ForEachComponentOfExactType(F&& visit, bool includeInactive = false) const {
    const std::vector<Handle>* bucket = ExactTypeBucket(typeid(T));
    if (!bucket) return;
    for (std::size_t i = 0; i < bucket->size(); ++i) {  // the bucket may grow during the visit
      Component* c = GetComponentByHandle((*bucket)[i]);
      if (c && (includeInactive || c->gameObject().activeInHierarchy())) visit(*static_cast<T*>(c));
    }
  }

  // Views (scenes).
  /// Registers the builder of a view by name.
  void RegisterScene(std::string name, std::function<void(World&)> builder);
  /// Builds a registered view now and makes it the active scene.
  void LoadScene(std::string_view name);
  /// Starts building a registered view beside the loaded ones; it completes during a later
  /// frame, and `isDone` turns true then.
  std::shared_ptr<SceneLoad> LoadSceneAdditiveAsync(std::string_view name);
  const std::string& activeSceneName() const { return activeScene_; }
  void SetActiveScene(std::string name) { activeScene_ = std::move(name); }

  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Random& random() { return random_; }
  Services& services() { return services_; }
  const Services& services() const { return services_; }

  /// Runs one frame of `realSeconds` real duration: clocks, view loads, Start, fixed steps
  /// with physics and contacts, Update, scheduled steps and routines, LateUpdate, and the
  /// deferred destruction.
  void Step(double realSeconds);
  /// Runs frames of `frameSeconds` until `seconds` of real time have passed.
  void RunFor(double seconds, double frameSeconds = 1.0 / 60.0);

  /// Tells every active component that the app was paused or resumed / lost or got focus.
  void SendApplicationPause(bool paused);
  void SendApplicationFocus(bool focused);
  /// Delivers a contact to the components of `obj` (physics back-ends call it).
  void SendCollision(GameObject& obj, const Collision& collision);

  /// Number of live components (for benchmarks and tests).
  size_t componentCount() const;
  /// Pending scheduled steps (for tests).
  size_t pendingStepCount() const;

  /// The world's internals (slots, queues, indexes); opaque outside the engine.
  struct Impl;

 private:
  friend class GameObject;
  friend class Component;
  friend class ObjectRef;
  friend class ComponentRefBase;
  // What Component and GameObject ask of the world; game code goes through them.
  void ScheduleStep(Component& owner, std::string name, double delay, InlineFunction step);
  void CancelSteps(const Component& owner, std::string_view name, bool all);
  bool HasStep(const Component& owner, std::string_view name) const;
  void AddRoutine(Component& owner, Routine routine);
  void DropRoutines(const Component& owner);
  void OnObjectDeactivated(GameObject& obj);
  template <class T>
  static bool IsA(const Component* c) {
    return dynamic_cast<const T*>(c) != nullptr;
  }
  using TypeTest = bool (*)(const Component*);
  Component* FindFirstComponent(const std::type_info& query, TypeTest test, bool includeInactive) const;
  void CollectComponents(const std::type_info& query, TypeTest test, bool includeInactive,
                         const std::function<void(Component*)>& out) const;
  /// The handles of the components of exactly this type, in creation order (destroyed ones
  /// until the lists are compacted at the end of a frame); null before the first. The vector
  /// stays at its address for the world's life.
  const std::vector<Handle>* ExactTypeBucket(const std::type_info& type) const;
  GameObject* RawObject(Handle h) const;
  void FlushDestroyed();
  /// Puts a component that just became enabled and active on the per-frame lists.
  void Enlist(Component& c);
  // Slots: generation 0 is never handed out, so a default handle never matches. A slot holds
  // its occupant until the end of the frame in which it is destroyed (then the generation
  // moves on), and `live` names the occupant only until World::Destroy marks it destroyed, so
  // a handle or weak reference is resolved by one compare and one load.
  struct ObjectSlot {
    std::unique_ptr<GameObject> object;
    GameObject* live = nullptr;
    uint32_t generation = 1;
  };
  struct ComponentSlot {
    Component* component = nullptr;
    Component* live = nullptr;
    uint32_t generation = 1;
  };
  // What a weak reference to nothing points at: a slot whose generation no reference holds.
  static const ObjectSlot kNoObjectSlot;
  static const ComponentSlot kNoComponentSlot;
  SlotArray<ObjectSlot> objectSlots_;
  SlotArray<ComponentSlot> componentSlots_;
  std::unique_ptr<Impl> impl_;
  Time time_;
  Random random_;
  Services services_;
  std::string activeScene_;
  std::string buildingScene_;
};

}  // namespace zf
