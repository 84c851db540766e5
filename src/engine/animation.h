#pragma once
// Animation controllers: named bool, float, integer and trigger parameters drive a state
// machine of clips; clips raise events that call a component's operation with a text
// argument. The engine advances the clock and fires the events; the renderer poses the
// avatars from the state (clip name, time, blend).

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

class Animator : public Component {
 public:
  std::shared_ptr<const AnimatorController> controller;
  /// Multiplies the playback speed of every state.
  float speed = 1.0f;

  void SetBool(std::string_view name, bool v);
  void SetFloat(std::string_view name, float v);
  void SetInteger(std::string_view name, int v);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool GetBool(std::string_view name) const;
  float GetFloat(std::string_view name) const;
  int GetInteger(std::string_view name) const;
  /// True when the controller declares the parameter.
  bool HasParameter(std::string_view name) const;

  /// Jumps to a state (by state name, or by clip name when no state has that name).
  void Play(std::string_view stateOrClip, float normalizedTime = 0.0f);
  /// Cross-fades to a state over `duration` seconds.
  void CrossFade(std::string_view stateOrClip, float duration);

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
  };
  Value& Slot(std::string_view name);
  Value* Find(std::string_view name);
  const Value* Find(std::string_view name) const;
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
  int currentStateIndex_ = -1;
  Playing current_;
  Playing previous_;
  float fadeDuration_ = 0.0f;
  float fadeElapsed_ = 0.0f;
  bool initialised_ = false;
};

}  // namespace zf
