// The users of one room beyond the synchronised NetPlayer: their order of arrival, their
// connection, their last plausible position and their message budgets. The table answers the
// team questions (who is on a side, who keeps goal, who hosts) from the seats and the state.

import type { Client } from "@colyseus/core";
import type { GameRoomState } from "./schema";
import type { Point, Team } from "./pitch";
import type { MotionCheck } from "./motion_check";
import { TokenBucket, WindowCounter } from "./rate_limit";

/// What the room knows about one user (or bot) beyond the synchronised NetPlayer.
export interface Seat {
  sessionId: string;
  /// undefined while the user is away inside the reconnection window, and always for a bot.
  client: Client | undefined;
  /// A bot in a seat no user took (bots.ts): the author's game speaks for it.
  bot: boolean;
  /// A bot that keeps its side's goal.
  keeper: boolean;
  /// A user who chose in the lobby to keep goal ("keepGoal").
  wantsGoal: boolean;
  joinOrder: number;
  /// When the user joined the current team: the earliest keeps goal (in a team of two or more).
  teamOrder: number;
  spawned: boolean;
  /// Placed by the room and not yet reported placed by the game: its snapshots may still come
  /// from before the placement, so the avatar is believed where the room put it.
  awaitingPlacement: boolean;
  /// Where the room last placed the avatar (a kick-off, a respawn).
  placedAt: Point;
  /// The believed position, from the snapshots accepted; none before the first snapshot or
  /// placement.
  motion: MotionCheck | undefined;
  buckets: Map<string, TokenBucket>;
  garbage: WindowCounter;
  /// Snapshots refused or cut short as implausible.
  implausible: WindowCounter;
  /// When each kind of refusal was last written to the log, and how many came since.
  refusalLog: Map<string, { lastLineMs: number; since: number }>;
  kicked: boolean;
}

/// True when the seat's avatar takes part in play: a connected user, or a bot.
export function present(seat: Seat): boolean {
  return seat.bot || seat.client !== undefined;
}

/// The believed position of a seat's avatar.
export function believedPosition(seat: Seat): Point {
  return seat.motion?.position() ?? seat.placedAt;
}

/// The fewest users a team needs before one of them keeps its goal.
export const kMinUsersForKeeper = 2;

export class SeatTable {
  private readonly seats = new Map<string, Seat>();
  private nextOrder = 0;

  constructor(
    private readonly state: GameRoomState,
    private readonly windowMs: number,
  ) {}

  /// A new seat for `client`, added to the table.
  add(client: Client): Seat {
    return this.insert(client.sessionId, client, false, false);
  }

  /// A new seat for a bot, added to the table; it joins its team after every user there.
  addBot(sessionId: string, keeper: boolean): Seat {
    return this.insert(sessionId, undefined, true, keeper);
  }

  private insert(sessionId: string, client: Client | undefined, bot: boolean, keeper: boolean): Seat {
    const seat: Seat = {
      sessionId,
      client,
      bot,
      keeper,
      wantsGoal: false,
      joinOrder: this.nextOrder++,
      teamOrder: this.nextOrder++,
      spawned: false,
      awaitingPlacement: false,
      placedAt: { x: 0, y: 0, z: 0 },
      motion: undefined,
      buckets: new Map(),
      garbage: new WindowCounter(this.windowMs),
      implausible: new WindowCounter(this.windowMs),
      refusalLog: new Map(),
      kicked: false,
    };
    this.seats.set(sessionId, seat);
    return seat;
  }

  get(sessionId: string): Seat | undefined {
    return this.seats.get(sessionId);
  }

  has(sessionId: string): boolean {
    return this.seats.has(sessionId);
  }

  delete(sessionId: string): void {
    this.seats.delete(sessionId);
  }

  all(): IterableIterator<Seat> {
    return this.seats.values();
  }

  /// Every seat in the order the users joined.
  byJoinOrder(): Seat[] {
    return [...this.seats.values()].sort((a, b) => a.joinOrder - b.joinOrder);
  }

  /// Marks `seat` as having just joined its current team.
  movedTeam(seat: Seat): void {
    seat.teamOrder = this.nextOrder++;
  }

  /// The seats of `team`, longest on the team first.
  teamSeats(team: Team): Seat[] {
    const out: Seat[] = [];
    for (const seat of this.seats.values()) if (this.state.players.get(seat.sessionId)?.team === team) out.push(seat);
    return out.sort((a, b) => a.teamOrder - b.teamOrder);
  }

  /// The users on `team` (its bots not counted: they only fill the seats users leave).
  teamCount(team: Team): number {
    let n = 0;
    this.state.players.forEach((p, id) => (n += p.team === team && !this.seats.get(id)?.bot ? 1 : 0));
    return n;
  }

  /// The team a newcomer joins: the smaller one, Red on a tie.
  smallerTeam(): Team {
    return this.teamCount("Blue") < this.teamCount("Red") ? "Blue" : "Red";
  }

  /// A user who chose to keep goal keeps it (the longest on the team of those who chose); else
  /// a side's bot keeper; without one, the user who has been on the team the longest, once the
  /// team has at least `kMinUsersForKeeper` users: a user alone on a side plays in the field.
  updateGoalKeepers(): void {
    this.state.redGoalKeeper = this.keeperOf("Red");
    this.state.blueGoalKeeper = this.keeperOf("Blue");
  }

  private keeperOf(team: Team): string {
    const members = this.teamSeats(team);
    const chosen = members.find((s) => !s.bot && s.wantsGoal);
    if (chosen) return chosen.sessionId;
    const botKeeper = members.find((s) => s.bot && s.keeper);
    if (botKeeper) return botKeeper.sessionId;
    const users = members.filter((s) => !s.bot);
    return users.length >= kMinUsersForKeeper ? users[0].sessionId : "";
  }

  /// True when a user of `team` chose to keep its goal.
  userKeepsGoal(team: Team): boolean {
    return this.teamSeats(team).some((s) => !s.bot && s.wantsGoal);
  }

  /// The earliest-joined user who is connected, if any.
  firstConnected(): Seat | undefined {
    let next: Seat | undefined;
    for (const seat of this.seats.values()) {
      if (seat.client && (!next || seat.joinOrder < next.joinOrder)) next = seat;
    }
    return next;
  }
}
