/*
 * Passes the text to the world's device service; a missing device counts as a failed share, logged
 * and returned as false.
 */
#include "online/share_utility.h"

#include "engine/engine.h"
#include "platform/device.h"

namespace zf {

bool ShareUtility::ShareText(World& world, const std::string& textToShare) {
  IDeviceInfo* device = world.services().device;
  if (!device || !device->Share(textToShare)) {
    Log::Warning("Nothing to share with on this platform: " + textToShare);
    return false;
  }
  return true;
}

}  // namespace zf
