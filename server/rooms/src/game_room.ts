// The private room of an online match: teams, goalkeepers, the clock, scores, ball ownership,
// relays, rematch. Clients are trusted with nothing the room can check: every message is
// validated, refused messages change nothing and are logged at debug level, and a client that
// keeps sending malformed messages is disconnected. docs/rooms.md lists the rules.

import { performance } from "node:perf_hooks";
import { Client, Room } from "@colyseus/core";
import { GameRoomState, NetPlayer, Vec3 } from "./schema";
import { log, logEnabled } from "./log";
import {
  BALL_SNAPSHOT_LENGTH,
  Checked,
  checkBoolean,
  checkEmpty,
  checkIntIn,
  checkSnapshot,
  checkString,
  checkTeam,
  cleanUsername,
  isRecord,
  PLAYER_SNAPSHOT_LENGTH,
} from "./payloads";
import {
  centreSpot,
  distance,
  keeperPosition,
  kickOffPosition,
  nearNetMouth,
  otherTeam,
  Point,
  spawnPositions,
  Team,
  TEAMS,
} from "./pitch";
import { claimInviteCode, releaseInviteCode } from "./invite_code";
import { RESET_TIMESTAMP, SnapshotClock } from "./snapshot_clock";
import { RateSpec, TokenBucket, WindowCounter } from "./rate_limit";
import { ballSnapshotFrame, playerSnapshotFrame, RelayFloats } from "./relay_frames";

/// The rules that a server operator may change (docs/rooms.md, settings).
export interface RoomRules {
  matchSeconds: number;
  countdownSeconds: number;
  goalPauseSeconds: number;
  reconnectSeconds: number;
  patchRateMs: number;
  relayFloats: RelayFloats;
}

export const DEFAULT_RULES: RoomRules = {
  matchSeconds: 240,
  countdownSeconds: 3,
  goalPauseSeconds: 2,
  reconnectSeconds: 20,
  patchRateMs: 50,
  relayFloats: "float32",
};

/// Team sizes by team mode: 0 "2v2", 1 "3v3", 2 "4v4".
export const TEAM_SIZES: readonly number[] = [2, 3, 4];
export const ACTION_DIRECTIONS: readonly number[] = [2, -1, -2, 1];
export const GAME_MODE = "private";

/// Reach checks. The game's catcher takes the ball within 2 units and slide-tackles within 4;
/// the room sees positions up to one snapshot (50 ms) plus a network trip late, at up to 18.6
/// units/s sprinting, so it allows 2.5 units on top.
export const CATCH_REACH = 4.5;
export const TACKLE_REACH = 6.5;
/// How far outside the goal mouth the last ball snapshot may be for a goal claim.
export const GOAL_MOUTH_SLACK = 3.0;

const kTickIntervalMs = 100;
/// Malformed messages tolerated per window before the client is disconnected.
const kGarbageLimit = 20;
const kGarbageWindowMs = 10_000;
/// Close code for a client disconnected for garbage (the framework's "closed with error").
const kCloseGarbage = 4002;

const kSnapshotRate: RateSpec = { ratePerSecond: 40, burst: 20 };
const kEventRate: RateSpec = { ratePerSecond: 30, burst: 30 };
const kCommandRate: RateSpec = { ratePerSecond: 5, burst: 10 };

const kRateOf: Record<string, RateSpec> = {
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
};

type Phase = "waiting" | "countdown" | "playing" | "goal" | "over";

// Relays are written in batches: a client's socket is corked at its first relay in an event
// loop turn and uncorked once the turn's input is handled, so the snapshots of several senders
// leave in one system call instead of one each. The frames on the wire are unchanged.
const corkedSockets = new Set<{ cork(): void; uncork(): void }>();
let flushScheduled = false;

function flushWrites(): void {
  flushScheduled = false;
  for (const socket of corkedSockets) socket.uncork();
  corkedSockets.clear();
}

function holdWrites(client: Client): void {
  const socket = (client.ref as unknown as { _socket?: { cork(): void; uncork(): void } })._socket;
  if (!socket || corkedSockets.has(socket)) return;
  socket.cork();
  corkedSockets.add(socket);
  if (!flushScheduled) {
    flushScheduled = true;
    setImmediate(flushWrites);
  }
}

