// The match: countdown and clock with their ticks, respawns and who may move, goal claims,
// the end with its result, and the rematch.

import test from "node:test";
import assert from "node:assert/strict";
import {
  autoSpawn,
  barrier,
  create,
  join,
  leaveAll,
  me,
  rollBall,
  RoomServer,
  startServer,
  User,
  waitState,
  At,
} from "./helpers";
import type { GameRoomState } from "../src/schema";

let quick: RoomServer; // a short match for the clock, end and rematch
let long: RoomServer; // a long one for goal claims
test.before(async () => {
  [quick, long] = await Promise.all([
    startServer({
      ZANFARA_ROOMS_MATCH_SECONDS: "3",
      ZANFARA_ROOMS_COUNTDOWN_SECONDS: "1.5",
      ZANFARA_ROOMS_GOAL_PAUSE_SECONDS: "0.3",
    }),
    startServer({
      ZANFARA_ROOMS_MATCH_SECONDS: "120",
      ZANFARA_ROOMS_COUNTDOWN_SECONDS: "0.3",
      ZANFARA_ROOMS_GOAL_PAUSE_SECONDS: "0.3",
    }),
  ]);
});
test.after(() => Promise.all([quick.stop(), long.stop()]));

/// Ann (Red, author) and Ben (Blue) in a new room.
async function pair(server: RoomServer, { spawnB = true } = {}): Promise<{ a: User; b: User }> {
  const a = await create(server, "Ann");
  const b = await join(server, a.room.roomId, "Ben");
  autoSpawn(a);
  if (spawnB) autoSpawn(b);
  await waitState(a.room, (s) => s.players.size === 2);
  return { a, b };
}

const bothFree = (a: User, b: User) => () => me(a.room)?.canMove === true && me(b.room)?.canMove === true;

test("a kick-off places everybody, resets the ball, counts down, then runs the clock; tick moves with both", async () => {
  const { a, b } = await pair(quick, { spawnB: false });
  type Sample = { tick: number; gameTime: number; countDown: number };
  const sample = (s: GameRoomState): Sample => ({ tick: s.tick, gameTime: s.gameTime, countDown: s.countDown });
  const samples = [sample(a.room.state)];
  a.room.onStateChange((s) => samples.push(sample(s)));
  a.room.send("start", {});
  const reset = await b.inbox.next("bp");
  assert.deepEqual(
    reset.a.map((v: number) => +v.toFixed(2)),
    [0, 0.22, 0, 0, 0, 0, 0, 0, 0, 1, -1],
  );
  // Blue kicks off first; Ann is alone on Red, so she plays in the field (no lone keeper), at
  // Red's first spawn point on the +x half.
  const spots: Record<string, At> = {};
  for (let k = 0; k < 2; k++) {
    const m = await b.inbox.next("respawn");
    spots[m.sessionId] = m.position;
  }
  assert.deepEqual(spots[b.room.sessionId], { x: -0.9, y: 0, z: 0 });
  assert.deepEqual(spots[a.room.sessionId], { x: 5, y: 0, z: -6 });
  assert.equal(a.room.state.redGoalKeeper, "");
  assert.equal(me(b.room)?.canMove, false);

  // Ann answers "spawned" and may move once the countdown is over; Ben never answered.
  await waitState(a.room, (s) => s.countDown === 0 && s.gameTime === 3, "countdown over", 4000);
  await waitState(a.room, () => me(a.room)?.canMove === true, "Ann free after the countdown");
  assert.equal(a.room.state.players.get(b.room.sessionId)?.canMove, false, "Ben has not answered spawned");
  b.room.send("spawned", {});
  await waitState(b.room, () => me(b.room)?.canMove === true, "Ben free once placed");

  await a.inbox.next("end", () => true, 6000);
  await waitState(a.room, (s) => s.isGameOver);
  // The countdown ran 2, 1, 0, then the clock 3, 2, 1, 0; each change came with a new tick.
  const shown: string[] = [];
  for (let k = 1; k < samples.length; k++) {
    const [p, q] = [samples[k - 1], samples[k]];
    if (p.gameTime !== q.gameTime || p.countDown !== q.countDown) {
      assert.notEqual(p.tick, q.tick, `tick unchanged from ${JSON.stringify(p)} to ${JSON.stringify(q)}`);
      shown.push(`${q.countDown}/${q.gameTime}`);
    }
  }
  assert.deepEqual(shown, ["2/3", "1/3", "0/3", "0/2", "0/1", "0/0"]);
  await leaveAll(a.room, b.room);
});

