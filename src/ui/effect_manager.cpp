/*
 * Turns announced goals into a timed burst: enabling subscribes to the match, a goal plays the
 * effect, and each play schedules its own call to hide one.
 */
#include "ui/effect_manager.h"

#include "engine/effects.h"
#include "rules/match_events.h"

namespace zf {

void EffectManager::OnEnable() {
  if (!matchEvents) return;
  // Remembers the source subscribed to, so that OnDisable unsubscribes from that one even if
  // `matchEvents` has been reassigned since.
  listening_ = matchEvents;
  subscription_ = matchEvents->Subscribe([self = Ref<EffectManager>(this)](const MatchEvent& e) {
    if (!self) return;
    if (e.kind == MatchEventKind::Goal || e.kind == MatchEventKind::OwnGoal)
      self->PlayEffectOneTime("Goal", e.position + Vector3(0.0f, GOAL_EFFECT_HEIGHT, 0.0f));
  });
}

void EffectManager::OnDisable() {
  if (listening_) listening_->Unsubscribe(subscription_);
  listening_.reset();
}

void EffectManager::PlayEffectOneTime(std::string_view effectName, const Vector3& position) {
  for (const ObjectRef& effect : effects) {
    if (!effect || effect->name != effectName) continue;
    effect->SetActive(true);
    if (auto* particles = effect->GetComponentInChildren<ParticleSystem>(true)) {
      particles->transform().SetPosition(position);
      particles->Play();
    } else {
      Log::Warning("EffectManager: the effect \"" + effect->name + "\" has no particle system");
    }
    // Scheduled even when no particle system was found, because the object has been shown by then
    // and must still go away.
    Invoke("DisableEffect", EFFECT_DURATION, [this] { DisableEffect(); });
    return;
  }
}

void EffectManager::DisableEffect() {
  for (const ObjectRef& effect : effects) {
    if (effect && effect->activeSelf()) {
      effect->SetActive(false);
      return;
    }
  }
}

}  // namespace zf