/// What the room knows about one user beyond the synchronised NetPlayer.
interface Seat {
  sessionId: string;
  client: Client | undefined;  // undefined while the user is away inside the reconnection window
  joinOrder: number;
  /// When the user joined the current team: the earliest keeps goal.
  teamOrder: number;
  spawned: boolean;
  position: Point;
  buckets: Map<string, TokenBucket>;
  garbage: WindowCounter;
  kicked: boolean;
}

export class GameRoom extends Room<GameRoomState> {
  /// Set once by the server before rooms are created.
  static rules: RoomRules = DEFAULT_RULES;

  private rules: RoomRules = DEFAULT_RULES;
  private readonly seats = new Map<string, Seat>();
  private readonly snapshotClock = new SnapshotClock();
  private readonly rematchAsked = new Set<string>();
  private phase: Phase = "waiting";
  private autoStart = false;
  private nextOrder = 0;
  private phaseRemainingMs = 0;
  private matchRemainingMs = 0;
  private kickOffTeam: Team = "Blue";
  private ballPosition: Point = centreSpot();
  private clockOriginMs = performance.now();
  private inviteCode = "";

  async onCreate(options: unknown): Promise<void> {
    this.rules = GameRoom.rules;
    this.autoStart = isRecord(options) && options.autoStart === true;
    this.inviteCode = await claimInviteCode(this.presence);
    this.roomId = this.inviteCode;
    this.autoDispose = true;
    this.patchRate = this.rules.patchRateMs;

    const state = new GameRoomState();
    state.inviteCode = this.inviteCode;
    state.gameMode = GAME_MODE;
    state.teamMode = 0;
    state.maxTeamSize = TEAM_SIZES[0];
    state.maxTime = this.rules.matchSeconds;
    state.gameTime = this.rules.matchSeconds;
    this.setVec3(state.bp, this.ballPosition);
    this.setState(state);
    this.maxClients = 2 * TEAM_SIZES[0];

    this.registerHandlers();
    // The clocks advance by the real time elapsed, so a busy process runs late, never slow.
    let last = performance.now();
    this.clock.setInterval(() => {
      const now = performance.now();
      const elapsedMs = now - last;
      last = now;
      this.guard("clock", () => this.advance(elapsedMs));
    }, kTickIntervalMs);
    log.info(`room ${this.roomId}: created${this.autoStart ? " (starts by itself)" : ""}`);
  }

  onJoin(client: Client, options: unknown): void {
    const team = this.smallerTeam();
    const seat: Seat = {
      sessionId: client.sessionId,
      client,
      joinOrder: this.nextOrder++,
      teamOrder: this.nextOrder++,
      spawned: false,
      position: { x: 0, y: 0, z: 0 },
      buckets: new Map(),
      garbage: new WindowCounter(kGarbageWindowMs),
      kicked: false,
    };
    this.seats.set(client.sessionId, seat);

    const player = new NetPlayer();
    player.sessionId = client.sessionId;
    player.username = cleanUsername(options);
    player.team = team;
    this.state.players.set(client.sessionId, player);
    if (this.state.authorId === "") this.state.authorId = client.sessionId;
    this.updateGoalKeepers();
    log.info(`room ${this.roomId}: ${player.username} (${client.sessionId}) joined ${team}`);
    this.broadcast("notification", { message: `${player.username} joined ${team}` });

    if (this.phase === "countdown" || this.phase === "playing" || this.phase === "goal") {
      // A late friend comes on at a spawn point of their side, frozen until placed.
      this.respawn(seat, player, this.spawnPointFor(seat, player.team as Team));
    }
    this.maybeAutoStart();
  }

