#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "engine/ui.h"
#include "platform/input.h"

namespace zf {

// ---- Canvas and layout ----------------------------------------------------------------------
Vector2 Canvas::screenSize() const {
  if (overrideWidth > 0 && overrideHeight > 0)
    return {static_cast<float>(overrideWidth), static_cast<float>(overrideHeight)};
  if (auto* in = world().services().input)
    return {static_cast<float>(std::max(1, in->screenWidth())), static_cast<float>(std::max(1, in->screenHeight()))};
  return referenceResolution;
}

float Canvas::scaleFactor() const {
  const Vector2 s = screenSize();
  // Match the height, so a wider phone shows more on the sides, never less.
  return referenceResolution.y > 0 ? s.y / referenceResolution.y : 1.0f;
}

namespace {

// Canvas and RectTransform are final, so an exact type test finds them without a cast; the
// screen rectangles are asked for every frame, at every level of the HUD.
template <class T>
T* OwnComponent(const GameObject& o) {
  for (const auto& c : o.components())
    if (!c->isDestroyed() && typeid(*c) == typeid(T)) return static_cast<T*>(c.get());
  return nullptr;
}

Canvas* NearestCanvas(const GameObject* o) {
  for (; o; o = o->parent())
    if (Canvas* c = OwnComponent<Canvas>(*o)) return c;
  return nullptr;
}

// The rectangle an object's parent lays it out in, when that parent is a plain rectangle
// (not the canvas itself).
const RectTransform* ParentRectTransform(const GameObject& o) {
  const GameObject* p = o.parent();
  return p && !OwnComponent<Canvas>(*p) ? OwnComponent<RectTransform>(*p) : nullptr;
}

// `rt` has no canvas of its own; `screen` is its canvas's whole screen and `scale` its
// pixels per reference unit.
ScreenRect PlaceRect(const RectTransform& rt, const ScreenRect& screen, float scale) {
  const RectTransform* parent = ParentRectTransform(rt.gameObject());
  const ScreenRect parentRect = parent ? PlaceRect(*parent, screen, scale) : screen;
  const Vector2 psize = parentRect.size();
  const Vector2 aMin = parentRect.min + psize * rt.anchorMin;
  const Vector2 aMax = parentRect.min + psize * rt.anchorMax;
  const Vector2 size = (aMax - aMin) + rt.sizeDelta * scale;
  const Vector2 anchorRef = aMin + (aMax - aMin) * rt.pivot;
  const Vector2 pivotPos = anchorRef + rt.anchoredPosition * scale;
  ScreenRect r;
  r.min = pivotPos - size * rt.pivot;
  r.max = r.min + size;
  return r;
}

}  // namespace

Canvas* RectTransform::canvas() const { return NearestCanvas(&gameObject()); }

RectTransform& RectTransform::Set(Vector2 aMin, Vector2 aMax, Vector2 piv, Vector2 pos, Vector2 size) {
  anchorMin = aMin;
  anchorMax = aMax;
  pivot = piv;
  anchoredPosition = pos;
  sizeDelta = size;
  return *this;
}

ScreenRect RectTransform::GetScreenRect() const {
  const GameObject& self = gameObject();
  if (Canvas* own = OwnComponent<Canvas>(self)) {
    // A canvas fills its parent's rectangle, or the whole screen at the top.
    if (const RectTransform* parent = ParentRectTransform(self)) return parent->GetScreenRect();
    return {Vector2(0.0f), own->screenSize()};
  }
  // Without a canvas the rectangles lay out in an empty screen, unscaled.
  ScreenRect screen;
  float scale = 1.0f;
  if (Canvas* c = NearestCanvas(&self)) {
    scale = c->scaleFactor();
    screen = {Vector2(0.0f), c->screenSize()};
  }
  return PlaceRect(*this, screen, scale);
}

void RectTransform::SetScreenPosition(const Vector2& screen) {
  const Canvas* c = canvas();
  const float scale = c ? c->scaleFactor() : 1.0f;
  const ScreenRect r = GetScreenRect();
  const Vector2 currentPivot = r.min + r.size() * pivot;
  anchoredPosition += (screen - currentPivot) / scale;
}

// ---- Controls -------------------------------------------------------------------------------
void Button::Click() {
  if (!interactable || !isActiveAndEnabled()) return;
  onClick.Invoke();
}

void Toggle::SetIsOn(bool on) {
  if (isOn == on) return;
  isOn = on;
  onValueChanged.Invoke(on);
}

void Toggle::OnPointerClick(const PointerEventData&) {
  if (interactable) SetIsOn(!isOn);
}

void Slider::SetValueWithoutNotify(float v) {
  v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
  if (wholeNumbers) v = std::round(v);
  value_ = v;
}

void Slider::SetValue(float v) {
  const float before = value_;
  SetValueWithoutNotify(v);
  if (value_ != before) onValueChanged.Invoke(value_);
}

float Slider::normalizedValue() const {
  return maxValue == minValue ? 0.0f : (value_ - minValue) / (maxValue - minValue);
}

void Slider::SetFromScreen(const Vector2& p) {
  auto* rt = gameObject().GetComponent<RectTransform>();
  if (!rt) return;
  const ScreenRect r = rt->GetScreenRect();
  const float w = r.size().x;
  if (w <= 0) return;
  const float t = std::clamp((p.x - r.min.x) / w, 0.0f, 1.0f);
  SetValue(minValue + (maxValue - minValue) * t);
}

void Slider::OnPointerDown(const PointerEventData& e) {
  if (interactable) SetFromScreen(e.position);
}
void Slider::OnDrag(const PointerEventData& e) {
  if (interactable) SetFromScreen(e.position);
}

void InputField::SetText(const std::string& t) {
  std::string v;
  v.reserve(t.size());
  // Pasted text may carry line breaks and tabs: they become spaces, other control bytes go.
  for (char ch : t) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n' || c == '\r' || c == '\t')
      v += ' ';
    else if (c >= 0x20 && c != 0x7F)
      v += ch;
  }
  if (characterLimit > 0) {
    // The limit counts letters, not bytes: never cut a UTF-8 character in half.
    int letters = 0;
    for (size_t i = 0; i < v.size(); ++i) {
      if ((static_cast<unsigned char>(v[i]) & 0xC0) == 0x80) continue;
      if (++letters > characterLimit) {
        v.resize(i);
        break;
      }
    }
  }
  if (v == text) return;
  text = v;
  onValueChanged.Invoke(text);
}

