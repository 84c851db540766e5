// One clock for relayed snapshots. Each client stamps its snapshots with its own time since
// start; receivers take one offset from the first snapshot they see and use it for all the
// others, which breaks when the ball's simulator changes hands mid-match. So the room
// rewrites every stamp onto its own clock before relaying it.
//
// Per sender it keeps the smallest arrival-minus-send difference seen so far: that sample had
// the least queueing delay, so the offset carries the sender's clock difference plus the
// fastest path, and later network jitter does not move it. A stamp is judged against that
// offset: one that would move it by more than the tolerance (a stamp from far in the future,
// or one delayed beyond any use) is refused and not learnt. Only a run of stamps that agree
// with each other and not with the offset (the game restarted its clock) replaces it. A stamp
// of -1 (ball reset) passes unchanged.

import { BALL_RESET_TIMESTAMP } from "./generated/messages";

export const RESET_TIMESTAMP = BALL_RESET_TIMESTAMP;
/// How far a stamp may sit from the learnt offset, seconds.
export const STAMP_TOLERANCE_SECONDS = 2;
/// Stamps in a row that agree among themselves and not with the offset before they replace it.
export const STAMP_RELEARN_RUN = 10;
/// The largest stamp a game sends: its real time since start, well under a year.
export const MAX_STAMP_SECONDS = 3e7;

interface SenderClock {
  offset: number;
  /// Samples of the current run of stamps that disagree with the offset.
  run: number[];
}

export class SnapshotClock {
  private readonly senders = new Map<string, SenderClock>();

  /// `nowSeconds` is the room's clock at arrival. Returns the stamp on the room's clock, or
  /// undefined when the stamp is refused.
  convert(senderId: string, sentSeconds: number, nowSeconds: number): number | undefined {
    if (sentSeconds === RESET_TIMESTAMP) return RESET_TIMESTAMP;
    if (!(sentSeconds >= 0 && sentSeconds <= MAX_STAMP_SECONDS)) return undefined;
    const sample = nowSeconds - sentSeconds;
    const clock = this.senders.get(senderId);
    if (clock === undefined) {
      this.senders.set(senderId, { offset: sample, run: [] });
      return sentSeconds + sample;
    }
    if (Math.abs(sample - clock.offset) <= STAMP_TOLERANCE_SECONDS) {
      clock.run.length = 0;
      if (sample < clock.offset) clock.offset = sample;
      return sentSeconds + clock.offset;
    }
    if (clock.run.length > 0 && Math.abs(sample - clock.run[0]) > STAMP_TOLERANCE_SECONDS) clock.run.length = 0;
    clock.run.push(sample);
    if (clock.run.length < STAMP_RELEARN_RUN) return undefined;
    clock.offset = Math.min(...clock.run);
    clock.run.length = 0;
    return sentSeconds + clock.offset;
  }

  /// Forgets a sender (it left, or reconnected with a fresh clock).
  forget(senderId: string): void {
    this.senders.delete(senderId);
  }

  offsetOf(senderId: string): number | undefined {
    return this.senders.get(senderId)?.offset;
  }
}
