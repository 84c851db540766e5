/*
 * Moves a single button focus by keyboard. Each update first drops a focus that no longer applies,
 * then handles touches, then a press, and last an arrow. An arrow gathers the usable buttons,
 * sorts them in reading order and gives the focus to the one with the lowest score in that
 * direction. Focus() keeps `focused_` and the buttons' own flags in agreement.
 */
#include "ui/menu_navigation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/ui.h"
#include "platform/input.h"
#include "ui/popup_manager.h"
#include "ui/view_controller.h"

namespace zf {
namespace {

Vector2 CentreOf(const Button& b) {
  const RectTransform* r = b.gameObject().GetComponent<RectTransform>();
  if (!r) return Vector2(0.0f);
  const ScreenRect s = r->GetScreenRect();
  return (s.min + s.max) * 0.5f;
}

bool IsUnder(const GameObject& o, const GameObject& root) {
  for (const GameObject* p = &o; p; p = p->parent())
    if (p == &root) return true;
  return false;
}

}  // namespace

std::vector<Button*> MenuNavigation::Candidates() const {
  std::vector<Button*> out;
  const GameObject* frame = nullptr;
  // While a popup page is shown, only buttons inside its frame qualify, so the focus cannot move
  // to the view behind it.
  if (popupManager && !popupManager->shownPage().empty()) frame = popupManager->popupView.get();
  for (Button* b : world().FindObjectsOfType<Button>()) {
    if (!b->interactable || !b->enabled() || !b->gameObject().activeInHierarchy()) continue;
    if (!b->gameObject().GetComponent<RectTransform>()) continue;
    if (frame && !IsUnder(b->gameObject(), *frame)) continue;
    out.push_back(b);
  }
  return out;
}

void MenuNavigation::Focus(Button* button) {
  // The old flag is cleared before the new one is set, so focusing the same button again leaves it
  // focused.
  if (Button* old = focused_.get()) old->hasFocus = false;
  focused_ = button ? Ref<Button>(button) : Ref<Button>();
  if (button) button->hasFocus = true;
}

void MenuNavigation::Update() {
  const IInput* in = world().services().input;
  if (!in) return;
  const bool inMatch = viewController && viewController->currentView == ViewController::GAME_VIEW &&
                       (!popupManager || popupManager->shownPage().empty());
  Button* current = focused_.get();
  // Dropped before any key is read, so Enter cannot press a button that is hidden or not
  // interactable.
  if (current && (inMatch || !current->gameObject().activeInHierarchy() || !current->interactable)) {
    Focus(nullptr);
    current = nullptr;
  }
  if (inMatch) return;
  for (const Touch& t : in->touches())
    if (t.phase == TouchPhase::Began) {
      Focus(nullptr);
      return;
    }

  Vector2 direction(0.0f);
  // If several arrows go down in one frame the last one tested wins, so the direction stays a unit
  // vector along one axis.
  if (in->GetKeyDown(Key::Up)) direction = {0.0f, 1.0f};
  if (in->GetKeyDown(Key::Down)) direction = {0.0f, -1.0f};
  if (in->GetKeyDown(Key::Left)) direction = {-1.0f, 0.0f};
  if (in->GetKeyDown(Key::Right)) direction = {1.0f, 0.0f};
  const bool press = in->GetKeyDown(Key::Return) || in->GetKeyDown(Key::Space);

  if (press && current) {
    current->Click();
    return;
  }
  if (direction == Vector2(0.0f)) return;
  std::vector<Button*> candidates = Candidates();
  if (candidates.empty()) return;
  // Reading order: top to bottom, then left to right.
  std::sort(candidates.begin(), candidates.end(), [](const Button* a, const Button* b) {
    const Vector2 ca = CentreOf(*a), cb = CentreOf(*b);
    if (std::fabs(ca.y - cb.y) > 1.0f) return ca.y > cb.y;
    return ca.x < cb.x;
  });
  // Without a usable focus, the first arrow only places it on the first button, whatever its
  // direction.
  if (!current || std::find(candidates.begin(), candidates.end(), current) == candidates.end()) {
    Focus(candidates.front());
    return;
  }
  const Vector2 from = CentreOf(*current);
  const float cone = std::cos(directionCone * math::kDegToRad);
  Button* best = nullptr;
  float bestScore = std::numeric_limits<float>::infinity();
  for (Button* b : candidates) {
    if (b == current) continue;
    const Vector2 d = CentreOf(*b) - from;
    const float length = glm::length(d);
    // The length test comes first: it skips buttons centred on the same spot and prevents a
    // division by zero. The default cone of 60 degrees requires a cosine of at least 0.5.
    if (length <= 0.5f || glm::dot(d / length, direction) < cone) continue;
    const float along = glm::dot(d, direction);
    const float sideways = std::fabs(d.x * direction.y - d.y * direction.x);
    // Lower is better. For the right arrow and a weight of 2, a button 100 across and 40 up scores
    // 100 + 2 * 40 = 180, so one 150 straight across wins with 150.
    const float score = along + sidewaysWeight * sideways;
    if (score < bestScore) {
      bestScore = score;
      best = b;
    }
  }
  if (best) Focus(best);
}

}  // namespace zf
