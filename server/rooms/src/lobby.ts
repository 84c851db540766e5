// The room between matches: who hosts it (its author), the teams and their goalkeepers, the
// team mode, and the author's start. A room created to start by itself starts as soon as both
// sides have a user.

import type { MatchPhases } from "./match_phases";
import type { RoomBots } from "./bots";
import { checkBoolean, checkEmpty, checkIntIn, checkTeam, isRecord } from "./payloads";
import type { Team } from "./pitch";
import type { RoomContext } from "./room_context";
import { TEAM_MODES, TEAM_SIZES } from "./room_rules";
import type { Seat } from "./seats";

/// The team mode a room is created with: the creation options' `teamMode` when it is one of
/// TEAM_MODES, 2v2 otherwise. Set before anyone joins, so that friends who join at once are not
/// refused by the 2v2 room's four seats.
export function creationTeamMode(options: unknown): number {
  const mode = isRecord(options) ? options.teamMode : undefined;
  return typeof mode === "number" && TEAM_MODES.includes(mode) ? mode : 0;
}

/// Whether a room is made with bots in its empty seats: the creation options' `bots`, and none
/// for a request without it (an older game, which cannot simulate bots).
export function creationBots(options: unknown): boolean {
  return isRecord(options) && options.bots === true;
}

export class Lobby {
  constructor(
    private readonly room: RoomContext,
    private readonly phases: MatchPhases,
    private readonly autoStart: boolean,
    private readonly bots: RoomBots,
    /// Called whenever `authorId` changes: the bots' simulating game changed with it.
    private readonly authorChanged: () => void,
  ) {}

  private isAuthor(seat: Seat): boolean {
    return this.room.state.authorId === seat.sessionId;
  }

  private notify(seat: Seat, message: string): void {
    seat.client?.send("notification", { message });
  }

  /// The team a newcomer joins: the smaller one, Red on a tie.
  teamForNewcomer(): Team {
    return this.room.seats.smallerTeam();
  }

  /// Starts the match of a self-starting room once both sides have someone.
  maybeAutoStart(): void {
    const seats = this.room.seats;
    if (
      this.autoStart &&
      this.phases.phase() === "waiting" &&
      seats.teamCount("Red") > 0 &&
      seats.teamCount("Blue") > 0
    ) {
      this.phases.startMatch(true);
    }
  }

  /// Gives authorship to the earliest-joined user who is connected, when the author is gone.
  handOverAuthorship(): void {
    const state = this.room.state;
    const author = this.room.seats.get(state.authorId);
    if (author && author.client) return;
    const next = this.room.seats.firstConnected();
    const nextId = next?.sessionId ?? "";
    if (nextId !== state.authorId) {
      this.room.log(`author is now ${nextId === "" ? "nobody" : nextId}`);
      state.authorId = nextId;
      this.authorChanged();
      next?.client?.send("message", { message: "You now host this room: you start the match and pick the team mode." });
    }
  }

  /// A user back from a dropped connection hosts again when nobody else could.
  claimAuthorshipIfFree(seat: Seat): void {
    if (this.room.state.authorId !== "") return;
    this.room.state.authorId = seat.sessionId;
    this.authorChanged();
  }

  /// "keepGoal": the sender keeps its side's goal in the matches to come (or plays in the
  /// field again); the side's bot keeper stands down for it at the next match.
  onKeepGoal(seat: Seat, payload: unknown): void {
    const { gate, state, seats } = this.room;
    const keep = gate.valid(seat, "keepGoal", checkBoolean(payload, "keep"));
    if (keep === undefined) return;
    if (!this.phases.betweenMatches()) return gate.refuse(seat, "keepGoal", "a match is being played");
    if (seat.wantsGoal === keep) return;
    seat.wantsGoal = keep;
    seats.updateGoalKeepers();
    const player = state.players.get(seat.sessionId);
    if (player)
      this.room.broadcast("notification", {
        message: keep ? `${player.username} keeps goal for ${player.team}` : `${player.username} plays in the field`,
      });
  }

  /// "setBots": the author fills the empty seats with bots, or not, from the next match on (a
  /// match over keeps its bots on the result; turned off, they leave at once).
  onSetBots(seat: Seat, payload: unknown): void {
    const gate = this.room.gate;
    const on = gate.valid(seat, "setBots", checkBoolean(payload, "bots"));
    if (on === undefined) return;
    if (!this.isAuthor(seat)) return gate.refuse(seat, "setBots", "only the room's creator chooses bots");
    if (!this.phases.betweenMatches()) return gate.refuse(seat, "setBots", "a match is being played");
    if (on === this.bots.isEnabled()) return;
    this.bots.setEnabled(on);
    if (!on) this.bots.clear();
    this.room.broadcast("notification", { message: on ? "Bots fill the empty seats" : "No bots" });
  }

  onStart(seat: Seat, payload: unknown): void {
    const gate = this.room.gate;
    if (gate.valid(seat, "start", checkEmpty(payload)) === undefined) return;
    if (!this.isAuthor(seat)) return gate.refuse(seat, "start", "only the room's creator starts the match");
    if (this.phases.phase() !== "waiting") return gate.refuse(seat, "start", "the match has already started");
    this.phases.startMatch(true);
  }

  onSelectTeam(seat: Seat, payload: unknown): void {
    const { gate, state, seats } = this.room;
    const team = gate.valid(seat, "selectTeam", checkTeam(payload, "team"));
    if (team === undefined) return;
    const player = state.players.get(seat.sessionId);
    if (!player || player.team === team) return;
    if (!this.phases.betweenMatches()) {
      this.notify(seat, "Teams can be changed only between matches");
      return gate.refuse(seat, "selectTeam", "a match is being played");
    }
    if (seats.teamCount(team) >= state.maxTeamSize) {
      this.notify(seat, `${team} is full (${state.maxTeamSize} players)`);
      return gate.refuse(seat, "selectTeam", `${team} is full`);
    }
    const from = player.team;
    player.team = team;
    seats.movedTeam(seat);
    seats.updateGoalKeepers();
    this.room.broadcast("notification", { message: `${player.username} moved from ${from} to ${team}` });
    this.maybeAutoStart();
  }

  onSetTeamMode(seat: Seat, payload: unknown): void {
    const { gate, state, seats } = this.room;
    const mode = gate.valid(seat, "setTeamMode", checkIntIn(payload, "teamMode", TEAM_MODES));
    if (mode === undefined) return;
    if (!this.isAuthor(seat)) return gate.refuse(seat, "setTeamMode", "only the room's creator picks the team mode");
    if (!this.phases.betweenMatches()) return gate.refuse(seat, "setTeamMode", "a match is being played");
    const size = TEAM_SIZES[mode];
    const largest = Math.max(seats.teamCount("Red"), seats.teamCount("Blue"));
    if (largest > size) {
      this.notify(seat, `A team has ${largest} players: too many for ${size}v${size}`);
      return gate.refuse(seat, "setTeamMode", `a team has ${largest} players, more than ${size}`);
    }
    state.teamMode = mode;
    state.maxTeamSize = size;
    this.room.setMaxClients(2 * size);
    this.room.broadcast("notification", { message: `Team mode: ${size}v${size}` });
  }
}
