/*
 * Opens a stored address through the device service when the Button on the same object is clicked,
 * and passes deep-link names on to the log and analytics.
 */
#include "ui/ui_link.h"

#include "analytics/analytics.h"
#include "engine/ui.h"
#include "platform/device.h"
#include "ui/popup_manager.h"

namespace zf {

void UILink::Start() {
  button = gameObject().GetComponent<Button>();
  if (!button) {
    Log::Warning("UILink on " + gameObject().name + " needs a Button on its own object");
    return;
  }
  // The listener tests its Ref first, so a click after this component is gone does nothing.
  button->onClick.AddListener([self = Ref<UILink>(this)] {
    if (self) self->OpenURL();
  });
}

void UILink::OpenURL() {
  if (url.empty()) {
    Log::Warning("URL is empty, cannot open browser");
    return;
  }
  if (IDeviceInfo* device = world().services().device) {
    device->OpenURL(url);
  } else {
    Log::Warning("No device service: cannot open " + url);
    // Leaves early so that "Opening URL" is logged just for an address handed to the device.
    return;
  }
  Log::Info("Opening URL: " + url);
}

void UILink::SetURL(const std::string& newUrl) { url = newUrl; }

void UILink::HandleEvent(const std::string& eventName) {
  Log::Info("Received deep link: " + eventName);
  Analytics::SendEvent(*this, "deep_link:" + ToLowerAscii(eventName));
}

}  // namespace zf
