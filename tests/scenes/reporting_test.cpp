// The app's analytics and notifications as the views build them: one of each, running
// whichever view is shown, with the game's notifications reaching the notification service.

#include <gtest/gtest.h>

#include "analytics/ga_analytics.h"
#include "analytics/tarvik_analytics.h"
#include "notifications/notifications_manager.h"
#include "scenes/reporting.h"
#include "scenes/views.h"
#include "support/test_world.h"
#include "ui/view_controller.h"

namespace zf {
namespace {

TEST(Reporting, TheViewsBringOneSchedulerWhoseRemindersFollowTheAppToTheBackground) {
  test::TestWorld t;
  scenes::RegisterViews(t.world);
  t.world.LoadScene("Menu");
  auto* views = t.world.FindObjectOfType<ViewController>();
  ASSERT_TRUE(t.RunUntil([&] { return views->isGameViewLoaded(); }, 5.0));
  t.RunFor(1.5);  // past the second scheduling of the install notifications

  EXPECT_EQ(t.world.FindObjectsOfType<TarvikAnalytics>().size(), 1u);
  EXPECT_EQ(t.world.FindObjectsOfType<GAAnalytics>().size(), 1u);
  ASSERT_EQ(t.world.FindObjectsOfType<NotificationsManager>(true).size(), 1u);
  NotificationsManager* manager = NotificationsManager::Instance(t.world);
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->notificationConfigs().size(), scenes::GameNotifications().size());
  EXPECT_TRUE(t.services.settings->HasKey("AppInstallTime"));

  const size_t persistent = t.services.notifications->pendingCount();
  EXPECT_EQ(persistent, 2u) << "a day and a week after installation";

  // The match view hides the menu's groups; the scheduler keeps running.
  views->SetView("Game");
  t.Step();
  EXPECT_TRUE(manager->isActiveAndEnabled());
  t.world.SendApplicationPause(true);
  EXPECT_EQ(t.services.notifications->pendingCount(), persistent + 1) << "the come-back reminder";
  t.world.SendApplicationPause(false);
  EXPECT_EQ(t.services.notifications->pendingCount(), persistent);
}

}  // namespace
}  // namespace zf
