// The gate every client message passes: the per-message rate limit, an exception guard, and
// the three kinds of refusal. A refusal a well-behaved client can cause (a race, a rule) is
// logged at debug level and nothing more. A payload no honest client sends (malformed) and a
// snapshot no honest game sends (implausible: a jump, a wild stamp, a ball that no kick
// explains) count against the sender; too many of either in a short time end its connection,
// with its own close code. Those two are written at info level once per kind, message and
// sender per interval, with the count since the last line (every one at debug level).

import { performance } from "node:perf_hooks";
import type { Client } from "@colyseus/core";
import { log, logEnabled } from "./log";
import { isRecord, type Checked } from "./payloads";
import { CLIENT_MESSAGE_RATES, ClientMessageType } from "./generated/messages";
import { TokenBucket } from "./rate_limit";
import type { Seat, SeatTable } from "./seats";

/// Malformed messages tolerated per window before the client is disconnected.
export const GARBAGE_LIMIT = 20;
export const GARBAGE_WINDOW_MS = 10_000;
/// Close code for a client disconnected for garbage (the framework's "closed with error").
export const CLOSE_GARBAGE = 4002;
/// Implausible snapshots tolerated per window before the client is disconnected: an honest
/// game on a bad network has a few jumps cut short, never one a third of a second for ten.
export const IMPLAUSIBLE_LIMIT = 60;
/// Close code for a client disconnected for persistently implausible snapshots.
export const CLOSE_IMPLAUSIBLE = 4003;
/// Least time between two info lines about one kind of refusal of one sender.
export const REFUSAL_LOG_INTERVAL_MS = 10_000;

/// The budget of every client message, from the shared vocabulary (a message without one
/// fails to compile).
export const RATE_OF = CLIENT_MESSAGE_RATES;

/// The name of a message a client may send.
export type ClientMessage = ClientMessageType;

/// `seat` is the avatar the message speaks for: the sender's own, or a bot its game simulates;
/// `sender` is whose connection it came on.
export type MessageHandler = (seat: Seat, payload: unknown, sender: Seat) => void;

/// Who a message that names `named` speaks for (the sender or a bot it simulates), or a
/// refusal's reason (bots.ts).
export type SpeakerLookup = (sender: Seat, named: string) => Seat | string;

export class MessageGate {
  /// Set once the room's bots exist; without it every message speaks for its sender.
  speakers: SpeakerLookup | undefined;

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
    const now = performance.now();
    this.note(seat, "malformed", type, reason, now);
    if (seat.garbage.add(now) > GARBAGE_LIMIT) {
      this.disconnect(
        seat,
        CLOSE_GARBAGE,
        "too many malformed messages",
        "the game sent messages the room cannot read",
      );
    }
  }

  /// A snapshot no honest game sends. Too many of them in a short time end the connection.
  implausible(seat: Seat, type: string, reason: string): void {
    const now = performance.now();
    this.note(seat, "implausible", type, reason, now);
    if (seat.implausible.add(now) > IMPLAUSIBLE_LIMIT) {
      this.disconnect(
        seat,
        CLOSE_IMPLAUSIBLE,
        "too many implausible snapshots",
        "the game reported moves the room cannot believe",
      );
    }
  }

  /// Logs a refusal: every one at debug level, one line per interval at info level.
  private note(seat: Seat, kind: string, type: string, reason: string, nowMs: number): void {
    this.refuse(seat, type, reason);
    const key = `${kind} "${type}"`;
    const entry = seat.refusalLog.get(key);
    if (entry && nowMs - entry.lastLineMs < REFUSAL_LOG_INTERVAL_MS) {
      entry.since += 1;
      return;
    }
    const count = entry ? entry.since + 1 : 1;
    const window = entry ? ` in ${((nowMs - entry.lastLineMs) / 1000).toFixed(0)} s` : "";
    log.info(`room ${this.roomId()}: refused ${count} ${key}${window} from ${seat.sessionId}; last: ${reason}`);
    seat.refusalLog.set(key, { lastLineMs: nowMs, since: 0 });
  }

  private disconnect(seat: Seat, code: number, why: string, told: string): void {
    // A bot's malformed or implausible messages are its simulating game's: that one is cut off.
    if (seat.bot) {
      const speaker = this.seats.get(this.speakerOfBots());
      if (speaker && !speaker.bot) this.disconnect(speaker, code, why, told);
      return;
    }
    if (seat.kicked || !seat.client) return;
    seat.kicked = true;
    log.info(`room ${this.roomId()}: disconnecting ${seat.sessionId}: ${why}`);
    seat.client.send("message", { message: `Disconnected: ${told}.` });
    seat.client.leave(code);
  }

  /// Unwraps a check; on failure reports the payload as malformed and gives undefined.
  valid<T>(seat: Seat, type: string, checked: Checked<T>): T | undefined {
    if (checked.ok) return checked.value;
    this.malformed(seat, type, checked.reason);
    return undefined;
  }

  /// Set with `speakers`: the session id of the game that speaks for the bots.
  speakerOfBots: () => string = () => "";

  /// The framework handler for `type`: finds the seat (the sender's, or the bot named by the
  /// payload's `speakerKey` when the sender's game simulates it), applies that seat's rate limit,
  /// and runs `run` behind the exception guard.
  handler(type: ClientMessage, run: MessageHandler, speakerKey?: string): (client: Client, payload: unknown) => void {
    const rate = RATE_OF[type];
    return (client: Client, payload: unknown) => {
      const sender = this.seats.get(client.sessionId);
      if (!sender || sender.kicked) return;
      let seat = sender;
      const named = speakerKey !== undefined && isRecord(payload) ? payload[speakerKey] : undefined;
      if (typeof named === "string" && named !== sender.sessionId && this.speakers) {
        const speaker = this.speakers(sender, named);
        if (typeof speaker === "string") return this.refuse(sender, type, speaker);
        seat = speaker;
      }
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
      this.guard(type, () => run(seat, payload, sender));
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
