#pragma once
// The base class of every behaviour attached to an object, and its entry points.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/handle.h"
#include "engine/inline_function.h"
#include "engine/routine.h"

namespace zf {

class GameObject;
class Transform;
class World;
struct Collision;

/// Base class of every behaviour attached to an object. The engine calls the virtual entry
/// points; a component never calls them itself. All calls arrive on the main thread.
class Component {
 public:
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const { return *transform_; }
  World& world() const { return *world_; }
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
  void Invoke(std::string name, double delay, InlineFunction step);
  /// Drops every pending run of the step `name`.
  void CancelInvoke(std::string_view name);
  /// Drops every pending step of this component.
  void CancelInvoke();
  /// True while a run of `name` is pending.
  bool IsInvoking(std::string_view name) const;

  /// Takes this component off the frame's Update calls (false) or puts it back on (true), for
  /// a component that has nothing to follow until one of its own operations gives it work.
  /// Put back on, it is called from the next Update pass on, or still in the current one when
  /// that pass has not reached it yet (a component leaves the pass only when it is reached).
  void SetUpdating(bool on);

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
  // The owner's world and transform, which never change: kept here so that the accessors
  // every component calls all the time are one load.
  World* world_ = nullptr;
  Transform* transform_ = nullptr;
  Handle handle_;
  uint64_t seq_ = 0;  // creation order among all components
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enableCalled_ = false;  // OnEnable ran and OnDisable has not yet
  bool destroyed_ = false;
  bool runsUpdate_ = true;  // cleared by the base Update, or by SetUpdating(false)
  bool runsLateUpdate_ = true;
  bool runsFixedUpdate_ = true;
  // Which per-frame lists of the world hold this component (it is listed while enabled and
  // active, and while its class may have work in that entry point).
  bool inUpdateList_ = false;
  bool inLateUpdateList_ = false;
  bool inFixedUpdateList_ = false;
};

}  // namespace zf
