// What a broken or hostile client can send: every bad payload is refused without changing the
// room, a client that keeps sending garbage is disconnected, snapshots are rate-limited, and
// oversized or undecodable frames end only that client's connection.

import test from "node:test";
import assert from "node:assert/strict";
import {
  barrier,
  clearInboxes,
  leaveAll,
  paced,
  playerSnapshot,
  record,
  RoomServer,
  ServerMessage,
  startServer,
  User,
  usersInPlay,
  waitState,
} from "./helpers";
import type { GameRoomState } from "../src/schema";

let server: RoomServer;
test.before(async () => {
  server = await startServer({
    ZANFARA_ROOMS_MATCH_SECONDS: "120",
    ZANFARA_ROOMS_COUNTDOWN_SECONDS: "0.2",
    ZANFARA_ROOMS_RECONNECT_SECONDS: "20",
    ZANFARA_ROOMS_LOG_LEVEL: "debug",
  });
});
test.after(() => server.stop());

async function pairInPlay(): Promise<{ a: User; b: User }> {
  const [a, b] = await usersInPlay(server, ["Ann", "Ben"]);
  clearInboxes([a, b]);
  return { a, b };
}

/// The parts of the state a refused message must not touch (the clock runs on; the barrier
/// flips the running flags).
const snapshotOf = (s: GameRoomState): string => {
  const json = s.toJSON() as Record<string, unknown> & { players: Record<string, Record<string, unknown>> };
  const players = Object.fromEntries(
    Object.entries(json.players).map(([id, p]) => [id, { ...p, isRunning: false, isSprinting: false }]),
  );
  return JSON.stringify({ ...json, players, tick: 0, gameTime: 0, countDown: 0 });
};

test("malformed payloads of every message are refused and change nothing", async () => {
  const { a, b } = await pairInPlay();
  const seven = [1, 2, 3, 4, 5, 6, 7];
  const bad: [string, unknown][] = [
    ["selectTeam", { team: "Green" }],
    ["selectTeam", { team: 1 }],
    ["selectTeam", {}],
    ["selectTeam", "Red"],
    ["setTeamMode", { teamMode: 7 }],
    ["setTeamMode", { teamMode: "2" }],
    ["setTeamMode", { teamMode: 1.5 }],
    ["goal", { team: "Red" }],
    ["goal", { team: "Red", playerId: 5 }],
    ["goal", { team: ["Red"], playerId: "x" }],
    ["ballCatch", {}],
    ["ballCatch", { sessionId: { $gt: "" } }],
    ["ballTackle", { sessionId: "x".repeat(500) }],
    ["ballLeave", null],
    ["setAnimationBool", { name: "Kick", value: "yes" }],
    ["setAnimationBool", { value: true }],
    ["dribble", { direction: 3 }],
    ["dribble", { direction: "up" }],
    ["keeperCatch", {}],
    ["running", { isRunning: true }],
    ["running", { isRunning: 1, isSprinting: 0 }],
    ["start", 42],
    ["rematch", [1]],
    ["spawned", "now"],
    ["bp", { a: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10] }],
    ["bp", { a: [NaN, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3] }],
    ["bp", { a: "0,0,0" }],
    ["p", { a: seven }],
    ["p", { a: [...seven, Infinity] }],
    ["p", { a: [...seven, -Infinity] }],
    ["p", { a: [...seven, null] }],
    ["p", {}],
  ];
  const before = snapshotOf(a.room.state);
  // Split between the two users: each stays under the limit that ends a connection.
  const half = Math.ceil(bad.length / 2);
  for (const [k, [type, payload]] of bad.entries()) (k < half ? a : b).room.send(type, payload);
  await barrier(a, a, b);
  await barrier(b, a, b);
  assert.equal(snapshotOf(a.room.state), before);
  const relayed: ServerMessage[] = [
    "p",
    "bp",
    "setAnimationBool",
    "dribble",
    "keeperCatch",
    "goal",
    "attachBall",
    "tackleBall",
  ];
  for (const type of relayed) {
    assert.equal(a.inbox.of(type).length + b.inbox.of(type).length, 0, `"${type}" reached another client`);
  }
  assert.ok(a.room.connection.isOpen && b.room.connection.isOpen, "a few bad messages do not end the connection");
  // Each refusal is logged at debug level with its reason.
  assert.match(server.output(), /DEBUG room \w+: refused "dribble" from \S+: 'direction' = 3 is not one of/);
  assert.match(server.output(), /DEBUG room \w+: refused "p" from \S+: 'a\[7\]' is not a finite number/);
  // The same room still works.
  a.room.send("p", { a: playerSnapshot({ x: 1, z: 1 }, 1) });
  await b.inbox.next("p");
  await leaveAll(a.room, b.room);
});

