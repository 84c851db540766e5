#pragma once
// Desktop input turned into the game's touches and keys. The game reads one thing on every
// platform: a touch list (origin bottom-left, y up) and key states. On a desktop:
//   - a real touchscreen's fingers come through as they are;
//   - the mouse's left button is a finger at the cursor (press, drag, release) while the cursor
//     is free; the right button held turns the camera by the mouse's motion;
//   - in mouse-look mode (the cursor captured) every mouse motion turns the camera, the left
//     button is the action button (as the space bar) and the right button passes (as R);
//   - WASD or the arrows hold a movement finger on the left half of the screen, deflected half
//     way (a run) or, with Shift held, fully (a sprint);
//   - the swipe keys put a short finger swipe on the swipe pad (a sidestep with the ball, a
//     goalkeeper's dive), exactly as a thumb would;
//   - a gamepad maps the same way: left stick moves (a full push sprints), right stick turns
//     the camera, buttons stand for the space bar, R and the swipes.
// The mapper knows nothing of SDL: the desktop event pump hands it plain events. See
// docs/controls.md for the bindings.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/touch_layout.h"

namespace zf {

enum class MouseButton { Left, Right, Middle };

enum class GamepadAxis { LeftX, LeftY, RightX, RightY, TriggerLeft, TriggerRight, Count };

/// Face buttons by position (South is A on an Xbox pad, cross on a PlayStation pad).
enum class GamepadButton {
  South,
  East,
  West,
  North,
  LeftShoulder,
  RightShoulder,
  LeftStick,
  RightStick,
  DpadUp,
  DpadDown,
  DpadLeft,
  DpadRight,
  Start,
  Back,
  Count
};

/// Positions are window pixels with the origin at the top-left and y down, as windows report
/// them; the mapper flips them.
struct MouseButtonEvent {
  MouseButton button = MouseButton::Left;
  bool down = true;
  Vector2 position{0.0f};
};
struct MouseMotionEvent {
  Vector2 position{0.0f};
  /// Motion since the last event, y down (a relative motion when the cursor is captured).
  Vector2 delta{0.0f};
};
struct KeyEvent {
  Key key = Key::Space;
  bool down = true;
  /// Auto-repeat of a held key: ignored.
  bool repeat = false;
};
/// A finger of a real touchscreen: any id the device gives, position normalised 0..1 with
/// the origin at the top-left and y down.
struct TouchEvent {
  int64_t fingerId = 0;
  TouchPhase phase = TouchPhase::Began;
  Vector2 normalized{0.0f};
};
/// Stick axes -1..1 with y down (pushed up is negative); triggers 0..1.
struct GamepadAxisEvent {
  GamepadAxis axis = GamepadAxis::LeftX;
  float value = 0.0f;
};
struct GamepadButtonEvent {
  GamepadButton button = GamepadButton::South;
  bool down = true;
};

/// Where the synthetic fingers go and how far they move, in the HUD's reference units. The
/// defaults are the game view's touch controls (kTouchControls).
struct InputLayout {
  /// Height of the HUD canvas's reference resolution.
  float referenceHeight = kTouchControls.referenceHeight;
  /// Where the movement finger goes down (must lie on the left half): the joystick's rest place.
  HudPoint moveAnchor = kTouchControls.joystick;
  /// The movement joystick ring's half-width: a full deflection.
  float joystickRadius = kTouchControls.joystickRadius;
  /// Deflection of a keyboard run without Shift, as a fraction of the radius (above 0.1, so it
  /// runs; below 0.98, so it does not sprint).
  float walkDeflection = 0.5f;
  /// Where the look finger goes down: on the right half, clear of the buttons and pads.
  HudPoint lookAnchor{{1.0f, 0.5f}, {-480.0f, 120.0f}};
  /// The centre of the swipe pads (the dribble pad and the goalkeeper's catch pad share it).
  HudPoint swipePad = kTouchControls.swipePad;
  /// How far a key swipe moves its finger: well past 90 % of the pad's radius.
  float swipeDistance = 200.0f;
  /// Look finger speed at a full right-stick push, per second.
  float stickLookSpeed = 1350.0f;
  /// Look finger speed while a camera key is held, per second (about 90 degrees a second at the
  /// default sensitivity).
  float keyLookSpeed = 900.0f;
  /// Stick dead zone (fraction of full travel).
  float stickDeadZone = 0.2f;
  /// The mouse-look finger lifts after this long without motion (seconds of real time).
  float lookIdleSeconds = 0.2f;
};

/// The key bindings of the synthetic actions. The space bar and R also reach the game as keys
/// (the avatar reads them directly).
struct InputBindings {
  std::vector<Key> moveUp{Key::W};
  std::vector<Key> moveDown{Key::S};
  std::vector<Key> moveLeft{Key::A};
  std::vector<Key> moveRight{Key::D};
  /// Turning the camera from the keyboard: a look finger moves as under a right stick.
  std::vector<Key> lookUp{Key::Up};
  std::vector<Key> lookDown{Key::Down};
  std::vector<Key> lookLeft{Key::Left};
  std::vector<Key> lookRight{Key::Right};
  std::vector<Key> sprint{Key::LeftShift, Key::RightShift};
  std::vector<Key> swipeUp{Key::F, Key::I};
  std::vector<Key> swipeDown{Key::C, Key::K};
  std::vector<Key> swipeLeft{Key::Q, Key::J};
  std::vector<Key> swipeRight{Key::E, Key::L};
  /// Switches mouse look on and off.
  Key mouseLookToggle = Key::Tab;
  /// What the action keys are: the avatar's shot/tackle key and pass key.
  Key actionKey = Key::Space;
  Key passKey = Key::R;
  /// The key a gamepad's Start and Back buttons stand for.
  Key menuKey = Key::Escape;
};

/// The direction of one swipe, in screen terms.
enum class SwipeKey { Up, Down, Left, Right };

class InputMapper : public IInput {
 public:
  /// Finger ids are small integers, the lowest free one for each new finger, and the touch
  /// list is ordered by id, as on a phone.
  InputMapper(int width = 1280, int height = 720, InputLayout layout = {}, InputBindings bindings = {});

