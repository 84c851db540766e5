#pragma once
// The desktop's game statistics client: design events go to the analytics collector as form
// posts ("?request=add_design_event": game_key, event_id, player_id). Events recorded before
// Initialize wait and are sent, in order, when it is called. The desktop has no
// tracking-authorization prompt.

#include <string>
#include <vector>

#include "platform/store.h"

namespace zf {

class IHttpClient;

class CollectorStatistics final : public IStatistics {
 public:
  /// The route of the collector that takes design events.
  static constexpr const char* ROUTE = "add_design_event";

  /// Posts through `http` (not owned; it must outlive this client) to `collectorUrl`, the
  /// collector's base URL, in the name of `deviceId`.
  CollectorStatistics(IHttpClient& http, std::string collectorUrl, std::string deviceId);

  /// Takes the game key and sends the events that waited for it.
  void Initialize(const std::string& gameKey) override;
  /// Posts the event, or keeps it until Initialize.
  void NewDesignEvent(const std::string& eventId) override;
  /// Nothing to ask on a desktop.
  void RequestTrackingAuthorization() override {}

  /// True once Initialize was called.
  bool initialized() const { return initialized_; }

 private:
  void Post(const std::string& eventId);

  IHttpClient& http_;
  std::string url_;
  std::string deviceId_;
  std::string gameKey_;
  bool initialized_ = false;
  std::vector<std::string> waiting_;
};

}  // namespace zf
