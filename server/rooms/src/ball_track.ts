// The room's own track of the ball, built from the ball snapshots it accepts. A snapshot is
// accepted only when the ball could have got there: its speed within the strongest kick (with
// room for a collision), its height within what that kick reaches, its path continuous (the
// distance from the last accepted point within what that speed covers, on the room's clock),
// a held ball at its holder, and a ball inside a net only if it came in through the goal
// mouth. The track notes every crossing of a goal mouth: a goal claim counts only when the
// track crossed that mouth.

import { MAX_KICK_HEIGHT, MAX_KICK_SPEED, RUN_SPEED, SPRINT_MULTIPLIER } from "./game_constants";
import { MotionCheck } from "./motion_check";
import { endSign, kPitch, Point, Team, TEAMS } from "./pitch";

/// The fastest ball the room believes: a full kick with a sprinting avatar's speed on top (an
/// avatar running into a moving ball).
export const BALL_SPEED_LIMIT = MAX_KICK_SPEED + RUN_SPEED * SPRINT_MULTIPLIER;
/// The highest ball centre the room believes: a full kick straight up, with a margin.
export const BALL_HEIGHT_LIMIT = MAX_KICK_HEIGHT + 2;
/// The lowest: the game puts a ball that falls through the ground back (src/ball/ball.cpp).
export const BALL_LOWEST = -1;
/// Real time a ball may save its speed up for (network jitter, a stalled simulator), seconds.
export const BALL_JITTER_SECONDS = 0.3;
/// How far a held ball may be from its holder's believed position: the catch reach.
export const HELD_BALL_REACH = 4.5;

/// A refusal says why; `outsideMouth` marks a ball in a net that did not come in through the
/// mouth (the ball staying there refuses every snapshot after the first for the same reason).
export type Verdict = { ok: true } | { ok: false; reason: string; outsideMouth?: boolean };

export class BallTrack {
  private readonly motion: MotionCheck;
  private lastCrossing: Team | undefined;
  private crossedLastStep = false;

  constructor(at: Point, nowMs: number) {
    this.motion = new MotionCheck({ speed: BALL_SPEED_LIMIT, jitterSeconds: BALL_JITTER_SECONDS }, at, nowMs);
  }

  position(): Point {
    return this.motion.position();
  }

  /// The net whose mouth the ball went through last since the kick-off, if any.
  crossed(): Team | undefined {
    return this.lastCrossing;
  }

  /// True when the last accepted snapshot took the ball through a goal mouth.
  crossedOnLastStep(): boolean {
    return this.crossedLastStep;
  }

  /// A kick-off: the ball on `at`, no crossing seen.
  reset(at: Point, nowMs: number): void {
    this.motion.placeAt(at, nowMs);
    this.lastCrossing = undefined;
    this.crossedLastStep = false;
  }

  /// Judges snapshot `a` ([x, y, z, vx, vy, vz, ...]) that arrived at `nowMs`; on acceptance the
  /// track moves on. `holder` is the believed position of the ball's holder, if it is held.
  judge(a: readonly number[], nowMs: number, holder: Point | undefined): Verdict {
    const to: Point = { x: a[0], y: a[1], z: a[2] };
    const speed = Math.hypot(a[3], a[4], a[5]);
    if (speed > BALL_SPEED_LIMIT) return refuse(`speed ${speed.toFixed(1)} is beyond any kick`);
    if (to.y > BALL_HEIGHT_LIMIT) return refuse(`height ${to.y.toFixed(1)} is beyond any kick`);
    if (to.y < BALL_LOWEST) return refuse(`height ${to.y.toFixed(1)} is under the ground`);
    if (holder && distance(holder, to) > HELD_BALL_REACH) {
      return refuse(`a held ball ${distance(holder, to).toFixed(1)} away from its holder`);
    }
    const from = this.motion.position();
    for (const net of TEAMS) {
      if (insideNet(to, net) && !insideNet(from, net) && !throughMouth(from, to, net)) {
        return { ok: false, reason: `the ball entered ${net}'s net from outside its mouth`, outsideMouth: true };
      }
    }
    if (!this.motion.fits(to, nowMs)) return refuse(`a jump of ${distance(from, to).toFixed(1)} units`);
    this.crossedLastStep = false;
    for (const net of TEAMS) {
      if (throughMouth(from, to, net)) {
        this.lastCrossing = net;
        this.crossedLastStep = true;
      }
    }
    this.motion.report(to, nowMs);
    return { ok: true };
  }
}

function refuse(reason: string): Verdict {
  return { ok: false, reason };
}

function distance(a: Point, b: Point): number {
  return Math.hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

/// Inside the net that `defending` guards: the ball's centre behind its goal line, between the
/// side nettings and under the roof. No slack: a ball touching the netting from outside (resting
/// on the roof, rolling along a side or the back) has its centre a radius outside, and is not in
/// the net; with a radius of slack it was, and its simulator's every snapshot was refused as
/// "entered from outside its mouth" until the room cut that game off.
export function insideNet(p: Point, defending: Team): boolean {
  const behind = endSign(defending) * p.x - kPitch.halfLength;
  return behind > 0 && behind < kPitch.goalDepth && Math.abs(p.z) < kPitch.goalWidth / 2 && p.y < kPitch.goalHeight;
}

/// True when the segment `from` → `to` goes over `defending`'s goal line, outwards, between the
/// posts and under the bar.
export function throughMouth(from: Point, to: Point, defending: Team): boolean {
  const s = endSign(defending);
  const a = s * from.x - kPitch.halfLength;
  const b = s * to.x - kPitch.halfLength;
  if (!(a <= 0 && b > 0)) return false;
  const t = a === b ? 0 : -a / (b - a);
  const z = from.z + t * (to.z - from.z);
  const y = from.y + t * (to.y - from.y);
  const r = kPitch.ballRadius;
  return Math.abs(z) <= kPitch.goalWidth / 2 + r && y <= kPitch.goalHeight + r;
}
