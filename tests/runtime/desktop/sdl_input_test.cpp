// SDL's events reach the input mapper as its plain events.

#include "runtime/desktop/sdl_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "player/player.h"
#include "runtime/desktop/input_mapping.h"

namespace zf {
namespace {

// SDL_Event is a union, so it is zeroed first; fields not set here, such as the window and the
// timestamp, are then 0 and not leftover bytes.
SDL_Event KeyEventOf(Uint32 type, SDL_Scancode code, Uint8 repeat = 0) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  e.key.keysym.scancode = code;
  e.key.repeat = repeat;
  return e;
}

// Feeds events through SdlInput and reads the outcome from the mapper. State builds up from step
// to step: Space stays held from the first event until the loss of focus near the end.
TEST(SdlInput, KeysButtonsFingersAndControllersReachTheMapper) {
  InputMapper mapper(1280, 720);
  SdlInput input(mapper);

  // True means the event was consumed. The press shows in GetKeyDown at once, before any
  // BeginFrame.
  EXPECT_TRUE(input.Handle(KeyEventOf(SDL_KEYDOWN, SDL_SCANCODE_SPACE)));
  EXPECT_TRUE(mapper.GetKeyDown(Key::Space));
  EXPECT_EQ(KeyFromSdlScancode(SDL_SCANCODE_Q), Key::Q);
  // Key::Count stands for a scancode that has no key in the game.
  EXPECT_EQ(KeyFromSdlScancode(SDL_SCANCODE_F1), Key::Count);
  // Auto-repeat of a held key is no new press.
  input.Handle(KeyEventOf(SDL_KEYDOWN, SDL_SCANCODE_W));
  // Ends the frame of the real press, so a GetKeyDown after this could come only from the repeat.
  mapper.EndFrame();
  input.Handle(KeyEventOf(SDL_KEYDOWN, SDL_SCANCODE_W, 1));
  EXPECT_FALSE(mapper.GetKeyDown(Key::W));
  EXPECT_TRUE(mapper.GetKey(Key::W));
  input.Handle(KeyEventOf(SDL_KEYUP, SDL_SCANCODE_W));

  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 1000;
  e.button.y = 100;
  input.Handle(e);
  e.button.which = SDL_TOUCH_MOUSEID;  // a touchscreen's mouse echo is dropped
  e.button.x = 10;
  input.Handle(e);

  // The union is cleared before each new kind of event, or bytes of the last one would be read as
  // fields of the next.
  std::memset(&e, 0, sizeof e);
  e.type = SDL_FINGERDOWN;
  e.tfinger.fingerId = 77;
  e.tfinger.x = 0.25f;
  e.tfinger.y = 0.5f;
  input.Handle(e);

  std::memset(&e, 0, sizeof e);
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.button = SDL_CONTROLLER_BUTTON_X;
  input.Handle(e);
  EXPECT_TRUE(mapper.GetKey(Key::R));

  std::memset(&e, 0, sizeof e);
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
  // The top of SDL's signed 16-bit axis range, a full push to the right.
  e.caxis.value = 32767;
  input.Handle(e);

  mapper.BeginFrame(1.0f / 60.0f);
  const auto& t = mapper.touches();
  ASSERT_EQ(t.size(), 3u);  // the mouse finger, the real finger, the stick's movement finger
  // SDL's y runs down and the game's runs up: 720 - 100 = 620. Had the echo at x = 10 been taken,
  // x would differ.
  EXPECT_EQ(t[0].position, Vector2(1000.0f, 620.0f));
  // Finger coordinates are fractions of the window: 0.25 × 1280 = 320 and (1 - 0.5) × 720 = 360.
  EXPECT_EQ(t[1].position, Vector2(320.0f, 360.0f));
  EXPECT_TRUE(IsJoystickTouch(t[2].position.x, 1280));
  mapper.EndFrame();

  std::memset(&e, 0, sizeof e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  EXPECT_TRUE(input.Handle(e));
  // No key-up was ever sent for Space, so only the loss of focus can have let it go.
  EXPECT_FALSE(mapper.GetKey(Key::Space));
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  // For a size change, data1 and data2 carry the new width and height.
  e.window.data1 = 800;
  e.window.data2 = 600;
  input.Handle(e);
  EXPECT_EQ(mapper.screenWidth(), 800);

  std::memset(&e, 0, sizeof e);
  e.type = SDL_QUIT;
  EXPECT_FALSE(input.Handle(e));  // left to the app
}

}  // namespace
}  // namespace zf
