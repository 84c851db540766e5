#pragma once
// Engagement analytics: tells the collector how long the game is played. One post when the
// game starts (a new engaged player), a ping every 5 s of game time while it runs, and one
// engaged mark once it has run for more than 3 minutes of game time. The posts carry only the
// game's analytics identifier ("version" = gameId); failures are silent.

#include <string>

#include "engine/engine.h"

namespace zf {

class TarvikAnalytics : public Component {
 public:
  /// The game's analytics identifier; handed to Analytics::gameId at creation.
  std::string gameId = "zanfara";
  /// Game time of the last ping (or of the start).
  double lastUpdateTime = 0.0;
  /// Collector base URL; empty takes Analytics::serverUrl() at creation.
  std::string serverUrl;
  /// Spacing of the pings, seconds of game time.
  double pingInterval = 5.0;
  /// Game time after which the engaged mark is sent (strictly more than this).
  double ENGAGED_AFTER_SECONDS = 180.0;

  /// One post of a new engaged player.
  void AddEngagementUser();
  /// One ping.
  void AddEngagement();
  /// The engaged mark.
  void AddEngagedUserMark();

  /// Game time at which the component started.
  double startTime() const { return startTime_; }
  /// True once the engaged mark was sent; it stays so for the run.
  bool isEngaged() const { return isEngaged_; }

 protected:
  void Awake() override;
  void Update() override;

 private:
  void Post(const char* route, const char* successPrefix);

  double startTime_ = 0.0;
  bool isEngaged_ = false;
};

}  // namespace zf
