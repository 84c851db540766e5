/*
 * Runs an animator's state machine: parameters go in, transitions pick the current state, and clip
 * events come out. Awake fills the parameter slots, has Resolve turn the controller's named
 * transitions into indexed tables, and enters the default state. After that, Advance first
 * evaluates transitions, then moves the fade and the clip clock, then fires the events passed.
 * Change flags and cached exit times let it skip evaluations that could not give a new answer, so
 * code that alters state or parameters must keep them up to date.
 */
#include <cmath>
#include <mutex>

#include "engine/animation.h"

namespace zf {

namespace {
// Parameter names and their ids, shared by every animator; looked up when a component starts,
// not per frame, and locked since tools may start animators on other threads.
struct ParameterNames {
  std::mutex mutex;
  std::map<std::string, int, std::less<>> ids;
  std::vector<std::string> names;
};
ParameterNames& Names() {
  static ParameterNames names;
  return names;
}
}  // namespace

// Ids are handed out in order from 0 and not removed, so an id doubles as an index into `names`
// and stays the same for every animator.
AnimatorParameterId Animator::ParameterId(std::string_view name) {
  ParameterNames& n = Names();
  std::lock_guard lock(n.mutex);
  if (auto it = n.ids.find(name); it != n.ids.end()) return {it->second};
  const int id = static_cast<int>(n.names.size());
  n.names.emplace_back(name);
  n.ids.emplace(std::string(name), id);
  return {id};
}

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

void Animator::Awake() {
  // Without a controller the flag stays unset, so Advance tries again on a later frame.
  if (initialised_ || !controller) return;
  initialised_ = true;
  // Declared parameters come first so that Resolve finds them with their types. A value written to
  // one of them earlier is replaced by its default here.
  for (auto& p : controller->parameters) Slot(p.name) = Value{p.type, p.defaultValue};
  Resolve();
  // Enter reads the watch tables, so it has to follow Resolve.
  if (const AnimatorState* s = controller->FindState(controller->defaultState)) Enter(*s, 0.0f, 0.0f);
}

int Animator::IndexOf(std::string_view name) const {
  for (const auto& [n, i] : index_)
    if (n.size() == name.size() && n == name) return i;
  return -1;
}

Animator::Value& Animator::Slot(std::string_view name) {
  const int i = IndexOf(name);
  if (i >= 0) return values_[i];
  // Parameters the controller does not declare are kept too, so that code and a controller
  // built later agree; their type follows the first write.
  return values_[AddSlot(name, ParameterId(name))];
}

// Gives an id that has no slot in this animator its slot, or returns null for an id that was not
// handed out. It does not look for an existing slot, so callers must have done that.
Animator::Value* Animator::SlotOfNewId(AnimatorParameterId id) {
  if (id.value < 0) return nullptr;
  std::string name;
  {
    ParameterNames& n = Names();
    std::lock_guard lock(n.mutex);
    if (id.value >= static_cast<int>(n.names.size())) return nullptr;
    // The name is copied under the lock because another thread may grow the table and move its
    // strings.
    name = n.names[id.value];
  }
  return &values_[AddSlot(name, id)];
}

int Animator::AddSlot(std::string_view name, AnimatorParameterId id) {
  const int slot = static_cast<int>(values_.size());
  index_.emplace_back(std::string(name), slot);
  values_.push_back({});
  // Ids are shared but slots are per animator, so the gaps are filled with -1. With three slots
  // taken, id 7 gets slot 3, and the table grows to 8 entries.
  if (id.value >= static_cast<int>(slotOfId_.size())) slotOfId_.resize(id.value + 1, -1);
  slotOfId_[id.value] = slot;
  return slot;
}

Animator::Value* Animator::Find(std::string_view name) {
  const int i = IndexOf(name);
  return i >= 0 ? &values_[i] : nullptr;
}
const Animator::Value* Animator::Find(std::string_view name) const {
  const int i = IndexOf(name);
  return i >= 0 ? &values_[i] : nullptr;
}

void Animator::Resolve() {
  resolved_.clear();
  auto stateIndex = [&](const std::string& name) {
    for (size_t i = 0; i < controller->states.size(); ++i)
      if (controller->states[i].name == name) return static_cast<int>(i);
    return -1;
  };
  for (const auto& t : controller->transitions) {
    Resolved r;
    // Here -1 means "from any state", which is why the next check must drop a named source that
    // was not found: it would otherwise apply everywhere.
    r.from = t.from.empty() ? -1 : stateIndex(t.from);
    r.to = stateIndex(t.to);
    if (r.to < 0 || (!t.from.empty() && r.from < 0)) continue;
    for (const auto& c : t.conditions) {
      // Creates the slot if the controller did not declare the parameter, so that IndexOf below
      // cannot give -1.
      Slot(c.parameter);
      r.conditions.push_back({IndexOf(c.parameter), c.mode, c.threshold});
    }
    // This points into the controller's own list, so the tables must be resolved again if that
    // list changes.
    r.source = &t;
    resolved_.push_back(std::move(r));
  }
  readParameters_ = 0;
  for (Resolved& r : resolved_) {
    for (const auto& c : r.conditions) r.parameterMask |= ParameterBit(static_cast<size_t>(c.parameter));
    r.hasExitTime = r.source->hasExitTime;
    readParameters_ |= r.parameterMask;
  }
  byState_.assign(controller->states.size(), {});
  watchByState_.assign(controller->states.size(), {});
  // Pointers into `resolved_` are taken only now that it has stopped growing. Controller order is
  // kept within each state, and it decides which transition wins when several are true.
  for (const Resolved& r : resolved_)
    for (size_t st = 0; st < byState_.size(); ++st)
      if (r.from < 0 || r.from == static_cast<int>(st)) {
        byState_[st].push_back(&r);
        StateWatch& watch = watchByState_[st];
        watch.parameterMask |= r.parameterMask;
        // The earliest exit time is enough for the quick test: before it, no exit-time transition
        // of this state can fire.
        if (r.hasExitTime) watch.firstExitTime = std::min(watch.firstExitTime, r.source->exitTime);
      }
  stateChanged_ = true;
  WatchCurrentState();
}

// Caches the current state's earliest exit time for Advance. An unknown state gets infinity, so
// the clock alone does not trigger an evaluation.
void Animator::WatchCurrentState() {
  const bool known = currentStateIndex_ >= 0 && currentStateIndex_ < static_cast<int>(watchByState_.size());
  currentFirstExitTime_ =
      known ? watchByState_[currentStateIndex_].firstExitTime : std::numeric_limits<float>::infinity();
}

void Animator::SetBool(std::string_view name, bool v) { ApplyBool(Slot(name), v); }
void Animator::SetFloat(std::string_view name, float v) { Write(Slot(name), v); }
void Animator::SetInteger(std::string_view name, int v) { ApplyInteger(Slot(name), v); }
void Animator::SetTrigger(std::string_view name) { ApplyTrigger(Slot(name)); }
// Unlike the setters, this and the getters do not create a slot; a missing parameter reads as
// false or 0.
void Animator::ResetTrigger(std::string_view name) {
  if (Value* v = Find(name)) Write(*v, 0.0f);
}
bool Animator::GetBool(std::string_view name) const {
  const Value* v = Find(name);
  return v && v->f != 0.0f;
}
float Animator::GetFloat(std::string_view name) const {
  const Value* v = Find(name);
  return v ? v->f : 0.0f;
}
int Animator::GetInteger(std::string_view name) const {
  const Value* v = Find(name);
  // Values are stored as floats and rounded, not truncated: 2.6 reads as 3.
  return v ? static_cast<int>(std::lround(v->f)) : 0;
}

// Makes `s` current, fading from the old state when `fade` is positive and there is a clip to fade
// from, else cutting. Entering during a fade keeps only the state that was current; the one
// already fading out is dropped.
void Animator::Enter(const AnimatorState& s, float normalizedTime, float fade) {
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
  // The index comes from the address, so `s` must be an element of this controller's `states`, not
  // a copy.
  currentStateIndex_ = controller ? static_cast<int>(&s - controller->states.data()) : -1;
  WatchCurrentState();
  current_.state = s.name;
  current_.clip = s.clip;
  current_.stateSpeed = s.speed;
  current_.speedParameter = s.speedParameter;
  if (!s.speedParameter.empty()) current_.speedId = ParameterId(s.speedParameter);
  const AnimationClip* clip = controller ? controller->FindClip(s.clip) : nullptr;
  current_.clipData = clip;
  current_.clipOwner = controller.get();
  stateChanged_ = true;
  // The minimum keeps a zero-length clip from causing a division by zero. A state without a clip
  // runs as one second, unlooped, so exit times still work.
  current_.length = clip ? std::max(clip->length, 0.001f) : 1.0f;
  current_.loop = clip ? clip->loop : false;
  current_.time = normalizedTime * current_.length;
}

// State names win over clip names, and the first state using the clip is taken. The switch is a
// cut without a fade.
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

float Animator::normalizedTime() const { return current_.length > 0 ? current_.time / current_.length : 0.0f; }

float Animator::blendWeight() const {
  if (!isInTransition()) return 1.0f;
  return std::clamp(fadeElapsed_ / fadeDuration_, 0.0f, 1.0f);
}

const AnimationClip* Animator::ClipOf(const Playing& p) const {
  // The stored pointer belongs to the controller it came from; after a controller swap the clip is
  // looked up again by name.
  if (p.clipOwner == controller.get()) return p.clipData;
  return controller ? controller->FindClip(p.clip) : nullptr;
}

void Animator::EvaluateTransitions() {
  if (!controller || currentStateIndex_ < 0 || currentStateIndex_ >= static_cast<int>(byState_.size())) return;
  // The last evaluation found every transition of this state false; one stays false until a
  // parameter it reads changes or, with an exit time, the clock moves on. Skipping the others
  // gives the same answer as evaluating all of them every frame.
  const bool all = stateChanged_;
  const uint64_t changed = changedParameters_;
  // Cleared before the loop, so that the flag Enter sets below survives and the new state's
  // transitions are all checked next time.
  stateChanged_ = false;
  changedParameters_ = 0;
  const StateWatch& watch = watchByState_[currentStateIndex_];
  if (!all && !(watch.parameterMask & changed) && normalizedTime() < watch.firstExitTime) return;
  for (const Resolved* rp : byState_[currentStateIndex_]) {
    const Resolved& r = *rp;
    if (!all && !r.hasExitTime && !(r.parameterMask & changed)) continue;
    // Only any-state transitions are held back here; one that names its own state as source may
    // restart it.
    if (r.from < 0 && r.to == currentStateIndex_ && !r.source->canTransitionToSelf) continue;
    if (r.source->hasExitTime && normalizedTime() < r.source->exitTime) continue;
    // With no conditions this stays true, so a transition with just an exit time of 0.9 on a 2 s
    // clip fires once the clock reaches 1.8 s.
    bool ok = true;
    for (const auto& c : r.conditions) {
      const float v = values_[c.parameter].f;
      switch (c.mode) {
        case ConditionMode::If:
          ok = v != 0.0f;
          break;
        case ConditionMode::IfNot:
          ok = v == 0.0f;
          break;
        case ConditionMode::Greater:
          ok = v > c.threshold;
          break;
        case ConditionMode::Less:
          ok = v < c.threshold;
          break;
        case ConditionMode::Equals:
          ok = std::lround(v) == std::lround(c.threshold);
          break;
        case ConditionMode::NotEqual:
          ok = std::lround(v) != std::lround(c.threshold);
          break;
      }
      if (!ok) break;
    }
    if (!ok) continue;
    // Triggers are used up only by the transition taken; one that failed on another condition
    // leaves them set.
    for (const auto& c : r.conditions)
      if (values_[c.parameter].type == ParameterType::Trigger) Write(values_[c.parameter], 0.0f);
    Enter(controller->states[r.to], 0.0f, r.source->duration);
    return;  // one transition per frame
  }
}

namespace {
// Visits the events of `clip` that the clock passed going from `from` to `to`: those in
// [from, to), or after a wrap those in [from, end] and then [0, to).
template <class Visit>
void VisitEventsPassed(const AnimationClip& clip, float from, float to, bool wrapped, Visit visit) {
  // The end is left out so that an event on the border between two frames is visited once, by the
  // later frame.
  auto window = [&](float a, float b) {
    for (const AnimationEvent& e : clip.events)
      if (e.time >= a && e.time < b) visit(e);
  };
  if (wrapped) {
    // The small margin takes in an event placed exactly at the clip's end. For a 1 s clip going
    // from 0.9 by 0.3, the windows are [0.9, 1] and [0, 0.2); further whole loops within one step
    // do not repeat events.
    window(from, clip.length + 1e-6f);
    window(0.0f, to);
  } else {
    window(from, to);
  }
}
}  // namespace

void Animator::FireEvents(const AnimationClip& clip, float from, float to, bool wrapped) {
  // The receiver list is cached and rebuilt when the object's component count differs from the one
  // it was built for.
  if (receiversFor_ != gameObject().components().size()) {
    receivers_ = gameObject().GetComponents<IAnimationEventReceiver>();
    receiversFor_ = gameObject().components().size();
  }
  if (receivers_.empty()) return;
  VisitEventsPassed(clip, from, to, wrapped, [&](const AnimationEvent& e) {
    // Receivers are asked in order, and the first to return true ends the search for that event.
    for (auto* r : receivers_)
      if (r->OnAnimationEvent(e.functionName, e.stringParameter)) break;
  });
}

void Animator::Advance(float dt) {
  if (!controller) return;
  if (!initialised_) Awake();
  // The last evaluation found every transition false; one can only turn true after a change
  // of state, of a parameter it reads, or once the clip reached its exit time (the test is
  // written so that a time that is not a number evaluates, as the loop would).
  if (stateChanged_ || changedParameters_ || !(normalizedTime() < currentFirstExitTime_)) EvaluateTransitions();
  if (isInTransition()) {
    fadeElapsed_ += dt;
    // The outgoing state keeps moving during the fade, at its own speed but without its speed
    // parameter.
    previous_.time += dt * speed * previous_.stateSpeed;
    if (previous_.loop && previous_.length > 0) previous_.time = std::fmod(previous_.time, previous_.length);
  }
  const float mult = current_.speedParameter.empty() ? 1.0f : GetFloat(current_.speedId);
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
    // Stopping just past the end puts an event at the very end inside the half-open window, and
    // lets an exit time of 1 be met.
    to = std::min(to, current_.length + 1e-4f);
  }
  current_.time = to;
  if (const AnimationClip* clip = ClipOf(current_)) {
    // The clock already rested past the end, so the last events were passed on an earlier frame
    // and must not fire again.
    if (!current_.loop && from >= clip->length) return;
    // Most frames pass no event; the receivers are looked for only when one is passed.
    bool passed = false;
    VisitEventsPassed(*clip, from, to, wrapped, [&passed](const AnimationEvent&) { passed = true; });
    if (passed) FireEvents(*clip, from, to, wrapped);
  }
}

void Animator::Update() { Advance(world().time().deltaTime()); }

}  // namespace zf
