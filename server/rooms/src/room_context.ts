// What the parts of a room share: its state, rules and seats, how it reaches its clients, and
// how it refuses a message. Each part (lobby, match phases, ball authority, relays) gets this
// at construction; none of them holds the framework's room itself.

import type { Client } from "@colyseus/core";
import type { GameRoomState } from "./schema";
import type { RoomRules } from "./room_rules";
import type { SeatTable } from "./seats";
import type { MessageGate } from "./message_gate";

export interface RoomContext {
  /// The room's id for log lines (its invite code once created).
  roomId(): string;
  readonly state: GameRoomState;
  readonly rules: RoomRules;
  readonly seats: SeatTable;
  readonly gate: MessageGate;
  /// Sends a room message to every client, but `except` when given.
  broadcast(type: string, message: unknown, except?: Client): void;
  /// The connected clients, for the relays.
  clients(): Iterable<Client>;
  /// Sets how many users the framework lets in.
  setMaxClients(n: number): void;
  /// An info line about this room.
  log(text: string): void;
}