  async onLeave(client: Client, consented: boolean): Promise<void> {
    const seat = this.seats.get(client.sessionId);
    if (!seat) return;
    const player = this.state.players.get(client.sessionId);
    if (consented || seat.kicked || this.rules.reconnectSeconds <= 0) {
      this.removeSeat(seat, consented ? "left" : "was disconnected");
      return;
    }
    // Away: the seat, team and goal stay; the ball and the author's duty pass on at once,
    // since the free ball must always have someone simulating it.
    seat.client = undefined;
    if (player) player.canMove = false;
    this.releaseBallFrom(seat.sessionId);
    this.handOverAuthorship();
    this.checkRematch();
    log.info(`room ${this.roomId}: ${client.sessionId} dropped; seat kept for ${this.rules.reconnectSeconds} s`);
    try {
      const back = await this.allowReconnection(client, this.rules.reconnectSeconds);
      seat.client = back;
      this.snapshotClock.forget(seat.sessionId);
      if (this.state.authorId === "") this.state.authorId = seat.sessionId;
      if (player && this.phase !== "waiting" && this.phase !== "over") {
        // A kick-off may have happened while the user was away: place them again.
        if (seat.spawned) player.canMove = this.phase !== "countdown";
        else this.respawn(seat, player, this.spawnPointFor(seat, player.team as Team));
      }
      log.info(`room ${this.roomId}: ${client.sessionId} reconnected`);
    } catch {
      if (this.seats.get(seat.sessionId) === seat) this.removeSeat(seat, "did not come back");
    }
  }

  async onDispose(): Promise<void> {
    log.info(`room ${this.roomId}: disposed`);
    try {
      await releaseInviteCode(this.presence, this.inviteCode);
    } catch (e) {
      log.warn(`room ${this.roomId}: could not release its invite code: ${String(e)}`);
    }
  }

  // ---- message handling --------------------------------------------------------------------

  private registerHandlers(): void {
    this.handle("start", (seat, payload) => this.onStart(seat, payload));
    this.handle("selectTeam", (seat, payload) => this.onSelectTeam(seat, payload));
    this.handle("setTeamMode", (seat, payload) => this.onSetTeamMode(seat, payload));
    this.handle("rematch", (seat, payload) => this.onRematch(seat, payload));
    this.handle("spawned", (seat, payload) => this.onSpawned(seat, payload));
    this.handle("goal", (seat, payload) => this.onGoal(seat, payload));
    this.handle("ballCatch", (seat, payload) => this.onBallCatch(seat, payload));
    this.handle("ballTackle", (seat, payload) => this.onBallTackle(seat, payload));
    this.handle("ballLeave", (seat, payload) => this.onBallLeave(seat, payload));
    this.handle("setAnimationBool", (seat, payload) => this.onAnimationBool(seat, payload));
    this.handle("dribble", (seat, payload) => this.onDirection("dribble", seat, payload));
    this.handle("keeperCatch", (seat, payload) => this.onDirection("keeperCatch", seat, payload));
    this.handle("running", (seat, payload) => this.onRunning(seat, payload));
    this.handle("bp", (seat, payload) => this.onBallSnapshot(seat, payload));
    this.handle("p", (seat, payload) => this.onPlayerSnapshot(seat, payload));
    this.onMessage("*", (client: Client, type: string | number) => {
      const seat = this.seats.get(client.sessionId);
      if (seat) this.malformed(seat, String(type), "unknown message type");
    });
  }

  /// A refusal that a well-behaved client can cause (a race, a rule): logged, nothing more.
  private refuse(seat: Seat, type: string, reason: string): void {
    if (logEnabled("debug")) log.debug(`room ${this.roomId}: refused "${type}" from ${seat.sessionId}: ${reason}`);
  }

  /// A payload no honest client sends. Too many of them in a short time end the connection.
  private malformed(seat: Seat, type: string, reason: string): void {
    this.refuse(seat, type, reason);
    if (seat.garbage.add(performance.now()) > kGarbageLimit && !seat.kicked && seat.client) {
      seat.kicked = true;
      log.info(`room ${this.roomId}: disconnecting ${seat.sessionId}: too many malformed messages`);
      seat.client.send("message", { message: "Disconnected: the game sent messages the room cannot read." });
      seat.client.leave(kCloseGarbage);
    }
  }

  /// Registers `run` for `type` behind the rate limit and an exception guard.
  private handle(type: string, run: (seat: Seat, payload: unknown) => void): void {
    const rate = kRateOf[type];
    this.onMessage(type, (client: Client, payload: unknown) => {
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
    });
  }

