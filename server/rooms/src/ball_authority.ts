// Who has the ball and where it is, as far as the room can check: the ball's simulator (its
// holder, or the room's author while it is free), catches, tackles and releases with their
// races and reach checks, the ball snapshots "bp", and goal claims.

import { checkSnapshot, checkString, checkTeam, BALL_SNAPSHOT_LENGTH } from "./payloads";
import { centreSpot, distance, nearNetMouth, otherTeam, Point, Team } from "./pitch";
import type { NetPlayer } from "./schema";
import type { RoomContext } from "./room_context";
import { ballSnapshotFrame } from "./relay_frames";
import type { Relays } from "./relays";
import { RESET_TIMESTAMP, SnapshotClock } from "./snapshot_clock";
import type { Seat } from "./seats";

/// Reach checks. The game's catcher takes the ball within 2 units and slide-tackles within 4;
/// the room sees positions up to one snapshot (50 ms) plus a network trip late, at up to 18.6
/// units/s sprinting, so it allows 2.5 units on top.
export const CATCH_REACH = 4.5;
export const TACKLE_REACH = 6.5;
/// How far outside the goal mouth the last ball snapshot may be for a goal claim.
export const GOAL_MOUTH_SLACK = 3.0;

/// What the ball needs to know of the match: whether it is in play, and how to end play on a goal.
export interface MatchFlow {
  inPlay(): boolean;
  /// A goal counted against `conceding`.
  goalScored(conceding: Team): void;
}

export class BallAuthority {
  private position: Point = centreSpot();

  constructor(
    private readonly room: RoomContext,
    private readonly match: MatchFlow,
    private readonly snapshotClock: SnapshotClock,
    private readonly roomSeconds: () => number,
    private readonly relays: Relays,
  ) {}

  /// The ball's last known position.
  ballPosition(): Point {
    return this.position;
  }

  /// The user whose client simulates the ball: its holder, or the room's author while free.
  simulatorId(): string {
    return this.room.state.ballOwnerId !== "" ? this.room.state.ballOwnerId : this.room.state.authorId;
  }

  /// Frees the ball on the centre spot and tells every client (a kick-off).
  resetToCentre(): void {
    this.room.state.ballOwnerId = "";
    this.position = centreSpot();
    const v = this.room.state.bp;
    const c = this.position;
    v.x = c.x;
    v.y = c.y;
    v.z = c.z;
    this.room.broadcast("bp", { a: [c.x, c.y, c.z, 0, 0, 0, 0, 0, 0, 1, RESET_TIMESTAMP] });
  }

  /// Frees the ball when `sessionId` holds it (the holder left or dropped).
  releaseFrom(sessionId: string): void {
    if (this.room.state.ballOwnerId === sessionId) this.room.state.ballOwnerId = "";
  }

  /// The user named by a ball event, when it may take part in play; else a reason.
  private movablePlayer(sessionId: string): { seat: Seat; player: NetPlayer } | string {
    const seat = this.room.seats.get(sessionId);
    const player = this.room.state.players.get(sessionId);
    if (!seat || !player) return `${sessionId} is not in the room`;
    if (!seat.client) return `${sessionId} is away`;
    if (!player.canMove) return `${sessionId} may not move`;
    return { seat, player };
  }

  onBallCatch(seat: Seat, payload: unknown): void {
    const { gate, state } = this.room;
    const named = gate.valid(seat, "ballCatch", checkString(payload, "sessionId"));
    if (named === undefined) return;
    if (!this.match.inPlay()) return gate.refuse(seat, "ballCatch", "not in play");
    if (state.ballOwnerId !== "") return gate.refuse(seat, "ballCatch", "the ball is already held");
    if (named !== seat.sessionId && seat.sessionId !== this.simulatorId()) {
      return gate.refuse(seat, "ballCatch", "only the catcher or the ball's simulator reports a catch");
    }
    const catcher = this.movablePlayer(named);
    if (typeof catcher === "string") return gate.refuse(seat, "ballCatch", catcher);
    const gap = distance(catcher.seat.position, this.position);
    if (gap > CATCH_REACH) return gate.refuse(seat, "ballCatch", `ball is ${gap.toFixed(1)} away`);
    state.ballOwnerId = named;
    this.room.broadcast("attachBall", { sessionId: named });
  }

