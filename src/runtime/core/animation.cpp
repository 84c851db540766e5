/*
 * Runs a controller's state machine and keeps the clock of the playing clip and of the one fading
 * out. Update passes the frame time to Advance, which first lets a transition switch states, then
 * moves time on and fires the events it passed. Parameter setters feed the values that transition
 * conditions read, while Play and CrossFade switch directly. These switches all go through Enter.
 */
#include <cmath>

#include "platform/animation.h"

namespace zf {

const AnimationClip* AnimatorController::FindClip(std::string_view name) const {
  for (auto& c : clips)
    if (c.name == name) return &c;
  return nullptr;
}

const AnimatorState* AnimatorController::FindState(std::string_view name) const {
  for (auto& s : states)
    if (s.name == name) return &s;
  return nullptr;
}

// The flag is set only once a controller is present, so Advance can retry later. Declared
// parameters take their defaults and the default state is entered, so a value or Play call meant
// to last has to come afterwards.
void Animator::Awake() {
  if (initialised_ || !controller) return;
  initialised_ = true;
  for (auto& p : controller->parameters) values_[p.name] = Value{p.type, p.defaultValue};
  if (const AnimatorState* s = controller->FindState(controller->defaultState)) Enter(*s, 0.0f, 0.0f);
}

namespace {
// Parameters that the controller does not declare are still kept, so that code and a
// controller built later agree; their type follows the first write.
}

void Animator::SetBool(std::string_view name, bool v) {
  auto& val = values_[std::string(name)];
  if (val.type == ParameterType::Float && val.f == 0.0f) val.type = ParameterType::Bool;
  val.f = v ? 1.0f : 0.0f;
}
void Animator::SetFloat(std::string_view name, float v) { values_[std::string(name)].f = v; }
void Animator::SetInteger(std::string_view name, int v) {
  auto& val = values_[std::string(name)];
  val.type = ParameterType::Int;
  val.f = static_cast<float>(v);
}
void Animator::SetTrigger(std::string_view name) {
  auto& val = values_[std::string(name)];
  val.type = ParameterType::Trigger;
  val.f = 1.0f;
}
void Animator::ResetTrigger(std::string_view name) {
  auto it = values_.find(name);
  if (it != values_.end()) it->second.f = 0.0f;
}
bool Animator::GetBool(std::string_view name) const {
  auto it = values_.find(name);
  return it != values_.end() && it->second.f != 0.0f;
}
float Animator::GetFloat(std::string_view name) const {
  auto it = values_.find(name);
  return it != values_.end() ? it->second.f : 0.0f;
}
// Values are held as floats whatever their type, so this rounds: 2.6 reads as 3, where a cast
// would give 2.
int Animator::GetInteger(std::string_view name) const {
  auto it = values_.find(name);
  return it != values_.end() ? static_cast<int>(std::lround(it->second.f)) : 0;
}
bool Animator::HasParameter(std::string_view name) const {
  if (!controller) return false;
  for (auto& p : controller->parameters)
    if (p.name == name) return true;
  return false;
}

void Animator::Enter(const AnimatorState& s, float normalizedTime, float fade) {
  // A fade needs a clip to fade from, otherwise the switch is immediate. A fade begun during
  // another drops the older outgoing clip, since only one is kept.
  if (fade > 0.0f && !current_.clip.empty()) {
    previous_ = current_;
    fadeDuration_ = fade;
    fadeElapsed_ = 0.0f;
  } else {
    previous_ = Playing{};
    fadeDuration_ = 0.0f;
    fadeElapsed_ = 0.0f;
  }
  current_ = Playing{};
  current_.state = s.name;
  current_.clip = s.clip;
  current_.stateSpeed = s.speed;
  current_.speedParameter = s.speedParameter;
  const AnimationClip* clip = controller ? controller->FindClip(s.clip) : nullptr;
  // The floor keeps later divisions and fmod away from zero. A state whose clip is not found is
  // timed as a one-second clip that does not loop.
  current_.length = clip ? std::max(clip->length, 0.001f) : 1.0f;
  current_.loop = clip ? clip->loop : false;
  current_.time = normalizedTime * current_.length;
}

void Animator::Play(std::string_view stateOrClip, float normalizedTime) {
  if (!controller) return;
  if (const AnimatorState* s = controller->FindState(stateOrClip)) {
    Enter(*s, normalizedTime, 0.0f);
    return;
  }
  for (auto& s : controller->states)
    if (s.clip == stateOrClip) {
      Enter(s, normalizedTime, 0.0f);
      return;
    }
  Log::Warning("Animator: no state or clip named " + std::string(stateOrClip));
}

void Animator::CrossFade(std::string_view stateOrClip, float duration) {
  if (!controller) return;
  if (const AnimatorState* s = controller->FindState(stateOrClip)) Enter(*s, 0.0f, duration);
}

float Animator::normalizedTime() const { return current_.length > 0 ? current_.time / current_.length : 0.0f; }

float Animator::blendWeight() const {
  if (!isInTransition()) return 1.0f;
  // Grows from 0 to 1: 0.1 s into a 0.4 s fade gives 0.25.
  return std::clamp(fadeElapsed_ / fadeDuration_, 0.0f, 1.0f);
}

void Animator::EvaluateTransitions() {
  if (!controller) return;
  for (const auto& t : controller->transitions) {
    if (!t.from.empty() && t.from != current_.state) continue;
    // An empty from matches whichever state is current. Without this check such a transition would
    // restart its own target on each frame its conditions hold.
    if (t.from.empty() && t.to == current_.state && !t.canTransitionToSelf) continue;
    if (t.hasExitTime && normalizedTime() < t.exitTime) continue;
    bool ok = true;
    for (const auto& c : t.conditions) {
      auto it = values_.find(c.parameter);
      // A parameter without a value counts as 0, so IfNot passes on it.
      const float v = it != values_.end() ? it->second.f : 0.0f;
      switch (c.mode) {
        case ConditionMode::If: ok = v != 0.0f; break;
        case ConditionMode::IfNot: ok = v == 0.0f; break;
        case ConditionMode::Greater: ok = v > c.threshold; break;
        case ConditionMode::Less: ok = v < c.threshold; break;
        case ConditionMode::Equals: ok = std::lround(v) == std::lround(c.threshold); break;
        case ConditionMode::NotEqual: ok = std::lround(v) != std::lround(c.threshold); break;
      }
      if (!ok) break;
    }
    if (!ok) continue;
    const AnimatorState* to = controller->FindState(t.to);
    if (!to) continue;
    // Triggers are used up only here, once the target is known to exist, so a transition that
    // fails earlier leaves them set for a later frame.
    for (const auto& c : t.conditions) {
      auto it = values_.find(c.parameter);
      if (it != values_.end() && it->second.type == ParameterType::Trigger) it->second.f = 0.0f;
    }
    Enter(*to, 0.0f, t.duration);
    return;  // one transition per frame
  }
}

// The range includes from but not to, so an event on the boundary of two frames fires once, in the
// later one. Receivers are offered an event in turn until one returns true.
void Animator::FireEvents(const AnimationClip& clip, float from, float to, bool wrapped) {
  if (clip.events.empty()) return;
  auto receivers = gameObject().GetComponents<IAnimationEventReceiver>();
  if (receivers.empty()) return;
  auto fire = [&](float a, float b) {
    for (const auto& e : clip.events)
      if (e.time >= a && e.time < b)
        for (auto* r : receivers)
          if (r->OnAnimationEvent(e.functionName, e.stringParameter)) break;
  };
  // With a length of 1, a step of 0.2 from 0.9 arrives as to = 0.1: events from 0.9 to the end
  // fire first, then those before 0.1. The margin admits an event at exactly 1.
  if (wrapped) {
    fire(from, clip.length + 1e-6f);
    fire(0.0f, to);
  } else {
    fire(from, to);
  }
}

void Animator::Advance(float dt) {
  if (!controller) return;
  if (!initialised_) Awake();
  EvaluateTransitions();
  if (isInTransition()) {
    fadeElapsed_ += dt;
    previous_.time += dt * speed * previous_.stateSpeed;
    if (previous_.loop && previous_.length > 0) previous_.time = std::fmod(previous_.time, previous_.length);
  }
  const float mult = current_.speedParameter.empty() ? 1.0f : GetFloat(current_.speedParameter);
  const float step = dt * speed * current_.stateSpeed * mult;
  const float from = current_.time;
  float to = from + step;
  bool wrapped = false;
  if (current_.loop) {
    if (to >= current_.length) {
      to = std::fmod(to, current_.length);
      wrapped = true;
    }
  } else {
    // Stopping just past the end lets the event range, which leaves out its upper bound, still
    // cover an event at the clip's last instant.
    to = std::min(to, current_.length + 1e-4f);
  }
  current_.time = to;
  if (const AnimationClip* clip = controller->FindClip(current_.clip)) {
    if (!current_.loop && from >= clip->length) return;
    FireEvents(*clip, from, to, wrapped);
  }
}

void Animator::Update() { Advance(world().time().deltaTime()); }

}  // namespace zf
