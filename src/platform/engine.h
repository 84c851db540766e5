#pragma once
// The game engine: objects, components, transforms, the frame loop and its clocks,
// scheduled steps, suspended routines, templates, views (scenes), the log and the
// seeded random source. Game code sees the engine only through this header.
//
// Conventions: y is up, +z is forward, +x is right. A yaw is in degrees, clockwise seen
// from above: yaw 0 faces +z and yaw 90 faces +x.

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/log.h"

namespace zf {

class World;
class GameObject;
class Component;
class Transform;
struct Collision;
class IPhysicsWorld;
class IAudioDevice;
class IClipLibrary;
class IInput;
class IHttpClient;
class ISettingsStore;
class IDeviceInfo;
class IRoomClientFactory;
class INotificationService;
class IStoreReview;
class IStatistics;
class IResources;
class IEffectsBackend;

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Color = glm::vec4;

// ---------------------------------------------------------------------------------------------
// Math helpers: the engine's conventions in small pure functions.
// ---------------------------------------------------------------------------------------------
namespace math {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kRadToDeg = 180.0f / kPi;
constexpr float kEpsilon = 0.00001f;

/// Rotation from Euler angles in degrees, applied z, then x, then y (yaw last):
/// x is pitch (positive looks down), y is yaw (clockwise from above), z is roll.
Quaternion Euler(float pitchDeg, float yawDeg, float rollDeg = 0.0f);
inline Quaternion Euler(const Vector3& deg) { return Euler(deg.x, deg.y, deg.z); }
/// Euler angles in degrees of a rotation, each in [0, 360), inverse of Euler().
Vector3 EulerAngles(const Quaternion& q);
/// Rotation about the world up axis by a yaw in degrees.
Quaternion YawRotation(float yawDeg);
/// Yaw in degrees (-180, 180] of a direction on the ground plane; 0 for a zero vector.
float YawOf(const Vector3& direction);
/// Rotation whose forward (+z) points along `forward` and whose up is as near `up` as possible.
/// A zero or near-zero forward gives the identity.
Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3(0, 1, 0));
/// Spherical interpolation, t clamped to [0, 1].
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
/// Rotates from `from` toward `to` by at most `maxDegrees`.
Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees);
/// Angle in degrees between two rotations.
float Angle(const Quaternion& a, const Quaternion& b);
/// Unsigned angle in degrees between two vectors; 0 when either is zero.
float AngleBetween(const Vector3& a, const Vector3& b);
/// Signed angle in degrees from `from` to `to` around `axis`.
float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis);
/// The unit vector, or zero when the length is within kEpsilon.
Vector3 SafeNormalize(const Vector3& v);
Vector2 SafeNormalize(const Vector2& v);
float Clamp01(float v);
float Lerp(float a, float b, float t);
Vector3 Lerp(const Vector3& a, const Vector3& b, float t);
/// The shared smoothing rule: value + (target - value) * clamp(dt * rate, 0, 1).
float Smooth(float value, float target, float dt, float rate);
Vector3 Smooth(const Vector3& value, const Vector3& target, float dt, float rate);
/// Moves `current` toward `target` by at most `maxDelta`.
float MoveTowards(float current, float target, float maxDelta);
/// Wraps an angle in degrees to (-180, 180].
float WrapAngle(float deg);
/// The shortest difference from `a` to `b` in degrees, in (-180, 180].
float DeltaAngle(float a, float b);
/// `v` with its y set to 0.
inline Vector3 Flat(const Vector3& v) { return {v.x, 0.0f, v.z}; }
/// Rounds half to even, as the game's number labels do.
float RoundHalfToEven(float v);

}  // namespace math

// ---------------------------------------------------------------------------------------------
// Random: one seeded source per world.
// ---------------------------------------------------------------------------------------------
class Random {
 public:
  explicit Random(uint64_t seed = 1) { SetSeed(seed); }
  void SetSeed(uint64_t seed);
  /// Uniform integer in [a, b); a when b <= a.
  int Range(int a, int b);
  /// Uniform real in [a, b] (both ends included).
  float Range(float a, float b);
  /// Uniform real in [0, 1].
  float Value();
  /// Raw 64 random bits.
  uint64_t Next();

 private:
  uint64_t state_[4]{};
};

// ---------------------------------------------------------------------------------------------
// Events: lists of handlers that a component raises.
// ---------------------------------------------------------------------------------------------