  onBallTackle(seat: Seat, payload: unknown): void {
    const { gate, state } = this.room;
    const named = gate.valid(seat, "ballTackle", checkString(payload, "sessionId"));
    if (named === undefined) return;
    const holderId = state.ballOwnerId;
    if (!this.match.inPlay()) return gate.refuse(seat, "ballTackle", "not in play");
    if (holderId === "") return gate.refuse(seat, "ballTackle", "nobody holds the ball");
    if (holderId === named) return gate.refuse(seat, "ballTackle", "the tackler already holds the ball");
    if (named !== seat.sessionId && seat.sessionId !== holderId) {
      return gate.refuse(seat, "ballTackle", "only the tackler or the holder reports a tackle");
    }
    const tackler = this.movablePlayer(named);
    if (typeof tackler === "string") return gate.refuse(seat, "ballTackle", tackler);
    const holder = this.room.seats.get(holderId);
    const gap = Math.min(
      distance(tackler.seat.position, this.position),
      holder ? distance(tackler.seat.position, holder.position) : Infinity,
    );
    if (gap > TACKLE_REACH) return gate.refuse(seat, "ballTackle", `holder is ${gap.toFixed(1)} away`);
    state.ballOwnerId = named;
    this.room.broadcast("tackleBall", { sessionId: named });
  }

  onBallLeave(seat: Seat, payload: unknown): void {
    const { gate, state } = this.room;
    const named = gate.valid(seat, "ballLeave", checkString(payload, "sessionId"));
    if (named === undefined) return;
    if (state.ballOwnerId !== seat.sessionId)
      return gate.refuse(seat, "ballLeave", "the sender does not hold the ball");
    if (named !== seat.sessionId) return gate.refuse(seat, "ballLeave", "a holder releases only its own ball");
    state.ballOwnerId = "";
  }

  onGoal(seat: Seat, payload: unknown): void {
    const { gate, state } = this.room;
    const team = gate.valid(seat, "goal", checkTeam(payload, "team"));
    if (team === undefined) return;
    const scorerId = gate.valid(seat, "goal", checkString(payload, "playerId"));
    if (scorerId === undefined) return;
    // Every client's net sees the same goal; the first claim moves the room out of play, so
    // the later claims of that goal land here.
    if (!this.match.inPlay()) return gate.refuse(seat, "goal", "not in play");
    const net = otherTeam(team);
    if (!nearNetMouth(this.position, net, GOAL_MOUTH_SLACK)) {
      const b = this.position;
      return gate.refuse(
        seat,
        "goal",
        `ball at (${b.x.toFixed(1)}, ${b.y.toFixed(1)}, ${b.z.toFixed(1)}) is not in ${net}'s net`,
      );
    }
    if (team === "Red") state.redScore += 1;
    else state.blueScore += 1;
    const scorer = state.players.get(scorerId);
    if (scorer && scorer.team === team) scorer.score += 1; // an own goal earns no point
    state.ballOwnerId = "";
    this.room.broadcast("goal", { team, scoredBy: scorerId });
    this.room.log(`goal for ${team} by ${scorerId} (${state.redScore} - ${state.blueScore})`);
    this.match.goalScored(net); // the side that conceded kicks off
  }

  onBallSnapshot(seat: Seat, payload: unknown): void {
    const a = this.room.gate.valid(seat, "bp", checkSnapshot(payload, BALL_SNAPSHOT_LENGTH));
    if (a === undefined) return;
    if (seat.sessionId !== this.simulatorId())
      return this.room.gate.refuse(seat, "bp", "the sender does not simulate the ball");
    const last = BALL_SNAPSHOT_LENGTH - 1;
    a[last] = this.snapshotClock.convert(seat.sessionId, a[last], this.roomSeconds());
    this.position = { x: a[0], y: a[1], z: a[2] };
    this.relays.relay(seat, ballSnapshotFrame(a, this.room.rules.relayFloats));
  }
}
