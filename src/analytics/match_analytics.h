#pragma once
// Reports the match's start and end to the analytics: "game:started" when a match begins and
// "game:ended" when its result is shown, online and offline alike. It listens to the match's
// announcements; put it on the match controller's object before the controller, so that it is
// listening when the controller announces the start.

#include "analytics/analytics.h"
#include "engine/engine.h"
#include "rules/match_events.h"

namespace zf {

class MatchAnalytics : public Component {
 public:
  /// Found on this object when not supplied.
  Ref<MatchEvents> matchEvents;

  /// The event name reported for `e`, or "" for events the analytics does not count.
  static std::string_view EventName(const MatchEvent& e) {
    switch (e.kind) {
      case MatchEventKind::MatchStarted:
        return "game:started";
      case MatchEventKind::Result:
        return "game:ended";
      default:
        return {};
    }
  }

 protected:
  void OnEnable() override {
    if (!matchEvents) matchEvents = gameObject().GetComponent<MatchEvents>();
    if (!matchEvents) {
      Log::Warning("MatchAnalytics: no match events to listen to, the match is not reported");
      return;
    }
    listening_ = matchEvents;
    subscription_ = matchEvents->Subscribe([self = Ref<MatchAnalytics>(this)](const MatchEvent& e) {
      if (!self) return;
      if (const std::string_view name = EventName(e); !name.empty()) Analytics::SendEvent(*self, name);
    });
  }
  void OnDisable() override {
    if (listening_) listening_->Unsubscribe(subscription_);
    listening_.reset();
  }

 private:
  Ref<MatchEvents> listening_;
  uint64_t subscription_ = 0;
};

}  // namespace zf