test("goal claims: counted once, only in play, only for a ball the room saw go in; credited to the last toucher; the side that conceded kicks off", async () => {
  const { a, b } = await pair(long);
  const s = (): GameRoomState => a.room.state;
  a.room.send("start", {});
  // During the countdown a claim is out of play.
  a.room.send("goal", { team: "Red", playerId: a.room.sessionId });
  await waitState(a.room, bothFree(a, b), "play", 3000);
  assert.equal(s().redScore, 0, "a claim during the countdown is refused");
  const refusedClaims = async (claims: [User, unknown, User][], what: string): Promise<void> => {
    for (const [sender, team, named] of claims) sender.room.send("goal", { team, playerId: named.room.sessionId });
    await barrier(a, a, b);
    assert.equal(s().redScore + s().blueScore, 0, what);
    assert.equal(a.inbox.of("goal").length, 0, what);
  };
  const centre = { x: 0, z: 0 };
  await refusedClaims([[a, "Red", a]], "the ball on the centre spot");
  await refusedClaims(
    [
      [b, "Green", a],
      [b, 3, a],
    ],
    "not a team",
  );

  // Ann (Red, the author, simulating the free ball) rolls it to herself and catches it, then
  // lets it go and shoots into Red's own net: that claim for Red is refused, while three
  // clients claiming Blue see one goal, an own goal by Ann whoever the claims name.
  const ann = { x: 5, z: -6 };
  await rollBall(a, centre, { x: 4.5, z: -6 });
  a.room.send("ballCatch", { sessionId: a.room.sessionId });
  await waitState(a.room, () => s().ballOwnerId === a.room.sessionId, "Ann holds the ball");
  a.room.send("ballLeave", { sessionId: a.room.sessionId });
  await rollBall(a, { x: 4.5, z: -6 }, { x: 24.4, z: -1 });
  await refusedClaims([[b, "Red", a]], "a ball in the other net");
  for (const [sender, named] of [
    [a, b],
    [b, b],
    [a, a],
  ]) {
    sender.room.send("goal", { team: "Blue", playerId: named.room.sessionId });
  }
  await waitState(a.room, () => s().blueScore === 1, "the own goal");
  await barrier(a, a, b);
  assert.equal(s().blueScore, 1, "counted once");
  assert.deepEqual(a.inbox.of("goal"), [{ team: "Blue", scoredBy: a.room.sessionId }]);
  assert.equal(me(a.room)?.score, 0, "Ann's own goal earns her nothing");
  assert.equal(me(b.room)?.score, 0, "Ben never touched the ball");
  // The kick-off after the goal belongs to the side that conceded: Ann, alone on Red, takes it.
  const spot = await a.inbox.next("respawn", (m) => m.sessionId === a.room.sessionId && m.position.x !== ann.x);
  assert.equal(spot.position.x, 0.9);
  await leaveAll(a.room, b.room);
});

test("the end sends the result; a rematch starts when every user asked, from 0 - 0", async () => {
  const { a, b } = await pair(quick);
  a.room.send("start", {});
  await waitState(a.room, bothFree(a, b), "in play", 3000);
  // Teams cannot change during the match, and a rematch cannot be asked for yet.
  b.room.send("selectTeam", { team: "Red" });
  await b.inbox.next("notification", (m) => /between matches/.test(m.message));
  b.room.send("rematch", {});
  // Ben takes the kick-off next to the ball and shoots it into Red's net (his game simulates
  // the ball he kicked).
  b.room.send("ballCatch", { sessionId: b.room.sessionId });
  await waitState(a.room, (s) => s.ballOwnerId === b.room.sessionId, "Ben holds the ball");
  b.room.send("ballLeave", { sessionId: b.room.sessionId });
  await waitState(a.room, (s) => s.ballOwnerId === "", "the ball is free");
  await rollBall(b, { x: 0, z: 0 }, { x: 24.4, z: 0.5 }, 30);
  b.room.send("goal", { team: "Blue", playerId: a.room.sessionId });
  const end = await b.inbox.next("end", () => true, 8000);
  assert.equal(a.room.state.totalRematchCount, 0);
  // The result carries the match's goals, each with the seconds played when it was decided.
  const [goal] = end.goals;
  assert.ok(goal.time >= 0 && goal.time <= 2, `the goal came at ${goal.time} s`);
  assert.deepEqual(end, {
    redScore: 0,
    blueScore: 1,
    scores: [
      { username: "Ann", team: "Red", score: 0, sessionId: a.room.sessionId },
      { username: "Ben", team: "Blue", score: 1, sessionId: b.room.sessionId },
    ],
    goals: [{ team: "Blue", scoredBy: b.room.sessionId, time: goal.time }],
  });
  await waitState(b.room, (s) => s.isGameOver && s.gameTime === 0);
  assert.equal(me(a.room)?.canMove, false);

  a.room.send("rematch", {});
  a.room.send("rematch", {});
  await waitState(b.room, (s) => s.totalRematchCount === 1);
  await barrier(b, a);
  assert.equal(b.inbox.of("rematch").length, 0, "one of two asked");
  b.room.send("rematch", {});
  await b.inbox.next("rematch");
  await waitState(
    b.room,
    (s) => !s.isGameOver && s.blueScore === 0 && s.gameTime === 3 && s.totalRematchCount === 0,
    "fresh match",
  );
  await waitState(
    a.room,
    (s) => s.blueScore === 0 && s.players.get(b.room.sessionId)?.score === 0,
    "Ben's score reset",
  );
  await b.inbox.next("respawn");
  assert.equal(b.inbox.of("start").length, 1, "the rematch is announced by its own message");
  await leaveAll(a.room, b.room);
});

test("a friend who joins during play is placed on their side and takes part once placed", async () => {
  const { a, b } = await pair(long);
  a.room.send("start", {});
  await waitState(a.room, bothFree(a, b), "in play", 3000);
  const c = await join(long, a.room.roomId, "Cid"); // Red, the smaller team on a tie
  const placed = await a.inbox.next("respawn", (m) => m.sessionId === c.room.sessionId);
  assert.ok(placed.position.x > 0, "on Red's half");
  await waitState(a.room, (s) => s.players.get(c.room.sessionId)?.team === "Red");
  // Standing on the ball but not yet placed: the catch is refused.
  await rollBall(a, { x: 0, z: 0 }, { x: placed.position.x, z: placed.position.z });
  await barrier(c, a);
  c.room.send("ballCatch", { sessionId: c.room.sessionId });
  await barrier(a, c);
  assert.equal(a.room.state.ballOwnerId, "");
  c.room.send("spawned", {});
  await waitState(a.room, (s) => s.players.get(c.room.sessionId)?.canMove === true, "Cid free to move");
  c.room.send("ballCatch", { sessionId: c.room.sessionId });
  await waitState(a.room, (s) => s.ballOwnerId === c.room.sessionId, "Cid holds the ball");
  await leaveAll(a.room, b.room, c.room);
});
