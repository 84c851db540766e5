// Bots in the empty seats: who sits where, that only the game simulating the bots (the
// author's) speaks for them and that every check applies to them as to users, goals by bots,
// and the hand-over when the author goes.

import test from "node:test";
import assert from "node:assert/strict";
import {
  autoSpawn,
  ballSnapshot,
  barrier,
  create,
  gameSeconds,
  join,
  leaveAll,
  paced,
  playerSnapshot,
  RoomServer,
  rollBall,
  startServer,
  User,
  waitState,
} from "./helpers";
import type { GameRoomState } from "../src/schema";

let server: RoomServer;
test.before(async () => {
  server = await startServer({
    ZANFARA_ROOMS_MATCH_SECONDS: "120",
    ZANFARA_ROOMS_COUNTDOWN_SECONDS: "0.2",
    ZANFARA_ROOMS_RECONNECT_SECONDS: "0",
  });
});
test.after(() => server.stop());

const kFiveASide = 3;
const isBot = (id: string): boolean => id.startsWith("bot:");
const botsOf = (s: GameRoomState, team?: string): string[] =>
  [...s.players.values()].filter((p) => isBot(p.sessionId) && (!team || p.team === team)).map((p) => p.sessionId);

/// Answers the respawns of every bot with "spawned" from `simulator`'s game, as the game does
/// for the bots it simulates.
function spawnBots(simulator: User): void {
  simulator.inbox.on("respawn", (m) => {
    if (isBot(m.sessionId)) simulator.room.send("spawned", { sessionId: m.sessionId });
  });
}

/// Ann (Red, author) and Ben (Blue) in a five-a-side room with bots, in play with every bot
/// free to move. Ann's game answers the bots' respawns.
async function pairWithBots(): Promise<{ a: User; b: User; placed: Map<string, { x: number; z: number }> }> {
  const a = await create(server, "Ann", { teamMode: kFiveASide, bots: true });
  const b = await join(server, a.room.roomId, "Ben");
  autoSpawn(a);
  autoSpawn(b);
  spawnBots(a);
  const placed = new Map<string, { x: number; z: number }>();
  b.inbox.on("respawn", (m) => placed.set(m.sessionId, { x: m.position.x, z: m.position.z }));
  await waitState(a.room, (s) => s.players.size === 2, "both users");
  a.room.send("start", {});
  for (const u of [a, b])
    await waitState(
      u.room,
      (s) => s.players.size === 10 && [...s.players.values()].every((p) => p.canMove),
      "ten in play",
    );
  return { a, b, placed };
}

test("a room with bots fills the seats its users leave empty: users in the field, bot keepers; a late joiner takes a bot's seat and a leaver's seat goes back to a bot", async () => {
  const { a, b, placed } = await pairWithBots();
  const s = b.room.state;
  assert.deepEqual(b.inbox.of("bots"), [{ bots: true }], "told at the join");
  assert.deepEqual([botsOf(s, "Red").length, botsOf(s, "Blue").length], [4, 4]);
  assert.ok(isBot(s.redGoalKeeper) && s.players.get(s.redGoalKeeper)?.team === "Red", "Red's keeper is a bot");
  assert.ok(isBot(s.blueGoalKeeper) && s.players.get(s.blueGoalKeeper)?.team === "Blue", "Blue's keeper is a bot");
  // Every bot was placed, the keepers on their goal lines; Ben kicks off (a user before a bot).
  for (const id of botsOf(s)) assert.ok(placed.has(id), `${id} placed`);
  assert.deepEqual(placed.get(s.redGoalKeeper), { x: 22.5, z: 0 });
  assert.deepEqual(placed.get(b.room.sessionId), { x: -0.9, z: 0 });
  // A late joiner takes a Red field bot's seat, never the keeper's; leaving, a bot comes back.
  const redBefore = botsOf(s, "Red");
  const c = await join(server, a.room.roomId, "Cid");
  autoSpawn(c);
  await waitState(b.room, (st) => botsOf(st, "Red").length === 3, "a Red bot stands down");
  assert.equal(b.room.state.players.get(c.room.sessionId)?.team, "Red");
  assert.ok(botsOf(b.room.state, "Red").includes(s.redGoalKeeper), "the keeper stays");
  assert.equal(b.room.state.players.size, 10);
  await c.room.leave(true);
  await waitState(b.room, (st) => botsOf(st, "Red").length === 4 && st.players.size === 10, "a bot back");
  const newcomer = botsOf(b.room.state, "Red").find((id) => !redBefore.includes(id));
  assert.ok(newcomer, "a new bot sat down");
  await waitState(b.room, (st) => st.players.get(newcomer)?.canMove === true, "the new bot placed and free");
  await leaveAll(a.room, b.room);

  // A request without the key (an older game) has no bots; nor has a room whose author turned them off.
  const old = await create(server, "Old", { teamMode: kFiveASide });
  const mate = await join(server, old.room.roomId, "Mate");
  autoSpawn(old);
  autoSpawn(mate);
  old.room.send("start", {});
  await waitState(mate.room, (st) => st.isGameStarted && [...st.players.values()].every((p) => p.canMove), "in play");
  assert.equal(mate.room.state.players.size, 2);
  assert.deepEqual(mate.inbox.of("bots"), [{ bots: false }]);
  await leaveAll(old.room, mate.room);

  const off = await create(server, "Off", { teamMode: kFiveASide, bots: true });
  const friend = await join(server, off.room.roomId, "Friend");
  autoSpawn(off);
  autoSpawn(friend);
  friend.room.send("setBots", { bots: false }); // not the author: refused
  await barrier(off, friend);
  assert.deepEqual(friend.inbox.of("bots"), [{ bots: true }], "still on");
  off.room.send("setBots", { bots: false });
  await friend.inbox.next("bots", (m) => !m.bots);
  off.room.send("start", {});
  await waitState(friend.room, (st) => st.isGameStarted && [...st.players.values()].every((p) => p.canMove), "in play");
  assert.equal(friend.room.state.players.size, 2);
  await leaveAll(off.room, friend.room);
});

