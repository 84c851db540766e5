#pragma once
// Input for the headless runner and tests: touches, keys and typed text are set by a script
// before each frame, and the phases of touches advance by themselves (a touch that began is
// stationary on the next frame unless it is moved or ended).

#include <array>
#include <string>
#include <vector>

#include "platform/input.h"

namespace zf {

class ScriptedInput : public IInput {
 public:
  ScriptedInput(int width = 1280, int height = 720) : width_(width), height_(height) {}

  const std::vector<Touch>& touches() const override { return touches_; }
  bool GetKey(Key key) const override { return held_[Index(key)]; }
  bool GetKeyDown(Key key) const override { return down_[Index(key)]; }
  bool GetKeyUp(Key key) const override { return up_[Index(key)]; }
  int screenWidth() const override { return width_; }
  int screenHeight() const override { return height_; }
  const std::string& typedText() const override { return typed_; }
  bool keyboardOrGamepad() const override { return keyboardPlayer; }
  /// Plays as a keyboard or gamepad player would (default: a touchscreen player).
  bool keyboardPlayer = false;

  void SetScreenSize(int width, int height) {
    width_ = width;
    height_ = height;
  }

  /// Puts a finger down at `pos` this frame.
  void TouchDown(int fingerId, Vector2 pos);
  /// Moves a finger that is down (phase Moved this frame).
  void TouchMove(int fingerId, Vector2 pos);
  /// Lifts a finger (phase Ended this frame).
  void TouchUp(int fingerId);
  /// Cancels a finger (phase Canceled this frame).
  void TouchCancel(int fingerId);
  bool IsTouching(int fingerId) const;

  void KeyDown(Key key);
  void KeyUp(Key key);
  /// Presses and releases within one frame.
  void TapKey(Key key);
  void Type(const std::string& text) { typed_ += text; }

  /// Called by the frame driver after each frame: ended touches leave, the others turn
  /// stationary, per-frame key edges and typed text clear.
  void EndFrame();

 private:
  static size_t Index(Key k) { return static_cast<size_t>(k); }
  Touch* Find(int fingerId);
  std::vector<Touch> touches_;
  std::array<bool, static_cast<size_t>(Key::Count)> held_{};
  std::array<bool, static_cast<size_t>(Key::Count)> down_{};
  std::array<bool, static_cast<size_t>(Key::Count)> up_{};
  std::vector<Key> releaseAfterFrame_;
  std::string typed_;
  int width_;
  int height_;
};

}  // namespace zf
