/*
 * Each frame turns key presses into a focus move, a slider step or a click. The page in front
 * decides which buttons count, and its FocusOrder, if it has one, decides their sequence;
 * otherwise the next button is picked by geometry. Focus is dropped before any key is read when
 * the match takes over, the button becomes unusable or a touch begins. Page and buttons are looked
 * up afresh on each use, so only the focused button is remembered.
 */
#include "ui/menu_navigation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/ui.h"
#include "platform/input.h"
#include "ui/focus_order.h"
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

// An object counts as under itself, so a page that carries its own button or FocusOrder matches
// too.
bool IsUnder(const GameObject& o, const GameObject& root) {
  for (const GameObject* p = &o; p; p = p->parent())
    if (p == &root) return true;
  return false;
}

}  // namespace

GameObject* MenuNavigation::FrontPage() const {
  if (popupManager && !popupManager->shownPage().empty()) return popupManager->popupView.get();
  for (const ObjectRef& page : keyPages)
    if (page && page->activeInHierarchy()) return page.get();
  return nullptr;
}

std::vector<Button*> MenuNavigation::Candidates() const {
  std::vector<Button*> out;
  const GameObject* frame = FrontPage();
  for (Button* b : world().FindObjectsOfType<Button>()) {
    if (!b->interactable || !b->enabled() || !b->gameObject().activeInHierarchy()) continue;
    if (!b->gameObject().GetComponent<RectTransform>()) continue;
    // With no page in front there is no frame, and usable buttons anywhere in the world qualify.
    if (frame && !IsUnder(b->gameObject(), *frame)) continue;
    out.push_back(b);
  }
  return out;
}

const FocusOrder* MenuNavigation::OrderOf(const GameObject* page) const {
  // The order of the page in front: on the shown popup page, on the key page, or (over a view)
  // the first active order that lies under no popup frame and no key page.
  for (const FocusOrder* order : world().FindObjectsOfType<FocusOrder>()) {
    const GameObject& o = order->gameObject();
    if (!o.activeInHierarchy()) continue;
    if (page) {
      if (IsUnder(o, *page)) return order;
      continue;
    }
    if (popupManager && popupManager->popupView && IsUnder(o, *popupManager->popupView)) continue;
    bool onKeyPage = false;
    for (const ObjectRef& k : keyPages) onKeyPage = onKeyPage || (k && IsUnder(o, *k));
    if (!onKeyPage) return order;
  }
  return nullptr;
}

