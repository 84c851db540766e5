// The private room of an online match, put together from its parts: the lobby (author, teams,
// team mode), the match phases (clock, kick-offs, end, rematch), the ball authority (holder,
// catches, tackles, ball snapshots, goals) and the relays (player snapshots and events). This
// file holds the room's life: creation, joins, drops and reconnections, leaves, disposal.
// Clients are trusted with nothing the room can check: every message is validated, refused
// messages change nothing and are logged at debug level, and a client that keeps sending
// malformed messages is disconnected. docs/rooms.md lists the rules.

import { performance } from "node:perf_hooks";
import { AuthContext, Client, Room, ServerError } from "@colyseus/core";
import { GameRoomState, NetPlayer } from "./schema";
import { log } from "./log";
import { cleanUsername, isRecord } from "./payloads";
import { claimInviteCode, releaseInviteCode } from "./invite_code";
import { SnapshotClock } from "./snapshot_clock";
import { centreSpot } from "./pitch";
import { ClientMessage, GARBAGE_WINDOW_MS, MessageGate, MessageHandler } from "./message_gate";
import { DEFAULT_RULES, GAME_MODE, RoomRules, TEAM_SIZES } from "./room_rules";
import { Seat, SeatTable } from "./seats";
import type { RoomContext } from "./room_context";
import { creationTeamMode, Lobby } from "./lobby";
import { MatchPhases } from "./match_phases";
import { BallAuthority } from "./ball_authority";
import { Relays } from "./relays";
import { WriteBatcher } from "./write_batcher";
import type { ConnectionRegistry } from "./connections";
import { SeatLedger } from "./seat_ledger";
import { clientAddress } from "./client_address";

export { DEFAULT_RULES, TEAM_SIZES, ACTION_DIRECTIONS, GAME_MODE } from "./room_rules";
export type { RoomRules } from "./room_rules";
export { CATCH_REACH, TACKLE_REACH } from "./ball_authority";

const kTickIntervalMs = 100;

/// What the server hands every room it creates.
export interface RoomServices {
  rules: RoomRules;
  /// Shared by every room of the process, so one turn's relays leave in one flush.
  batcher: WriteBatcher;
  /// Seats reserved and not yet taken, per address, over every room of the process.
  seatLedger: SeatLedger;
  /// The transport's connections (their addresses); absent with another transport.
  connections?: ConnectionRegistry;
  /// Proxies whose X-Forwarded-For names the client of a matchmaking request.
  trustedProxies?: ReadonlySet<string>;
}

/// Error code of a matchmaking request refused for the seats its address already holds.
export const ERROR_TOO_MANY_SEATS = 4291;

/// Services for a room type outside a configured server (tests of the room alone).
export function defaultServices(rules: RoomRules = DEFAULT_RULES): RoomServices {
  return { rules, batcher: new WriteBatcher(), seatLedger: new SeatLedger(Infinity, rules.seatSeconds * 1000) };
}

/// The parts of one room, built in `onCreate`.
interface Parts {
  context: RoomContext;
  seats: SeatTable;
  gate: MessageGate;
  lobby: Lobby;
  phases: MatchPhases;
  ball: BallAuthority;
  relays: Relays;
  snapshotClock: SnapshotClock;
}

export class GameRoom extends Room<GameRoomState> {
  /// Replaced by `gameRoomWith` for a server's own settings.
  protected services: RoomServices = defaultServices();

  private parts!: Parts;
  private inviteCode = "";

