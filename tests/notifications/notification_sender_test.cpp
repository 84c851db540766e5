// The channel: one id per tag from 1, replacement under a tag, cancelling, and the delay units.

#include "notification_fixture.h"

namespace zf::test {
namespace {

class Channel : public NotificationsTest {
 protected:
  // Builds the sender alone and does not use Open, so no scheduler adds calls of its own and the
  // recorded ids and counts come from the test's sends.
  Channel() {
    GameObject& obj = tw.Create("Channel");
    channel = &obj.AddComponent<NotificationSender>();
    channel->clock = [this] { return now; };
  }
};

TEST_F(Channel, TagsGetIdsFromOneAndASecondSendReplacesThePendingOne) {
  channel->SendNotificationWithTag("A", "first", NotifDelay::Minute, 1, "a");
  channel->SendNotificationWithTag("B", "second", NotifDelay::Minute, 1, "b");
  // Tag a already owns id 1, so this send overwrites its pending entry. Three sends therefore
  // leave only two notifications waiting.
  channel->SendNotificationWithTag("A", "again", NotifDelay::Minute, 2, "a");
  const auto sends = service.Sends();
  ASSERT_EQ(sends.size(), 3u);
  EXPECT_EQ(sends[0].id, 1);
  EXPECT_EQ(sends[1].id, 2);
  EXPECT_EQ(sends[2].id, 1);
  EXPECT_EQ(service.channelIds, (std::vector<std::string>{"channel_id", "channel_id", "channel_id"}));
  ASSERT_EQ(service.pending.size(), 2u);
  EXPECT_EQ(service.pending.at(1).text, "again");
  EXPECT_TRUE(log.Contains("Scheduled notification with id 1 for tag a"));
  EXPECT_TRUE(log.Contains("Scheduled notification with id 2 for tag b"));

  // A cancelled tag keeps its id.
  channel->CancelNotificationsByTag("a");
  EXPECT_TRUE(log.Contains("Cancelled notification with tag: a, id: 1"));
  channel->SendNotificationWithTag("A", "back", NotifDelay::Second, 5, "a");
  EXPECT_EQ(service.Sends().back().id, 1);
}

TEST_F(Channel, CancellingAnUnknownTagDoesNothingAndCancelAllClearsEverything) {
  channel->SendNotificationWithTag("A", "a", NotifDelay::Minute, 1, "a");
  // The count is taken and the log cleared after a real send, so an unknown tag must cause neither
  // a service call nor a log line.
  const size_t calls = service.calls.size();
  log.Clear();
  channel->CancelNotificationsByTag("never");
  EXPECT_EQ(service.calls.size(), calls);
  EXPECT_TRUE(log.Lines().empty());
  channel->CancelAllNotifications();
  EXPECT_TRUE(service.pending.empty());
  EXPECT_TRUE(log.Contains("Cancelled all notifications"));
}

TEST_F(Channel, DelayUnitsWithDaysForAnythingElse) {
  using namespace std::chrono;
  // With an amount of 3, days come to 72 hours. The cast value 4 stands for a unit without a rule
  // of its own and must give the same 72 hours.
  const struct {
    NotifDelay unit;
    system_clock::duration after;
  } cases[] = {{NotifDelay::Second, seconds(3)},
               {NotifDelay::Minute, minutes(3)},
               {NotifDelay::Hour, hours(3)},
               {NotifDelay::Day, hours(72)},
               {static_cast<NotifDelay>(4), hours(72)}};
  for (const auto& c : cases) {
    // Every round reuses one tag, so the newest send is read from the end of the history.
    channel->SendNotificationWithTag("t", "x", c.unit, 3, "tag");
    EXPECT_EQ(service.Sends().back().notification.fireTime, now + c.after) << static_cast<int>(c.unit);
  }
}

TEST_F(Channel, PermissionIsAskedOnlyWhenNotGranted) {
  service.granted = true;
  channel->RequestAuthorization();
  // An empty history also shows that creating the channel makes no service call by itself, so the
  // single call counted below comes from the second request.
  EXPECT_TRUE(service.calls.empty());
  service.granted = false;
  channel->RequestAuthorization();
  ASSERT_EQ(service.calls.size(), 1u);
  EXPECT_EQ(service.calls[0].what, "permission:android.permission.POST_NOTIFICATIONS");
}

}  // namespace
}  // namespace zf::test
