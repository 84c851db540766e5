// Who has the ball and where it is, as far as the room can check: the ball's simulator (its
// holder; while it is free, the user who had it last, so a kick flies on in the kicker's own
// game instead of being handed to another game in mid-flight; the author when that user is
// away or nobody had it since the kick-off), catches, tackles and releases with their
// races and reach checks against the believed positions, the ball snapshots "bp" judged by
// the room's own track of the ball, and goals: a claim counts only when that track went
// through the goal's mouth, and the goal is credited to the last user the room saw touch the
// ball, whoever the claim names.

import { performance } from "node:perf_hooks";
import type { Client } from "@colyseus/core";
import { BallTrack } from "./ball_track";
import { logEnabled } from "./log";
import { BALL_SNAPSHOT_LENGTH, checkBallSnapshot, checkString, checkTeam } from "./payloads";
import { centreSpot, distance, otherTeam, Point, Team } from "./pitch";
import type { NetPlayer } from "./schema";
import type { RoomContext } from "./room_context";
import { ballSnapshotFrame } from "./relay_frames";
import type { Relays } from "./relays";
import { RESET_TIMESTAMP, SnapshotClock } from "./snapshot_clock";
import { believedPosition, present, Seat } from "./seats";
import { isBotId } from "./bots";

/// Reach checks. The game's catcher takes the ball within 2 units and slide-tackles within 4;
/// the room sees positions up to one snapshot (50 ms) plus a network trip late, at up to 18.6
/// units/s sprinting, so it allows 2.5 units on top.
export const CATCH_REACH = 4.5;
export const TACKLE_REACH = 6.5;
/// How long a goal claim waits for the ball's path through the mouth (the claimant's own
/// snapshot of it may still be on its way), and how long a crossing stays claimable.
export const GOAL_CLAIM_WAIT_MS = 500;
/// After a kick nobody catches the ball for the game's leave lock (0.25 s, src/ball/ball.cpp)
/// as the others see it: they show the ball 0.1 s in the past (the interpolation) and learn of
/// the kick a patch later (50 ms), so the room holds the lock 0.4 s from the kick's arrival. By
/// then the kicked ball is as far from the kicker's foot in their games as offline after the
/// lock. Without it every shot was caught off the kicker's foot by whoever stood next to it.
export const LEAVE_LOCK_MS = 400;
export const GOAL_CROSSING_CLAIMABLE_MS = 3000;

/// What the ball needs to know of the match: whether it is in play, and how to end play on a goal.
export interface MatchFlow {
  inPlay(): boolean;
  /// A goal counted against `conceding`.
  goalScored(conceding: Team): void;
}

/// A goal of the match as the room decided it: the side credited, the scorer it named ("" when
/// it saw nobody touch the ball) and the whole seconds of the match played.
export interface MatchGoal {
  team: Team;
  scoredBy: string;
  time: number;
}

export class BallAuthority {
  private readonly track = new BallTrack(centreSpot(), performance.now());
  /// When the track last went through a goal mouth.
  private crossingMs = -Infinity;
  /// The last user the room saw take the ball (a catch or a tackle); empty since a kick-off.
  private lastToucherId = "";
  /// A claim that came before the path it claims: the scoring team and its deadline.
  private pendingClaim: { team: Team; untilMs: number } | undefined;
  /// Who simulates the ball while it is free: the last holder while connected; "" for the author.
  private freeSimulatorId = "";
  /// The free ball's simulator as last told to the clients ("ballSimulator").
  private freeBallSimulatorId = "";
  /// When the holder last let go of the ball ("ballLeave"), on the room's clock.
  private leftAtMs = -Infinity;
  /// Ball snapshots refused in a row as in a net entered from outside its mouth.
  private outsideMouthRun = 0;
  /// The goals of the match under way (or just over), in order.
  private goals: MatchGoal[] = [];

  constructor(
    private readonly room: RoomContext,
    private readonly match: MatchFlow,
    private readonly snapshotClock: SnapshotClock,
    private readonly roomSeconds: () => number,
    private readonly relays: Relays,
  ) {}

  /// The ball's believed position.
  ballPosition(): Point {
    return this.track.position();
  }

  /// The user whose client simulates the ball: its holder (for a bot, the game that plays the
  /// bots: the author's), or the free ball's simulator.
  simulatorId(): string {
    const state = this.room.state;
    if (state.ballOwnerId === "") return this.freeBallSimulatorId;
    return isBotId(state.ballOwnerId) ? state.authorId : state.ballOwnerId;
  }

