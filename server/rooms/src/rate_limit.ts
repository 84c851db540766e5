// Per-client message budgets: a token bucket per message kind. A bucket refills at `ratePerSecond`
// and holds at most `burst` tokens, so a client may catch up after a short stall but cannot
// keep sending faster than the rate.

export interface RateSpec {
  ratePerSecond: number;
  burst: number;
}

export class TokenBucket {
  private tokens: number;
  private stampMs: number;

  constructor(
    private readonly spec: RateSpec,
    nowMs: number,
  ) {
    this.tokens = spec.burst;
    this.stampMs = nowMs;
  }

  /// Takes one token; false when the budget is spent.
  take(nowMs: number): boolean {
    const elapsedSeconds = Math.max(0, nowMs - this.stampMs) / 1000;
    this.stampMs = nowMs;
    this.tokens = Math.min(this.spec.burst, this.tokens + elapsedSeconds * this.spec.ratePerSecond);
    if (this.tokens < 1) return false;
    this.tokens -= 1;
    return true;
  }
}

/// Counts events in a sliding window; used to decide that a client sends garbage on purpose.
export class WindowCounter {
  private stamps: number[] = [];

  constructor(private readonly windowMs: number) {}

  /// Records one event and returns how many fell inside the window.
  add(nowMs: number): number {
    this.stamps.push(nowMs);
    while (this.stamps.length > 0 && this.stamps[0] <= nowMs - this.windowMs) this.stamps.shift();
    return this.stamps.length;
  }
}
