#pragma once
// Animation controllers: named bool, float, integer and trigger parameters drive a state
// machine of clips; clips raise events that call a component's operation with a text
// argument. The engine advances the clock and fires the events; the renderer poses the
// avatars from the state (clip name, time, blend).

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace zf {

struct AnimationEvent {
  float time = 0.0f;            // seconds into the clip
  std::string functionName;     // e.g. "KickBall"
  std::string stringParameter;  // e.g. "Left"
};

struct AnimationClip {
  std::string name;
  float length = 1.0f;  // seconds at speed 1
  bool loop = false;
  std::vector<AnimationEvent> events;
};

enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
  std::string parameter;
  ConditionMode mode = ConditionMode::If;
  float threshold = 0.0f;
};

struct AnimatorTransition {
  std::string from;  // "" means from any state
  std::string to;
  std::vector<AnimatorCondition> conditions;  // all must hold; triggers are consumed
  /// When set, the transition waits until the source state reached `exitTime` (normalised).
  bool hasExitTime = false;
  float exitTime = 1.0f;
  float duration = 0.1f;  // cross-fade in seconds
  /// An any-state transition may go to the state it is already in.
  bool canTransitionToSelf = false;
};

struct AnimatorState {
  std::string name;
  std::string clip;
  float speed = 1.0f;
  /// A float parameter that multiplies the speed, or "".
  std::string speedParameter;
};

enum class ParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
  std::string name;
  ParameterType type = ParameterType::Float;
  float defaultValue = 0.0f;
};

/// The shared description of a state machine. Built once per avatar kind and shared.
struct AnimatorController {
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimationClip> clips;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;
  std::string defaultState;

  const AnimationClip* FindClip(std::string_view name) const;
  const AnimatorState* FindState(std::string_view name) const;
};

/// Receives the events of the clips played by an Animator on the same object.
class IAnimationEventReceiver {
 public:
  virtual ~IAnimationEventReceiver() = default;
  /// Returns true when it handled `function`.
  virtual bool OnAnimationEvent(std::string_view function, std::string_view argument) = 0;
};

/// A parameter name turned into a number once (`Animator::ParameterId("Speed")`), so that the
/// per-frame writes and reads need no string compare. The same name gives the same id in every
/// animator.
struct AnimatorParameterId {
  int value = -1;
  friend bool operator==(AnimatorParameterId a, AnimatorParameterId b) { return a.value == b.value; }
};

class Animator : public Component {
 public:
  std::shared_ptr<const AnimatorController> controller;
  /// Multiplies the playback speed of every state.
  float speed = 1.0f;

  /// The id of a parameter name; obtain it once (a component's field or a constant), not per frame.
  static AnimatorParameterId ParameterId(std::string_view name);

  void SetBool(std::string_view name, bool v);
  void SetFloat(std::string_view name, float v);
  void SetInteger(std::string_view name, int v);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool GetBool(std::string_view name) const;
  float GetFloat(std::string_view name) const;
  int GetInteger(std::string_view name) const;
  /// The same by id; an id that was never obtained from ParameterId() is ignored (reads give 0).
  /// Writing the value a parameter already has costs a compare.
  void SetBool(AnimatorParameterId id, bool v) {
    if (Value* slot = Slot(id)) ApplyBool(*slot, v);
  }
  void SetFloat(AnimatorParameterId id, float v) {
    if (Value* slot = Slot(id)) Write(*slot, v);
  }
  void SetInteger(AnimatorParameterId id, int v) {
    if (Value* slot = Slot(id)) ApplyInteger(*slot, v);
  }
  void SetTrigger(AnimatorParameterId id) {
    if (Value* slot = Slot(id)) ApplyTrigger(*slot);
  }
  void ResetTrigger(AnimatorParameterId id) {
    if (Value* v = Find(id)) Write(*v, 0.0f);
  }
  bool GetBool(AnimatorParameterId id) const {
    const Value* v = Find(id);
    return v && v->f != 0.0f;
  }
  float GetFloat(AnimatorParameterId id) const {
    const Value* v = Find(id);
    return v ? v->f : 0.0f;
  }
  int GetInteger(AnimatorParameterId id) const {
    const Value* v = Find(id);
    return v ? static_cast<int>(std::lround(v->f)) : 0;
  }

  /// Jumps to a state (by state name, or by clip name when no state has that name).
  void Play(std::string_view stateOrClip, float normalizedTime = 0.0f);

  const std::string& currentState() const { return current_.state; }
  const std::string& currentClip() const { return current_.clip; }
  /// Seconds into the current clip (wrapped for loops).
  float currentTime() const { return current_.time; }
  float normalizedTime() const;
  /// During a cross-fade: the state being left, its time and the weight of the new one.
  const std::string& previousClip() const { return previous_.clip; }
  float previousTime() const { return previous_.time; }
  float blendWeight() const;
  bool isInTransition() const { return fadeDuration_ > 0.0f && fadeElapsed_ < fadeDuration_; }

  /// Advances by `dt` seconds: transitions, time, events. The engine calls it every frame;
  /// tests may call it directly.
  void Advance(float dt);

 protected:
  void Awake() override;
  void Update() override;

