#pragma once
// The app's reporting objects: the engagement analytics and the statistics client, built with
// the first view, and the local notifications with the game's configured notifications, built
// with the game view. Both stay outside the view groups, so they run whichever view is shown.

#include <vector>

#include "engine/engine.h"
#include "notifications/notification_config.h"

namespace zf::scenes {

/// The game's configured notifications: a reminder some minutes after the game went to the
/// background, and one a day after installation.
std::vector<NotificationConfig> GameNotifications();

/// Adds "Analytics" (engagement pings and the statistics client) under `app`.
void AddAnalytics(World& world, GameObject& app);

/// Adds "LocalNotifications": the channel and the scheduler with GameNotifications().
void AddNotifications(World& world);

}  // namespace zf::scenes
