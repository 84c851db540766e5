/*
 * Supplies the control descriptions as data and fills the controls page with them.
 * ControlsPage::OnEnable asks DeviceInUse which device applies, then splits the matching lines
 * into an action column and a column of how to do each. Without touch it adds a gamepad column
 * beside them.
 */
#include "ui/controls_help.h"

#include "engine/ui.h"
#include "platform/device.h"
#include "platform/input.h"

namespace zf {

std::vector<ControlLine> ControlLines(ControlsDevice device) {
  if (device == ControlsDevice::Touch)
    return {{"Run", "Joystick: a finger on the left half"},
            {"Sprint", "Push the joystick to its edge"},
            {"Shoot / tackle", "Hold the big button, let go"},
            {"Pass", "The Pass button"},
            {"Sidestep / dive", "Swipe on the round pad"},
            {"Turn the camera", "Drag on the right half"},
            {"Pause", "The pause control"}};
  return {{"Run", "W A S D"},
          {"Sprint", "Hold Shift while running"},
          {"Shoot / tackle", "Space: hold to charge, let go"},
          {"Pass", "R"},
          {"Sidestep / dive", "F up, C down, Q left, E right"},
          {"Turn the camera", "Arrow keys, right mouse drag, Tab"},
          {"Pause / back", "Escape"},
          {"Fullscreen", "F11"}};
}

// Keeps the same eight actions in the same order as the keyboard list, because the page shows only
// the second column of this one, next to the keyboard's actions. Fullscreen has a "-" so that its
// row is not lost.
std::vector<ControlLine> GamepadLines() {
  return {{"Run", "Left stick"},
          {"Sprint", "Full push, or hold RB"},
          {"Shoot / tackle", "A: hold to charge, let go"},
          {"Pass", "X"},
          {"Sidestep / dive", "D-pad"},
          {"Turn the camera", "Right stick"},
          {"Pause / back", "Start; B goes back"},
          {"Fullscreen", "-"}};
}

std::string FirstMatchHints(ControlsDevice device) {
  if (device == ControlsDevice::Touch)
    return "Left thumb: run  |  Right half: turn the camera\nHold the big button to charge a shot, let go to "
           "kick\nPass to a team mate with Pass";
  return "W A S D run, Shift sprints  |  Arrow keys turn the camera\nHold Space to charge a shot, let go to kick  |  R "
         "passes\nEscape pauses (gamepad: left stick, A, X, Start)";
}

// A mobile device always counts as touch. Elsewhere touch needs a finger down now and no keyboard
// or gamepad in use. Missing services fall through to keyboard and gamepad.
ControlsDevice DeviceInUse(const World& world) {
  const IDeviceInfo* device = world.services().device;
  const IInput* input = world.services().input;
  if (device && device->isMobile()) return ControlsDevice::Touch;
  if (input && !input->keyboardOrGamepad() && !input->touches().empty()) return ControlsDevice::Touch;
  return ControlsDevice::KeyboardAndGamepad;
}

namespace {

// Joins one field of each line with line breaks and none at the end: actions of the first two
// keyboard lines give "Run\nSprint". An entry containing a break would push the columns out of
// step.
std::string Column(const std::vector<ControlLine>& lines, bool actions) {
  std::string out;
  for (const ControlLine& l : lines) {
    if (!out.empty()) out += '\n';
    out += actions ? l.action : l.how;
  }
  return out;
}

void Write(const Ref<Text>& text, const std::string& value) {
  if (Text* t = text.get()) t->text = value;
}

}  // namespace

// The device is determined afresh on each enable, so every text is written each time; on touch the
// gamepad texts are set empty to clear earlier ones.
void ControlsPage::OnEnable() {
  const ControlsDevice device = DeviceInUse(world());
  const std::vector<ControlLine> lines = ControlLines(device);
  Write(actionsText, Column(lines, true));
  Write(deviceText, Column(lines, false));
  const bool touch = device == ControlsDevice::Touch;
  Write(deviceTitle, touch ? "Touch" : "Keyboard and mouse");
  Write(gamepadTitle, touch ? "" : "Gamepad");
  Write(gamepadText, touch ? std::string() : Column(GamepadLines(), false));
}

}  // namespace zf
