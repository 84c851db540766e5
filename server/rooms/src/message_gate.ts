// The gate every client message passes: the per-message rate limit, an exception guard, and
// the two kinds of refusal. A refusal a well-behaved client can cause (a race, a rule) is
// logged at debug level and nothing more; a payload no honest client sends counts against the
// sender, and too many in a short time end its connection.

import { performance } from "node:perf_hooks";
import type { Client } from "@colyseus/core";
import { log, logEnabled } from "./log";
import type { Checked } from "./payloads";
import { RateSpec, TokenBucket } from "./rate_limit";
import type { Seat, SeatTable } from "./seats";

/// Malformed messages tolerated per window before the client is disconnected.
export const GARBAGE_LIMIT = 20;
export const GARBAGE_WINDOW_MS = 10_000;
/// Close code for a client disconnected for garbage (the framework's "closed with error").
export const CLOSE_GARBAGE = 4002;

const kSnapshotRate: RateSpec = { ratePerSecond: 40, burst: 20 };
const kEventRate: RateSpec = { ratePerSecond: 30, burst: 30 };
const kCommandRate: RateSpec = { ratePerSecond: 5, burst: 10 };

/// The budget of every client message.
export const RATE_OF = {
  p: kSnapshotRate,
  bp: kSnapshotRate,
  running: kEventRate,
  setAnimationBool: kEventRate,
  dribble: kEventRate,
  keeperCatch: kEventRate,
  ballCatch: kEventRate,
  ballTackle: kEventRate,
  ballLeave: kEventRate,
  goal: kEventRate,
  start: kCommandRate,
  selectTeam: kCommandRate,
  setTeamMode: kCommandRate,
  rematch: kCommandRate,
  spawned: kCommandRate,
} satisfies Record<string, RateSpec>;

/// The name of a message a client may send.
export type ClientMessage = keyof typeof RATE_OF;

export type MessageHandler = (seat: Seat, payload: unknown) => void;

export class MessageGate {
  constructor(
    private readonly roomId: () => string,
    private readonly seats: SeatTable,
  ) {}

  /// A refusal that a well-behaved client can cause: logged, nothing more.
  refuse(seat: Seat, type: string, reason: string): void {
    if (logEnabled("debug")) log.debug(`room ${this.roomId()}: refused "${type}" from ${seat.sessionId}: ${reason}`);
  }

  /// A payload no honest client sends. Too many of them in a short time end the connection.
  malformed(seat: Seat, type: string, reason: string): void {
    this.refuse(seat, type, reason);
    if (seat.garbage.add(performance.now()) > GARBAGE_LIMIT && !seat.kicked && seat.client) {
      seat.kicked = true;
      log.info(`room ${this.roomId()}: disconnecting ${seat.sessionId}: too many malformed messages`);
      seat.client.send("message", { message: "Disconnected: the game sent messages the room cannot read." });
      seat.client.leave(CLOSE_GARBAGE);
    }
  }

  /// Unwraps a check; on failure reports the payload as malformed and gives undefined.
  valid<T>(seat: Seat, type: string, checked: Checked<T>): T | undefined {
    if (checked.ok) return checked.value;
    this.malformed(seat, type, checked.reason);
    return undefined;
  }

  /// The framework handler for `type`: finds the seat, applies the rate limit, and runs `run`
  /// behind the exception guard.
  handler(type: ClientMessage, run: MessageHandler): (client: Client, payload: unknown) => void {
    const rate = RATE_OF[type];
    return (client: Client, payload: unknown) => {
      const seat = this.seats.get(client.sessionId);
      if (!seat || seat.kicked) return;
      const now = performance.now();
      let bucket = seat.buckets.get(type);
      if (!bucket) {
        bucket = new TokenBucket(rate, now);
        seat.buckets.set(type, bucket);
      }
      if (!bucket.take(now)) {
        this.refuse(seat, type, "over the rate limit");
        return;
      }
      this.guard(type, () => run(seat, payload));
    };
  }

  /// Runs `run`, logging an exception instead of letting it reach the framework.
  guard(what: string, run: () => void): void {
    try {
      run();
    } catch (e) {
      log.error(`room ${this.roomId()}: "${what}" failed: ${e instanceof Error ? (e.stack ?? e.message) : String(e)}`);
    }
  }
}
