#pragma once
// The game's event analytics. The match, the popups and the deep links report named events
// here ("game:started", "popup:joinwithcode"); each event becomes two form posts, one to the
// analytics collector (game id, event, device id) and one to the backend's event post (event,
// device id). The posts belong to the component that reported the event: they end early,
// without a log line, when it is destroyed or its object deactivated. Nothing waits for them
// and nothing depends on their outcome; failures are logged only.
//
// Until the app sets the two base URLs (SetUrls) no post is made. An installed sink sees every
// event as well (tests, the headless report).

#include <string>
#include <string_view>

#include "endpoints/analytics_config.h"

namespace zf {

class Component;
class ISettingsStore;

/// Receives every event sent through Analytics.
class IAnalyticsSink {
 public:
  virtual ~IAnalyticsSink() = default;
  /// `caller` is the component that reported the event; posts it starts belong to it.
  virtual void OnEvent(Component& caller, std::string_view eventName) = 0;
};

class Analytics {
 public:
  /// The game's analytics identifier. The engagement component hands over its own at start.
  static inline std::string gameId = "zanfara";

  /// Reports `eventName` (a category, a colon and a name) on behalf of `caller`: the collector
  /// post, then PostToGameUrl. Returns at once.
  static void SendEvent(Component& caller, std::string_view eventName);
  /// Starts the backend's event post under `caller`; it carries no game identifier.
  static void PostToGameUrl(std::string_view gameIdentifier, std::string_view eventName, Component& caller);

  /// Sets the collector base URL and the backend root URL (see AnalyticsConfig). An empty URL
  /// turns its post off.
  static void SetUrls(std::string serverUrl, std::string gameUrl);
  static const std::string& serverUrl();
  static const std::string& gameUrl();

  /// Installs the process-wide sink (not owned; null removes it). Returns the previous one.
  static IAnalyticsSink* SetSink(IAnalyticsSink* sink);
  static IAnalyticsSink* sink();
};

}  // namespace zf
