/*
 * Starts three looping music tracks and, on each update with a ball, runs the cheer checks and
 * then the volume blend. Both work from the ball's holder and game time, and the time stamps kept
 * between frames decide when a cheer or a loose-ball window may start again. The tracks keep
 * playing at low or zero volume, so a change of side only moves volumes.
 */
#include "ui/music_controller.h"

#include "ball/ball.h"
#include "engine/effects.h"

namespace zf {

namespace {

void StartTrack(const Ref<AudioSource>& track) {
  // OnEnable and Start can both reach this for one track, so a track already playing is left alone
  // rather than restarted.
  if (!track || track->isPlaying()) return;
  track->loop = true;
  track->Play();
}

void Blend(const Ref<AudioSource>& track, float target, float dt, float rate) {
  if (track) track->SetVolume(math::Smooth(track->volume, target, dt, rate));
}

}  // namespace

void MusicController::OnEnable() {
  if (startDone_) StartTracks();
}

void MusicController::Start() {
  startDone_ = true;
  StartTracks();
}

void MusicController::StartTracks() {
  StartTrack(redBattleMusic);
  StartTrack(blueBattleMusic);
  StartTrack(noTeamBattleMusic);
}

void MusicController::Update() {
  if (!gameBall) return;
  const double now = world().time().gameTime();
  UpdateCheers(*gameBall, now);
  UpdateMusicBlend(*gameBall, now, world().time().deltaTime());
}

void MusicController::UpdateCheers(const Ball& ball, double now) {
  const bool free = !ball.catcherEntity;
  if ((free || ball.catchedTeam != lastCatchedTeam) && ElapsedMoreThan(now, lastCheerTime, POSSESSION_CHEER_LOCK)) {
    Log::Info("Play cheer sound");
    if (cheerSound) cheerSound->Play();
    lastCheerTime = now;
    // Updated only along with a cheer, so a change of holder during the lock stays pending and is
    // judged again once the lock has passed.
    lastCatchedTeam = free ? std::nullopt : ball.catchedTeam;
  }
  const float distance = glm::length(ball.transform().position());
  if (distance > DANGEROUS_DISTANCE && ElapsedMoreThan(now, lastDangerousTime, DANGEROUS_CHEER_LOCK)) {
    Log::Info("Play dangerous sound");
    if (cheerSound) cheerSound->Play();
    lastDangerousTime = now;
  }
}

void MusicController::UpdateMusicBlend(const Ball& ball, double now, float dt) {
  // A window opened at 100 s lasts until 107 s, and the next can open only after 110 s, even if
  // the ball stays loose throughout.
  if (!ball.catcherEntity && ElapsedMoreThan(now, lastTimeQuickSwitch, QUICK_SWITCH_LOCK)) lastTimeQuickSwitch = now;

  if (!ElapsedAtLeast(now, lastTimeQuickSwitch, QUICK_SWITCH_WINDOW)) {
    Blend(redBattleMusic, 0.0f, dt, quickSwitch);
    Blend(blueBattleMusic, 0.0f, dt, quickSwitch);
    Blend(noTeamBattleMusic, NEUTRAL_WINDOW_VOLUME, dt, quickSwitch);
    return;
  }
  // A free ball outside a window counts as blue, as a blue holder does.
  const bool red = ball.catchedTeam == Side::Red;
  Blend(redBattleMusic, red ? 1.0f : 0.0f, dt, switchSpeed);
  Blend(blueBattleMusic, red ? 0.0f : 1.0f, dt, switchSpeed);
  Blend(noTeamBattleMusic, NEUTRAL_PLAY_VOLUME, dt, switchSpeed);
}

}  // namespace zf
