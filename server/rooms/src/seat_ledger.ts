// Seats reserved by matchmaking and not yet taken, per address. A reservation waits a few
// seconds for its user to connect; an address may hold only a few at once, so nobody locks a
// room's free seats by reserving them again and again without ever connecting.

/// Addresses remembered before the ones whose reservations all expired are swept out.
const kSweepAbove = 10_000;

export class SeatLedger {
  private readonly held = new Map<string, number[]>();

  constructor(
    private readonly limit: number,
    private readonly seatMs: number,
  ) {}

  /// Records a reservation for `address`; false when it already holds its limit.
  reserve(address: string, nowMs: number): boolean {
    if (this.held.size > kSweepAbove) {
      for (const [other, expiries] of this.held) if (expiries.every((t) => t <= nowMs)) this.held.delete(other);
    }
    const expiries = this.live(address, nowMs);
    if (expiries.length >= this.limit) return false;
    expiries.push(nowMs + this.seatMs);
    this.held.set(address, expiries);
    return true;
  }

  /// A user from `address` connected to a reserved seat.
  taken(address: string, nowMs: number): void {
    const expiries = this.live(address, nowMs);
    expiries.shift();
    if (expiries.length === 0) this.held.delete(address);
  }

  private live(address: string, nowMs: number): number[] {
    const expiries = (this.held.get(address) ?? []).filter((t) => t > nowMs);
    if (expiries.length === 0) this.held.delete(address);
    return expiries;
  }
}