/// A list of handlers. Subscribe returns an id for Unsubscribe. Invoke calls the handlers
/// subscribed when it starts, in subscription order; a handler may change the list.
template <class... Args>
class Event {
 public:
  using Id = uint64_t;
  Id Subscribe(std::function<void(Args...)> handler) {
    handlers_.push_back({++nextId_, std::move(handler)});
    return nextId_;
  }
  void Unsubscribe(Id id) {
    std::erase_if(handlers_, [id](const Entry& e) { return e.id == id; });
  }
  void Clear() { handlers_.clear(); }
  size_t count() const { return handlers_.size(); }
  bool empty() const { return handlers_.empty(); }
  void Invoke(Args... args) {
    const auto copy = handlers_;
    for (auto& e : copy) e.handler(args...);
  }

 private:
  struct Entry {
    Id id;
    std::function<void(Args...)> handler;
  };
  std::vector<Entry> handlers_;
  Id nextId_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Identity and weak references.
// ---------------------------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------------------------
// Transform: position, rotation and scale relative to the parent object.
// ---------------------------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------------------------
// Suspended routines (C++20 coroutines).
// ---------------------------------------------------------------------------------------------
class Routine {
 public:
  struct promise_type;
  using HandleType = std::coroutine_handle<promise_type>;

  /// What a suspended routine waits for.
  struct Wait {
    enum class Kind { NextFrame, GameSeconds, RealSeconds, Until } kind = Kind::NextFrame;
    double until = 0.0;            // deadline for GameSeconds / RealSeconds, set on suspension
    double seconds = 0.0;          // requested duration
    std::function<bool()> predicate;
  };

  struct promise_type {
    Wait wait;
    World* world = nullptr;
    Routine get_return_object() { return Routine(HandleType::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  /// Gives the coroutine handle away (the world takes ownership when started).
  HandleType Release() {
    auto h = handle_;
    handle_ = {};
    return h;
  }

 private:
  explicit Routine(HandleType h) : handle_(h) {}
  HandleType handle_{};
};

namespace detail {
struct WaitAwaiter {
  Routine::Wait wait;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) noexcept;
  void await_resume() const noexcept {}
};
}  // namespace detail

/// Suspends a routine until the next frame.
inline detail::WaitAwaiter NextFrame() { return {Routine::Wait{Routine::Wait::Kind::NextFrame}}; }
/// Suspends a routine for `seconds` of game time.
inline detail::WaitAwaiter WaitSeconds(double seconds) {
  return {Routine::Wait{Routine::Wait::Kind::GameSeconds, 0.0, seconds}};
}
/// Suspends a routine for `seconds` of real time.
inline detail::WaitAwaiter WaitRealSeconds(double seconds) {
  return {Routine::Wait{Routine::Wait::Kind::RealSeconds, 0.0, seconds}};
}
/// Suspends a routine until `predicate` is true (checked once per frame).
/// With g++ 12 a lambda written inside the co_await expression is destroyed twice (a
/// compiler fault with temporaries in co_await), so name the awaiter first:
/// `auto ready = WaitUntil([done] { return *done; }); co_await ready;`.
inline detail::WaitAwaiter WaitUntil(std::function<bool()> predicate) {
  return {Routine::Wait{Routine::Wait::Kind::Until, 0.0, 0.0, std::move(predicate)}};
}

// ---------------------------------------------------------------------------------------------
// Components.
// ---------------------------------------------------------------------------------------------

/// Base class of every behaviour attached to an object. The engine calls the virtual entry
/// points; a component never calls them itself. All calls arrive on the main thread.
class Component {
 public:
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const;
  World& world() const;
  Handle handle() const { return handle_; }

  bool enabled() const { return enabled_; }
  /// Enables or disables this component; OnEnable / OnDisable follow when its object is active.
  void SetEnabled(bool enabled);
  /// Enabled and its object active in the hierarchy.
  bool isActiveAndEnabled() const;
  /// Destroyed, or waiting to be destroyed at the end of this frame.
  bool isDestroyed() const { return destroyed_; }

  /// Schedules `step` to run once after `delay` seconds of game time, under `name`.
  /// Several runs under one name may be pending; each runs once. Pending steps are dropped
  /// when this component is destroyed or its object is deactivated.
  void Invoke(std::string name, double delay, std::function<void()> step);
  /// Drops every pending run of the step `name`.
  void CancelInvoke(std::string_view name);
  /// Drops every pending step of this component.
  void CancelInvoke();
  /// True while a run of `name` is pending.
  bool IsInvoking(std::string_view name) const;