  async onCreate(options: unknown): Promise<void> {
    const rules = this.services.rules;
    const autoStart = isRecord(options) && options.autoStart === true;
    this.inviteCode = await claimInviteCode(this.presence);
    this.roomId = this.inviteCode;
    this.autoDispose = true;
    this.patchRate = rules.patchRateMs;
    this.setSeatReservationTime(rules.seatSeconds);

    const state = new GameRoomState();
    state.inviteCode = this.inviteCode;
    state.gameMode = GAME_MODE;
    const teamMode = creationTeamMode(options);
    state.teamMode = teamMode;
    state.maxTeamSize = TEAM_SIZES[teamMode];
    state.maxTime = rules.matchSeconds;
    state.gameTime = rules.matchSeconds;
    const spot = centreSpot();
    state.bp.x = spot.x;
    state.bp.y = spot.y;
    state.bp.z = spot.z;
    this.setState(state);
    this.maxClients = 2 * TEAM_SIZES[teamMode];

    this.parts = this.buildParts(state, rules, autoStart);
    this.registerHandlers();
    // The clocks advance by the real time elapsed, so a busy process runs late, never slow.
    let last = performance.now();
    this.clock.setInterval(() => {
      const now = performance.now();
      const elapsedMs = now - last;
      last = now;
      this.parts.gate.guard("clock", () => this.parts.phases.advance(elapsedMs));
    }, kTickIntervalMs);
    log.info(`room ${this.roomId}: created${autoStart ? " (starts by itself)" : ""}`);
  }

  private buildParts(state: GameRoomState, rules: RoomRules, autoStart: boolean): Parts {
    const roomId = (): string => this.roomId;
    const seats = new SeatTable(state, GARBAGE_WINDOW_MS);
    const gate = new MessageGate(roomId, seats);
    const context: RoomContext = {
      roomId,
      state,
      rules,
      seats,
      gate,
      broadcast: (type, message, except) => this.broadcast(type, message, except ? { except } : undefined),
      clients: () => this.clients,
      setMaxClients: (n) => (this.maxClients = n),
      log: (text) => log.info(`room ${this.roomId}: ${text}`),
    };
    const clockOriginMs = performance.now();
    const roomSeconds = (): number => (performance.now() - clockOriginMs) / 1000;
    const snapshotClock = new SnapshotClock();
    const phases = new MatchPhases(context);
    const relays = new Relays(context, snapshotClock, roomSeconds, this.services.batcher);
    const ball = new BallAuthority(context, phases, snapshotClock, roomSeconds, relays);
    phases.attachBall(ball);
    const lobby = new Lobby(context, phases, autoStart);
    return { context, seats, gate, lobby, phases, ball, relays, snapshotClock };
  }

  onJoin(client: Client, options: unknown): void {
    const { seats, lobby, phases, context } = this.parts;
    const address = this.services.connections?.of(client)?.address;
    if (address !== undefined) this.services.seatLedger.taken(address, performance.now());
    const team = lobby.teamForNewcomer();
    const seat = seats.add(client);
    const player = new NetPlayer();
    player.sessionId = client.sessionId;
    player.username = cleanUsername(options);
    player.team = team;
    this.state.players.set(client.sessionId, player);
    if (this.state.authorId === "") this.state.authorId = client.sessionId;
    this.parts.ball.syncSimulator();
    this.parts.ball.tellSimulator(client);
    seats.updateGoalKeepers();
    context.log(`${player.username} (${client.sessionId}) joined ${team}`);
    this.broadcast("notification", { message: `${player.username} joined ${team}` });

    if (phases.underWay()) phases.placeLateArrival(seat, player);
    lobby.maybeAutoStart();
  }