  /// Whose game simulates the ball while it is free.
  freeSimulator(): string {
    return this.freeBallSimulatorId;
  }

  /// Settles the free ball's simulator: the user who had the ball last while that user is
  /// connected, else the author (who changes when the author drops); everyone is told of a
  /// change ("ballSimulator"). Called whenever the holder, the author or a user's connection
  /// changes. The state's schema stays the one every client declares, so this travels as a
  /// message; a newcomer is told by `tellSimulator`.
  syncSimulator(): void {
    const state = this.room.state;
    const last = this.freeSimulatorId !== "" ? this.room.seats.get(this.freeSimulatorId) : undefined;
    if (!last?.client) this.freeSimulatorId = "";
    const id = this.freeSimulatorId !== "" ? this.freeSimulatorId : state.authorId;
    if (this.freeBallSimulatorId === id) return;
    this.freeBallSimulatorId = id;
    this.room.broadcast("ballSimulator", { sessionId: id });
  }

  /// Tells one client (a newcomer, or one back on its seat) whose game simulates the free ball.
  tellSimulator(client: Client): void {
    client.send("ballSimulator", { sessionId: this.freeBallSimulatorId });
  }

  /// The goals of the match, for its result.
  matchGoals(): MatchGoal[] {
    return this.goals.map((g) => ({ ...g }));
  }

  /// A new match: no goals yet.
  forgetGoals(): void {
    this.goals = [];
  }

  /// Frees the ball on the centre spot and tells every client (a kick-off).
  resetToCentre(): void {
    const state = this.room.state;
    state.ballOwnerId = "";
    const c = centreSpot();
    this.track.reset(c, performance.now());
    this.crossingMs = -Infinity;
    this.lastToucherId = "";
    this.pendingClaim = undefined;
    this.outsideMouthRun = 0;
    this.freeSimulatorId = "";
    this.leftAtMs = -Infinity;
    this.syncSimulator();
    state.bp.x = c.x;
    state.bp.y = c.y;
    state.bp.z = c.z;
    this.room.broadcast("bp", { a: [c.x, c.y, c.z, 0, 0, 0, 0, 0, 0, 1, RESET_TIMESTAMP] });
  }

  /// Frees the ball when `sessionId` holds it (the holder left or dropped); the free ball then
  /// goes to the author's game, as it does when its last holder is away.
  releaseFrom(sessionId: string): void {
    if (this.room.state.ballOwnerId === sessionId) this.room.state.ballOwnerId = "";
    if (this.freeSimulatorId === sessionId) this.freeSimulatorId = "";
    this.syncSimulator();
  }

  /// The user named by a ball event, when it may take part in play; else a reason.
  private movablePlayer(sessionId: string): { seat: Seat; player: NetPlayer } | string {
    const seat = this.room.seats.get(sessionId);
    const player = this.room.state.players.get(sessionId);
    if (!seat || !player) return `${sessionId} is not in the room`;
    if (!present(seat)) return `${sessionId} is away`;
    if (!player.canMove) return `${sessionId} may not move`;
    return { seat, player };
  }

  private takenBy(sessionId: string): void {
    this.room.state.ballOwnerId = sessionId;
    this.lastToucherId = sessionId;
    this.freeSimulatorId = sessionId;
    this.syncSimulator();
  }

  onBallCatch(seat: Seat, payload: unknown): void {
    const { gate, state } = this.room;
    const named = gate.valid(seat, "ballCatch", checkString(payload, "sessionId"));
    if (named === undefined) return;
    if (!this.match.inPlay()) return gate.refuse(seat, "ballCatch", "not in play");
    if (state.ballOwnerId !== "") return gate.refuse(seat, "ballCatch", "the ball is already held");
    if (performance.now() - this.leftAtMs < LEAVE_LOCK_MS)
      return gate.refuse(seat, "ballCatch", "the ball was just kicked");
    if (named !== seat.sessionId && seat.sessionId !== this.simulatorId()) {
      return gate.refuse(seat, "ballCatch", "only the catcher or the ball's simulator reports a catch");
    }
    const catcher = this.movablePlayer(named);
    if (typeof catcher === "string") return gate.refuse(seat, "ballCatch", catcher);
    const gap = distance(believedPosition(catcher.seat), this.track.position());
    if (gap > CATCH_REACH) return gate.refuse(seat, "ballCatch", `ball is ${gap.toFixed(1)} away`);
    this.takenBy(named);
    if (logEnabled("debug")) this.room.log(`${named} caught the ball ${gap.toFixed(1)} away`);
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
    const at = believedPosition(tackler.seat);
    const gap = Math.min(
      distance(at, this.track.position()),
      holder ? distance(at, believedPosition(holder)) : Infinity,
    );
    if (gap > TACKLE_REACH) return gate.refuse(seat, "ballTackle", `holder is ${gap.toFixed(1)} away`);
    this.takenBy(named);
    if (logEnabled("debug")) this.room.log(`${named} tackled ${holderId} ${gap.toFixed(1)} away`);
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
    this.leftAtMs = performance.now();
  }