std::vector<Button*> MenuNavigation::Reachable() const {
  GameObject* page = FrontPage();
  std::vector<Button*> candidates = Candidates();
  std::vector<Button*> out;
  if (const FocusOrder* order = OrderOf(page)) {
    // The order supplies the sequence and the candidates supply the permission: a listed button
    // outside the page in front is left out.
    for (Button* b : order->Reachable())
      if (std::find(candidates.begin(), candidates.end(), b) != candidates.end()) out.push_back(b);
  }
  // What the order does not list comes after it, in reading order, so that nothing on the
  // page is out of reach (a popup's close control among them).
  std::vector<Button*> rest;
  for (Button* b : candidates)
    if (std::find(out.begin(), out.end(), b) == out.end()) rest.push_back(b);
  std::stable_sort(rest.begin(), rest.end(), [](const Button* a, const Button* b) {
    const Vector2 ca = CentreOf(*a), cb = CentreOf(*b);
    // Heights within 1 of each other count as one row, read left to right; y grows upward, so the
    // larger y comes first.
    if (std::fabs(ca.y - cb.y) > 1.0f) return ca.y > cb.y;
    return ca.x < cb.x;
  });
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

void MenuNavigation::Focus(Button* button) {
  // Cleared before the new flag is set, so that focusing the same button again leaves it focused.
  if (Button* old = focused_.get()) old->hasFocus = false;
  focused_ = button ? Ref<Button>(button) : Ref<Button>();
  if (button) button->hasFocus = true;
}

void MenuNavigation::Update() {
  const IInput* in = world().services().input;
  if (!in) return;
  // A popup or an active key page over the game view makes this false, and the keys walk that page
  // instead.
  const bool inMatch =
      viewController && viewController->currentView == ViewController::GAME_VIEW && FrontPage() == nullptr;
  Button* current = focused_.get();
  if (current && (inMatch || !current->gameObject().activeInHierarchy() || !current->interactable)) {
    Focus(nullptr);
    current = nullptr;
  }
  if (inMatch) return;
  // The arrow keys hold a finger down on the right half to turn the match camera; that finger
  // is not a touch of the player's.
  const bool arrowHeld = in->GetKey(Key::Up) || in->GetKey(Key::Down) || in->GetKey(Key::Left) ||
                         in->GetKey(Key::Right) || in->GetKeyUp(Key::Up) || in->GetKeyUp(Key::Down) ||
                         in->GetKeyUp(Key::Left) || in->GetKeyUp(Key::Right);
  if (!arrowHeld)
    for (const Touch& t : in->touches())
      if (t.phase == TouchPhase::Began) {
        Focus(nullptr);
        return;
      }

  // The last key tested wins, so the direction is never diagonal: Up and Right pressed in the same
  // frame move right.
  Vector2 direction(0.0f);
  if (in->GetKeyDown(Key::Up)) direction = {0.0f, 1.0f};
  if (in->GetKeyDown(Key::Down)) direction = {0.0f, -1.0f};
  if (in->GetKeyDown(Key::Left)) direction = {-1.0f, 0.0f};
  if (in->GetKeyDown(Key::Right)) direction = {1.0f, 0.0f};
  const bool press = in->GetKeyDown(Key::Return) || in->GetKeyDown(Key::Space);

  // A press beats an arrow in the same frame. Without a focus it does nothing, since an arrow must
  // give the focus first.
  if (press && current) {
    current->Click();
    return;
  }
  if (direction == Vector2(0.0f)) return;
  // Left and right move a focused slider.
  if (current && direction.x != 0.0f)
    if (auto* slider = current->gameObject().GetComponent<Slider>(); slider && slider->interactable) {
      // With a share of 0.05, a range of -100 to 100 moves by 10. A whole-number slider from 0 to
      // 3 would get 0.15, so it moves by 1 instead.
      const float step =
          std::max(slider->wholeNumbers ? 1.0f : 0.0f, (slider->maxValue - slider->minValue) * sliderStep);
      slider->SetValue(slider->value() + direction.x * step);
      return;
    }
  std::vector<Button*> reachable = Reachable();
  if (reachable.empty()) return;
  const auto at = current ? std::find(reachable.begin(), reachable.end(), current) : reachable.end();
  // No focus yet, or a focused button that is not reachable now: the arrow only enters the page at
  // its first control.
  if (at == reachable.end()) {
    Focus(reachable.front());
    return;
  }
  const GameObject* page = FrontPage();
  if (OrderOf(page)) {
    // The page's own order: forward on down and right, back on up and left, wrapping.
    const int n = static_cast<int>(reachable.size());
    const int i = static_cast<int>(at - reachable.begin());
    const bool forward = direction.y < 0.0f || direction.x > 0.0f;
    // Going back adds n - 1 rather than subtracting 1, which keeps the remainder from being
    // negative: from index 0 of 5, (0 + 4) % 5 gives 4, the last control.
    Focus(reachable[static_cast<size_t>((i + (forward ? 1 : n - 1)) % n)]);
    return;
  }
  const Vector2 from = CentreOf(*current);
  const float cone = std::cos(directionCone * math::kDegToRad);
  Button* best = nullptr;
  float bestScore = std::numeric_limits<float>::infinity();
  for (Button* b : reachable) {
    if (b == current) continue;
    const Vector2 d = CentreOf(*b) - from;
    const float length = glm::length(d);
    // Buttons at nearly the same centre have no usable direction, and skipping them first avoids a
    // division by zero. The dot product is the cosine of the angle to the arrow, so at 60 degrees
    // anything below 0.5 is outside the cone.
    if (length <= 0.5f || glm::dot(d / length, direction) < cone) continue;
    const float along = glm::dot(d, direction);
    const float sideways = std::fabs(d.x * direction.y - d.y * direction.x);
    // The lowest score wins. For Right with a weight of 2, a button at offset (100, 0) scores 100
    // and one at (60, 30) scores 60 + 2 * 30 = 120, so the farther but aligned one is chosen.
    const float score = along + sidewaysWeight * sideways;
    if (score < bestScore) {
      bestScore = score;
      best = b;
    }
  }
  // Walking by position does not wrap: with nothing in the cone the focus stays where it is.
  if (best) Focus(best);
}

}  // namespace zf
