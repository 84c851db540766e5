#pragma once
// Retained UI controls: rectangles laid out in a canvas, text labels, images, buttons,
// toggles, sliders, text inputs, scroll views and dropdowns, with pointer events. Screen
// positions are pixels from the bottom-left, y up, as for touches.

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace zf {

/// A rectangle in screen pixels.
struct ScreenRect {
  Vector2 min{0.0f};
  Vector2 max{0.0f};
  Vector2 size() const { return max - min; }
  Vector2 center() const { return (min + max) * 0.5f; }
  bool Contains(const Vector2& p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

/// The root of a UI tree. Children are laid out against a reference resolution that is
/// scaled to the screen (matching the screen height), so layouts keep their proportions.
class Canvas final : public Component {
 public:
  Vector2 referenceResolution{1920.0f, 1080.0f};
  /// Drawing order among canvases (higher on top).
  int sortOrder = 0;
  /// Screen size in pixels (from the input service when present, else the override).
  Vector2 screenSize() const;
  /// Pixels per reference unit.
  float scaleFactor() const;
  int overrideWidth = 0;
  int overrideHeight = 0;
};

/// Placement of a UI object inside its parent's rectangle: anchors are fractions of the
/// parent, `anchoredPosition` moves the pivot from the anchor point, `sizeDelta` adds to the
/// anchored size; all in reference units.
class RectTransform final : public Component {
 public:
  Vector2 anchorMin{0.5f};
  Vector2 anchorMax{0.5f};
  Vector2 pivot{0.5f};
  Vector2 anchoredPosition{0.0f};
  Vector2 sizeDelta{100.0f};

  /// The rectangle on screen, in pixels. One walk up to the canvas, whatever the depth.
  ScreenRect GetScreenRect() const;
  /// Moves the rectangle so that its pivot lies on a screen point.
  void SetScreenPosition(const Vector2& screen);
  /// The nearest canvas on this object or above it, or null.
  Canvas* canvas() const;

  /// Convenience: anchors, pivot, position and size in one call.
  RectTransform& Set(Vector2 aMin, Vector2 aMax, Vector2 piv, Vector2 pos, Vector2 size);
};

struct PointerEventData {
  int pointerId = 0;
  Vector2 position{0.0f};
  Vector2 delta{0.0f};
  Vector2 pressPosition{0.0f};
};

/// Receives pointer events when its object's rectangle is hit.
class IPointerHandler {
 public:
  virtual ~IPointerHandler() = default;
  virtual void OnPointerDown(const PointerEventData&) {}
  virtual void OnDrag(const PointerEventData&) {}
  virtual void OnPointerUp(const PointerEventData&) {}
  virtual void OnPointerClick(const PointerEventData&) {}
};

/// Anything drawn: tint and whether it takes pointer hits.
class Graphic : public Component {
 public:
  Color color{1.0f};
  bool raycastTarget = true;
};

enum class TextAlign { Left, Center, Right };

class Text : public Graphic {
 public:
  std::string text;
  float fontSize = 36.0f;  // reference units
  bool bold = false;
  TextAlign alignment = TextAlign::Center;
  Text() { raycastTarget = false; }
};

class Image : public Graphic {
 public:
  /// A picture by resource path, or "" for a plain rectangle.
  std::string sprite;
  /// 0..1 of a filled image (bars); 1 is whole.
  float fillAmount = 1.0f;
  bool horizontalFill = true;
  /// Corner rounding in reference units, and a circle when `circle` is set.
  float cornerRadius = 0.0f;
  bool circle = false;
  /// Pixels of a decoded picture (RGBA8), when the picture came from a file or the network.
  std::vector<uint8_t> pixels;
  int pixelWidth = 0;
  int pixelHeight = 0;
};

/// Handlers of a control's event; invoked in the order added.
template <class... Args>
class Signal {
 public:
  void AddListener(std::function<void(Args...)> f) { listeners_.push_back(std::move(f)); }
  void Invoke(Args... args) {
    const auto copy = listeners_;  // a handler may change the list
    for (auto& f : copy) f(args...);
  }
  size_t size() const { return listeners_.size(); }

 private:
  std::vector<std::function<void(Args...)>> listeners_;
};

class Button : public Component, public IPointerHandler {
 public:
  bool interactable = true;
  /// Chosen by keyboard or gamepad navigation: drawn with a focus ring, pressed by Enter.
  bool hasFocus = false;
  Signal<> onClick;
  /// Presses the button as a click would (does nothing when not interactable).
  void Click();
  void OnPointerClick(const PointerEventData&) override { Click(); }
};

class Toggle : public Component, public IPointerHandler {
 public:
  bool isOn = false;
  bool interactable = true;
  Signal<bool> onValueChanged;
  void SetIsOn(bool on);
  void OnPointerClick(const PointerEventData&) override;
};

class Slider : public Component, public IPointerHandler {
 public:
  float minValue = 0.0f;
  float maxValue = 1.0f;
  bool wholeNumbers = false;
  bool interactable = true;
  Signal<float> onValueChanged;
  float value() const { return value_; }
  /// Clamps (and rounds with wholeNumbers), stores and notifies when it changed.
  void SetValue(float v);
  /// Stores without notifying.
  void SetValueWithoutNotify(float v);
  float normalizedValue() const;
  void OnPointerDown(const PointerEventData& e) override;
  void OnDrag(const PointerEventData& e) override;

 private:
  void SetFromScreen(const Vector2& p);
  float value_ = 0.0f;
};

class InputField : public Component, public IPointerHandler {
 public:
  std::string text;
  int characterLimit = 0;  // 0 = no limit
  bool interactable = true;
  bool isFocused = false;
  std::string placeholder;
  Signal<const std::string&> onValueChanged;
  Signal<const std::string&> onEndEdit;
  void SetText(const std::string& t);
  void OnPointerClick(const PointerEventData&) override;

 protected:
  void Update() override;
};

class ScrollRect : public Component, public IPointerHandler {
 public:
  ObjectRef content;
  bool vertical = true;
  bool horizontal = false;
  /// 0 is the bottom (or left) end of the content, 1 the top (or right).
  Vector2 normalizedPosition{0.0f, 1.0f};
  void OnDrag(const PointerEventData& e) override;
};

class Dropdown : public Component, public IPointerHandler {
 public:
  std::vector<std::string> options;
  bool interactable = true;
  Signal<int> onValueChanged;
  int value() const { return value_; }
  void SetValue(int v);
  void OnPointerClick(const PointerEventData&) override;

 private:
  int value_ = 0;
};

/// Stacks the active children's rectangles from the top of this one, in child order, each
/// `spacing` reference units below the last (lists such as the result screen's rows).
class VerticalLayoutGroup : public Component {
 public:
  float spacing = 8.0f;
  float paddingTop = 0.0f;
  /// Places the children now (it also runs once per frame).
  void Arrange();

 protected:
  void LateUpdate() override { Arrange(); }
};

/// Sends pointer events of the frame's touches to the UI objects under them: down and
/// click to the topmost hit, drag and up to the object that took the down. One per world;
/// it runs early in the frame so controls see their events before the game reads touches.
class EventSystem : public Component {
 public:
  /// The topmost active UI object that takes hits at a screen point, or null.
  GameObject* Raycast(const Vector2& screen) const;
  static EventSystem* Current(const World& world);

 protected:
  void Update() override;

 private:
  struct Press {
    int pointerId;
    ObjectRef target;
    Vector2 pressPosition;
  };
  /// The pointer handlers on `target`, in a buffer kept from touch to touch.
  const std::vector<IPointerHandler*>& HandlersOn(const GameObject& target);

  std::vector<Press> presses_;
  std::vector<IPointerHandler*> handlers_;
};

}  // namespace zf
