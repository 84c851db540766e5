/*
 * Drains SDL's event queue once per frame, translates SDL codes, window coordinates and raw axis
 * values into the mapper's own event structs, and dispatches them in arrival order. The lookup
 * functions come first and drop what has no counterpart; Impl holds the open controllers and the
 * capture state that persist between calls. Control flows back from the mapper in one place: after
 * the queue is empty, Pump compares its mouse-look state with the cursor capture and brings SDL
 * into line.
 */
#include "runtime/desktop/sdl_event_pump.h"

#include <map>

#include <SDL2/SDL.h>

#include "platform/log.h"
#include "runtime/desktop/input_mapping.h"
#include "runtime/render/window.h"
#include "runtime/render/window_native.h"

namespace zf {

// Scancodes name physical key positions, so W, A, S and D keep their places on a non-QWERTY
// layout. Key::Count doubles as "no such key"; callers must test for it before using the result,
// since the mapper sizes its per-key arrays by Key::Count and that value would index one past the
// end.
Key KeyFromScancode(int scancode) {
  switch (static_cast<SDL_Scancode>(scancode)) {
    case SDL_SCANCODE_W: return Key::W;
    case SDL_SCANCODE_A: return Key::A;
    case SDL_SCANCODE_S: return Key::S;
    case SDL_SCANCODE_D: return Key::D;
    case SDL_SCANCODE_Q: return Key::Q;
    case SDL_SCANCODE_E: return Key::E;
    case SDL_SCANCODE_R: return Key::R;
    case SDL_SCANCODE_F: return Key::F;
    case SDL_SCANCODE_C: return Key::C;
    case SDL_SCANCODE_X: return Key::X;
    case SDL_SCANCODE_Z: return Key::Z;
    case SDL_SCANCODE_G: return Key::G;
    case SDL_SCANCODE_T: return Key::T;
    case SDL_SCANCODE_I: return Key::I;
    case SDL_SCANCODE_J: return Key::J;
    case SDL_SCANCODE_K: return Key::K;
    case SDL_SCANCODE_L: return Key::L;
    case SDL_SCANCODE_UP: return Key::Up;
    case SDL_SCANCODE_DOWN: return Key::Down;
    case SDL_SCANCODE_LEFT: return Key::Left;
    case SDL_SCANCODE_RIGHT: return Key::Right;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT: return Key::RightShift;
    case SDL_SCANCODE_ESCAPE: return Key::Escape;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return Key::Return;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
    case SDL_SCANCODE_1: return Key::Alpha1;
    case SDL_SCANCODE_2: return Key::Alpha2;
    case SDL_SCANCODE_3: return Key::Alpha3;
    case SDL_SCANCODE_4: return Key::Alpha4;
    case SDL_SCANCODE_F11: return Key::F11;
    default: return Key::Count;
  }
}

namespace {

// An axis without a counterpart gives nullopt, which makes Pump skip the event. GamepadAxis::Count
// is not used as a marker here, unlike in KeyFromScancode.
std::optional<GamepadAxis> AxisOf(Uint8 axis) {
  switch (static_cast<SDL_GameControllerAxis>(axis)) {
    case SDL_CONTROLLER_AXIS_LEFTX: return GamepadAxis::LeftX;
    case SDL_CONTROLLER_AXIS_LEFTY: return GamepadAxis::LeftY;
    case SDL_CONTROLLER_AXIS_RIGHTX: return GamepadAxis::RightX;
    case SDL_CONTROLLER_AXIS_RIGHTY: return GamepadAxis::RightY;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return GamepadAxis::TriggerLeft;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return GamepadAxis::TriggerRight;
    default: return std::nullopt;
  }
}

// SDL's A, B, X and Y become positions: A is South, X is West. Buttons outside the list, such as
// the guide button, give nullopt and never reach the mapper.
std::optional<GamepadButton> ButtonOf(Uint8 button) {
  switch (static_cast<SDL_GameControllerButton>(button)) {
    case SDL_CONTROLLER_BUTTON_A: return GamepadButton::South;
    case SDL_CONTROLLER_BUTTON_B: return GamepadButton::East;
    case SDL_CONTROLLER_BUTTON_X: return GamepadButton::West;
    case SDL_CONTROLLER_BUTTON_Y: return GamepadButton::North;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return GamepadButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return GamepadButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return GamepadButton::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return GamepadButton::RightStick;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return GamepadButton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return GamepadButton::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return GamepadButton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return GamepadButton::DpadRight;
    case SDL_CONTROLLER_BUTTON_START: return GamepadButton::Start;
    case SDL_CONTROLLER_BUTTON_BACK: return GamepadButton::Back;
    default: return std::nullopt;
  }
}

// Extra side buttons give nullopt and are dropped.
std::optional<MouseButton> MouseOf(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return MouseButton::Left;
    case SDL_BUTTON_RIGHT: return MouseButton::Right;
    case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
    default: return std::nullopt;
  }
}

}  // namespace