  onGoal(seat: Seat, payload: unknown): void {
    const { gate } = this.room;
    const team = gate.valid(seat, "goal", checkTeam(payload, "team"));
    if (team === undefined) return;
    // The named scorer is checked for its form only: the room credits the goal itself.
    if (gate.valid(seat, "goal", checkString(payload, "playerId")) === undefined) return;
    // Every client's net sees the same goal; the first claim moves the room out of play, so
    // the later claims of that goal land here.
    if (!this.match.inPlay()) return gate.refuse(seat, "goal", "not in play");
    const now = performance.now();
    if (this.crossedInto(otherTeam(team), now)) return this.score(team);
    this.pendingClaim = { team, untilMs: now + GOAL_CLAIM_WAIT_MS };
    gate.refuse(seat, "goal", `the ball has not gone into ${otherTeam(team)}'s net (waiting for its path)`);
  }

  /// True when the track went through the mouth of `net` lately.
  private crossedInto(net: Team, nowMs: number): boolean {
    return this.track.crossed() === net && nowMs - this.crossingMs <= GOAL_CROSSING_CLAIMABLE_MS;
  }

  private score(team: Team): void {
    const state = this.room.state;
    if (team === "Red") state.redScore += 1;
    else state.blueScore += 1;
    const scorer = state.players.get(this.lastToucherId);
    const scoredBy = scorer ? this.lastToucherId : "";
    if (scorer && scorer.team === team) scorer.score += 1; // an own goal earns no point
    state.ballOwnerId = "";
    this.pendingClaim = undefined;
    this.goals.push({ team, scoredBy, time: Math.max(0, state.maxTime - state.gameTime) });
    this.room.broadcast("goal", { team, scoredBy });
    this.room.log(`goal for ${team} by ${scoredBy || "nobody seen"} (${state.redScore} - ${state.blueScore})`);
    this.match.goalScored(otherTeam(team)); // the side that conceded kicks off
  }

  onBallSnapshot(seat: Seat, payload: unknown): void {
    const { gate, state } = this.room;
    const a = gate.valid(seat, "bp", checkBallSnapshot(payload));
    if (a === undefined) return;
    if (seat.sessionId !== this.simulatorId()) return gate.refuse(seat, "bp", "the sender does not simulate the ball");
    const last = BALL_SNAPSHOT_LENGTH - 1;
    const stamp = this.snapshotClock.convert(seat.sessionId, a[last], this.roomSeconds());
    if (stamp === undefined) return gate.implausible(seat, "bp", `stamp ${a[last]} is far from the sender's clock`);
    a[last] = stamp;
    const now = performance.now();
    const holder = state.ballOwnerId !== "" ? this.room.seats.get(state.ballOwnerId) : undefined;
    const verdict = this.track.judge(a, now, holder ? believedPosition(holder) : undefined);
    if (!verdict.ok) {
      // A ball that stays in a net it did not enter through the mouth (a deflection the track
      // missed between two snapshots) is refused at every snapshot while it lies there; only
      // the first counts against the sender, or an honest game is cut off for a ball at rest.
      const again = verdict.outsideMouth === true && this.outsideMouthRun > 0;
      this.outsideMouthRun = verdict.outsideMouth === true ? this.outsideMouthRun + 1 : 0;
      return again ? gate.refuse(seat, "bp", verdict.reason) : gate.implausible(seat, "bp", verdict.reason);
    }
    this.outsideMouthRun = 0;
    if (this.track.crossedOnLastStep()) this.crossingMs = now;
    this.relays.relay(seat, ballSnapshotFrame(a, this.room.rules.relayFloats));
    const claim = this.pendingClaim;
    if (claim && this.match.inPlay()) {
      if (now > claim.untilMs) this.pendingClaim = undefined;
      else if (this.crossedInto(otherTeam(claim.team), now)) this.score(claim.team);
    }
  }
}
