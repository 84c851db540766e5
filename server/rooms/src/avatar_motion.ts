// How the room believes a user's avatar moves: the limits of its motion check, and the
// placements (kick-off, respawn) that set its believed position.

import { MAX_AVATAR_SPEED } from "./game_constants";
import { MotionCheck, MotionLimits, MotionVerdict } from "./motion_check";
import type { Point } from "./pitch";
import type { Seat } from "./seats";

/// An avatar moves no faster than a sprint with a swipe's impulse at its peak; the budget
/// saves up half a second of that for snapshots a slow network delivers in a bunch.
export const AVATAR_MOTION: MotionLimits = { speed: MAX_AVATAR_SPEED, jitterSeconds: 0.5 };

/// The room placed the avatar at `at` (a kick-off or a respawn).
export function placeAvatar(seat: Seat, at: Point, nowMs: number): void {
  seat.placedAt = { ...at };
  seat.awaitingPlacement = true;
  if (seat.motion) seat.motion.placeAt(at, nowMs);
  else seat.motion = new MotionCheck(AVATAR_MOTION, at, nowMs);
}

/// The game reports the avatar placed: from now on its snapshots move it.
export function avatarPlaced(seat: Seat, nowMs: number): void {
  if (!seat.awaitingPlacement) return; // a repeated report moves nothing
  seat.awaitingPlacement = false;
  seat.motion?.placeAt(seat.placedAt, nowMs);
}

/// Judges a reported position; the verdict's position is what the room believes and relays.
export function reportAvatar(seat: Seat, to: Point, nowMs: number): MotionVerdict {
  if (seat.awaitingPlacement) return { position: seat.placedAt, clamped: false, excess: 0 };
  if (!seat.motion) {
    // Never placed by the room (before the first kick-off): the first report is where it is.
    seat.motion = new MotionCheck(AVATAR_MOTION, to, nowMs);
    return { position: seat.motion.position(), clamped: false, excess: 0 };
  }
  return seat.motion.report(to, nowMs);
}