 private:
  struct Playing {
    std::string state;
    std::string clip;
    float time = 0.0f;
    float length = 1.0f;
    bool loop = false;
    float stateSpeed = 1.0f;
    std::string speedParameter;
    AnimatorParameterId speedId;              // of speedParameter
    const AnimationClip* clipData = nullptr;  // in clipOwner's clips
    const AnimatorController* clipOwner = nullptr;
  };
  void Enter(const AnimatorState& s, float normalizedTime, float fade);
  void EvaluateTransitions();
  void FireEvents(const AnimationClip& clip, float from, float to, bool wrapped);
  struct Value {
    ParameterType type = ParameterType::Float;
    float f = 0.0f;
  };
  // Transitions with their parameters and states resolved to indices, made once.
  struct Resolved {
    int from = -1;  // -1: any state
    int to = -1;
    struct Condition {
      int parameter;
      ConditionMode mode;
      float threshold;
    };
    std::vector<Condition> conditions;
    const AnimatorTransition* source = nullptr;
    uint64_t parameterMask = 0;  // ParameterBit of each condition's parameter
    bool hasExitTime = false;
  };
  // Per state, what its transitions read: the union of their masks, and the earliest exit
  // time one of them waits for (infinity for none).
  struct StateWatch {
    uint64_t parameterMask = 0;
    float firstExitTime = std::numeric_limits<float>::infinity();
  };
  std::vector<StateWatch> watchByState_;
  // The current state's first exit time (infinity before the transitions are resolved).
  float currentFirstExitTime_ = std::numeric_limits<float>::infinity();
  void WatchCurrentState();
  // The parameters any transition reads (ParameterBit of each); a change of another one is
  // not noted, since it cannot turn a transition true.
  uint64_t readParameters_ = 0;
  // One bit per value slot; the slots past the 63rd share the last bit.
  static uint64_t ParameterBit(size_t slot) { return uint64_t{1} << std::min<size_t>(slot, 63); }
  Value& Slot(std::string_view name);
  Value* Find(std::string_view name);
  const Value* Find(std::string_view name) const;
  // The value slot of an id, made on its first use.
  Value* Slot(AnimatorParameterId id) {
    const int i = SlotIndex(id);
    return i >= 0 ? &values_[i] : SlotOfNewId(id);
  }
  Value* SlotOfNewId(AnimatorParameterId id);
  int SlotIndex(AnimatorParameterId id) const {
    // A negative id turns into a huge index, so one compare covers both ends.
    return static_cast<size_t>(static_cast<unsigned>(id.value)) < slotOfId_.size() ? slotOfId_[id.value] : -1;
  }
  const Value* Find(AnimatorParameterId id) const {
    const int i = SlotIndex(id);
    return i >= 0 ? &values_[i] : nullptr;
  }
  Value* Find(AnimatorParameterId id) {
    const int i = SlotIndex(id);
    return i >= 0 ? &values_[i] : nullptr;
  }
  int AddSlot(std::string_view name, AnimatorParameterId id);
  /// Writes a value; a change of a parameter that a transition reads makes the next frame
  /// evaluate the transitions that read it.
  void Write(Value& slot, float f) {
    // Compared as bits: -0 differs from 0, and a NaN written again over itself is no change
    // (the conditions read the same value either way).
    if (std::bit_cast<uint32_t>(slot.f) != std::bit_cast<uint32_t>(f))
      changedParameters_ |= ParameterBit(static_cast<size_t>(&slot - values_.data())) & readParameters_;
    slot.f = f;
  }
  const AnimationClip* ClipOf(const Playing& p) const;
  void ApplyBool(Value& slot, bool v) {
    if (slot.type == ParameterType::Float && slot.f == 0.0f) slot.type = ParameterType::Bool;
    Write(slot, v ? 1.0f : 0.0f);
  }
  void ApplyInteger(Value& slot, int v) {
    slot.type = ParameterType::Int;
    Write(slot, static_cast<float>(v));
  }
  void ApplyTrigger(Value& slot) {
    slot.type = ParameterType::Trigger;
    Write(slot, 1.0f);
  }
  void Resolve();
  // Parameter names to value slots: a short flat list, faster than a map for the dozen
  // names an avatar has.
  std::vector<std::pair<std::string, int>> index_;
  int IndexOf(std::string_view name) const;
  // The components on this object that take clip events, found once.
  std::vector<IAnimationEventReceiver*> receivers_;
  size_t receiversFor_ = static_cast<size_t>(-1);
  std::vector<Value> values_;
  std::vector<Resolved> resolved_;
  // Per state, the transitions that can leave it (any-state ones included), in order.
  std::vector<std::vector<const Resolved*>> byState_;
  // Global parameter id to value slot, -1 for none.
  std::vector<int> slotOfId_;
  // What happened since the last evaluation of the transitions: a new state (every transition
  // is evaluated), or writes that changed these parameters (only the transitions that read
  // them, and those waiting for an exit time, can have turned true).
  bool stateChanged_ = true;
  uint64_t changedParameters_ = 0;
  int currentStateIndex_ = -1;
  Playing current_;
  Playing previous_;
  float fadeDuration_ = 0.0f;
  float fadeElapsed_ = 0.0f;
  bool initialised_ = false;
};

}  // namespace zf