  private guard(what: string, run: () => void): void {
    try {
      run();
    } catch (e) {
      log.error(`room ${this.roomId}: "${what}" failed: ${e instanceof Error ? e.stack ?? e.message : String(e)}`);
    }
  }

  /// Unwraps a check; on failure reports the payload as malformed and gives undefined.
  private valid<T>(seat: Seat, type: string, checked: Checked<T>): T | undefined {
    if (checked.ok) return checked.value;
    this.malformed(seat, type, checked.reason);
    return undefined;
  }

  private isAuthor(seat: Seat): boolean {
    return this.state.authorId === seat.sessionId;
  }

  private notify(seat: Seat, message: string): void {
    seat.client?.send("notification", { message });
  }

  // ---- room commands -----------------------------------------------------------------------

  private onStart(seat: Seat, payload: unknown): void {
    if (this.valid(seat, "start", checkEmpty(payload)) === undefined) return;
    if (!this.isAuthor(seat)) return this.refuse(seat, "start", "only the room's creator starts the match");
    if (this.phase !== "waiting") return this.refuse(seat, "start", "the match has already started");
    this.startMatch(true);
  }

  private onSelectTeam(seat: Seat, payload: unknown): void {
    const team = this.valid(seat, "selectTeam", checkTeam(payload, "team"));
    if (team === undefined) return;
    const player = this.state.players.get(seat.sessionId);
    if (!player || player.team === team) return;
    if (this.phase !== "waiting" && this.phase !== "over") {
      this.notify(seat, "Teams can be changed only between matches");
      return this.refuse(seat, "selectTeam", "a match is being played");
    }
    if (this.teamCount(team) >= this.state.maxTeamSize) {
      this.notify(seat, `${team} is full (${this.state.maxTeamSize} players)`);
      return this.refuse(seat, "selectTeam", `${team} is full`);
    }
    const from = player.team;
    player.team = team;
    seat.teamOrder = this.nextOrder++;
    this.updateGoalKeepers();
    this.broadcast("notification", { message: `${player.username} moved from ${from} to ${team}` });
    this.maybeAutoStart();
  }

  private onSetTeamMode(seat: Seat, payload: unknown): void {
    const mode = this.valid(seat, "setTeamMode", checkIntIn(payload, "teamMode", [0, 1, 2]));
    if (mode === undefined) return;
    if (!this.isAuthor(seat)) return this.refuse(seat, "setTeamMode", "only the room's creator picks the team mode");
    if (this.phase !== "waiting" && this.phase !== "over") {
      return this.refuse(seat, "setTeamMode", "a match is being played");
    }
    const size = TEAM_SIZES[mode];
    const largest = Math.max(this.teamCount("Red"), this.teamCount("Blue"));
    if (largest > size) {
      this.notify(seat, `A team has ${largest} players: too many for ${size}v${size}`);
      return this.refuse(seat, "setTeamMode", `a team has ${largest} players, more than ${size}`);
    }
    this.state.teamMode = mode;
    this.state.maxTeamSize = size;
    this.maxClients = 2 * size;
    this.broadcast("notification", { message: `Team mode: ${size}v${size}` });
  }

  private onRematch(seat: Seat, payload: unknown): void {
    if (this.valid(seat, "rematch", checkEmpty(payload)) === undefined) return;
    if (this.phase !== "over") return this.refuse(seat, "rematch", "the match is not over");
    if (this.rematchAsked.has(seat.sessionId)) return;
    this.rematchAsked.add(seat.sessionId);
    this.state.totalRematchCount = this.rematchAsked.size;
    this.checkRematch();
  }

  private onSpawned(seat: Seat, payload: unknown): void {
    if (this.valid(seat, "spawned", checkEmpty(payload)) === undefined) return;
    seat.spawned = true;
    const player = this.state.players.get(seat.sessionId);
    if (player && (this.phase === "playing" || this.phase === "goal")) player.canMove = true;
  }

  // ---- ball and goals ----------------------------------------------------------------------

