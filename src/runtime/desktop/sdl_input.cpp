/*
 * Turns SDL events into the plain events of the input mapper. Each event enters through Handle,
 * which switches on its type, translates SDL's codes with the lookup functions above it, scales
 * mouse positions to drawable pixels and answers whether the event was consumed. Codes with no
 * counterpart in the game are dropped there but still count as consumed. Impl holds the state kept
 * between events: the mapper, which is held by reference and must outlive this object, the open
 * controllers, and the last cursor capture state. SyncMouseCapture works apart from the events and
 * compares the mapper's mode with that state.
 */
#include "runtime/desktop/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <optional>

#include "runtime/desktop/input_mapping.h"

namespace zf {

namespace {

/// Drawable pixels per window unit of the event's window: SDL reports the mouse in window
/// units, the game's screen is the drawable's pixels (a high-density display, the browser's
/// canvas at its render scale). 1 where they agree, or without a window.
float PixelsPerWindowUnit(Uint32 windowId) {
  SDL_Window* window = SDL_GetWindowFromID(windowId);
  if (window == nullptr) return 1.0f;
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window, &w, &h);
  SDL_GL_GetDrawableSize(window, &pw, &ph);
  // The horizontal ratio serves both axes. A window 800 units wide with a 1600 pixel drawable
  // gives 2, so a click at x = 100 becomes 200. The zero checks keep an empty window from causing
  // a division by zero or a scale of 0.
  return w > 0 && pw > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1.0f;
}

}  // namespace

Key KeyFromSdlScancode(int scancode) {
  // Physical key positions: WASD and the keys around it stay where they are on any layout.
  switch (scancode) {
    case SDL_SCANCODE_W:
      return Key::W;
    case SDL_SCANCODE_A:
      return Key::A;
    case SDL_SCANCODE_S:
      return Key::S;
    case SDL_SCANCODE_D:
      return Key::D;
    case SDL_SCANCODE_Q:
      return Key::Q;
    case SDL_SCANCODE_E:
      return Key::E;
    case SDL_SCANCODE_R:
      return Key::R;
    case SDL_SCANCODE_F:
      return Key::F;
    case SDL_SCANCODE_C:
      return Key::C;
    case SDL_SCANCODE_X:
      return Key::X;
    case SDL_SCANCODE_Z:
      return Key::Z;
    case SDL_SCANCODE_G:
      return Key::G;
    case SDL_SCANCODE_T:
      return Key::T;
    case SDL_SCANCODE_I:
      return Key::I;
    case SDL_SCANCODE_J:
      return Key::J;
    case SDL_SCANCODE_K:
      return Key::K;
    case SDL_SCANCODE_L:
      return Key::L;
    case SDL_SCANCODE_UP:
      return Key::Up;
    case SDL_SCANCODE_DOWN:
      return Key::Down;
    case SDL_SCANCODE_LEFT:
      return Key::Left;
    case SDL_SCANCODE_RIGHT:
      return Key::Right;
    case SDL_SCANCODE_SPACE:
      return Key::Space;
    case SDL_SCANCODE_LSHIFT:
      return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT:
      return Key::RightShift;
    case SDL_SCANCODE_ESCAPE:
      return Key::Escape;
    case SDL_SCANCODE_RETURN:
    // The keypad's Enter arrives as the same key as the main one, so bindings cannot tell them
    // apart.
    case SDL_SCANCODE_KP_ENTER:
      return Key::Return;
    case SDL_SCANCODE_TAB:
      return Key::Tab;
    case SDL_SCANCODE_BACKSPACE:
      return Key::Backspace;
    case SDL_SCANCODE_1:
      return Key::Alpha1;
    case SDL_SCANCODE_2:
      return Key::Alpha2;
    case SDL_SCANCODE_3:
      return Key::Alpha3;
    case SDL_SCANCODE_4:
      return Key::Alpha4;
    case SDL_SCANCODE_F11:
      return Key::F11;
    default:
      // Handle tests for this value and sends nothing to the mapper.
      return Key::Count;
  }
}

namespace {

// The face buttons are passed on by position, not by letter: SDL's A is the lower one, hence
// South. Buttons without a case, such as the guide button, give nullopt.
std::optional<GamepadButton> ButtonFromSdl(uint8_t button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return GamepadButton::South;
    case SDL_CONTROLLER_BUTTON_B:
      return GamepadButton::East;
    case SDL_CONTROLLER_BUTTON_X:
      return GamepadButton::West;
    case SDL_CONTROLLER_BUTTON_Y:
      return GamepadButton::North;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return GamepadButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return GamepadButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return GamepadButton::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return GamepadButton::RightStick;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return GamepadButton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return GamepadButton::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return GamepadButton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return GamepadButton::DpadRight;
    case SDL_CONTROLLER_BUTTON_START:
      return GamepadButton::Start;
    case SDL_CONTROLLER_BUTTON_BACK:
      return GamepadButton::Back;
    default:
      return std::nullopt;
  }
}

std::optional<GamepadAxis> AxisFromSdl(uint8_t axis) {
  switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      return GamepadAxis::LeftX;
    case SDL_CONTROLLER_AXIS_LEFTY:
      return GamepadAxis::LeftY;
    case SDL_CONTROLLER_AXIS_RIGHTX:
      return GamepadAxis::RightX;
    case SDL_CONTROLLER_AXIS_RIGHTY:
      return GamepadAxis::RightY;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
      return GamepadAxis::TriggerLeft;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      return GamepadAxis::TriggerRight;
    default:
      return std::nullopt;
  }
}

