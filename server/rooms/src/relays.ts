// The messages a user's game sends about its own avatar (or a bot it simulates), passed on to
// the others: the player
// snapshot "p" (the sender's id added, its stamp put on the room's clock), animation flags,
// dribble and keeper-catch directions, and the running state kept in the synchronised state.

import { performance } from "node:perf_hooks";
import { reportAvatar } from "./avatar_motion";
import { checkBoolean, checkIntIn, checkPlayerSnapshot, checkString, PLAYER_SNAPSHOT_LENGTH } from "./payloads";
import type { RoomContext } from "./room_context";
import { ACTION_DIRECTIONS } from "./room_rules";
import { playerSnapshotFrame, RelayFrame } from "./relay_frames";
import type { Seat } from "./seats";
import type { SnapshotClock } from "./snapshot_clock";
import type { WriteBatcher } from "./write_batcher";

export class Relays {
  constructor(
    private readonly room: RoomContext,
    private readonly snapshotClock: SnapshotClock,
    private readonly roomSeconds: () => number,
    private readonly batcher: WriteBatcher,
  ) {}

  /// A player snapshot: its stamp put on the room's clock (a wild one refused), its position
  /// judged by the avatar's motion check; the believed position is what the others get.
  /// `seat` is the avatar's (a bot's when its simulating game sends for it), `sender` the game's.
  onPlayerSnapshot(seat: Seat, payload: unknown, sender: Seat = seat): void {
    const gate = this.room.gate;
    const a = gate.valid(seat, "p", checkPlayerSnapshot(payload));
    if (a === undefined) return;
    const last = PLAYER_SNAPSHOT_LENGTH - 1;
    const stamp = this.snapshotClock.convert(seat.sessionId, a[last], this.roomSeconds());
    if (stamp === undefined) return gate.implausible(seat, "p", `stamp ${a[last]} is far from the sender's clock`);
    a[last] = stamp;
    const verdict = reportAvatar(seat, { x: a[0], y: a[1], z: a[2] }, performance.now());
    if (verdict.clamped) gate.implausible(seat, "p", `a jump cut short by ${verdict.excess.toFixed(1)} units`);
    a[0] = verdict.position.x;
    a[1] = verdict.position.y;
    a[2] = verdict.position.z;
    this.relay(sender, playerSnapshotFrame(seat.sessionId, a, this.room.rules.relayFloats));
  }

  onAnimationBool(seat: Seat, payload: unknown, sender: Seat = seat): void {
    const gate = this.room.gate;
    const name = gate.valid(seat, "setAnimationBool", checkString(payload, "name"));
    if (name === undefined) return;
    const value = gate.valid(seat, "setAnimationBool", checkBoolean(payload, "value"));
    if (value === undefined) return;
    this.room.broadcast("setAnimationBool", { name, value, sessionId: seat.sessionId }, sender.client);
  }

  onDirection(type: "dribble" | "keeperCatch", seat: Seat, payload: unknown, sender: Seat = seat): void {
    const direction = this.room.gate.valid(seat, type, checkIntIn(payload, "direction", ACTION_DIRECTIONS));
    if (direction === undefined) return;
    this.room.broadcast(type, { sessionId: seat.sessionId, direction }, sender.client);
  }

  onRunning(seat: Seat, payload: unknown): void {
    const gate = this.room.gate;
    const isRunning = gate.valid(seat, "running", checkBoolean(payload, "isRunning"));
    if (isRunning === undefined) return;
    const isSprinting = gate.valid(seat, "running", checkBoolean(payload, "isSprinting"));
    if (isSprinting === undefined) return;
    const player = this.room.state.players.get(seat.sessionId);
    if (!player) return;
    player.isRunning = isRunning;
    player.isSprinting = isSprinting;
  }

  /// Sends a prepared message to every client but the sender's (the game that sent it).
  relay(from: Seat, frame: RelayFrame): void {
    for (const client of this.room.clients()) {
      if (client.sessionId !== from.sessionId) this.batcher.relay(client, frame);
    }
  }
}
