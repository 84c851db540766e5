#pragma once
// Touch input, keyboard keys and the screen size. Positions are in pixels with the origin
// at the bottom-left of the screen and y up. On a desktop the mouse and keyboard come
// through this same interface (the desktop layer turns them into touches and keys).

#include <string>
#include <vector>

#include "platform/vectors.h"

namespace zf {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  TouchPhase phase = TouchPhase::Began;
  Vector2 position{0.0f};
  /// Movement since the last frame, in pixels.
  Vector2 deltaPosition{0.0f};
};

/// Keys the game reads. Names follow the key caps.
enum class Key {
  W,
  A,
  S,
  D,
  Q,
  E,
  R,
  F,
  C,
  X,
  Z,
  G,
  T,
  I,
  J,
  K,
  L,
  Up,
  Down,
  Left,
  Right,
  Space,
  LeftShift,
  RightShift,
  Escape,
  Return,
  Tab,
  Backspace,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  F11,
  Count
};

class IInput {
 public:
  virtual ~IInput() = default;
  /// Touches of this frame, in the order the platform reports them.
  virtual const std::vector<Touch>& touches() const = 0;
  int touchCount() const { return static_cast<int>(touches().size()); }
  /// The touch at `index` in touches(). An index outside [0, touchCount()) gives kNoTouch,
  /// a canceled touch of finger -1 at the origin, so a caller that reads past the end sees
  /// nothing begin, move or end.
  const Touch& GetTouch(int index) const {
    const auto& all = touches();
    return index >= 0 && static_cast<size_t>(index) < all.size() ? all[static_cast<size_t>(index)] : kNoTouch;
  }
  static constexpr Touch kNoTouch{-1, TouchPhase::Canceled, Vector2(0.0f), Vector2(0.0f)};
  /// Held this frame.
  virtual bool GetKey(Key key) const = 0;
  /// Pressed this frame.
  virtual bool GetKeyDown(Key key) const = 0;
  /// Released this frame.
  virtual bool GetKeyUp(Key key) const = 0;
  virtual int screenWidth() const = 0;
  virtual int screenHeight() const = 0;
  /// Text typed this frame (for text inputs).
  virtual const std::string& typedText() const = 0;
  /// True while the player steers with keys or a gamepad rather than fingers on a touchscreen
  /// (a desktop's keyboard player). The game then adds what third-person games on a desktop
  /// give; touch play stays as it is.
  virtual bool keyboardOrGamepad() const { return false; }
};

}  // namespace zf
