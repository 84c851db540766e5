#pragma once
// The game view's tuning as named data, apart from the wiring in game_view.cpp: what the builder
// gives the pitch's colliders, the ball's look, the sounds, the camera rig, the light, the
// user's avatar, the bots and the effects. Defaults are the game's values; a tool may change
// them through GameViewOptions::tuning. The HUD's layout (positions, sizes, fonts and the
// panels' colours) stays in the builder that lays it out, like a form's design.

#include "engine/engine.h"

namespace zf::scenes {

/// A sound of the view: its clip ("Sounds/<clip>"), volume and how far it is placed in space
/// (0 flat, 1 fully spatial).
struct SoundTuning {
  const char* clip = "";
  float volume = 1.0f;
  float spatial = 0.0f;
};

struct GameViewTuning {
  struct Pitch {
    float groundFriction = 0.8f;
    /// The walls stand this tall, invisible above the boards, so a lofted ball stays in too.
    float wallHeight = 8.0f;
    float wallBounciness = 0.6f;
    /// The lid over the pitch, so that nothing leaves upward.
    float lidThickness = 0.5f;
    float lidBounciness = 0.3f;
    float postBounciness = 0.7f;
    /// The net's back, sides and roof: thin and nearly dead.
    float netThickness = 0.1f;
    float netBounciness = 0.05f;
    Color redKeeperArea{1.0f, 0.3f, 0.3f, 0.35f};
    Color blueKeeperArea{0.3f, 0.5f, 1.0f, 0.35f};
  } pitch;

  struct BallLook {
    /// Height of the ball's centre over the centre spot at the start.
    float startHeight = 0.35f;
    Color groundMarker{1.0f, 1.0f, 1.0f, 0.8f};
  } ball;

  struct Sounds {
    SoundTuning bounce{"Game.Bounce", 0.8f, 1.0f};
    SoundTuning hit{"Game.Kick", 0.9f, 1.0f};
    SoundTuning ground{"Game.Ground", 0.6f, 1.0f};
    SoundTuning kick{"Game.Kick", 1.0f, 1.0f};
    SoundTuning pass{"Game.Pass", 0.8f, 1.0f};
    SoundTuning whistle{"Game.Whistle", 0.9f};
    SoundTuning goalHorn{"Game.GoalHorn", 0.8f};
    SoundTuning goalCheer{"Game.Cheer", 0.9f};
    SoundTuning countBeep{"Game.Count", 0.7f};
    SoundTuning crowdCheer{"Game.Cheer", 0.8f};
    SoundTuning tackleGrunt{"Game.Tackle", 0.8f, 1.0f};
    SoundTuning breath{"Game.Breath", 0.8f};
    SoundTuning addingScore{"UI.Click", 0.7f};
  } sounds;

  struct CameraRig {
    /// The camera behind and above the rig's root, tilted down by `tiltDegrees`.
    Vector3 offset{0.0f, 3.2f, -7.0f};
    float tiltDegrees = 12.0f;
    float fieldOfView = 60.0f;
    /// The look's limits in degrees: with the boom 7 m back and 3.2 m up, at -10 the camera is
    /// still 2 m over the grass and at 40 it looks down at 52 degrees, not straight.
    float minPitch = -10.0f;
    float maxPitch = 40.0f;
    /// How far inside the walls the camera stays, in metres.
    float wallClearance = 0.3f;
    /// The rig follows the avatar at this rate per second: a slower one (0.99) trailed a running
    /// avatar by about 12 units, and the user lost sight of it.
    float followRate = 8.0f;
    /// The point the shots aim at, ahead of and below the camera.
    Vector3 aimPoint{0.0f, -1.5f, 20.0f};
  } camera;

  struct Sun {
    float pitchDegrees = 50.0f;
    float yawDegrees = 35.0f;
  } sun;

  struct Avatar {
    /// A full sprint drains faster than the sprint-time recovery refills (0.1 x 3 per second
    /// below half), so running flat out ends out of breath after a few seconds.
    float staminaDecay = 0.5f;
    /// The arrow toward the ball, just over the grass.
    float arrowHeight = 0.03f;
    Color arrowColor{1.0f, 0.9f, 0.2f, 0.9f};
    /// Where a keeper holds the ball, from the avatar's model.
    Vector3 keeperSnap{0.0f, 1.1f, 0.45f};
    /// Height over its first spawn point at which the avatar starts.
    float startLift = 1.0f;
  } avatar;

  struct Bots {
    /// How far a bot's shot may stray from the aimed point, per axis: wide enough that a shot
    /// is not a sure goal, narrow enough that the bots score their share.
    float shotSpread = 2.0f;
    /// How far out of the goal mouth a keeper guards, toward the ball.
    float keeperGuardRadius = 6.5f;
  } bots;

  struct Effects {
    /// Seconds a one-shot effect (the goal burst) plays.
    float burstSeconds = 2.0f;
  } effects;
};

}  // namespace zf::scenes
