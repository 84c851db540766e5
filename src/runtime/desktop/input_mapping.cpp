/*
 * Turns mouse, keyboard, touchscreen and gamepad events into one touch list and one set of key
 * states. Events change keys and real or mouse fingers at once, but only store stick positions,
 * look motion and waiting swipes. BeginFrame turns that stored state into synthetic fingers, the
 * game then reads the result, and EndFrame drops finished fingers and clears the key edges, so the
 * calls must keep that order. The finger list is the master copy, and the touch list the game sees
 * is rebuilt from it after changes.
 */
#include "runtime/desktop/input_mapping.h"

#include <algorithm>
#include <cmath>

namespace zf {

Vector2 SwipeVector(SwipeKey dir) {
  switch (dir) {
    case SwipeKey::Up:
      return {0.0f, 1.0f};
    case SwipeKey::Down:
      return {0.0f, -1.0f};
    case SwipeKey::Left:
      return {-1.0f, 0.0f};
    case SwipeKey::Right:
      return {1.0f, 0.0f};
  }
  return {0.0f, 0.0f};
}

// Only the direction of a keyboard vector matters beyond length 1, so diagonals are no faster.
// With direction (1, 1), a radius of 100 and a walk deflection of 0.5, the offset is about (35,
// 35), which is 50 pixels long.
Vector2 MovementOffset(Vector2 direction, float radiusPixels, float walkDeflection, bool full) {
  const float length = glm::length(direction);
  // No direction means no offset; this also keeps the division below away from zero.
  if (length <= 0.0f) return Vector2(0.0f);
  // A full deflection goes well past the ring so rounding can never keep it below a sprint.
  const float deflection = full ? 1.5f : std::min(length, 1.0f) * walkDeflection;
  return direction / length * deflection * radiusPixels;
}

InputMapper::InputMapper(int width, int height, InputLayout layout, InputBindings bindings)
    : width_(width), height_(height), layout_(layout), bindings_(std::move(bindings)) {}

// ---------------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------------

bool InputMapper::GetKey(Key key) const { return keySources_[static_cast<size_t>(key)] != 0; }
bool InputMapper::GetKeyDown(Key key) const { return down_[static_cast<size_t>(key)]; }
bool InputMapper::GetKeyUp(Key key) const { return up_[static_cast<size_t>(key)]; }

// Each key holds one bit per source, and the edges fire only when the whole set goes from empty to
// held or back. A key held by keyboard (1) and gamepad (2) stores 3, so letting go on the keyboard
// leaves 2 and the key stays down without an up edge.
void InputMapper::SetKeySource(Key key, KeySource source, bool held) {
  if (key == Key::Count) return;
  const size_t k = static_cast<size_t>(key);
  const uint8_t before = keySources_[k];
  if (held) {
    keySources_[k] = static_cast<uint8_t>(before | source);
    // A new press cancels a release still waiting for the end of the frame, otherwise EndFrame
    // would let go of a key that is held again.
    releaseAfterFrame_[k] = false;
    if (before == 0) down_[k] = true;
    return;
  }
  const uint8_t after = static_cast<uint8_t>(before & ~source);
  // The old source bits stay in place here, so GetKey also reads true for this frame. EndFrame
  // clears them and raises the up edge.
  if (before != 0 && after == 0 && down_[k]) {
    // Pressed and released between two frames: the game still sees the press this frame.
    releaseAfterFrame_[k] = true;
    return;
  }
  keySources_[k] = after;
  if (before != 0 && after == 0) up_[k] = true;
}

bool InputMapper::AnyHeld(const std::vector<Key>& keys) const {
  return std::any_of(keys.begin(), keys.end(), [&](Key k) { return GetKey(k); });
}

bool InputMapper::AnyHeldOnKeyboard(const std::vector<Key>& keys) const {
  return std::any_of(keys.begin(), keys.end(),
                     [&](Key k) { return (keySources_[static_cast<size_t>(k)] & FromKeyboard) != 0; });
}

void InputMapper::Handle(const KeyEvent& e) {
  touchscreen_ = false;
  if (e.repeat) return;
  SetKeySource(e.key, FromKeyboard, e.down);
  if (!e.down) return;
  // The toggle key returns before the swipe bindings are looked at, so it never starts a swipe as
  // well.
  if (e.key == bindings_.mouseLookToggle) {
    SetMouseLook(!mouseLook_);
    return;
  }
  const auto in = [&](const std::vector<Key>& keys) {
    return std::find(keys.begin(), keys.end(), e.key) != keys.end();
  };
  if (in(bindings_.swipeUp)) StartSwipe(SwipeKey::Up);
  if (in(bindings_.swipeDown)) StartSwipe(SwipeKey::Down);
  if (in(bindings_.swipeLeft)) StartSwipe(SwipeKey::Left);
  if (in(bindings_.swipeRight)) StartSwipe(SwipeKey::Right);
}

// ---------------------------------------------------------------------------------------------
// Fingers
// ---------------------------------------------------------------------------------------------

InputMapper::Finger* InputMapper::Find(Source source, int64_t externalId) {
  // The pointer returned points into the vector, so it must not be used after Add, which may move
  // the elements.
  for (auto& f : fingers_)
    if (f.source == source && f.externalId == externalId) return &f;
  return nullptr;
}

InputMapper::Finger& InputMapper::Add(Source source, int64_t externalId, Vector2 position) {
  // The lowest free id, as a phone numbers its fingers; the list stays ordered by id.
  int id = 0;
  // The ids are sorted, so the first place where id and index differ is the lowest gap. With ids
  // 0, 1 and 3 the loop stops at the third finger with id 2, and the new finger goes in before it.
  auto at = fingers_.begin();
  for (; at != fingers_.end() && at->touch.fingerId == id; ++at) ++id;
  Finger f;
  f.touch = {id, TouchPhase::Began, position, Vector2(0.0f)};
  f.source = source;
  f.externalId = externalId;
  Finger& added = *fingers_.insert(at, f);
  Publish();
  return added;
}

void InputMapper::MoveFinger(Finger& f, Vector2 position, Vector2 delta) {
  // A finger that has lifted, or is about to, keeps its last position.
  if (f.touch.phase == TouchPhase::Ended || f.touch.phase == TouchPhase::Canceled || f.pendingEnd) return;
  // Several events can arrive in one frame, so their motion adds up until EndFrame resets it.
  f.touch.deltaPosition += delta;
  f.touch.position = position;
  // A finger that went down this frame stays Began even if it moves, so the game does not miss its
  // start.
  if (f.touch.phase != TouchPhase::Began) f.touch.phase = TouchPhase::Moved;
  Publish();
}

void InputMapper::Lift(Finger& f, TouchPhase phase) {
  if (f.touch.phase == TouchPhase::Ended || f.touch.phase == TouchPhase::Canceled) return;
  if (f.touch.phase == TouchPhase::Began)
    f.pendingEnd = phase;  // the game sees the finger go down before it sees it lift
  else
    f.touch.phase = phase;
  Publish();
}

void InputMapper::Publish() {
  touches_.clear();
  for (const auto& f : fingers_) touches_.push_back(f.touch);
}

// Flips the y axis: in a window 720 pixels high, y 100 from the top becomes 620 from the bottom.
Vector2 InputMapper::ToScreen(Vector2 windowPixels) const {
  return {windowPixels.x, static_cast<float>(height_) - windowPixels.y};
}

float InputMapper::Scale() const {
  return layout_.referenceHeight > 0.0f ? static_cast<float>(height_) / layout_.referenceHeight : 1.0f;
}

// The anchor is a fraction of the screen and the offset is in reference units. Anchor (1, 0.5)
// with offset (-480, 120) on a 1280 by 720 screen at scale 0.5 gives (1040, 420).
Vector2 InputMapper::Point(const HudPoint& point) const {
  const Vector2 screen(static_cast<float>(width_), static_cast<float>(height_));
  return point.anchor * screen + point.offset * Scale();
}

void InputMapper::Handle(const TouchEvent& e) {
  touchscreen_ = true;
  const Vector2 p(e.normalized.x * static_cast<float>(width_), (1.0f - e.normalized.y) * static_cast<float>(height_));
  Finger* f = Find(Source::Real, e.fingerId);
  switch (e.phase) {
    case TouchPhase::Began:
      if (f) Lift(*f, TouchPhase::Canceled);
      Add(Source::Real, e.fingerId, p);
      break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
      if (f) MoveFinger(*f, p, p - f->touch.position);
      break;
    case TouchPhase::Ended:
    case TouchPhase::Canceled:
      if (f) {
        // The last position must go in before the lift, because MoveFinger ignores a lifted
        // finger.
        MoveFinger(*f, p, p - f->touch.position);
        Lift(*f, e.phase);
        // A later finger of the same device id is a new finger.
        f->externalId = -1 - f->externalId;
      }
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Mouse
// ---------------------------------------------------------------------------------------------

void InputMapper::SetMouseLook(bool on) {
  if (on == mouseLook_) return;
  mouseLook_ = on;
  if (Finger* f = Find(Source::Mouse)) Lift(*f, TouchPhase::Canceled);
  // A button held across the switch would have its release read under the other mode, so its hold
  // is dropped here. Only the mouse's bit goes; the same key held on the keyboard stays held.
  SetKeySource(bindings_.actionKey, FromMouse, false);
  SetKeySource(bindings_.passKey, FromMouse, false);
  rightDragging_ = false;
}

void InputMapper::Handle(const MouseButtonEvent& e) {
  if (mouseLook_) {
    if (e.button == MouseButton::Left) SetKeySource(bindings_.actionKey, FromMouse, e.down);
    if (e.button == MouseButton::Right) SetKeySource(bindings_.passKey, FromMouse, e.down);
    return;
  }
  if (e.button == MouseButton::Right) {
    rightDragging_ = e.down;
    return;
  }
  if (e.button != MouseButton::Left) return;
  const Vector2 p = ToScreen(e.position);
  Finger* f = Find(Source::Mouse);
  if (e.down) {
    if (f) Lift(*f, TouchPhase::Canceled);
    Add(Source::Mouse, 0, p);
  } else if (f) {
    MoveFinger(*f, p, p - f->touch.position);
    Lift(*f, TouchPhase::Ended);
    // The next press looks for id 0 and must not find this lifted finger, which may still be in
    // the list.
    f->externalId = -1;
  }
}

void InputMapper::Handle(const MouseMotionEvent& e) {
  const Vector2 delta(e.delta.x, -e.delta.y);
  if (mouseLook_ || rightDragging_) {
    // Look motion is only gathered here; UpdateLook hands it to the look finger once a frame.
    pendingLook_ += delta;
    lookIdle_ = 0.0;
    return;
  }
  if (Finger* f = Find(Source::Mouse)) MoveFinger(*f, ToScreen(e.position), delta);
}

// ---------------------------------------------------------------------------------------------
// Gamepad
// ---------------------------------------------------------------------------------------------

void InputMapper::Handle(const GamepadAxisEvent& e) {
  // Small drift of a resting stick does not count as using the gamepad.
  if (std::fabs(e.value) > layout_.stickDeadZone) touchscreen_ = false;
  if (e.axis == GamepadAxis::Count) return;
  axes_[static_cast<size_t>(e.axis)] = std::clamp(e.value, -1.0f, 1.0f);
}

void InputMapper::Handle(const GamepadButtonEvent& e) {
  touchscreen_ = false;
  if (e.button == GamepadButton::Count) return;
  // Stored before the switch, because the menu key below is worked out from the state of three
  // buttons. If Start and East are both down, releasing Start leaves the menu key held.
  buttons_[static_cast<size_t>(e.button)] = e.down;
  // The D-pad sidesteps in a match and, as the arrow keys, moves the focus in the menus; only
  // the keyboard's arrows turn the camera.
  switch (e.button) {
    case GamepadButton::South:
      SetKeySource(bindings_.actionKey, FromGamepad, e.down);
      break;
    case GamepadButton::West:
      SetKeySource(bindings_.passKey, FromGamepad, e.down);
      break;
    case GamepadButton::Start:
    case GamepadButton::Back:
    case GamepadButton::East:
      // B goes back as Escape does (in a match it pauses, as Start does).
      SetKeySource(bindings_.menuKey, FromGamepad,
                   buttons_[static_cast<size_t>(GamepadButton::Start)] ||
                       buttons_[static_cast<size_t>(GamepadButton::Back)] ||
                       buttons_[static_cast<size_t>(GamepadButton::East)]);
      break;
    case GamepadButton::DpadUp:
      if (e.down) StartSwipe(SwipeKey::Up);
      SetKeySource(Key::Up, FromGamepad, e.down);
      break;
    case GamepadButton::DpadDown:
      if (e.down) StartSwipe(SwipeKey::Down);
      SetKeySource(Key::Down, FromGamepad, e.down);
      break;
    case GamepadButton::DpadLeft:
      if (e.down) StartSwipe(SwipeKey::Left);
      SetKeySource(Key::Left, FromGamepad, e.down);
      break;
    case GamepadButton::DpadRight:
      if (e.down) StartSwipe(SwipeKey::Right);
      SetKeySource(Key::Right, FromGamepad, e.down);
      break;
    default:
      break;
  }
}

void InputMapper::GamepadDisconnected() {
  axes_.fill(0.0f);
  // Replaying a release for each held button goes through the same path as a real one, so the keys
  // it stood for are released with their edges.
  for (size_t b = 0; b < buttons_.size(); ++b)
    if (buttons_[b]) Handle(GamepadButtonEvent{static_cast<GamepadButton>(b), false});
}

// Keeps the direction and rescales the length. With a dead zone of 0.2, a push of 0.6 reads (0.6 -
// 0.2) / 0.8 = 0.5, and a diagonal longer than 1 is capped at 1.
Vector2 InputMapper::DeadZone(Vector2 stick, float deadZone) {
  const float m = glm::length(stick);
  if (m <= deadZone || m <= 0.0f) return Vector2(0.0f);
  // Rescaled so a full push still reads 1.
  const float scaled = std::min((m - deadZone) / (1.0f - deadZone), 1.0f);
  return stick / m * scaled;
}

Vector2 InputMapper::LeftStick() const {
  // The axes report y down, while the game's directions have y up.
  const Vector2 raw(axes_[static_cast<size_t>(GamepadAxis::LeftX)], -axes_[static_cast<size_t>(GamepadAxis::LeftY)]);
  return DeadZone(raw, layout_.stickDeadZone);
}

Vector2 InputMapper::RightStick() const {
  const Vector2 raw(axes_[static_cast<size_t>(GamepadAxis::RightX)], -axes_[static_cast<size_t>(GamepadAxis::RightY)]);
  return DeadZone(raw, layout_.stickDeadZone);
}

// ---------------------------------------------------------------------------------------------
// Frame
// ---------------------------------------------------------------------------------------------

void InputMapper::SetScreenSize(int width, int height) {
  // At least one pixel, so a minimised window cannot give a zero size.
  width_ = std::max(1, width);
  height_ = std::max(1, height);
}

void InputMapper::ReleaseAll() {
  for (auto& f : fingers_) Lift(f, TouchPhase::Canceled);
  for (size_t k = 0; k < kKeys; ++k) {
    // Keys are let go at once, without the wait SetKeySource gives a key pressed in the same
    // frame. The mouse-look mode itself is kept.
    if (keySources_[k] != 0) up_[k] = true;
    keySources_[k] = 0;
    releaseAfterFrame_[k] = false;
  }
  axes_.fill(0.0f);
  buttons_.fill(false);
  rightDragging_ = false;
  pendingLook_ = Vector2(0.0f);
  swipeQueue_.clear();
}

// A running swipe has already left the queue, so up to two more can wait; further presses are
// dropped.
void InputMapper::StartSwipe(SwipeKey dir) {
  // One swipe at a time; a press during one waits its turn (the avatar drops swipes that come
  // too soon anyway).
  if (swipeQueue_.size() < 2) swipeQueue_.push_back(dir);
}

void InputMapper::BeginFrame(float dt) {
  UpdateMovement();
  UpdateLook(dt);
  UpdateSwipe();
}

void InputMapper::UpdateMovement() {
  // Opposite keys cancel out, and a zero direction lifts the movement finger just as releasing the
  // keys does.
  Vector2 direction(0.0f);
  if (AnyHeld(bindings_.moveUp)) direction.y += 1.0f;
  if (AnyHeld(bindings_.moveDown)) direction.y -= 1.0f;
  if (AnyHeld(bindings_.moveRight)) direction.x += 1.0f;
  if (AnyHeld(bindings_.moveLeft)) direction.x -= 1.0f;
  const bool sprintHeld = AnyHeld(bindings_.sprint) || buttons_[static_cast<size_t>(GamepadButton::LeftStick)] ||
                          buttons_[static_cast<size_t>(GamepadButton::RightShoulder)];
  const float radius = layout_.joystickRadius * Scale();
  Vector2 offset = MovementOffset(direction, radius, layout_.walkDeflection, sprintHeld);
  const Vector2 stick = LeftStick();
  // A stick outside its dead zone replaces the keyboard direction instead of adding to it.
  if (glm::length(stick) > 0.0f) {
    // The stick is a thumb on the joystick: its push is the deflection; a full push sprints.
    offset = sprintHeld ? MovementOffset(stick, radius, 1.0f, true) : stick * radius;
  }

  Finger* f = Find(Source::Move);
  if (f && (f->pendingEnd || f->touch.phase == TouchPhase::Ended)) return;  // lifting; a new one next frame
  if (glm::length(offset) <= 0.0f) {
    if (f) Lift(*f, TouchPhase::Ended);
    return;
  }
  const Vector2 anchor = Point(layout_.moveAnchor);
  if (!f) {
    // Checked only when the finger lands; once down, it may pass over a control.
    if (isControlAt && isControlAt(anchor)) return;
    Add(Source::Move, 0, anchor);
    return;  // the joystick opens where the finger lands; it moves from the next frame
  }
  if (f->touch.phase == TouchPhase::Began) return;
  // Measured from the anchor, not from where the finger is, so a held key keeps a fixed deflection
  // and does not drift.
  const Vector2 target = anchor + offset;
  if (target != f->touch.position) MoveFinger(*f, target, target - f->touch.position);
}

void InputMapper::UpdateLook(float dt) {
  lookIdle_ += dt;
  Vector2 stick = RightStick();
  float lookSpeed = layout_.stickLookSpeed;
  Vector2 keys(0.0f);
  if (AnyHeldOnKeyboard(bindings_.lookRight)) keys.x += 1.0f;
  if (AnyHeldOnKeyboard(bindings_.lookLeft)) keys.x -= 1.0f;
  if (AnyHeldOnKeyboard(bindings_.lookUp)) keys.y += 1.0f;
  if (AnyHeldOnKeyboard(bindings_.lookDown)) keys.y -= 1.0f;
  // The camera keys count only while the right stick rests.
  if (glm::length(stick) <= 0.0f && glm::length(keys) > 0.0f) {
    stick = keys;
    lookSpeed = layout_.keyLookSpeed;
  }
  const bool stickHeld = glm::length(stick) > 0.0f;
  // Scaling by the frame time keeps the turning speed independent of the frame rate: a full push
  // at speed 1350, scale 0.5 and 1/60 second adds 11.25 pixels.
  if (stickHeld) pendingLook_ += stick * lookSpeed * Scale() * dt;
  // In mouse look the finger stays down while the mouse keeps moving, as a thumb on the glass.
  const bool wanted = rightDragging_ || stickHeld || (mouseLook_ && lookIdle_ < layout_.lookIdleSeconds);
  Finger* f = Find(Source::Look);
  if (f && (f->pendingEnd || f->touch.phase == TouchPhase::Ended)) return;
  if (!wanted) {
    if (f) Lift(*f, TouchPhase::Ended);
    // Leftover motion is thrown away, so the next look finger does not start with an old jump.
    pendingLook_ = Vector2(0.0f);
    return;
  }
  if (!f) {
    if (isControlAt && isControlAt(Point(layout_.lookAnchor))) return;
    Add(Source::Look, 0, Point(layout_.lookAnchor));
    return;  // the motion so far waits: a finger that just went down does not turn the camera
  }
  if (f->touch.phase == TouchPhase::Began || pendingLook_ == Vector2(0.0f)) return;
  // The finger wanders with the motion but stays on the right half, where looking happens.
  Vector2 p = f->touch.position + pendingLook_;
  const float minX = static_cast<float>(width_ / 2) + 1.0f;
  // The inner maximum keeps the upper bound from falling below the lower one in a very narrow
  // window, which std::clamp requires.
  p.x = std::clamp(p.x, minX, std::max(minX, static_cast<float>(width_) - 1.0f));
  p.y = std::clamp(p.y, 0.0f, static_cast<float>(height_) - 1.0f);
  // The delta takes the whole motion even when the position was clamped, so a finger stopped at
  // the edge still reports movement.
  f->touch.deltaPosition += pendingLook_;
  f->touch.position = p;
  f->touch.phase = TouchPhase::Moved;
  pendingLook_ = Vector2(0.0f);
  Publish();
}

// A swipe takes three frames: the finger lands, makes its stroke, then lifts. EndFrame removes it,
// so a waiting swipe can land in the fourth.
void InputMapper::UpdateSwipe() {
  Finger* f = Find(Source::Swipe);
  if (!f) {
    if (swipeQueue_.empty()) return;
    swipeDir_ = swipeQueue_.front();
    // Taken off the queue before the control check, so a swipe blocked by a control is dropped,
    // not delayed.
    swipeQueue_.erase(swipeQueue_.begin());
    swipeStage_ = 0;
    if (isControlAt && isControlAt(Point(layout_.swipePad))) return;
    Add(Source::Swipe, 0, Point(layout_.swipePad));
    return;
  }
  ++swipeStage_;
  if (swipeStage_ == 1) {
    // One stroke out to the pad's edge: the pad fires the swipe on this drag.
    const Vector2 delta = SwipeVector(swipeDir_) * layout_.swipeDistance * Scale();
    MoveFinger(*f, f->touch.position + delta, delta);
  } else if (swipeStage_ == 2) {
    Lift(*f, TouchPhase::Ended);
  }
}

void InputMapper::EndFrame() {
  // Must run before the loop below, which gives delayed lifts their final phase; those fingers
  // have to survive into the next frame for the game to see them end.
  std::erase_if(fingers_, [](const Finger& f) {
    return f.touch.phase == TouchPhase::Ended || f.touch.phase == TouchPhase::Canceled;
  });
  for (auto& f : fingers_) {
    f.touch.deltaPosition = Vector2(0.0f);
    if (f.pendingEnd) {
      f.touch.phase = *f.pendingEnd;
      f.pendingEnd.reset();
    } else {
      f.touch.phase = TouchPhase::Stationary;
    }
  }
  Publish();
  // Cleared before the loop below, so the up edges it raises last through the next frame.
  down_.fill(false);
  up_.fill(false);
  for (size_t k = 0; k < kKeys; ++k) {
    if (!releaseAfterFrame_[k]) continue;
    releaseAfterFrame_[k] = false;
    keySources_[k] = 0;
    up_[k] = true;  // the release shows in the next frame
  }
  typed_.clear();
}

}  // namespace zf
