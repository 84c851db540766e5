/*
 * Posts design events to the collector and only logs the answers, without retrying. Events
 * recorded before Initialize queue up, since a post needs the game key.
 */
#include "runtime/net/collector_statistics.h"

#include "engine/log.h"
#include "platform/http.h"

namespace zf {

CollectorStatistics::CollectorStatistics(IHttpClient& http, std::string collectorUrl, std::string deviceId)
    : http_(http), url_(std::move(collectorUrl)), deviceId_(std::move(deviceId)) {}

void CollectorStatistics::Initialize(const std::string& gameKey) {
  gameKey_ = gameKey;
  // A repeated call replaces the key for later events but has no queue left to send.
  if (initialized_) return;
  initialized_ = true;
  std::vector<std::string> waiting;
  waiting.swap(waiting_);
  for (const std::string& eventId : waiting) Post(eventId);
}

void CollectorStatistics::NewDesignEvent(const std::string& eventId) {
  if (!initialized_) {
    waiting_.push_back(eventId);
    return;
  }
  Post(eventId);
}

void CollectorStatistics::Post(const std::string& eventId) {
  // Without a collector URL events are dropped silently.
  if (url_.empty()) return;
  http_.PostForm(url_ + "?request=" + ROUTE, {{"game_key", gameKey_}, {"event_id", eventId}, {"player_id", deviceId_}},
                 [eventId](const HttpResponse& r) {
                   if (r.ok())
                     Log::Info("Design event sent: " + eventId + ", response: " + r.body);
                   else
                     Log::Warning("Failed to send design event " + eventId + ": " + r.error);
                 });
}

}  // namespace zf
