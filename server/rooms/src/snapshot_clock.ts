// One clock for relayed snapshots. Each client stamps its snapshots with its own time since
// start; receivers take one offset from the first snapshot they see and use it for all the
// others, which breaks when the ball's simulator changes hands mid-match. So the room
// rewrites every stamp onto its own clock before relaying it.
//
// Per sender it keeps the smallest arrival-minus-send difference seen so far: that sample had
// the least queueing delay, so the offset carries the sender's clock difference plus the
// fastest path, and later network jitter does not move it. A stamp of -1 (ball reset) passes
// unchanged.

export const RESET_TIMESTAMP = -1;

export class SnapshotClock {
  private readonly offsets = new Map<string, number>();

  /// `nowSeconds` is the room's clock at arrival. Returns the stamp on the room's clock.
  convert(senderId: string, sentSeconds: number, nowSeconds: number): number {
    if (sentSeconds === RESET_TIMESTAMP) return RESET_TIMESTAMP;
    const sample = nowSeconds - sentSeconds;
    const previous = this.offsets.get(senderId);
    const offset = previous === undefined || sample < previous ? sample : previous;
    this.offsets.set(senderId, offset);
    return sentSeconds + offset;
  }

  /// Forgets a sender (it left, or reconnected with a fresh clock).
  forget(senderId: string): void {
    this.offsets.delete(senderId);
  }

  offsetOf(senderId: string): number | undefined {
    return this.offsets.get(senderId);
  }
}