  // --- IInput: what the game reads this frame ---
  /// The fingers of this frame, ordered by id.
  const std::vector<Touch>& touches() const override { return touches_; }
  bool GetKey(Key key) const override;
  bool GetKeyDown(Key key) const override;
  bool GetKeyUp(Key key) const override;
  int screenWidth() const override { return width_; }
  int screenHeight() const override { return height_; }
  const std::string& typedText() const override { return typed_; }
  /// Keys or a gamepad, until fingers on a real touchscreen take over (and back at the next key).
  bool keyboardOrGamepad() const override { return !touchscreen_; }

  // --- Events, as they arrive between frames ---
  /// Takes one event; its effect shows from the next BeginFrame (fingers and keys at once).
  void Handle(const MouseButtonEvent& e);
  void Handle(const MouseMotionEvent& e);
  void Handle(const KeyEvent& e);
  void Handle(const TouchEvent& e);
  void Handle(const GamepadAxisEvent& e);
  void Handle(const GamepadButtonEvent& e);
  /// Text typed (for text inputs).
  void HandleText(const std::string& text) { typed_ += text; }
  /// The gamepad went away: its sticks rest and its buttons are released.
  void GamepadDisconnected();
  /// The window's size in pixels.
  void SetScreenSize(int width, int height);
  /// The window lost focus: every key, button and finger is let go.
  void ReleaseAll();