  async onLeave(client: Client, consented: boolean): Promise<void> {
    const { seats, lobby, phases, ball, snapshotClock, context } = this.parts;
    const seat = seats.get(client.sessionId);
    if (!seat) return;
    const player = this.state.players.get(client.sessionId);
    const reconnectSeconds = this.services.rules.reconnectSeconds;
    if (consented || seat.kicked || reconnectSeconds <= 0) {
      this.removeSeat(seat, consented ? "left" : "was disconnected");
      return;
    }
    // Away: the seat, team and goal stay; the ball and the author's duty pass on at once,
    // since the free ball must always have someone simulating it.
    seat.client = undefined;
    if (player) player.canMove = false;
    ball.releaseFrom(seat.sessionId);
    lobby.handOverAuthorship();
    ball.syncSimulator();
    phases.checkRematch();
    context.log(`${client.sessionId} dropped; seat kept for ${reconnectSeconds} s`);
    // Everyone is told, as of a join or a leave: the avatar stands still until it comes back.
    if (player)
      this.broadcast("notification", {
        message: `${player.username} lost the connection`,
        sessionId: seat.sessionId,
      });
    try {
      const back = await this.allowReconnection(client, reconnectSeconds);
      seat.client = back;
      snapshotClock.forget(seat.sessionId);
      lobby.claimAuthorshipIfFree(seat);
      ball.syncSimulator();
      ball.tellSimulator(back);
      if (player) phases.placeReturning(seat, player);
      context.log(`${client.sessionId} reconnected`);
      if (player) this.broadcast("notification", { message: `${player.username} is back`, sessionId: seat.sessionId });
    } catch {
      if (seats.get(seat.sessionId) === seat) this.removeSeat(seat, "did not come back");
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

  private registerHandlers(): void {
    const { lobby, phases, ball, relays, gate, seats } = this.parts;
    const handlers: Record<ClientMessage, MessageHandler> = {
      start: (seat, payload) => lobby.onStart(seat, payload),
      selectTeam: (seat, payload) => lobby.onSelectTeam(seat, payload),
      setTeamMode: (seat, payload) => lobby.onSetTeamMode(seat, payload),
      rematch: (seat, payload) => phases.onRematch(seat, payload),
      spawned: (seat, payload) => phases.onSpawned(seat, payload),
      goal: (seat, payload) => ball.onGoal(seat, payload),
      ballCatch: (seat, payload) => ball.onBallCatch(seat, payload),
      ballTackle: (seat, payload) => ball.onBallTackle(seat, payload),
      ballLeave: (seat, payload) => ball.onBallLeave(seat, payload),
      bp: (seat, payload) => ball.onBallSnapshot(seat, payload),
      setAnimationBool: (seat, payload) => relays.onAnimationBool(seat, payload),
      dribble: (seat, payload) => relays.onDirection("dribble", seat, payload),
      keeperCatch: (seat, payload) => relays.onDirection("keeperCatch", seat, payload),
      running: (seat, payload) => relays.onRunning(seat, payload),
      p: (seat, payload) => relays.onPlayerSnapshot(seat, payload),
    };
    for (const type of Object.keys(handlers) as ClientMessage[])
      this.onMessage(type, gate.handler(type, handlers[type]));
    this.onMessage("*", (client: Client, type: string | number) => {
      const seat = seats.get(client.sessionId);
      if (seat) gate.malformed(seat, String(type), "unknown message type");
    });
  }

  private removeSeat(seat: Seat, how: string): void {
    const { seats, lobby, phases, ball, snapshotClock, context } = this.parts;
    const player = this.state.players.get(seat.sessionId);
    seats.delete(seat.sessionId);
    this.state.players.delete(seat.sessionId);
    snapshotClock.forget(seat.sessionId);
    phases.forget(seat.sessionId);
    ball.releaseFrom(seat.sessionId);
    seats.updateGoalKeepers();
    lobby.handOverAuthorship();
    ball.syncSimulator();
    context.log(`${seat.sessionId} ${how}`);
    if (player) this.broadcast("notification", { message: `${player.username} left ${player.team}` });
    phases.checkRematch();
  }
}

/// The room type a server defines, with that server's rules and shared services.
export function gameRoomWith(services: RoomServices): typeof GameRoom {
  return class extends GameRoom {
    protected services = services;

    /// Called by matchmaking before it reserves a seat: an address holds only a few seats
    /// that it has not taken yet.
    static onAuth(_token: string, _options: unknown, context: AuthContext): Promise<unknown> {
      const address = context.req ? clientAddress(context.req, services.trustedProxies ?? new Set()) : "";
      if (!services.seatLedger.reserve(address, performance.now())) {
        return Promise.reject(
          new ServerError(
            ERROR_TOO_MANY_SEATS,
            "Too many seats reserved from this address: join the room you reserved first.",
          ),
        );
      }
      return Promise.resolve(true);
    }
  };
}
