#pragma once
// The backend's record of bot matches. When an offline match begins it registers it
// ("start_bot_match") and keeps the id of the answer; when the result of that match is shown it
// closes it ("end_bot_match") with the final scores and the local user's goals, and shows the
// coins and experience of the answer on the result screen. Online matches are the room
// server's to record. It listens to the match's announcements; put it on the match
// controller's object before the controller, so that it is listening when the match starts.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/engine.h"

namespace zf {

class AccountController;
class MatchEvents;
class TeamPlayer;
class Text;
struct MatchEvent;

class BotMatchRecorder : public Component {
 public:
  /// Found on this object when not supplied.
  Ref<MatchEvents> matchEvents;
  /// The local user's avatar: its goals go into "end_bot_match".
  Ref<TeamPlayer> playerEntity;
  /// The result screen's coin and experience figures.
  Ref<Text> coinText;
  Ref<Text> xpText;
  /// The account feature: after "start_bot_match" it dresses the avatar in the equipped items,
  /// after "end_bot_match" it reloads the profile. Those two calls are made once the account
  /// controller exists; until then this stays empty.
  Ref<AccountController> accountController;

  /// Id of the current bot match from the backend; "" while none is known.
  std::string matchId;

  /// Registers the bot match with the backend ("start_bot_match"); the answer's id goes to
  /// `matchId`. The match is played whatever the answer.
  void StartBotMatch();
  /// Closes the bot match at the backend ("end_bot_match") with these scores and shows the
  /// coins and experience of the answer. While the match's "start_bot_match" has not been
  /// answered (a slow network, or a match played faster than real time) the closing waits for
  /// that answer, so that it goes out under the match's id.
  void EndBotMatch(int redScore, int blueScore);
  /// Starts or ends the record on the match's start and result (offline matches only).
  void OnMatchEvent(const MatchEvent& e);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::string DeviceId() const;
  AccountController* Account();
  void SendEnd(int redScore, int blueScore, int goals);
  Ref<MatchEvents> listening_;
  uint64_t subscription_ = 0;
  // Which "start_bot_match" is the current one (an older answer is not this match's), and
  // whether it is still unanswered.
  uint64_t startSerial_ = 0;
  bool startPending_ = false;
  struct PendingEnd {
    int redScore = 0;
    int blueScore = 0;
    int goals = 0;
  };
  std::optional<PendingEnd> endWaiting_;
};

}  // namespace zf
