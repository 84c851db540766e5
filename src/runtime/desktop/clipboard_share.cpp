/*
 * Gives the device a sink that copies text to SDL's clipboard and answers whether that worked,
 * logging SDL's reason when it did not.
 */
#include "runtime/desktop/clipboard_share.h"

#include <SDL.h>

#include "engine/log.h"
#include "runtime/core/desktop_device.h"

namespace zf {

void InstallClipboardShare(DesktopDeviceInfo& device) {
  device.shareSink = [](const std::string& text) {
    if (SDL_SetClipboardText(text.c_str()) != 0) {
      Log::Warning(std::string("Could not put the text on the clipboard: ") + SDL_GetError());
      return false;
    }
    return true;
  };
}

}  // namespace zf
