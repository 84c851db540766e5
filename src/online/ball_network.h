#pragma once
// The ball's link to the room server. In an online match exactly one client simulates the ball
// (its holder, or the room's creator while it is free); there this component samples the ball's
// body every send interval and hands the snapshot to the session. Everywhere else it buffers the
// snapshots that arrive and moves the ball along them 0.1 s in the past, interpolating between
// the two around that moment or running on from the newest. It also decides when the ball's body
// is kinematic. Offline it does nothing but keep the time of the last kick.

#include <deque>
#include "engine/engine.h"
#include "rules/ball_sync_data.h"
#include "vocabulary/motion.h"

namespace zf {

class Ball;
class GameSettings;
class NetworkManager;
class Rigidbody;

/// One buffered ball snapshot, its timestamp on the local real-time clock.
struct BallState {
  Vector3 pos{0.0f};
  Vector3 velocity{0.0f};
  Quaternion rot{1.0f, 0.0f, 0.0f, 0.0f};
  double timestamp = 0.0;
};

class BallNetwork : public Component {
 public:
  /// The local avatar's possession object: while it holds the ball the body stays kinematic.
  ObjectRef playerCatcher;
  Ref<Ball> ballEntity;
  Ref<NetworkManager> networkManager;
  Ref<GameSettings> gameSettings;
  /// The ball's body; found on this object at start when unset.
  Ref<Rigidbody> rb;
  /// Least game time between two snapshots sent.
  float sendInterval = vocab::motion::kSnapshotIntervalSeconds;
  /// Game time of the last snapshot sent.
  double lastSentTime = 0.0;
  /// Received snapshots, oldest first.
  std::deque<BallState> stateBuffer;
  /// How far in the past the ball is shown, seconds of real time.
  float interpolationBackTime = vocab::motion::kInterpolationBackSeconds;
  bool networkTimeInitialized = false;
  double timeOffset = 0.0;

  // --- Tuning ---
  static constexpr size_t MAX_BUFFERED_STATES = 30;
  /// After a kick the body's kinematic flag is left alone this long (game time), so the kick's
  /// impulse is not swallowed.
  static constexpr double KICK_GRACE = 0.1;
  /// How far ahead of its newest snapshot a ball taken over is carried, seconds at most (the
  /// snapshot's age on arrival is not known; beyond this the straight line is a worse guess
  /// than the snapshot).
  static constexpr double kTakeOverReachSeconds = 0.25;
  /// Times this game took the free ball over from another game's snapshots.
  int takeOvers = 0;

  /// Buffers a snapshot while the ball follows the network; a reset snapshot (timestamp -1)
  /// puts the ball at rest at its position on every client.
  void ReceiveBallStateFromServer(const BallSyncData& data);

 protected:
  void Start() override;
  void Update() override;

 private:
  /// The ball followed the network in the last frame.
  bool wasFollowing_ = false;
  /// Notes whether the ball follows the network now; on the turn from simulating to following
  /// the old snapshots are dropped.
  void NoteFollowing(bool following);
  /// Starts simulating a free ball that this game followed: from the newest snapshot, moving.
  void TakeOver();
  void UpdateKinematicState();
  void TrySend();
  void Interpolate();
};

}  // namespace zf
