// The match's course: waiting for the start, the kick-off countdown, play, the pause after a
// goal, the end and the rematch. The clocks run on the real time elapsed; the kick-off places
// every user and frees the ball on the centre spot.

import { performance } from "node:perf_hooks";
import { avatarPlaced, placeAvatar } from "./avatar_motion";
import type { BallAuthority } from "./ball_authority";
import type { RoomBots } from "./bots";
import { checkEmpty } from "./payloads";
import { keeperPosition, kickOffPosition, Point, spawnPositions, Team, TEAMS } from "./pitch";
import type { RoomContext } from "./room_context";
import type { NetPlayer } from "./schema";
import { present, type Seat } from "./seats";

export type Phase = "waiting" | "countdown" | "playing" | "goal" | "over";

export class MatchPhases {
  private current: Phase = "waiting";
  private phaseRemainingMs = 0;
  private matchRemainingMs = 0;
  private kickOffTeam: Team = "Blue";
  private readonly rematchAsked = new Set<string>();
  private ball: BallAuthority | undefined;
  private bots: RoomBots | undefined;

  constructor(private readonly room: RoomContext) {}

  /// The ball the kick-off resets; set once while the room is built.
  attachBall(ball: BallAuthority): void {
    this.ball = ball;
  }

  /// The bots each match seats; set once while the room is built.
  attachBots(bots: RoomBots): void {
    this.bots = bots;
  }

  phase(): Phase {
    return this.current;
  }

  inPlay(): boolean {
    return this.current === "playing";
  }

  /// True while a match is under way (counting down, in play or paused after a goal).
  underWay(): boolean {
    return this.current === "countdown" || this.current === "playing" || this.current === "goal";
  }

  /// True between matches, when teams and the team mode may change.
  betweenMatches(): boolean {
    return this.current === "waiting" || this.current === "over";
  }

  /// A new match from 0 - 0. A rematch is announced by "rematch" alone: the game restarts its
  /// match on that message and would run its start-of-match steps twice on a "start" as well.
  startMatch(announce: boolean): void {
    const { state, rules } = this.room;
    state.redScore = 0;
    state.blueScore = 0;
    state.players.forEach((p) => (p.score = 0));
    this.ball?.forgetGoals();
    state.isGameStarted = true;
    state.isGameOver = false;
    state.maxTime = rules.matchSeconds;
    this.matchRemainingMs = rules.matchSeconds * 1000;
    this.setClock(rules.matchSeconds, state.countDown);
    this.rematchAsked.clear();
    state.totalRematchCount = 0;
    this.kickOffTeam = "Blue";
    this.bots?.fill(false); // the kick-off places them with the users
    this.room.log(`match starts (${state.players.size} players)`);
    if (announce) this.room.broadcast("start", { gameMode: state.gameMode });
    this.room.broadcast("notification", { message: "The match starts!" });
    this.kickOff();
  }

  /// A goal counted against `conceding`: play pauses, then that side kicks off.
  goalScored(conceding: Team): void {
    this.current = "goal";
    this.phaseRemainingMs = this.room.rules.goalPauseSeconds * 1000;
    this.kickOffTeam = conceding;
  }

  /// Places everybody, resets the ball on the centre spot and runs the countdown.
  private kickOff(): void {
    const { state, rules, seats } = this.room;
    this.current = "countdown";
    this.phaseRemainingMs = rules.countdownSeconds * 1000;
    this.ball?.resetToCentre();

    for (const team of TEAMS) {
      const members = seats.teamSeats(team);
      const keeperId = team === "Red" ? state.redGoalKeeper : state.blueGoalKeeper;
      let spawnIndex = 0;
      // The kick-off taker is the first outfield player of the kicking side, a user before a
      // bot (the keeper when the side has nobody else).
      const outfield = members.filter((s) => s.sessionId !== keeperId).sort((a, b) => Number(a.bot) - Number(b.bot));
      const taker = team === this.kickOffTeam ? (outfield[0] ?? members[0]) : undefined;
      for (const seat of members) {
        const player = state.players.get(seat.sessionId)!;
        let at: Point;
        if (seat === taker) at = kickOffPosition(team);
        else if (seat.sessionId === keeperId) at = keeperPosition(team);
        else at = spawnPositions(team)[spawnIndex++ % spawnPositions(team).length];
        this.respawn(seat, player, at);
      }
    }
    this.setClock(state.gameTime, Math.ceil(rules.countdownSeconds)); // whole seconds, as shown
  }

  private respawn(seat: Seat, player: NetPlayer, at: Point): void {
    seat.spawned = false;
    placeAvatar(seat, at, performance.now());
    player.canMove = false;
    this.room.broadcast("respawn", { sessionId: seat.sessionId, position: { x: at.x, y: at.y, z: at.z } });
  }