  /// The user whose client simulates the ball: its holder, or the room's creator while free.
  private simulatorId(): string {
    return this.state.ballOwnerId !== "" ? this.state.ballOwnerId : this.state.authorId;
  }

  /// The user named by a ball event, when it may take part in play; else a reason.
  private movablePlayer(sessionId: string): { seat: Seat; player: NetPlayer } | string {
    const seat = this.seats.get(sessionId);
    const player = this.state.players.get(sessionId);
    if (!seat || !player) return `${sessionId} is not in the room`;
    if (!seat.client) return `${sessionId} is away`;
    if (!player.canMove) return `${sessionId} may not move`;
    return { seat, player };
  }

  private onBallCatch(seat: Seat, payload: unknown): void {
    const named = this.valid(seat, "ballCatch", checkString(payload, "sessionId"));
    if (named === undefined) return;
    if (this.phase !== "playing") return this.refuse(seat, "ballCatch", "not in play");
    if (this.state.ballOwnerId !== "") return this.refuse(seat, "ballCatch", "the ball is already held");
    if (named !== seat.sessionId && seat.sessionId !== this.simulatorId()) {
      return this.refuse(seat, "ballCatch", "only the catcher or the ball's simulator reports a catch");
    }
    const catcher = this.movablePlayer(named);
    if (typeof catcher === "string") return this.refuse(seat, "ballCatch", catcher);
    const gap = distance(catcher.seat.position, this.ballPosition);
    if (gap > CATCH_REACH) return this.refuse(seat, "ballCatch", `ball is ${gap.toFixed(1)} away`);
    this.state.ballOwnerId = named;
    this.broadcast("attachBall", { sessionId: named });
  }

  private onBallTackle(seat: Seat, payload: unknown): void {
    const named = this.valid(seat, "ballTackle", checkString(payload, "sessionId"));
    if (named === undefined) return;
    const holderId = this.state.ballOwnerId;
    if (this.phase !== "playing") return this.refuse(seat, "ballTackle", "not in play");
    if (holderId === "") return this.refuse(seat, "ballTackle", "nobody holds the ball");
    if (holderId === named) return this.refuse(seat, "ballTackle", "the tackler already holds the ball");
    if (named !== seat.sessionId && seat.sessionId !== holderId) {
      return this.refuse(seat, "ballTackle", "only the tackler or the holder reports a tackle");
    }
    const tackler = this.movablePlayer(named);
    if (typeof tackler === "string") return this.refuse(seat, "ballTackle", tackler);
    const holder = this.seats.get(holderId);
    const gap = Math.min(
      distance(tackler.seat.position, this.ballPosition),
      holder ? distance(tackler.seat.position, holder.position) : Infinity,
    );
    if (gap > TACKLE_REACH) return this.refuse(seat, "ballTackle", `holder is ${gap.toFixed(1)} away`);
    this.state.ballOwnerId = named;
    this.broadcast("tackleBall", { sessionId: named });
  }

  private onBallLeave(seat: Seat, payload: unknown): void {
    const named = this.valid(seat, "ballLeave", checkString(payload, "sessionId"));
    if (named === undefined) return;
    if (this.state.ballOwnerId !== seat.sessionId) return this.refuse(seat, "ballLeave", "the sender does not hold the ball");
    if (named !== seat.sessionId) return this.refuse(seat, "ballLeave", "a holder releases only its own ball");
    this.state.ballOwnerId = "";
  }

  private onGoal(seat: Seat, payload: unknown): void {
    const team = this.valid(seat, "goal", checkTeam(payload, "team"));
    if (team === undefined) return;
    const scorerId = this.valid(seat, "goal", checkString(payload, "playerId"));
    if (scorerId === undefined) return;
    // Every client's net sees the same goal; the first claim moves the room out of play, so
    // the later claims of that goal land here.
    if (this.phase !== "playing") return this.refuse(seat, "goal", "not in play");
    const net = otherTeam(team);
    if (!nearNetMouth(this.ballPosition, net, GOAL_MOUTH_SLACK)) {
      const b = this.ballPosition;
      return this.refuse(seat, "goal", `ball at (${b.x.toFixed(1)}, ${b.y.toFixed(1)}, ${b.z.toFixed(1)}) is not in ${net}'s net`);
    }
    if (team === "Red") this.state.redScore += 1;
    else this.state.blueScore += 1;
    const scorer = this.state.players.get(scorerId);
    if (scorer && scorer.team === team) scorer.score += 1;  // an own goal earns no point
    this.state.ballOwnerId = "";
    this.broadcast("goal", { team, scoredBy: scorerId });
    log.info(`room ${this.roomId}: goal for ${team} by ${scorerId} (${this.state.redScore} - ${this.state.blueScore})`);
    this.phase = "goal";
    this.phaseRemainingMs = this.rules.goalPauseSeconds * 1000;
    this.kickOffTeam = net;  // the side that conceded kicks off
  }

