/*
 * Builds the invite text from a process-wide link base and passes it to the device service; the
 * base must be set before InviteText for links to appear.
 */
#include "online/share_utility.h"

#include "engine/engine.h"
#include "platform/device.h"

namespace zf {

namespace {

std::string& InviteLinkBase() {
  static std::string base;
  return base;
}

}  // namespace

void ShareUtility::SetInviteLinkBase(std::string base) { InviteLinkBase() = std::move(base); }

std::string ShareUtility::InviteText(const std::string& code) {
  return InviteLinkBase().empty() || code.empty() ? code : InviteLinkBase() + code;
}

bool ShareUtility::ShareText(World& world, const std::string& textToShare) {
  IDeviceInfo* device = world.services().device;
  // A missing device and a refused share end alike, so callers need only the result.
  if (!device || !device->Share(textToShare)) {
    Log::Warning("Nothing to share with on this platform: " + textToShare);
    return false;
  }
  return true;
}

}  // namespace zf