  /// Places a user who arrives while a match is under way (a late join) at a spawn point of
  /// their side, frozen until their game reports the avatar placed.
  placeLateArrival(seat: Seat, player: NetPlayer): void {
    const team = player.team as Team;
    const index = this.room.seats.teamSeats(team).indexOf(seat);
    const points = spawnPositions(team);
    this.respawn(seat, player, points[Math.max(0, index) % points.length]);
  }

  /// A user back from a dropped connection: a kick-off may have happened while they were away,
  /// so they are placed again unless their avatar is already placed.
  placeReturning(seat: Seat, player: NetPlayer): void {
    if (this.current === "waiting" || this.current === "over") return;
    if (seat.spawned) player.canMove = this.current !== "countdown";
    else this.placeLateArrival(seat, player);
  }

  onSpawned(seat: Seat, payload: unknown): void {
    if (this.room.gate.valid(seat, "spawned", checkEmpty(payload)) === undefined) return;
    seat.spawned = true;
    avatarPlaced(seat, performance.now());
    const player = this.room.state.players.get(seat.sessionId);
    if (player && (this.current === "playing" || this.current === "goal")) player.canMove = true;
  }

  onRematch(seat: Seat, payload: unknown): void {
    const gate = this.room.gate;
    if (gate.valid(seat, "rematch", checkEmpty(payload)) === undefined) return;
    if (this.current !== "over") return gate.refuse(seat, "rematch", "the match is not over");
    if (this.rematchAsked.has(seat.sessionId)) return;
    this.rematchAsked.add(seat.sessionId);
    this.room.state.totalRematchCount = this.rematchAsked.size;
    this.checkRematch();
  }

  /// Forgets a user's rematch wish (they left) and starts the rematch if the others all want it.
  forget(sessionId: string): void {
    this.rematchAsked.delete(sessionId);
  }

  /// Starts the rematch once every user present has asked for it.
  checkRematch(): void {
    const { state, seats } = this.room;
    if (this.current !== "over" || this.rematchAsked.size === 0) return;
    for (const id of this.rematchAsked) if (!seats.has(id)) this.rematchAsked.delete(id);
    state.totalRematchCount = this.rematchAsked.size;
    for (const seat of seats.all()) {
      if (seat.client && !this.rematchAsked.has(seat.sessionId)) return;
    }
    if (this.rematchAsked.size === 0) return;
    this.room.broadcast("rematch", { message: "Rematch!" });
    this.startMatch(false);
  }

  /// Moves the clocks on by `elapsedMs`.
  advance(elapsedMs: number): void {
    const { state, seats } = this.room;
    if (this.current === "countdown") {
      this.phaseRemainingMs -= elapsedMs;
      if (this.phaseRemainingMs <= 0) {
        this.current = "playing";
        state.players.forEach((p, id) => {
          const seat = seats.get(id);
          p.canMove = seat !== undefined && seat.spawned && present(seat);
        });
        this.setClock(state.gameTime, 0);
      } else {
        this.setClock(state.gameTime, Math.ceil(this.phaseRemainingMs / 1000));
      }
    } else if (this.current === "playing") {
      this.matchRemainingMs -= elapsedMs;
      if (this.matchRemainingMs <= 0) {
        this.endMatch();
      } else {
        this.setClock(Math.ceil(this.matchRemainingMs / 1000), 0);
      }
    } else if (this.current === "goal") {
      this.phaseRemainingMs -= elapsedMs;
      if (this.phaseRemainingMs <= 0) this.kickOff();
    }
  }

  /// Sets what the clients show and moves `tick` on when it changed.
  private setClock(gameTime: number, countDown: number): void {
    const state = this.room.state;
    if (state.gameTime === gameTime && state.countDown === countDown) return;
    state.gameTime = gameTime;
    state.countDown = countDown;
    state.tick += 1;
  }

  private endMatch(): void {
    const { state, seats } = this.room;
    this.current = "over";
    this.setClock(0, 0);
    state.isGameOver = true;
    state.ballOwnerId = "";
    state.players.forEach((p) => (p.canMove = false));
    this.rematchAsked.clear();
    state.totalRematchCount = 0;
    const scores: { username: string; team: string; score: number; sessionId: string }[] = [];
    for (const seat of seats.byJoinOrder()) {
      const p = state.players.get(seat.sessionId);
      if (p) scores.push({ username: p.username, team: p.team, score: p.score, sessionId: p.sessionId });
    }
    // The match's goals go with the result, so a game that was away when one was decided (or
    // joined late) has them all.
    const goals = this.ball?.matchGoals() ?? [];
    this.room.broadcast("end", { redScore: state.redScore, blueScore: state.blueScore, scores, goals });
    this.room.log(`match over ${state.redScore} - ${state.blueScore}`);
  }
}