  // ---- relays ------------------------------------------------------------------------------

  private roomSeconds(): number {
    return (performance.now() - this.clockOriginMs) / 1000;
  }

  private onBallSnapshot(seat: Seat, payload: unknown): void {
    const a = this.valid(seat, "bp", checkSnapshot(payload, BALL_SNAPSHOT_LENGTH));
    if (a === undefined) return;
    if (seat.sessionId !== this.simulatorId()) return this.refuse(seat, "bp", "the sender does not simulate the ball");
    const last = BALL_SNAPSHOT_LENGTH - 1;
    a[last] = this.snapshotClock.convert(seat.sessionId, a[last], this.roomSeconds());
    this.ballPosition = { x: a[0], y: a[1], z: a[2] };
    this.relay(seat, ballSnapshotFrame(a, this.rules.relayFloats));
  }

  private onPlayerSnapshot(seat: Seat, payload: unknown): void {
    const a = this.valid(seat, "p", checkSnapshot(payload, PLAYER_SNAPSHOT_LENGTH));
    if (a === undefined) return;
    const last = PLAYER_SNAPSHOT_LENGTH - 1;
    a[last] = this.snapshotClock.convert(seat.sessionId, a[last], this.roomSeconds());
    seat.position = { x: a[0], y: a[1], z: a[2] };
    this.relay(seat, playerSnapshotFrame(seat.sessionId, a, this.rules.relayFloats));
  }

  private onAnimationBool(seat: Seat, payload: unknown): void {
    const name = this.valid(seat, "setAnimationBool", checkString(payload, "name"));
    if (name === undefined) return;
    const value = this.valid(seat, "setAnimationBool", checkBoolean(payload, "value"));
    if (value === undefined) return;
    this.broadcast("setAnimationBool", { name, value, sessionId: seat.sessionId }, { except: seat.client });
  }

  private onDirection(type: "dribble" | "keeperCatch", seat: Seat, payload: unknown): void {
    const direction = this.valid(seat, type, checkIntIn(payload, "direction", ACTION_DIRECTIONS));
    if (direction === undefined) return;
    this.broadcast(type, { sessionId: seat.sessionId, direction }, { except: seat.client });
  }

  private onRunning(seat: Seat, payload: unknown): void {
    const isRunning = this.valid(seat, "running", checkBoolean(payload, "isRunning"));
    if (isRunning === undefined) return;
    const isSprinting = this.valid(seat, "running", checkBoolean(payload, "isSprinting"));
    if (isSprinting === undefined) return;
    const player = this.state.players.get(seat.sessionId);
    if (!player) return;
    player.isRunning = isRunning;
    player.isSprinting = isSprinting;
  }

  private relay(from: Seat, frame: Buffer): void {
    for (const client of this.clients) {
      if (client.sessionId === from.sessionId) continue;
      holdWrites(client);
      client.enqueueRaw(frame);
    }
  }

  // ---- match flow --------------------------------------------------------------------------

  private maybeAutoStart(): void {
    if (this.autoStart && this.phase === "waiting" && this.teamCount("Red") > 0 && this.teamCount("Blue") > 0) {
      this.startMatch(true);
    }
  }

