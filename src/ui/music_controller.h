#pragma once
// The match's music and crowd. Three looping tracks play together and their volumes follow the
// ball: the holder's side brings up its track, a loose ball brings the neutral track forward
// for a few seconds. The crowd cheers on a change of possession and when the ball is far from
// the centre spot, each kind of cheer spaced out by its own lock.

#include <optional>
#include <string>

#include "engine/engine.h"
#include "rules/side.h"

namespace zf {

class AudioSource;
class Ball;

class MusicController : public Component {
 public:
  /// Seconds that must pass between two cheers for a change of possession.
  static constexpr double POSSESSION_CHEER_LOCK = 45.0;
  /// Seconds that must pass between two cheers for a ball far from the centre.
  static constexpr double DANGEROUS_CHEER_LOCK = 21.0;
  /// Distance from the centre spot beyond which the ball is dangerous.
  static constexpr float DANGEROUS_DISTANCE = 10.0f;
  /// Seconds between the starts of two loose-ball windows, at least.
  static constexpr double QUICK_SWITCH_LOCK = 10.0;
  /// Length of a loose-ball window in seconds.
  static constexpr double QUICK_SWITCH_WINDOW = 7.0;
  /// Volume of the neutral track during a loose-ball window, and in normal play.
  static constexpr float NEUTRAL_WINDOW_VOLUME = 0.25f;
  static constexpr float NEUTRAL_PLAY_VOLUME = 0.1f;

  // References supplied by the game view.
  Ref<Ball> gameBall;
  Ref<AudioSource> cheerSound;
  Ref<AudioSource> redBattleMusic;
  Ref<AudioSource> blueBattleMusic;
  Ref<AudioSource> noTeamBattleMusic;

  // State and tuning. Time stamps are game time.
  /// When the cheer for a change of possession last played.
  double lastCheerTime = -10.0;
  /// When the cheer for a ball far from the centre last played.
  double lastDangerousTime = -10.0;
  /// Side that held the ball at the last possession cheer (none for a free ball).
  std::optional<Side> lastCatchedTeam = Side::Red;
  /// Blend rate in normal play.
  float switchSpeed = 1.0f;
  /// Blend rate during a loose-ball window.
  float quickSwitch = 1.0f;
  /// Start of the last loose-ball window.
  double lastTimeQuickSwitch = -20.0;

 protected:
  /// Starts the three tracks (looping, from the volumes the view gave them) if they are not
  /// playing: they stop whenever the view that holds them is hidden. The first start waits for
  /// Start, so that the view has wired the tracks by then.
  void OnEnable() override;
  void Start() override;
  /// Cheers, then the music blend; nothing without a ball.
  void Update() override;

 private:
  void StartTracks();
  void UpdateCheers(const Ball& ball, double now);
  void UpdateMusicBlend(const Ball& ball, double now, float dt);
  bool startDone_ = false;
};

}  // namespace zf
