#pragma once
// An avatar's network identity in a room: the session id, name and side of the user behind it.
// On the avatars of other users it is also the driver: it buffers their snapshots, shows them
// 0.1 s in the past (interpolating between the two snapshots around that moment, or running on
// along the newest one), turns them the shorter way round, and plays the animations that the
// room state and the relayed animation messages ask for. The local avatar carries one too, with
// `controlledByNetwork` false: the local controller moves it.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "online/room_records.h"
#include "platform/room.h"
#include "rules/player_sync_data.h"
#include "rules/side.h"
#include "vocabulary/motion.h"

namespace zf {

class Animator;
class CharacterMover;
class NetworkManager;

/// One buffered player snapshot, its timestamp on the local real-time clock.
struct PlayerState {
  Vector3 pos{0.0f};
  Vector3 dir{0.0f};
  float rot = 0.0f;
  double timestamp = 0.0;
};

/// Yaw from `from` to `to` by `t` along the shorter way round, in degrees (not wrapped).
float InterpolateYaw(float from, float to, float t);

class PlayerEntity : public Component {
 public:
  /// Snapshots from the server move this avatar (false on the local user's own avatar).
  bool controlledByNetwork = true;
  Ref<NetworkManager> networkManager;
  /// Room session id of the user behind the avatar; "" for nobody (always offline).
  std::string sessionId;
  /// The user's name as the room knows it.
  std::string username = "Player";
  /// Side in the room.
  Side team = Side::Red;
  /// Taken from the avatar's object at start when unset.
  Ref<CharacterMover> characterController;
  Ref<Animator> animator;
  /// Added to every respawn position.
  Vector3 offset{0.0f};
  /// The room whose state is read every frame.
  std::shared_ptr<IRoom> room;
  /// Carries the avatar's running direction.
  ObjectRef directionEntity;
  /// The user's entry in the room state (remote avatars), refreshed from the state each frame.
  std::optional<NetPlayer> netPlayer;
  std::vector<ObjectRef> blueClothes;
  std::vector<ObjectRef> redClothes;
  bool isGoalKeeper = false;
  bool hasBallInHand = false;
  /// Speed of the run-on after the newest snapshot, units per second.
  float maxSpeed = vocab::motion::kRunSpeed;
  /// Received snapshots, oldest first.
  std::deque<PlayerState> stateBuffer;
  /// How far in the past the avatar is shown, seconds of real time.
  float interpolationBackTime = vocab::motion::kInterpolationBackSeconds;
  bool inTackleMoment = false;
  /// How long a tackle shortens the delay, seconds of game time.
  float tackleBoostDuration = vocab::motion::kTackleBoostSeconds;
  float tackleBoostTimer = 0.0f;
  float normalInterpolationBackTime = 0.1f;
  bool networkTimeInitialized = false;
  double timeOffset = 0.0;

  // --- Tuning ---
  /// Snapshots kept in the buffer.
  static constexpr size_t MAX_BUFFERED_STATES = 30;
  /// The delay while a relayed tackle is shown, seconds of real time.
  static constexpr float TACKLE_INTERPOLATION_BACK_TIME = 0.02f;
  /// Directions this short count as none.
  static constexpr float kMinDirectionLength = 1e-5f;

  /// Shows the clothes of `team` and hides the other side's.
  void UpdateTeam();
  /// Places the avatar at `position` + `offset` (the mover is switched off for the jump).
  void Respawn(const Vector3& position);
  /// Sets the boolean animation parameter `name` (nothing without an animator).
  void SetAnimationBool(const std::string& name, bool value);
  /// "ActionDirection" := `direction`, trigger "Dribble".
  void SetDribble(int direction);
  /// "ActionDirection" := `direction`, trigger "GKCatch".
  void SetKeeperCatch(int direction);
  /// Trigger "Tackle", and the avatar is shown closer to its newest snapshots for a moment.
  void OnTackle();
  /// Buffers a snapshot (ignored on the local avatar).
  void ReceivePlayerStateFromServer(const PlayerSyncData& data);

 protected:
  void Start() override;
  void Update() override;

 private:
  void Interpolate();
  void MoveTo(const Vector3& target);
};

}  // namespace zf
