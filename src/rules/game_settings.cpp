/*
 * Clears the room's auto-start option when the settings component starts.
 */
#include "rules/game_settings.h"

namespace zf {

void GameSettings::Start() { autoStart = false; }

}  // namespace zf
