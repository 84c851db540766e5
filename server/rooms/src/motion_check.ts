// Movement the room believes. Each user's reported position may move no faster than an avatar
// can, measured on the room's own clock (arrival times), never on the sender's stamps. A
// budget of distance fills at the avatar's top speed and holds at most what that speed covers
// in the jitter window, so snapshots that a slow network delivered in a bunch still pass,
// while a jump beyond the budget is cut short: the room keeps (and relays) the point as far
// along the jump as the budget reaches, and counts the jump against the sender.

import type { Point } from "./pitch";

export interface MotionLimits {
  /// Units per second the budget fills at.
  speed: number;
  /// The longest stretch of real time the budget saves up (network jitter, a stalled sender).
  jitterSeconds: number;
}

export interface MotionVerdict {
  /// The position the room believes: the reported one, or the point the budget reached.
  position: Point;
  /// True when the report was farther than the budget and was cut short.
  clamped: boolean;
  /// How far the report lay beyond the believed position (0 when not clamped).
  excess: number;
}

/// One mover's believed position and its distance budget.
export class MotionCheck {
  private at: Point;
  private budget: number;
  private stampMs: number;

  constructor(
    private readonly limits: MotionLimits,
    at: Point,
    nowMs: number,
  ) {
    this.at = { ...at };
    this.budget = this.capacity();
    this.stampMs = nowMs;
  }

  private capacity(): number {
    return this.limits.speed * this.limits.jitterSeconds;
  }

  position(): Point {
    return this.at;
  }

  /// Places the mover where the room put it (a kick-off, a respawn), with a full budget.
  placeAt(at: Point, nowMs: number): void {
    this.at = { ...at };
    this.budget = this.capacity();
    this.stampMs = nowMs;
  }

  private refill(nowMs: number): void {
    const elapsedSeconds = Math.max(0, nowMs - this.stampMs) / 1000;
    this.stampMs = nowMs;
    this.budget = Math.min(this.capacity(), this.budget + elapsedSeconds * this.limits.speed);
  }

  /// True when a move to `to` at `nowMs` fits the budget (nothing moves).
  fits(to: Point, nowMs: number): boolean {
    this.refill(nowMs);
    return Math.hypot(to.x - this.at.x, to.y - this.at.y, to.z - this.at.z) <= this.budget;
  }

  /// Judges a reported position that arrived at `nowMs`.
  report(to: Point, nowMs: number): MotionVerdict {
    this.refill(nowMs);
    const dx = to.x - this.at.x;
    const dy = to.y - this.at.y;
    const dz = to.z - this.at.z;
    const gap = Math.hypot(dx, dy, dz);
    if (gap <= this.budget) {
      this.budget -= gap;
      this.at = { x: to.x, y: to.y, z: to.z };
      return { position: this.at, clamped: false, excess: 0 };
    }
    const f = this.budget / gap;
    this.at = { x: this.at.x + dx * f, y: this.at.y + dy * f, z: this.at.z + dz * f };
    this.budget = 0;
    return { position: this.at, clamped: true, excess: gap * (1 - f) };
  }
}