void InputField::OnPointerClick(const PointerEventData&) {
  if (!interactable) return;
  for (InputField* other : world().FindObjectsOfType<InputField>())
    if (other != this && other->isFocused) {
      other->isFocused = false;
      other->onEndEdit.Invoke(other->text);
    }
  isFocused = true;
}

void InputField::Update() {
  if (!isFocused) return;
  IInput* in = world().services().input;
  if (!in) return;
  std::string t = text;
  if (!in->typedText().empty()) t += in->typedText();
  if (in->GetKeyDown(Key::Backspace) && !t.empty()) {
    // Drop one whole UTF-8 character.
    size_t i = t.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) --i;
    t.erase(i);
  }
  SetText(t);
  if (in->GetKeyDown(Key::Return)) {
    isFocused = false;
    onEndEdit.Invoke(text);
  }
}

void ScrollRect::OnDrag(const PointerEventData& e) {
  GameObject* c = content.get();
  auto* rt = gameObject().GetComponent<RectTransform>();
  if (!c || !rt) return;
  auto* crt = c->GetComponent<RectTransform>();
  if (!crt) return;
  const Vector2 view = rt->GetScreenRect().size();
  const Vector2 full = crt->GetScreenRect().size();
  if (vertical && full.y > view.y) {
    normalizedPosition.y = std::clamp(normalizedPosition.y - e.delta.y / (full.y - view.y), 0.0f, 1.0f);
  }
  if (horizontal && full.x > view.x) {
    normalizedPosition.x = std::clamp(normalizedPosition.x - e.delta.x / (full.x - view.x), 0.0f, 1.0f);
  }
}

void Dropdown::SetValue(int v) {
  if (options.empty()) return;
  v = std::clamp(v, 0, static_cast<int>(options.size()) - 1);
  if (v == value_) return;
  value_ = v;
  onValueChanged.Invoke(v);
}

