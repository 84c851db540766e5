// The game's own movement and ball constants that the room's plausibility checks rest on,
// from the shared vocabulary (protocol/vocabulary.json, section "motion"), and the limits
// derived from them. The game moves by the same values (its generated vocabulary/motion.h).

import { MOTION } from "./generated/motion";

/// src/player/player.h, Player::maxSpeed: running speed, units per second.
export const RUN_SPEED = MOTION.runSpeed;
/// src/player/player.h, Player::sprintSpeedMultiplier.
export const SPRINT_MULTIPLIER = MOTION.sprintMultiplier;
/// src/player/player.h, Player::strafeForce: scale of a swipe's sidestep, dive or dash.
export const STRAFE_FORCE = MOTION.strafeForce;
/// src/player/player.h, Player::SIDESTEP_SIDEWAYS and SIDESTEP_FORWARD: a sidestep's direction
/// is longer than 1, so it moves farther than a dash.
export const SIDESTEP_SIDEWAYS = MOTION.sidestepSideways;
export const SIDESTEP_FORWARD = MOTION.sidestepForward;
/// src/player/curve.cpp, DefaultSideDribbleCurve and DefaultGoalKeeperCurve: the highest points
/// of a sidestep's and a goalkeeper's dive profile (the dash's DefaultStrafeCurve peaks at 1.0).
export const SIDESTEP_CURVE_PEAK = MOTION.sidestepCurvePeak;
export const KEEPER_DIVE_CURVE_PEAK = MOTION.keeperDiveCurvePeak;
/// src/online/player_entity.h, PlayerEntity::tackleBoostDuration and interpolationBackTime:
/// after a tackle the others show the tackler 0.02 s behind instead of 0.1 s, so for 0.2 s it
/// appears up to 0.08 s of sprinting ahead of its snapshots.
export const TACKLE_BOOST_SECONDS = MOTION.tackleBoostSeconds;
export const INTERPOLATION_BACK_SECONDS = MOTION.interpolationBackSeconds;
/// src/ball/catcher.h, Catcher::catchRadius, slideTackleRadius, kBallPointReach.
export const CATCH_RADIUS = MOTION.catchRadius;
export const SLIDE_TACKLE_RADIUS = MOTION.slideTackleRadius;
export const BALL_POINT_REACH = MOTION.ballPointReach;
/// src/ball/catcher.h, Catcher::force: a kick's impulse is force × power.
export const KICK_FORCE = MOTION.kickForce;
/// src/player/player.h, Player::MAX_SHOT_POWER: the strongest shot's power.
export const MAX_SHOT_POWER = MOTION.maxShotPower;
/// src/ball/ball.cpp, kSlideTackleForce: the impulse of a slide tackle on the ball.
export const SLIDE_TACKLE_FORCE = MOTION.slideTackleForce;
/// src/ball/ball.h, BallBodyDef::mass.
export const BALL_MASS = MOTION.ballMass;
/// src/runtime/physics/bullet_physics_world.h, BulletPhysicsWorld::gravity (downwards).
export const GRAVITY = MOTION.gravity;
/// src/player/player.h, Player::sendInterval: a user's game sends a snapshot every 0.05 s.
export const SNAPSHOT_INTERVAL_SECONDS = MOTION.snapshotIntervalSeconds;

/// The fastest a swipe's impulse moves an avatar, at the top of its profile: a field player's
/// sidestep (its direction is longer than 1) or a goalkeeper's dive.
export const MAX_STRAFE_SPEED =
  STRAFE_FORCE *
  Math.max(SIDESTEP_CURVE_PEAK * Math.hypot(SIDESTEP_SIDEWAYS, SIDESTEP_FORWARD), KEEPER_DIVE_CURVE_PEAK);
/// The fastest an avatar moves by itself: a sprint with a swipe's impulse at its peak on top.
export const MAX_AVATAR_SPEED = RUN_SPEED * SPRINT_MULTIPLIER + MAX_STRAFE_SPEED;
/// The fastest ball a kick gives (the ball starts from rest, then only gravity adds speed, and
/// it gives back on the way down what it took on the way up).
export const MAX_KICK_SPEED = (KICK_FORCE * MAX_SHOT_POWER) / BALL_MASS;
/// The highest a kicked ball climbs: the strongest kick straight up.
export const MAX_KICK_HEIGHT = (MAX_KICK_SPEED * MAX_KICK_SPEED) / (2 * GRAVITY);