test("only the author's game speaks for the bots, and the motion, ball and goal checks apply to them as to users", async () => {
  const { a, b, placed } = await pairWithBots();
  const s = () => b.room.state;
  // A Blue field bot: its placement is where the room believes it.
  const bot = botsOf(s(), "Blue").find((id) => id !== s().blueGoalKeeper)!;
  const at = placed.get(bot)!;
  const relayed = (u: User) => u.inbox.of("p").filter((m) => m.i === bot);

  // Ben's game does not simulate the bots: everything it says for one is refused.
  b.room.send("p", { i: bot, a: playerSnapshot({ x: at.x + 0.3, z: at.z }, gameSeconds()) });
  b.room.send("running", { sessionId: bot, isRunning: true, isSprinting: true });
  b.room.send("ballCatch", { sessionId: bot });
  b.room.send("setAnimationBool", { name: "Kick", value: true, sessionId: bot });
  await barrier(a, b);
  assert.equal(relayed(a).length, 0, "no snapshot relayed");
  assert.equal(s().players.get(bot)?.isRunning, false);
  assert.equal(a.inbox.of("setAnimationBool").length, 0);
  assert.equal(s().ballOwnerId, "");

  // Ann's game does: the snapshot is relayed under the bot's id (not back to Ann), the flags
  // land in the bot's entry, the animation goes to Ben.
  a.room.send("p", { i: bot, a: playerSnapshot({ x: at.x + 0.3, z: at.z }, gameSeconds()) });
  a.room.send("running", { sessionId: bot, isRunning: true, isSprinting: false });
  a.room.send("setAnimationBool", { name: "Kick", value: true, sessionId: bot });
  await waitState(b.room, (st) => st.players.get(bot)?.isRunning === true, "the bot running");
  const first = await b.inbox.next("p", (m) => m.i === bot);
  assert.ok(Math.abs(first.a[0] - (at.x + 0.3)) < 1e-4);
  assert.deepEqual(await b.inbox.next("setAnimationBool"), { name: "Kick", value: true, sessionId: bot });
  await barrier(a, a);
  assert.equal(relayed(a).length, 0, "the simulator does not get its own bots back");

  // A teleport is cut short for a bot as for a user.
  a.room.send("p", { i: bot, a: playerSnapshot({ x: 20, z: 0 }, gameSeconds()) });
  const jump = await b.inbox.next("p", (m) => m.i === bot);
  assert.ok(jump.a[0] < 15, `the jump to x 20 cut short (believed at x ${jump.a[0].toFixed(1)})`);

  // The bot, far from the ball, cannot catch it; run to the ball, it can, and then its game
  // simulates the held ball: Ben's ball snapshots are refused, Ann's relayed.
  const botAt = { x: jump.a[0], z: jump.a[2] };
  a.room.send("ballCatch", { sessionId: bot });
  await barrier(b, a);
  assert.equal(s().ballOwnerId, "", "out of reach");
  await paced(20, 50, (k) => {
    const f = (k + 1) / 20;
    a.room.send("p", { i: bot, a: playerSnapshot({ x: botAt.x * (1 - f), z: botAt.z * (1 - f) }, gameSeconds()) });
  });
  a.room.send("ballCatch", { sessionId: bot });
  assert.deepEqual(await b.inbox.next("attachBall"), { sessionId: bot });
  b.inbox.clear();
  b.room.send("bp", { a: ballSnapshot({ x: 0.5, z: 0 }, gameSeconds()) });
  await barrier(a, b);
  assert.equal(a.inbox.of("bp").filter((m) => m.a[10] !== -1).length, 0, "Ben does not simulate a bot's ball");
  a.room.send("bp", { a: ballSnapshot({ x: 0.5, z: 0 }, gameSeconds()) });
  await b.inbox.next("bp", (m) => m.a[10] !== -1);

  // The bot kicks: only its game releases the ball for it. The ball rolls into Red's net; both
  // games claim the goal; it counts once, for Blue, scored by the bot.
  b.room.send("ballLeave", { sessionId: bot });
  await barrier(a, b);
  assert.equal(s().ballOwnerId, bot);
  a.room.send("ballLeave", { sessionId: bot });
  await waitState(b.room, (st) => st.ballOwnerId === "", "released");
  await rollBall(a, { x: 0.5, z: 0 }, { x: 24.4, y: 0.6, z: 0 });
  a.room.send("goal", { team: "Blue", playerId: bot });
  b.room.send("goal", { team: "Blue", playerId: bot });
  assert.deepEqual(await b.inbox.next("goal"), { team: "Blue", scoredBy: bot });
  await barrier(b, a, b);
  assert.equal(b.inbox.of("goal").length, 1, "one goal verdict");
  assert.deepEqual([s().blueScore, s().redScore], [1, 0]);
  assert.equal(s().players.get(bot)?.score, 1);
  await leaveAll(a.room, b.room);
});

