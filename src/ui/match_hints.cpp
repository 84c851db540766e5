/*
 * Shows the hint layer on enable if the setting allows, then times it out in the update, turning
 * the setting off.
 */
#include "ui/match_hints.h"

#include "engine/ui.h"
#include "rules/settings.h"
#include "ui/controls_help.h"

namespace zf {

void MatchHints::OnEnable() {
  if (GameObject* l = layer.get()) l->SetActive(Settings::MatchHints);
  if (!Settings::MatchHints) return;
  if (Text* t = hintText.get()) t->text = FirstMatchHints(DeviceInUse(world()));
  shownAt_ = world().time().realTime();
}

void MatchHints::Update() {
  GameObject* l = layer.get();
  // The layer's own active state is the guard: once hidden, the setting is not written again.
  if (!l || !l->activeSelf() || world().time().realTime() - shownAt_ < SHOWN_SECONDS) return;
  // Shown once: the next match starts without them.
  Settings::SetVariable(world(), Settings::MATCH_HINTS_KEY, "Off", 0);
  l->SetActive(false);
}

}  // namespace zf