void Dropdown::OnPointerClick(const PointerEventData&) {
  if (!interactable || options.empty()) return;
  SetValue((value_ + 1) % static_cast<int>(options.size()));
}

// ---- Layout --------------------------------------------------------------------------------
void VerticalLayoutGroup::Arrange() {
  float y = -paddingTop;
  for (GameObject* child : gameObject().children()) {
    if (!child->activeSelf()) continue;
    auto* rt = child->GetComponent<RectTransform>();
    if (!rt) continue;
    // Anchored at the top centre of this rectangle, pivot on the row's top edge.
    rt->anchorMin = rt->anchorMax = Vector2(0.5f, 1.0f);
    rt->pivot = Vector2(0.5f, 1.0f);
    rt->anchoredPosition = Vector2(0.0f, y);
    y -= rt->sizeDelta.y + spacing;
  }
}

// ---- Event system ---------------------------------------------------------------------------
EventSystem* EventSystem::Current(const World& world) { return world.FindObjectOfType<EventSystem>(); }

namespace {
bool TakesHits(GameObject& o) {
  if (!o.GetComponent<RectTransform>()) return false;
  if (o.GetComponent<IPointerHandler>()) return true;
  auto* g = o.GetComponent<Graphic>();
  return g && g->raycastTarget && g->isActiveAndEnabled();
}
// The handler that takes an event: the first object up the tree with a pointer handler.
GameObject* HandlerOf(GameObject* o) {
  for (; o; o = o->parent())
    if (o->GetComponent<IPointerHandler>()) return o;
  return nullptr;
}
}  // namespace

GameObject* EventSystem::Raycast(const Vector2& screen) const {
  // Canvases by sort order, and within one the later-drawn (deeper, later sibling) on top.
  std::vector<Canvas*> canvases = world().FindObjectsOfType<Canvas>();
  std::stable_sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) { return a->sortOrder > b->sortOrder; });
  for (Canvas* c : canvases) {
    GameObject* hit = nullptr;
    c->gameObject().VisitDepthFirst(false, [&](GameObject& o) {
      if (TakesHits(o) && o.GetComponent<RectTransform>()->GetScreenRect().Contains(screen)) hit = &o;
      return false;
    });
    if (hit) return hit;
  }
  return nullptr;
}

const std::vector<IPointerHandler*>& EventSystem::HandlersOn(const GameObject& target) {
  // Copied out before any is called: a handler may add or destroy components on its object.
  handlers_.clear();
  for (const auto& c : target.components())
    if (!c->isDestroyed())
      if (auto* h = dynamic_cast<IPointerHandler*>(c.get())) handlers_.push_back(h);
  return handlers_;
}

void EventSystem::Update() {
  IInput* in = world().services().input;
  if (!in) return;
  for (const Touch& t : in->touches()) {
    PointerEventData e{t.fingerId, t.position, t.deltaPosition, t.position};
    auto press =
        std::find_if(presses_.begin(), presses_.end(), [&](const Press& p) { return p.pointerId == t.fingerId; });
    if (t.phase == TouchPhase::Began) {
      if (press != presses_.end()) presses_.erase(press);
      GameObject* hit = Raycast(t.position);
      if (!hit) continue;
      presses_.push_back({t.fingerId, ObjectRef(hit), t.position});
      if (GameObject* h = HandlerOf(hit))
        for (auto* ph : HandlersOn(*h)) ph->OnPointerDown(e);
      continue;
    }
    if (press == presses_.end()) continue;
    e.pressPosition = press->pressPosition;
    GameObject* target = HandlerOf(press->target.get());
    if (t.phase == TouchPhase::Moved) {
      if (target)
        for (auto* ph : HandlersOn(*target)) ph->OnDrag(e);
    } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
      presses_.erase(press);
      if (!target) continue;
      for (auto* ph : HandlersOn(*target)) ph->OnPointerUp(e);
      if (t.phase == TouchPhase::Ended) {
        GameObject* under = Raycast(t.position);
        if (under && HandlerOf(under) == target)
          for (auto* ph : HandlersOn(*target)) ph->OnPointerClick(e);
      }
    }
  }
}

}  // namespace zf
