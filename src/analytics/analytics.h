#pragma once
// The game's analytics hook. The match and the popups report named events here ("game:started",
// "popup:joinwithcode"); the hook hands each one to the installed sink, if any. The posts to the
// analytics collector and the backend come with the sink that implements them; with no sink
// installed an event goes nowhere.

#include <string_view>

namespace zf {

class Component;

/// Receives every event sent through Analytics.
class IAnalyticsSink {
 public:
  virtual ~IAnalyticsSink() = default;
  /// `caller` is the component that reported the event; posts it starts belong to it.
  virtual void OnEvent(Component& caller, std::string_view eventName) = 0;
};

class Analytics {
 public:
  /// Reports `eventName` (a category, a colon and a name) on behalf of `caller`. Returns at once.
  static void SendEvent(Component& caller, std::string_view eventName);
  /// Installs the process-wide sink (not owned; null removes it). Returns the previous one.
  static IAnalyticsSink* SetSink(IAnalyticsSink* sink);
  static IAnalyticsSink* sink();
};

}  // namespace zf
