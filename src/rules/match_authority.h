#pragma once
// Who decides the match. The ball, the possession components, the nets, the local player and
// the match controller tell this component what happened and ask it whether a room server owns
// the match. This base is the offline authority: nothing to send, the local rules decide. The
// room session (online/) derives from it; while it is in a room it sends these to the room server
// and applies the server's verdicts through the match's public operations. The match never
// includes online/: the dependency points from online to the match.

#include <string>

#include "engine/engine.h"
#include "rules/player_sync_data.h"
#include "rules/result_message.h"
#include "rules/side.h"

namespace zf {

class Catcher;
struct BallSyncData;

class MatchAuthority : public Component {
 public:
  /// True while a room server owns the clock, the scores, ball ownership and goals.
  virtual bool IsOnline() const { return false; }
  /// The local user's session id in the room; "" offline.
  virtual std::string LocalSessionId() const { return {}; }

  // Ball events, reported by the ball and the possession components.
  virtual void OnBallCatch(Catcher* /*catcher*/) {}
  virtual void OnTackle(Catcher* /*catcher*/) {}
  virtual void OnBallLeaveOwner() {}
  /// A net saw the ball cross its line: `team` scored, `playerId` is the last toucher's session id.
  virtual void OnGoal(Side /*team*/, const std::string& /*playerId*/) {}

  // Animation events of the local avatar.
  virtual void SetAnimationBool(const std::string& /*name*/, bool /*value*/) {}
  virtual void SetDribbleDirection(int /*direction*/) {}
  virtual void SetKeeperDirection(int /*direction*/) {}

  // Snapshots: the local avatar's every send interval, the ball's from its simulator.
  virtual void SendPlayerInfo(const PlayerSyncData& /*data*/) {}
  virtual void SendBallInfo(const BallSyncData& /*data*/) {}

  // The match controller's room commands.
  virtual void Rematch() {}
  virtual void Disconnect() {}
  /// Leaves and forgets any room (the close and back controls of the room screens).
  virtual void DestroyRoom() {}
  /// The room's rematch count and player count (the rematch control shows them).
  virtual int TotalRematchCount() const { return 0; }
  virtual int PlayerCount() const { return 0; }
  /// The last result the room server sent, or null (offline, or before the first "end").
  virtual const ResultMessage* ResultsData() const { return nullptr; }
};

}  // namespace zf