  /// Mouse look: motion turns the camera, the buttons are the action and pass keys. The
  /// desktop layer captures the cursor while it is on.
  void SetMouseLook(bool on);
  /// Tells whether a control (a button) is under a screen point. The fingers that keys and
  /// sticks lay down never go down on one: in a menu the look finger of an arrow key would
  /// otherwise press whatever button lies under the look area's anchor.
  std::function<bool(Vector2 screenPoint)> isControlAt;
  bool mouseLook() const { return mouseLook_; }

  // --- Frame ---
  /// Before the world's frame: lays down the synthetic fingers (movement, look, swipes) for
  /// this frame from the held keys, sticks and mouse. `dt` is the frame's real duration.
  void BeginFrame(float dt);
  /// After the world's frame: lifted fingers leave, the others turn stationary, per-frame key
  /// edges and typed text clear.
  void EndFrame();

  const InputLayout& layout() const { return layout_; }
  InputLayout& layout() { return layout_; }
  const InputBindings& bindings() const { return bindings_; }

 private:
  enum class Source : uint8_t { Real, Mouse, Move, Look, Swipe };
  enum KeySource : uint8_t { FromKeyboard = 1, FromGamepad = 2, FromMouse = 4 };
  /// True when one of `keys` is held on the keyboard itself (not stood for by a gamepad).
  bool AnyHeldOnKeyboard(const std::vector<Key>& keys) const;
  struct Finger {
    Touch touch;
    Source source = Source::Real;
    int64_t externalId = 0;
    std::optional<TouchPhase> pendingEnd;  // lifted in the frame it went down: ends next frame
  };

  Finger* Find(Source source, int64_t externalId = 0);
  Finger& Add(Source source, int64_t externalId, Vector2 position);
  void MoveFinger(Finger& f, Vector2 position, Vector2 delta);
  void Lift(Finger& f, TouchPhase phase);
  void Publish();
  void SetKeySource(Key key, KeySource source, bool held);
  bool AnyHeld(const std::vector<Key>& keys) const;
  Vector2 ToScreen(Vector2 windowPixels) const;
  Vector2 Point(const HudPoint& point) const;
  /// Pixels per reference unit.
  float Scale() const;
  void StartSwipe(SwipeKey dir);
  void UpdateMovement();
  void UpdateLook(float dt);
  void UpdateSwipe();
  Vector2 LeftStick() const;
  Vector2 RightStick() const;
  static Vector2 DeadZone(Vector2 stick, float deadZone);

  int width_;
  int height_;
  InputLayout layout_;
  InputBindings bindings_;
  std::vector<Finger> fingers_;  // ordered by finger id
  std::vector<Touch> touches_;   // the published view of `fingers_`

  static constexpr size_t kKeys = static_cast<size_t>(Key::Count);
  std::array<uint8_t, kKeys> keySources_{};  // which sources hold each key
  std::array<bool, kKeys> down_{};
  std::array<bool, kKeys> up_{};
  std::array<bool, kKeys> releaseAfterFrame_{};  // pressed and released within one frame
  std::string typed_;

  bool mouseLook_ = false;
  bool touchscreen_ = false;
  bool rightDragging_ = false;
  Vector2 pendingLook_{0.0f};  // look motion in screen pixels (y up) not yet handed out
  double lookIdle_ = 1e9;      // seconds since the last look motion
  std::array<float, static_cast<size_t>(GamepadAxis::Count)> axes_{};
  std::array<bool, static_cast<size_t>(GamepadButton::Count)> buttons_{};
  std::vector<SwipeKey> swipeQueue_;
  int swipeStage_ = 0;  // frames the swipe finger has lived
  SwipeKey swipeDir_ = SwipeKey::Up;
};

/// The screen direction of a swipe key (up is +y).
Vector2 SwipeVector(SwipeKey dir);

/// The movement finger's offset from its anchor in pixels for a movement direction (any
/// length; zero for none), the joystick radius in pixels, and whether to deflect fully.
Vector2 MovementOffset(Vector2 direction, float radiusPixels, float walkDeflection, bool full);

}  // namespace zf
