#pragma once
// The in-app store review flow and the game statistics client (design events and the
// tracking-authorization prompt).

#include <functional>
#include <string>

namespace zf {

/// The platform's review service: a review flow is requested, then launched with the token
/// the request handed out. Both steps answer later, on the main thread.
class IStoreReview {
 public:
  virtual ~IStoreReview() = default;
  /// Asks for a review flow. The callback gets a token, or an empty token and the error
  /// code's name.
  virtual void RequestReviewFlow(std::function<void(const std::string& token, const std::string& error)> done) = 0;
  /// Launches the flow for a token; the callback gets "" on success, else the error code's name.
  virtual void LaunchReviewFlow(const std::string& token, std::function<void(const std::string& error)> done) = 0;
};

/// The four answers of the tracking-authorization prompt.
enum class TrackingAuthorizationStatus { NotDetermined, Restricted, Denied, Authorized };

/// A game statistics client.
class IStatistics {
 public:
  virtual ~IStatistics() = default;
  virtual void Initialize(const std::string& gameKey) = 0;
  /// Records a design event such as "game:started".
  virtual void NewDesignEvent(const std::string& eventId) = 0;
  /// Shows the platform's tracking-authorization prompt where there is one.
  virtual void RequestTrackingAuthorization() = 0;
  /// Sets who hears the prompt's answer (on the main thread). Platforms without a prompt
  /// never call it.
  virtual void SetTrackingAuthorizationListener(std::function<void(TrackingAuthorizationStatus)>) {}
};

}  // namespace zf
