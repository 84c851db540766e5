#include "ui/effect_manager.h"

#include "engine/effects.h"

namespace zf {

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
