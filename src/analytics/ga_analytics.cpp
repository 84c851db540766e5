/*
 * Starts the statistics client in one of two ways, chosen in Awake by the device's platform name:
 * directly, or from the listener that receives the authorization answer. Without a statistics
 * service nothing else happens.
 */
#include "analytics/ga_analytics.h"

#include "platform/device.h"
#include "platform/store.h"

namespace zf {

void GAAnalytics::Awake() {
  IStatistics* statistics = world().services().statistics;
  if (!statistics) {
    Log::Info("No statistics client on this platform: design events are not sent");
    return;
  }
  const IDeviceInfo* device = world().services().device;
  if (device && device->platform() == PROMPTING_PLATFORM) {
    // The answer can come after this component is destroyed; the reference then tests false and
    // the listener does nothing.
    Ref<GAAnalytics> self = *this;
    // Set before the request below, so even an immediate answer finds its listener.
    statistics->SetTrackingAuthorizationListener([self](TrackingAuthorizationStatus status) {
      if (!self) return;
      self->GameAnalyticsATTListener(status);
    });
    statistics->RequestTrackingAuthorization();
  } else {
    statistics->Initialize(gameKey);
  }
  statistics->NewDesignEvent(START_EVENT);
}

void GAAnalytics::GameAnalyticsATTListener(TrackingAuthorizationStatus) {
  if (IStatistics* statistics = world().services().statistics) statistics->Initialize(gameKey);
}

}  // namespace zf