  /// A new match from 0 - 0. A rematch is announced by "rematch" alone: the game restarts its
  /// match on that message and would run its start-of-match steps twice on a "start" as well.
  private startMatch(announce: boolean): void {
    this.state.redScore = 0;
    this.state.blueScore = 0;
    this.state.players.forEach((p) => (p.score = 0));
    this.state.isGameStarted = true;
    this.state.isGameOver = false;
    this.state.maxTime = this.rules.matchSeconds;
    this.matchRemainingMs = this.rules.matchSeconds * 1000;
    this.setClock(this.rules.matchSeconds, this.state.countDown);
    this.rematchAsked.clear();
    this.state.totalRematchCount = 0;
    this.kickOffTeam = "Blue";
    log.info(`room ${this.roomId}: match starts (${this.state.players.size} players)`);
    if (announce) this.broadcast("start", { gameMode: this.state.gameMode });
    this.broadcast("notification", { message: "The match starts!" });
    this.kickOff();
  }

  /// Places everybody, resets the ball on the centre spot and runs the countdown.
  private kickOff(): void {
    this.phase = "countdown";
    this.phaseRemainingMs = this.rules.countdownSeconds * 1000;
    this.state.ballOwnerId = "";
    this.ballPosition = centreSpot();
    this.setVec3(this.state.bp, this.ballPosition);
    const c = this.ballPosition;
    this.broadcast("bp", { a: [c.x, c.y, c.z, 0, 0, 0, 0, 0, 0, 1, RESET_TIMESTAMP] });

    for (const team of TEAMS) {
      const members = this.teamSeats(team);
      const keeperId = team === "Red" ? this.state.redGoalKeeper : this.state.blueGoalKeeper;
      let spawnIndex = 0;
      // The kick-off taker is the first outfield player of the kicking side (the keeper when
      // the side has nobody else).
      const outfield = members.filter((s) => s.sessionId !== keeperId);
      const taker = team === this.kickOffTeam ? (outfield[0] ?? members[0]) : undefined;
      for (const seat of members) {
        const player = this.state.players.get(seat.sessionId)!;
        let at: Point;
        if (seat === taker) at = kickOffPosition(team);
        else if (seat.sessionId === keeperId) at = keeperPosition(team);
        else at = spawnPositions(team)[spawnIndex++ % spawnPositions(team).length];
        this.respawn(seat, player, at);
      }
    }
    this.setClock(this.state.gameTime, Math.ceil(this.rules.countdownSeconds));  // whole seconds, as shown
  }

  private respawn(seat: Seat, player: NetPlayer, at: Point): void {
    seat.spawned = false;
    seat.position = { ...at };
    player.canMove = false;
    this.broadcast("respawn", { sessionId: seat.sessionId, position: { x: at.x, y: at.y, z: at.z } });
  }

  /// A spawn point for a user placed outside a kick-off (a late join).
  private spawnPointFor(seat: Seat, team: Team): Point {
    const index = this.teamSeats(team).indexOf(seat);
    const points = spawnPositions(team);
    return points[Math.max(0, index) % points.length];
  }

  /// Moves the clocks on by `elapsedMs`.
  private advance(elapsedMs: number): void {
    if (this.phase === "countdown") {
      this.phaseRemainingMs -= elapsedMs;
      if (this.phaseRemainingMs <= 0) {
        this.phase = "playing";
        this.state.players.forEach((p, id) => (p.canMove = this.seats.get(id)?.spawned === true && this.seats.get(id)?.client !== undefined));
        this.setClock(this.state.gameTime, 0);
      } else {
        this.setClock(this.state.gameTime, Math.ceil(this.phaseRemainingMs / 1000));
      }
    } else if (this.phase === "playing") {
      this.matchRemainingMs -= elapsedMs;
      if (this.matchRemainingMs <= 0) {
        this.endMatch();
      } else {
        this.setClock(Math.ceil(this.matchRemainingMs / 1000), 0);
      }
    } else if (this.phase === "goal") {
      this.phaseRemainingMs -= elapsedMs;
      if (this.phaseRemainingMs <= 0) this.kickOff();
    }
  }

  /// Sets what the clients show and moves `tick` on when it changed.
  private setClock(gameTime: number, countDown: number): void {
    if (this.state.gameTime === gameTime && this.state.countDown === countDown) return;
    this.state.gameTime = gameTime;
    this.state.countDown = countDown;
    this.state.tick += 1;
  }