// Built as an aggregate from the window and the mapper, so those two must stay the first members.
// Both are held by reference and have to outlive the pump.
struct SdlEventPump::Impl {
  render::Window& window;
  InputMapper& input;
  SDL_Window* native = nullptr;
  // True only if the controller subsystem started, so the destructor quits just what was
  // initialised.
  bool controllers = false;
  // The capture state last requested from SDL; Pump calls SDL again only when the mapper's state
  // differs from it.
  bool captured = false;
  // Open controllers, owned here, keyed by instance id because that is what a removal event
  // carries; a device index can come to mean another device as pads come and go.
  std::map<SDL_JoystickID, SDL_GameController*> pads;

  // Window coordinates to drawable pixels: the game works in pixels on every display.
  Vector2 PixelRatio() const {
    const glm::ivec2 size = window.Size();
    const glm::ivec2 pixels = window.DrawableSize();
    // Guards the division below: a window with no area yields a ratio of 1.
    if (size.x <= 0 || size.y <= 0) return Vector2(1.0f);
    // A 1280x720 window with a 2560x1440 drawable gives (2, 2), so a click at (100, 50) reaches
    // the mapper as (200, 100).
    return {static_cast<float>(pixels.x) / static_cast<float>(size.x), static_cast<float>(pixels.y) / static_cast<float>(size.y)};
  }

  void Open(int deviceIndex) {
    // A plain joystick without a controller mapping is ignored, as its axes and buttons have no
    // standard meaning.
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) {
      Log::Warning(std::string("Cannot open the game controller: ") + SDL_GetError());
      return;
    }
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    pads[id] = pad;
    Log::Info(std::string("Game controller connected: ") + (SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "?"));
  }

  // An id that was never opened is ignored. The mapper's events carry no pad id, so all pads feed
  // one shared state, and it is told of a disconnection only when the last pad has gone.
  void Close(SDL_JoystickID id) {
    auto it = pads.find(id);
    if (it == pads.end()) return;
    SDL_GameControllerClose(it->second);
    pads.erase(it);
    if (pads.empty()) input.GamepadDisconnected();
  }
};

SdlEventPump::SdlEventPump(render::Window& window, InputMapper& input)
    : impl_(std::make_unique<Impl>(Impl{window, input})) {
  impl_->native = render::NativeWindow(window);
  // Controllers are optional: on failure the pump carries on with the other inputs. On success SDL
  // queues an "added" event for each pad already plugged in, so those are opened by the first
  // Pump.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
    impl_->controllers = true;
  } else {
    Log::Warning(std::string("Game controllers are not available: ") + SDL_GetError());
  }
  // SDL sends SDL_TEXTINPUT events only while text input is active.
  SDL_StartTextInput();
}

