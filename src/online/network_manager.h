#pragma once
// The room session: the one component that talks to the room server during online matches.
//
// This is the part that offline play observes. There is never a room here yet: `isConnected`
// stays false, the event commands are dropped, the room commands log that there is no room, and
// Disconnect() only puts the ball and the match clock back. Opening and keeping a room, its
// handlers and the per-frame copying of the room state are built with the room client later.

#include <optional>
#include <string>

#include "match/result_message.h"
#include "engine/engine.h"
#include "player/player_sync_data.h"

namespace zf {

class Ball;
class Catcher;
class GameController;
class GameSettings;

class NetworkManager : public Component {
 public:
  /// A room is joined and all its handlers are defined.
  bool isConnected = false;
  /// The server has placed the local avatar since the last disconnect.
  bool isRespawned = false;
  /// The local user's session id in the room; "" when not in a room.
  std::string sessionId;
  /// Entries in the room's players map.
  int playerCount = 0;
  /// The room's rematch count.
  int totalRematchCount = 0;
  /// The last match result received from the server ("end"); none before the first.
  std::optional<ResultMessage> resultsData;

  Ref<GameController> gameController;
  Ref<GameSettings> gameSettings;
  Ref<Ball> ballEntity;
  /// Loading indicator shown while a room is being joined.
  ObjectRef loadingEntity;

  /// Leaves and forgets any room (safe without one), then resets the ball and zeroes the match
  /// controller's clock and countdown.
  void Disconnect();
  /// Match clock and countdown to 0, loading indicator hidden, ball reset.
  void Reset();
  /// Logs "Destroying room..." and disconnects (bound to close and back controls).
  void DestroyRoom();
  /// Asks the room for a rematch; without a room logs "Room is null, cannot rematch.".
  void Rematch();
  /// Claims a goal for `team` scored by `playerId` (while connected only).
  void OnGoal(const std::string& team, const std::string& playerId);
  /// Reports that `catcher` caught the ball (while connected only).
  void OnBallCatch(Catcher* catcher);
  /// Reports that `catcher` tackled for the ball (while connected only).
  void OnTackle(Catcher* catcher);
  /// Reports that the local holder released the ball (while connected only).
  void OnBallLeaveOwner();
  /// Sends an animation flag of the local avatar (while connected only).
  void SetAnimationBool(const std::string& name, bool value);
  /// Sends the local avatar's dribble direction (while connected only).
  void SetDribbleDirection(int direction);
  /// Sends the local keeper's dive direction (while connected only).
  void SetKeeperDirection(int direction);
  /// Sends the local avatar's snapshot (while connected only).
  void SendPlayerInfo(const PlayerSyncData& data);
};

}  // namespace zf
