/*
 * Measures play time by comparing the world's game clock with two stored times: the start, for the
 * single engaged mark, and the last ping, for the repeating one. Awake fixes both times and sends
 * the first post; Update checks them each time it runs. Every message goes through Post, which
 * differs only in route and log text.
 */
#include "analytics/tarvik_analytics.h"

#include "analytics/analytics.h"
#include "analytics/form_post.h"

namespace zf {

void TarvikAnalytics::Awake() {
  Analytics::gameId = gameId;
  if (serverUrl.empty()) serverUrl = Analytics::serverUrl();
  startTime_ = world().time().gameTime();
  AddEngagementUser();
  lastUpdateTime = world().time().gameTime();
}

void TarvikAnalytics::Update() {
  // Strictly greater: no ping for time that stood still, and at least one interval apart.
  if (world().time().gameTime() > lastUpdateTime + pingInterval) {
    AddEngagement();
    // Counts from now, not from the missed due time: a ping at 5.02 s makes the next one due after
    // 10.02 s, and a long frame yields one ping, not several.
    lastUpdateTime = world().time().gameTime();
  }
  if (world().time().gameTime() - startTime_ > ENGAGED_AFTER_SECONDS && !isEngaged_) {
    AddEngagedUserMark();
    // Set whether or not a post could be started, so the mark is tried once.
    isEngaged_ = true;
  }
}

void TarvikAnalytics::AddEngagementUser() { Post("add_engagement_user", "Engagement user added: "); }
void TarvikAnalytics::AddEngagement() { Post("add_engagement", "Engagement added: "); }
void TarvikAnalytics::AddEngagedUserMark() { Post("add_engaged_user", "Engaged user mark added: "); }

void TarvikAnalytics::Post(const char* route, const char* successPrefix) {
  if (serverUrl.empty()) return;
  const std::string prefix = successPrefix;
  StartFormPost(*this, serverUrl + "?request=" + route, {{"version", gameId}}, [prefix](const HttpResponse& r) {
    if (r.ok()) Log::Info(prefix + r.body);
  });
}

}  // namespace zf