// The extra side buttons give nullopt, so Handle swallows their events without telling the mapper.
std::optional<MouseButton> MouseButtonFromSdl(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return MouseButton::Left;
    case SDL_BUTTON_RIGHT:
      return MouseButton::Right;
    case SDL_BUTTON_MIDDLE:
      return MouseButton::Middle;
    default:
      return std::nullopt;
  }
}

}  // namespace

struct SdlInput::Impl {
  InputMapper& mapper;
  // Keyed by SDL's instance id, because that is what a removal event carries. The entries are
  // owned here: each pointer is closed on removal or in the destructor.
  std::map<SDL_JoystickID, SDL_GameController*> controllers;
  // The mode last requested from SDL, so SyncMouseCapture can tell when a change is needed.
  bool captured = false;
};

SdlInput::SdlInput(InputMapper& mapper) : impl_(std::make_unique<Impl>(Impl{mapper, {}, false})) {}

SdlInput::~SdlInput() {
  // Closing needs SDL's controller subsystem, so this object must be destroyed before SDL shuts
  // down.
  for (auto& [id, pad] : impl_->controllers) SDL_GameControllerClose(pad);
}

bool SdlInput::Handle(const SDL_Event& e) {
  InputMapper& m = impl_->mapper;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // Ctrl+V (Cmd+V on a Mac) pastes the clipboard's text into the focused text input.
      if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_v && (e.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) &&
          SDL_HasClipboardText()) {
        // SDL allocates this copy of the clipboard, so it has to go back through SDL_free once the
        // mapper has taken the text.
        if (char* pasted = SDL_GetClipboardText()) {
          m.HandleText(pasted);
          SDL_free(pasted);
        }
        // The test above reads the layout's letter while KeyFromSdlScancode reads the physical
        // position. On a layout that puts V on a mapped key, returning here keeps the paste from
        // also pressing that key.
        return true;
      }
      const Key key = KeyFromSdlScancode(e.key.keysym.scancode);
      // Auto-repeat presses are forwarded too, marked by the last field, so the mapper can tell
      // them from a fresh press.
      if (key != Key::Count) m.Handle(KeyEvent{key, e.type == SDL_KEYDOWN, e.key.repeat != 0});
      return true;
    }
    case SDL_TEXTINPUT:
      m.HandleText(e.text.text);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // A touchscreen also reports its fingers as a mouse; the finger events carry them.
      if (e.button.which == SDL_TOUCH_MOUSEID) return true;
      if (auto b = MouseButtonFromSdl(e.button.button)) {
        const float k = PixelsPerWindowUnit(e.button.windowID);
        m.Handle(MouseButtonEvent{*b,
                                  e.type == SDL_MOUSEBUTTONDOWN,
                                  {static_cast<float>(e.button.x) * k, static_cast<float>(e.button.y) * k}});
      }
      return true;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
      const float k = PixelsPerWindowUnit(e.motion.windowID);
      // The relative motion is scaled by the same factor as the position, so both are in drawable
      // pixels.
      m.Handle(MouseMotionEvent{{static_cast<float>(e.motion.x) * k, static_cast<float>(e.motion.y) * k},
                                {static_cast<float>(e.motion.xrel) * k, static_cast<float>(e.motion.yrel) * k}});
      return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                               : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                        : TouchPhase::Moved;
      // SDL gives finger positions as fractions of the window, and they go on unscaled, unlike the
      // mouse's pixels. The finger id ties the Began, Moved and Ended events of one touch
      // together.
      m.Handle(TouchEvent{static_cast<int64_t>(e.tfinger.fingerId), phase, {e.tfinger.x, e.tfinger.y}});
      return true;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // For an added device, which is a device index, good only for opening it; the lasting
      // instance id has to be asked for afterwards.
      if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
        // SDL counts repeated opens of one device. If the id is already in the map, the extra open
        // is closed again, so the single close on removal balances.
        if (!impl_->controllers.emplace(id, pad).second) SDL_GameControllerClose(pad);
      }
      return true;
    case SDL_CONTROLLERDEVICEREMOVED: {
      // Here which is the instance id, not the device index of the added event.
      auto it = impl_->controllers.find(e.cdevice.which);
      if (it != impl_->controllers.end()) {
        SDL_GameControllerClose(it->second);
        impl_->controllers.erase(it);
      }
      m.GamepadDisconnected();
      return true;
    }
    case SDL_CONTROLLERAXISMOTION:
      // SDL's axis range is lopsided: -32768 / 32767 falls slightly below -1, and the clamp brings
      // it back to -1.
      if (auto axis = AxisFromSdl(e.caxis.axis))
        m.Handle(GamepadAxisEvent{*axis, std::clamp(static_cast<float>(e.caxis.value) / 32767.0f, -1.0f, 1.0f)});
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (auto b = ButtonFromSdl(e.cbutton.button))
        m.Handle(GamepadButtonEvent{*b, e.type == SDL_CONTROLLERBUTTONDOWN});
      return true;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // A release that happens while another window has the focus may never arrive here, so
        // everything held is let go now.
        m.ReleaseAll();
        return true;
      }
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        // In drawable pixels, as the game loop sets it.
        const float k = PixelsPerWindowUnit(e.window.windowID);
        // Adding 0.5 before the cast rounds to the nearest pixel: 803 units at a scale of 1.25 are
        // 1003.75, which becomes 1004.
        m.SetScreenSize(static_cast<int>(static_cast<float>(e.window.data1) * k + 0.5f),
                        static_cast<int>(static_cast<float>(e.window.data2) * k + 0.5f));
        return true;
      }
      return false;
    default:
      return false;
  }
}

void SdlInput::SyncMouseCapture() {
  const bool want = impl_->mapper.mouseLook();
  // SDL is called only when the mode changes. The state starts as not captured, so nothing happens
  // until the first mouse look.
  if (want == impl_->captured) return;
  impl_->captured = want;
  SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE);
}

}  // namespace zf