test("when the author leaves, the next user's game speaks for the bots, from where the room believes them", async () => {
  const { a, b, placed } = await pairWithBots();
  const c = await join(server, a.room.roomId, "Cid");
  autoSpawn(c);
  spawnBots(b);
  await waitState(c.room, (st) => st.players.get(c.room.sessionId)?.canMove === true, "Cid in play");
  const bot = b.room.state.redGoalKeeper;
  const at = placed.get(bot)!;
  a.room.send("p", { i: bot, a: playerSnapshot({ x: at.x - 0.5, z: at.z }, gameSeconds()) });
  await c.inbox.next("p", (m) => m.i === bot);
  // Ben is not the author yet.
  b.room.send("running", { sessionId: bot, isRunning: true, isSprinting: false });
  await barrier(c, b);
  assert.equal(c.room.state.players.get(bot)?.isRunning, false);

  await a.room.leave(true);
  await waitState(c.room, (st) => st.authorId === b.room.sessionId, "Ben hosts");
  assert.equal(c.room.state.players.size, 10, "the bots play on (Ann's seat went to a bot)");
  // Ben's game takes the bot over from its last place, on its own clock: a step from there is
  // relayed as sent, not cut short.
  await paced(5, 50, (k) =>
    b.room.send("p", { i: bot, a: playerSnapshot({ x: at.x - 0.5 - 0.5 * (k + 1), z: at.z }, gameSeconds() + 1000) }),
  );
  let last: number[] = [];
  for (let k = 0; k < 5; k++) last = (await c.inbox.next("p", (m) => m.i === bot)).a;
  assert.ok(Math.abs(last[0] - (at.x - 3)) < 1e-4, `relayed as sent (x ${last[0]})`);
  b.room.send("running", { sessionId: bot, isRunning: true, isSprinting: false });
  await waitState(c.room, (st) => st.players.get(bot)?.isRunning === true, "Ben speaks for the bot");
  await leaveAll(b.room, c.room);
});

test("a user who chooses goal in the lobby keeps it, and that side's bot keeper stands down", async () => {
  const a = await create(server, "Ann", { teamMode: kFiveASide, bots: true });
  const b = await join(server, a.room.roomId, "Ben");
  autoSpawn(a);
  autoSpawn(b);
  spawnBots(a);
  const placed = new Map<string, { x: number; z: number }>();
  b.inbox.on("respawn", (m) => placed.set(m.sessionId, { x: m.position.x, z: m.position.z }));
  b.room.send("keepGoal", { keep: true });
  await waitState(a.room, (s) => s.blueGoalKeeper === b.room.sessionId, "Ben keeps Blue's goal");
  a.room.send("start", {});
  await waitState(b.room, (s) => s.players.size === 10 && [...s.players.values()].every((p) => p.canMove), "in play");
  const s = b.room.state;
  assert.equal(s.blueGoalKeeper, b.room.sessionId);
  assert.deepEqual(placed.get(b.room.sessionId), { x: -22.5, z: 0 });
  assert.equal(botsOf(s, "Blue").length, 4, "four Blue field bots");
  assert.ok(isBot(s.redGoalKeeper), "Red keeps its bot keeper");
  // During the match the choice is refused.
  b.room.send("keepGoal", { keep: false });
  await barrier(a, b);
  assert.equal(a.room.state.blueGoalKeeper, b.room.sessionId);
  await leaveAll(a.room, b.room);
});