  /// Starts a suspended routine owned by this component. It runs until its first wait at
  /// once, and is dropped when the component is destroyed or its object deactivated.
  void StartRoutine(Routine routine);
  void StopAllRoutines();

 protected:
  Component() = default;

  /// At creation: the first time the object is active in the hierarchy.
  virtual void Awake() {}
  /// Each time the component becomes enabled and active (after Awake).
  virtual void OnEnable() {}
  /// Before the first frame in which the component is enabled and active.
  virtual void Start() {}
  /// Once per frame, in creation order. (The base versions of the three per-frame entry
  /// points note that the class has nothing to do there, so the loop skips it afterwards.)
  virtual void Update() { runsUpdate_ = false; }
  /// Once per frame, after every Update, scheduled step and routine.
  virtual void LateUpdate() { runsLateUpdate_ = false; }
  /// Once per fixed step, before the physics step.
  virtual void FixedUpdate() { runsFixedUpdate_ = false; }
  /// Each time the component stops being enabled and active.
  virtual void OnDisable() {}
  /// Once, when the component is destroyed.
  virtual void OnDestroy() {}
  /// When the object's collider begins touching another one.
  virtual void OnCollisionEnter(const Collision&) {}
  /// When the app is paused or resumed.
  virtual void OnApplicationPause(bool) {}
  /// When the app gains or loses focus.
  virtual void OnApplicationFocus(bool) {}

 private:
  friend class GameObject;
  friend class World;
  GameObject* owner_ = nullptr;
  Handle handle_;
  uint64_t seq_ = 0;  // creation order among all components
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enableCalled_ = false;  // OnEnable ran and OnDisable has not yet
  bool destroyed_ = false;
  bool runsUpdate_ = true;
  bool runsLateUpdate_ = true;
  bool runsFixedUpdate_ = true;
  // Which per-frame lists of the world hold this component (it is listed while enabled and
  // active, and while its class may have work in that entry point).
  bool inUpdateList_ = false;
  bool inLateUpdateList_ = false;
  bool inFixedUpdateList_ = false;
};

// ---------------------------------------------------------------------------------------------
// Objects.
// ---------------------------------------------------------------------------------------------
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
  /// Finds a descendant by a path of names separated by '/' (like "Body/Head").
  GameObject* FindChild(std::string_view path) const;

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
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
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
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    VisitDepthFirst(includeInactive, [&](GameObject& o) {
      for (T* t : o.GetComponents<T>()) out.push_back(t);
      return false;
    });
    return out;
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
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyed_ = false;
};

/// A template builds an object tree with its components and internal references wired.
/// The world makes the root inactive before calling `build`, so nothing in the tree wakes
/// until the caller has configured it and activated the root.
struct Template {
  std::string name;
  std::function<void(GameObject& root)> build;
  explicit operator bool() const { return static_cast<bool>(build); }
};

// ---------------------------------------------------------------------------------------------
// Time.
// ---------------------------------------------------------------------------------------------

/// The world's clocks. Game time is the scaled clock: it advances by frame time, which is the
/// real duration of the frame times the time scale. Real time is unscaled seconds since start.
/// The fixed step is the game-time length of one physics step.
class Time {
 public:
  /// Seconds of game time since the world started.
  double gameTime() const { return gameTime_; }
  /// Game-time duration of the current frame (real frame duration × time scale).
  float deltaTime() const { return deltaTime_; }
  /// Real duration of the current frame.
  float unscaledDeltaTime() const { return unscaledDeltaTime_; }
  /// Real seconds since the world started.
  double realTime() const { return realTime_; }
  float timeScale() const { return timeScale_; }
  /// Sets the global time scale (negative values clamp to 0).
  void SetTimeScale(float scale) { timeScale_ = scale < 0.0f ? 0.0f : scale; }
  /// Game-time length of one physics step.
  float fixedDeltaTime() const { return fixedDeltaTime_; }
  void SetFixedDeltaTime(float step) { fixedDeltaTime_ = step; }
  int targetFrameRate() const { return targetFrameRate_; }
  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  int vSyncCount() const { return vSyncCount_; }
  void SetVSyncCount(int count) { vSyncCount_ = count; }
  uint64_t frameCount() const { return frameCount_; }