SdlEventPump::~SdlEventPump() {
  // Controllers must be closed before their subsystem is shut down below.
  for (auto& [id, pad] : impl_->pads) SDL_GameControllerClose(pad);
  if (impl_->captured) SDL_SetRelativeMouseMode(SDL_FALSE);
  SDL_StopTextInput();
  if (impl_->controllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

PumpResult SdlEventPump::Pump() {
  Impl& s = *impl_;
  PumpResult out;
  // Read once, so all mouse events of this call share one scale.
  const Vector2 ratio = s.PixelRatio();
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    switch (e.type) {
      case SDL_QUIT: out.quit = true; break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: out.quit = true; break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: out.focus = true; break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            out.focus = false;
            // Runs at the event's place in the queue: input before it is let go, and input after
            // it counts afresh.
            s.input.ReleaseAll();
            break;
          case SDL_WINDOWEVENT_MINIMIZED: out.minimized = true; break;
          case SDL_WINDOWEVENT_RESTORED: out.minimized = false; break;
          default: break;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const Key key = KeyFromScancode(e.key.keysym.scancode);
        // Unmapped keys stop here, before they can index the mapper's arrays.
        if (key == Key::Count) break;
        const bool down = e.type == SDL_KEYDOWN;
        // Auto-repeat is excluded, or holding F11 would keep asking for the toggle. The key still
        // goes on to the mapper.
        if (key == Key::F11 && down && e.key.repeat == 0) out.toggleFullscreen = true;
        s.input.Handle(KeyEvent{key, down, e.key.repeat != 0});
        break;
      }
      case SDL_TEXTINPUT: s.input.HandleText(e.text.text); break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        // A touchscreen's fingers also arrive as mouse events; they come in as fingers below.
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        const auto button = MouseOf(e.button.button);
        if (!button) break;
        s.input.Handle(MouseButtonEvent{*button, e.type == SDL_MOUSEBUTTONDOWN,
                                        Vector2(static_cast<float>(e.button.x), static_cast<float>(e.button.y)) * ratio});
        break;
      }
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        // Position and motion are scaled alike, so a drag covers the same pixels whichever of the
        // two is summed.
        s.input.Handle(MouseMotionEvent{Vector2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)) * ratio,
                                        Vector2(static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel)) * ratio});
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        const TouchPhase phase = e.type == SDL_FINGERDOWN   ? TouchPhase::Began
                                 : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                          : TouchPhase::Moved;
        // SDL already normalises finger positions to 0..1, so the pixel ratio does not apply.
        s.input.Handle(TouchEvent{static_cast<int64_t>(e.tfinger.fingerId), phase, Vector2(e.tfinger.x, e.tfinger.y)});
        break;
      }
      // The field `which` is a device index in this event but an instance id in the removal event
      // below.
      case SDL_CONTROLLERDEVICEADDED: s.Open(e.cdevice.which); break;
      case SDL_CONTROLLERDEVICEREMOVED: s.Close(e.cdevice.which); break;
      case SDL_CONTROLLERAXISMOTION:
        // Raw values run from -32768 to 32767: 16384 becomes about 0.5 and 32767 exactly 1.
        if (const auto axis = AxisOf(e.caxis.axis))
          s.input.Handle(GamepadAxisEvent{*axis, static_cast<float>(e.caxis.value) / 32767.0f});
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        if (const auto button = ButtonOf(e.cbutton.button))
          s.input.Handle(GamepadButtonEvent{*button, e.type == SDL_CONTROLLERBUTTONDOWN});
        break;
      default: break;
    }
  }
  // Mouse look holds the cursor in the window and reports raw motion.
  if (s.input.mouseLook() != s.captured) {
    // Recorded before the call, so a refused capture is logged once per switch and not every
    // frame.
    s.captured = s.input.mouseLook();
    if (SDL_SetRelativeMouseMode(s.captured ? SDL_TRUE : SDL_FALSE) != 0)
      Log::Warning(std::string("Cannot capture the mouse: ") + SDL_GetError());
  }
  return out;
}

}  // namespace zf