test("a client that keeps sending garbage is told, disconnected, and its seat freed at once", async () => {
  const { a, b } = await pairInPlay();
  const closed = new Promise<number>((resolve) => b.room.onLeave((code) => resolve(code)));
  for (let k = 0; k < 40; k++) b.room.send("dribble", { direction: "sideways" });
  assert.equal(await closed, 4002);
  assert.equal(b.inbox.of("message").length, 1);
  await waitState(a.room, (s) => s.players.size === 1, "no seat kept for a disconnected abuser");
  await leaveAll(a.room);
});

test("snapshots beyond about twice the game's rate are dropped", async () => {
  const { a, b } = await pairInPlay();
  // 200 snapshots in one go: the burst and the refill of a fraction of a second get through.
  for (let k = 0; k < 200; k++) a.room.send("p", { a: playerSnapshot({ x: 0, z: 0 }, k * 0.001) });
  await barrier(b, a);
  const relayed = b.inbox.of("p").length;
  assert.ok(relayed >= 20 && relayed <= 60, `${relayed} of 200 relayed`);
  // At the game's own rate nothing is dropped.
  b.inbox.clear();
  await paced(20, 50, (k) => a.room.send("p", { a: playerSnapshot({ x: 0, z: 0 }, 1 + k * 0.05) }));
  await barrier(b, a);
  assert.equal(b.inbox.of("p").length, 20);
  assert.ok(a.room.connection.isOpen);
  await leaveAll(a.room, b.room);
});

test("an oversized or undecodable frame ends that client's connection only", async () => {
  const { a, b } = await pairInPlay();
  const frames: [string, () => void][] = [
    ["oversized", () => a.room.send("setAnimationBool", { name: "x".repeat(10000), value: true })],
    // ROOM_DATA "p" followed by a msgpack map header whose entries never come.
    ["cut-off msgpack", () => a.room.connection.send(Uint8Array.from([13, 0xa1, 0x70, 0x82, 0xa1]))],
  ];
  for (const [what, send] of frames) {
    await waitState(b.room, (s) => s.players.get(a.room.sessionId)?.canMove === true, `${what}: Ann plays`);
    const closed = new Promise<number>((resolve) => a.room.onLeave((code) => resolve(code)));
    send();
    const code = await closed;
    assert.ok(code !== 4000, `${what}: closed with ${code}`);
    // Ben plays on; Ann rejoins through the reconnection window once the room saw her drop.
    await waitState(b.room, (s) => s.players.get(a.room.sessionId)?.canMove === false, `${what}: Ann is away`);
    b.room.send("p", { a: playerSnapshot({ x: 0, z: 0 }, 1) });
    const back = await server.client().reconnect<GameRoomState>(a.room.reconnectionToken);
    a.room = back;
    a.inbox = record(back);
    await waitState(back, (s) => s.players?.size === 2, `${what}: back in the room`);
  }
  await leaveAll(a.room, b.room);
  assert.ok(!/failed:/.test(server.output()), "an exception escaped a handler:\n" + server.output());
});
