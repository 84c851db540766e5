#pragma once
// Where the game's touch controls sit on its HUD. The game view draws them there, and an input
// layer that plays fingers onto them (the desktop's keyboard, mouse and gamepad) puts its
// fingers there, so both read this one definition.

#include "platform/vectors.h"

namespace zf {

/// A point of the HUD placed the way the HUD canvas places its controls: an anchor as a fraction
/// of the screen (origin bottom-left, y up) plus an offset in reference units (a 1080-high
/// canvas, scaled to the screen's height).
struct HudPoint {
  Vector2 anchor{0.0f};
  Vector2 offset{0.0f};
};

/// The touch controls' places and sizes in the HUD's reference units.
struct TouchControlsLayout {
  /// Height of the HUD canvas's reference resolution.
  float referenceHeight = 1080.0f;
  /// The movement joystick ring's rest place (on the left half of the screen).
  HudPoint joystick{{0.0f, 0.0f}, {300.0f, 280.0f}};
  /// The ring's half-width: a full deflection.
  float joystickRadius = 150.0f;
  /// The centre of the swipe pads (the dribble pad and the goalkeeper's catch pad share it).
  HudPoint swipePad{{1.0f, 0.0f}, {-250.0f, 450.0f}};
  /// The swipe pads' diameter.
  float swipePadSize = 180.0f;
};

/// The layout the game view builds.
inline constexpr TouchControlsLayout kTouchControls{};

}  // namespace zf
