// Bots in the seats a room's users leave empty. A room made with `bots` true fills every seat of
// its team mode that no user takes with a bot for the match: an entry of the state's players map
// whose session id starts with BOT_SESSION_ID_PREFIX, seated, placed, checked and credited as a
// user is. The game named by `authorId` simulates the bots and is the only one that may speak for
// them; when the author changes, the new author's game takes them over from where the room
// believes they are.

import type { Client } from "@colyseus/core";
import { BOT_SESSION_ID_PREFIX } from "./generated/messages";
import { TEAMS, type Team } from "./pitch";
import { NetPlayer } from "./schema";
import type { RoomContext } from "./room_context";
import type { Seat } from "./seats";

export { BOT_SESSION_ID_PREFIX };

/// True for the session id of a bot (a framework session id never holds the prefix's ':').
export function isBotId(sessionId: string): boolean {
  return sessionId.startsWith(BOT_SESSION_ID_PREFIX);
}

/// Names in the game's own style for its bots ("Striker7").
const kBotNames = [
  "Striker",
  "Blazer",
  "Turbo",
  "Rocket",
  "Kicker",
  "Sniper",
  "Captain",
  "Phantom",
  "Chaser",
  "Hunter",
];

/// What happens to the room when a bot comes or goes.
export interface BotHooks {
  /// A bot stood down: the ball it held is free, its clock forgotten.
  gone(sessionId: string): void;
  /// A bot sat down while a match is under way: it must be placed.
  seatedDuringMatch(seat: Seat, player: NetPlayer): void;
}

export class RoomBots {
  private enabled: boolean;
  private next = 1;

  constructor(
    private readonly room: RoomContext,
    enabled: boolean,
    private readonly hooks: BotHooks,
  ) {
    this.enabled = enabled;
  }

  isEnabled(): boolean {
    return this.enabled;
  }

  /// The author's choice in the lobby; the seats follow at the next fill. Everyone is told
  /// ("bots"): the state's schema stays the one every client declares.
  setEnabled(on: boolean): void {
    this.enabled = on;
    this.room.broadcast("bots", { bots: on });
  }

  /// Tells one client (a newcomer, or one back on its seat) whether the room has bots.
  tell(client: Client): void {
    client.send("bots", { bots: this.enabled });
  }

  /// The user whose game simulates the bots and speaks for them: the author.
  simulatorId(): string {
    return this.room.state.authorId;
  }

  /// The seat a message from `sender` naming `named` speaks for: a bot, when the sender's game
  /// simulates the bots; the sender itself for any other name (the handler judges that name).
  /// A refusal's reason when the name is a bot and the sender does not simulate it.
  speakerFor(sender: Seat, named: string): Seat | string {
    if (!isBotId(named)) return sender;
    const bot = this.room.seats.get(named);
    if (!bot || !bot.bot) return `${named} is no bot of the room`;
    if (sender.sessionId !== this.simulatorId()) return "only the game that simulates the bots speaks for them";
    return bot;
  }

  /// The bots of `team`, in the order they sat down.
  private botsOf(team: Team): Seat[] {
    return this.room.seats.teamSeats(team).filter((s) => s.bot);
  }

  /// Seats a bot in every seat of the team mode the users leave empty, and stands down the bots
  /// beyond them (a field bot first; the keeper last). `underWay` places the bots that sit down.
  fill(underWay: boolean): void {
    const { state, seats } = this.room;
    const missing = new Map<Team, { count: number; keeper: boolean }>();
    for (const team of TEAMS) {
      const wanted = this.enabled ? Math.max(0, state.maxTeamSize - seats.teamCount(team)) : 0;
      // A user who chose to keep goal stands in for the side's bot keeper.
      const userKeeper = seats.userKeepsGoal(team);
      for (const b of this.botsOf(team)) if (b.keeper && userKeeper) this.standDown(b);
      const bots = this.botsOf(team);
      // Field bots stand down before the keeper: the last seated field bot first.
      const order = [...bots.filter((b) => !b.keeper).reverse(), ...bots.filter((b) => b.keeper)];
      for (let k = 0; k < bots.length - wanted; k++) this.standDown(order[k]);
      const staying = this.botsOf(team);
      const hasKeeper = userKeeper || staying.some((b) => b.keeper);
      missing.set(team, { count: Math.max(0, wanted - staying.length), keeper: !hasKeeper });
    }
    // The game that plays the bots runs them in the order they sit down, and of two bots at
    // the ball in one frame the first wins it: so the sides sit down in turn, a coin picking
    // the first (as the match's own bots are made), never one whole side before the other.
    const turns = Math.random() < 0.5 ? [...TEAMS] : [...TEAMS].reverse();
    for (let more = true; more;) {
      more = false;
      for (const team of turns) {
        const m = missing.get(team);
        if (!m || m.count === 0) continue;
        this.seat(team, m.keeper, underWay);
        m.keeper = false;
        m.count -= 1;
        more = true;
      }
    }
    seats.updateGoalKeepers();
  }

  /// Every bot stands down (the room's bots were turned off, or the room is empty).
  clear(): void {
    for (const seat of [...this.room.seats.all()]) if (seat.bot) this.standDown(seat);
    this.room.seats.updateGoalKeepers();
  }

  private seat(team: Team, keeper: boolean, underWay: boolean): void {
    const id = `${BOT_SESSION_ID_PREFIX}${this.next}`;
    const player = new NetPlayer();
    player.sessionId = id;
    player.username = `${kBotNames[(this.next - 1) % kBotNames.length]}${this.next}`;
    player.team = team;
    this.next += 1;
    const seat = this.room.seats.addBot(id, keeper);
    this.room.state.players.set(id, player);
    if (underWay) this.hooks.seatedDuringMatch(seat, player);
  }

  private standDown(seat: Seat): void {
    this.room.seats.delete(seat.sessionId);
    this.room.state.players.delete(seat.sessionId);
    this.hooks.gone(seat.sessionId);
  }

  /// The session ids of the room's bots.
  ids(): string[] {
    const out: string[] = [];
    for (const seat of this.room.seats.all()) if (seat.bot) out.push(seat.sessionId);
    return out;
  }
}
