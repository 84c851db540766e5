#pragma once
// Help for new players: what each control does on the device in use. The controls page lists
// the keys and the gamepad's buttons on a desktop and the touch controls on a phone (and on a
// desktop driven by a touch screen); the first-match hints say the few that start a match.

#include <string>
#include <vector>

#include "engine/engine.h"

namespace zf {

class Text;

/// The ways of playing the help is written for.
enum class ControlsDevice { KeyboardAndGamepad, Touch };

/// One line of help: the action and how it is done.
struct ControlLine {
  std::string action;
  std::string how;
};

/// The controls of a device, in the order a match needs them.
std::vector<ControlLine> ControlLines(ControlsDevice device);
/// The gamepad's buttons (shown beside the keys on a desktop).
std::vector<ControlLine> GamepadLines();
/// The short hints of a first match for a device, one a line.
std::string FirstMatchHints(ControlsDevice device);
/// The device in use in `world`: touch on a phone or while the player uses a touch screen.
ControlsDevice DeviceInUse(const World& world);

/// The controls page: fills its texts for the device in use each time it is shown.
class ControlsPage : public Component {
 public:
  /// The actions, how they are done with the device's own controls, and (on a desktop) how
  /// with a gamepad; each one line an entry.
  Ref<Text> actionsText;
  Ref<Text> deviceText;
  Ref<Text> gamepadText;
  /// The titles of the two columns.
  Ref<Text> deviceTitle;
  Ref<Text> gamepadTitle;

 protected:
  void OnEnable() override;
};

}  // namespace zf