  private endMatch(): void {
    this.phase = "over";
    this.setClock(0, 0);
    this.state.isGameOver = true;
    this.state.ballOwnerId = "";
    this.state.players.forEach((p) => (p.canMove = false));
    this.rematchAsked.clear();
    this.state.totalRematchCount = 0;
    const scores: { username: string; team: string; score: number; sessionId: string }[] = [];
    for (const seat of [...this.seats.values()].sort((a, b) => a.joinOrder - b.joinOrder)) {
      const p = this.state.players.get(seat.sessionId);
      if (p) scores.push({ username: p.username, team: p.team, score: p.score, sessionId: p.sessionId });
    }
    this.broadcast("end", { redScore: this.state.redScore, blueScore: this.state.blueScore, scores });
    log.info(`room ${this.roomId}: match over ${this.state.redScore} - ${this.state.blueScore}`);
  }

  /// Starts the rematch once every user present has asked for it.
  private checkRematch(): void {
    if (this.phase !== "over" || this.rematchAsked.size === 0) return;
    for (const id of this.rematchAsked) if (!this.seats.has(id)) this.rematchAsked.delete(id);
    this.state.totalRematchCount = this.rematchAsked.size;
    for (const seat of this.seats.values()) {
      if (seat.client && !this.rematchAsked.has(seat.sessionId)) return;
    }
    if (this.rematchAsked.size === 0) return;
    this.broadcast("rematch", { message: "Rematch!" });
    this.startMatch(false);
  }

  // ---- teams, authorship, seats ------------------------------------------------------------

  private teamSeats(team: Team): Seat[] {
    const out: Seat[] = [];
    for (const seat of this.seats.values()) if (this.state.players.get(seat.sessionId)?.team === team) out.push(seat);
    return out.sort((a, b) => a.teamOrder - b.teamOrder);
  }

  private teamCount(team: Team): number {
    let n = 0;
    this.state.players.forEach((p) => (n += p.team === team ? 1 : 0));
    return n;
  }

  /// The team a newcomer joins: the smaller one, Red on a tie.
  private smallerTeam(): Team {
    return this.teamCount("Blue") < this.teamCount("Red") ? "Blue" : "Red";
  }

  /// The user who has been on a team the longest keeps its goal.
  private updateGoalKeepers(): void {
    this.state.redGoalKeeper = this.teamSeats("Red")[0]?.sessionId ?? "";
    this.state.blueGoalKeeper = this.teamSeats("Blue")[0]?.sessionId ?? "";
  }

  /// Gives authorship to the earliest-joined user who is connected, when the author is gone.
  private handOverAuthorship(): void {
    const author = this.seats.get(this.state.authorId);
    if (author && author.client) return;
    let next: Seat | undefined;
    for (const seat of this.seats.values()) {
      if (seat.client && (!next || seat.joinOrder < next.joinOrder)) next = seat;
    }
    const nextId = next?.sessionId ?? "";
    if (nextId !== this.state.authorId) {
      log.info(`room ${this.roomId}: author is now ${nextId === "" ? "nobody" : nextId}`);
      this.state.authorId = nextId;
      next?.client?.send("message", { message: "You now host this room: you start the match and pick the team mode." });
    }
  }

  private releaseBallFrom(sessionId: string): void {
    if (this.state.ballOwnerId === sessionId) this.state.ballOwnerId = "";
  }

  private removeSeat(seat: Seat, how: string): void {
    const player = this.state.players.get(seat.sessionId);
    this.seats.delete(seat.sessionId);
    this.state.players.delete(seat.sessionId);
    this.snapshotClock.forget(seat.sessionId);
    this.rematchAsked.delete(seat.sessionId);
    this.releaseBallFrom(seat.sessionId);
    this.updateGoalKeepers();
    this.handOverAuthorship();
    log.info(`room ${this.roomId}: ${seat.sessionId} ${how}`);
    if (player) this.broadcast("notification", { message: `${player.username} left ${player.team}` });
    this.checkRematch();
  }

  private setVec3(v: Vec3, p: Point): void {
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
  }
}