 private:
  friend class World;
  double gameTime_ = 0.0;
  double realTime_ = 0.0;
  float deltaTime_ = 0.0f;
  float unscaledDeltaTime_ = 0.0f;
  float timeScale_ = 1.0f;
  float fixedDeltaTime_ = 0.02f;
  int targetFrameRate_ = -1;
  int vSyncCount_ = 1;
  uint64_t frameCount_ = 0;
};

/// The platform services that the app supplies to a world. Each may be absent; game code
/// checks before use. The world does not own them.
struct Services {
  IPhysicsWorld* physics = nullptr;
  IAudioDevice* audio = nullptr;
  const IClipLibrary* clips = nullptr;
  IInput* input = nullptr;
  IHttpClient* http = nullptr;
  ISettingsStore* settings = nullptr;
  IDeviceInfo* device = nullptr;
  IRoomClientFactory* rooms = nullptr;
  INotificationService* notifications = nullptr;
  IStoreReview* storeReview = nullptr;
  IStatistics* statistics = nullptr;
  IResources* resources = nullptr;
  IEffectsBackend* effects = nullptr;
  /// The player's mix: gains (0 to 1) of the audio sources marked as music and of all others.
  float musicVolume = 1.0f;
  float effectsVolume = 1.0f;
};

/// An asynchronous load of a view (scene) added beside the ones already loaded.
struct SceneLoad {
  std::string name;
  bool isDone = false;
};

// ---------------------------------------------------------------------------------------------
// World: owns every object, runs the frame loop.
// ---------------------------------------------------------------------------------------------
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
    GameObject* o = slot.object.get();
    return slot.generation == h.generation && o && !o->isDestroyed() ? o : nullptr;
  }
  Component* GetComponentByHandle(Handle h) const {
    if (h.index >= componentSlots_.size()) return nullptr;
    const ComponentSlot& slot = componentSlots_[h.index];
    Component* c = slot.component;
    return slot.generation == h.generation && c && !c->isDestroyed() ? c : nullptr;
  }

  /// First live object with this name; inactive ones only when `includeInactive`.
  GameObject* Find(std::string_view name, bool includeInactive = false) const;
  GameObject* FindWithTag(std::string_view tag, bool includeInactive = false) const;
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
    CollectComponents(typeid(T), &IsA<T>, includeInactive, [&out](Component* c) { out.push_back(dynamic_cast<T*>(c)); });
    return out;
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

  // Internal plumbing used by Component and GameObject.
  void ScheduleStep(Component& owner, std::string name, double delay, std::function<void()> step);
  void CancelSteps(const Component& owner, std::string_view name, bool all);
  bool HasStep(const Component& owner, std::string_view name) const;
  void AddRoutine(Component& owner, Routine routine);
  void DropRoutines(const Component& owner);
  void OnObjectDeactivated(GameObject& obj);

 /// The world's internals (slots, queues, indexes); opaque outside the engine.
  struct Impl;

 private:
  friend class GameObject;
  friend class Component;
  template <class T>
  static bool IsA(const Component* c) {
    return dynamic_cast<const T*>(c) != nullptr;
  }
  using TypeTest = bool (*)(const Component*);
  Component* FindFirstComponent(const std::type_info& query, TypeTest test, bool includeInactive) const;
  void CollectComponents(const std::type_info& query, TypeTest test, bool includeInactive,
                         const std::function<void(Component*)>& out) const;
  GameObject* RawObject(Handle h) const;
  void FlushDestroyed();
  /// Puts a component that just became enabled and active on the per-frame lists.
  void Enlist(Component& c);
  // Slots: generation 0 is never handed out, so a default handle never matches.
  struct ObjectSlot {
    std::unique_ptr<GameObject> object;
    uint32_t generation = 1;
  };
  struct ComponentSlot {
    Component* component = nullptr;
    uint32_t generation = 1;
  };
  std::vector<ObjectSlot> objectSlots_;
  std::vector<ComponentSlot> componentSlots_;
  std::unique_ptr<Impl> impl_;
  Time time_;
  Random random_;
  Services services_;
  std::string activeScene_;
  std::string buildingScene_;
};

inline GameObject* ObjectRef::get() const { return world_ ? world_->GetObject(handle_) : nullptr; }
inline Component* ComponentRefBase::getBase() const { return world_ ? world_->GetComponentByHandle(handle_) : nullptr; }

}  // namespace zf
