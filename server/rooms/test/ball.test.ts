// The ball and the relays: catches, tackles and releases with their races and reach checks,
// who may send ball snapshots, the relayed messages, and one clock for every snapshot.

import test from "node:test";
import assert from "node:assert/strict";
import { performance } from "node:perf_hooks";
import { LEAVE_LOCK_MS } from "../src/ball_authority";
import {
  ballSnapshot,
  barrier,
  clearInboxes,
  eventually,
  gameSeconds,
  leaveAll,
  paced,
  playerSnapshot,
  RoomServer,
  startServer,
  User,
  usersInPlay,
  waitState,
} from "./helpers";

let server: RoomServer;
test.before(async () => {
  server = await startServer({ ZANFARA_ROOMS_MATCH_SECONDS: "120", ZANFARA_ROOMS_COUNTDOWN_SECONDS: "0.2" });
});
test.after(() => server.stop());

/// Ann (Red, author, keeper at x 22.5), Ben (Blue, kick-off spot x -0.9), Cid (Red, spawn point
/// 5, -6), in play.
async function trio() {
  const all = await usersInPlay(server, ["Ann", "Ben", "Cid"]);
  const [a, b, c] = all;
  clearInboxes(all);
  /// Every message sent so far by anyone was handled, and its effects reached everybody.
  const settled = async (): Promise<void> => {
    for (const u of all) await barrier(u, ...all);
  };
  return { a, b, c, all, settled, owner: () => a.room.state.ballOwnerId };
}

const id = (u: User): string => u.room.sessionId;

test("a free ball goes to the first plausible catch; tackles need another holder within reach; only the holder releases", async () => {
  const { a, b, c, all, owner, settled } = await trio();
  a.room.send("bp", { a: ballSnapshot({ x: 0, z: 0 }, 1) });
  c.room.send("p", { a: playerSnapshot({ x: 5, z: -6 }, 1) });
  await settled();

  const refused: [User, string, unknown, string][] = [
    // sender, message, payload: each must leave the ball free
    [c, "ballCatch", { sessionId: id(c) }, "the ball is 7.8 away from Cid"],
    [a, "ballCatch", { sessionId: id(c) }, "the simulator reports an implausible catch"],
    [c, "ballCatch", { sessionId: "nobody" }, "not a user of the room"],
    [c, "ballTackle", { sessionId: id(c) }, "nobody holds the ball"],
    [c, "ballLeave", { sessionId: id(c) }, "Cid does not hold it"],
  ];
  for (const [sender, type, payload, why] of refused) {
    sender.room.send(type, payload);
    await settled();
    assert.equal(owner(), "", why);
  }
  // Cid comes close (at a run, in steps); Ben (not the simulator) cannot report Cid's catch.
  await paced(10, 50, (k) =>
    c.room.send("p", { a: playerSnapshot({ x: 5 - (4 * (k + 1)) / 10, z: -6 + (6 * (k + 1)) / 10 }, 1.05 + k * 0.05) }),
  );
  await settled();
  b.room.send("ballCatch", { sessionId: id(c) });
  await settled();
  assert.equal(owner(), "", "a third party's catch report");

  // Both near the ball report catches at once: the first wins, the other is ignored.
  b.room.send("ballCatch", { sessionId: id(b) });
  c.room.send("ballCatch", { sessionId: id(c) });
  await settled();
  const winner = owner();
  assert.ok(winner === id(b) || winner === id(c), winner);
  for (const u of all) assert.deepEqual(u.inbox.of("attachBall"), [{ sessionId: winner }]);
  const [holder, other] = winner === id(b) ? [b, c] : [c, b];

  const badTackles: [User, unknown, string][] = [
    [holder, { sessionId: id(holder) }, "the holder tackles itself"],
    [a, { sessionId: id(a) }, "Ann is 22 units away"],
    [a, { sessionId: id(other) }, "a third party reports a tackle"],
  ];
  for (const [sender, payload, why] of badTackles) {
    sender.room.send("ballTackle", payload);
    await settled();
    assert.equal(owner(), id(holder), why);
  }
  other.room.send("ballTackle", { sessionId: id(other) });
  await settled();
  assert.equal(owner(), id(other));
  for (const u of all) assert.deepEqual(u.inbox.of("tackleBall"), [{ sessionId: id(other) }]);

  // Only the holder releases, and only itself.
  holder.room.send("ballLeave", { sessionId: id(holder) });
  other.room.send("ballLeave", { sessionId: id(holder) });
  await settled();
  assert.equal(owner(), id(other));
  const leftAt = performance.now();
  other.room.send("ballLeave", { sessionId: id(other) });
  // A kicked ball cannot be caught for the game's leave lock, here at the kicker's foot, where
  // the others' games still show it.
  holder.room.send("ballCatch", { sessionId: id(holder) });
  await settled();
  assert.equal(owner(), "", "caught off the kicker's foot");
  for (let k = 0; k < 100 && owner() === ""; ++k) {
    holder.room.send("ballCatch", { sessionId: id(holder) });
    await settled();
  }
  assert.equal(owner(), id(holder), "caught once the lock is over");
  assert.ok(performance.now() - leftAt >= LEAVE_LOCK_MS, "not within the lock");
  await leaveAll(...all.map((u) => u.room));
});

test("ball snapshots are relayed only from the ball's simulator: the holder, the last holder while free, else the author", async () => {
  const { a, b, c, all, owner, settled } = await trio();
  const relayedTo = (u: User): number => u.inbox.of("bp").filter((m) => m.a[10] !== -1).length;
  /// Sends one snapshot from each of `senders` (in order, the ball where Ben can reach it) and
  /// returns who of them was relayed to Cid.
  let among = all;
  const relayedFrom = async (...senders: User[]): Promise<string[]> => {
    c.inbox.clear();
    for (const sender of senders) {
      sender.room.send("bp", { a: ballSnapshot({ x: -0.5, z: 0 }, gameSeconds()) });
      for (const u of among) await barrier(u, ...among);
      if (relayedTo(c) > 0) return [id(sender)];
    }
    return [];
  };
  /// The free ball's simulator as each user was last told ("ballSimulator").
  const told = new Map<User, string>();
  for (const u of all) u.room.onMessage("ballSimulator", (m: { sessionId: string }) => told.set(u, m.sessionId));
  const toldAll = (sessionId: string, what: string) =>
    eventually(() => {
      for (const u of [a, c]) assert.equal(told.get(u), sessionId, what);
      return Promise.resolve();
    });
  // Nobody had the ball since the kick-off: the author.
  assert.deepEqual(await relayedFrom(b, a), [id(a)], "author, free ball");
  assert.equal(relayedTo(a), 0, "never echoed to the sender");
  b.room.send("ballCatch", { sessionId: id(b) });
  await settled();
  assert.equal(owner(), id(b));
  assert.deepEqual(await relayedFrom(a, b), [id(b)], "only the holder's");
  assert.equal(c.inbox.of("bp")[0].a[0], -0.5);
  // Ben kicks: his game goes on simulating the ball he kicked, the author's is refused.
  b.room.send("ballLeave", { sessionId: id(b) });
  await waitState(c.room, (s) => s.ballOwnerId === "", "the ball is free");
  await toldAll(id(b), "Ben simulates the free ball");
  assert.deepEqual(await relayedFrom(a, c, b), [id(b)], "the last holder's, while free");
  // Ben's connection goes: the free ball passes to the author's game.
  await b.room.leave(true);
  among = [a, c];
  await toldAll(id(a), "the author simulates again");
  assert.deepEqual(await relayedFrom(c, a), [id(a)], "the author's, once the last holder is gone");
  await leaveAll(a.room, c.room);
});

test("relays reach the others with the sender's session id, and the running state lands in the state", async () => {
  const { a, b, c, all, settled } = await trio();
  b.room.send("p", { a: playerSnapshot({ x: -1.2, z: 0.3 }, 4) });
  b.room.send("setAnimationBool", { name: "Kick", value: true });
  b.room.send("dribble", { direction: -1 });
  b.room.send("keeperCatch", { direction: 2 });
  b.room.send("running", { isRunning: true, isSprinting: true });
  await waitState(a.room, (s) => s.players.get(b.room.sessionId)?.isSprinting === true, "running state");
  assert.equal(a.room.state.players.get(b.room.sessionId)?.isRunning, true);
  await settled();
  for (const u of [a, c]) {
    const [p] = u.inbox.of("p");
    assert.equal(p.i, b.room.sessionId);
    assert.deepEqual(p.a.slice(0, 7), [-1.2, 0, 0.3, 1, 0, 0, 90].map(Math.fround));
    assert.deepEqual(u.inbox.of("setAnimationBool"), [{ name: "Kick", value: true, sessionId: b.room.sessionId }]);
    assert.deepEqual(u.inbox.of("dribble"), [{ sessionId: b.room.sessionId, direction: -1 }]);
    assert.deepEqual(u.inbox.of("keeperCatch"), [{ sessionId: b.room.sessionId, direction: 2 }]);
  }
  for (const type of ["p", "setAnimationBool", "dribble", "keeperCatch"] as const)
    assert.equal(b.inbox.of(type).length, 0, `${type} echoed`);
  await leaveAll(...all.map((u) => u.room));
});

test("relayed snapshots and the room's other messages reach every client in the order they were sent", async () => {
  const { a, b, c, all, settled } = await trio();
  // Sent in one go, so the room reads several in one turn: the snapshots it holds for one write
  // must still leave before the event messages that followed them.
  const pairs = 15;
  for (let k = 0; k < pairs; k++) {
    b.room.send("p", { a: [-0.9, 0, 0, 1, 0, 0, k, 1 + k / 20] });
    b.room.send("setAnimationBool", { name: `Step${k}`, value: true });
  }
  await settled();
  const expected = Array.from({ length: pairs }, (_, k) => [`p${k}`, `Step${k}`]).flat();
  for (const u of [a, c]) {
    const order = u.inbox.log.flatMap(({ type, message }) => {
      if (type === "p") return [`p${(message as { a: number[] }).a[6]}`];
      if (type === "setAnimationBool") return [(message as { name: string }).name];
      return [];
    });
    assert.deepEqual(order, expected);
  }
  await leaveAll(...all.map((u) => u.room));
});

test("every relayed stamp is on the room's clock, so the ball's stamps run on when its simulator changes", async () => {
  const { a, b, c, all, settled } = await trio();
  // Ann's game has run 5 s, Ben's 1000 s. Both send every 50 ms for a while. Unconverted, their
  // stamps would be 995 s apart; on the room's clock they differ by the trip times only.
  const t0 = Date.now();
  const clockA = (): number => 5 + (Date.now() - t0) / 1000;
  const clockB = (): number => 1000 + (Date.now() - t0) / 1000;
  let lastSentA = 0;
  await paced(6, 50, () => {
    lastSentA = clockA();
    a.room.send("bp", { a: ballSnapshot({ x: 0, z: 0 }, lastSentA) });
    b.room.send("p", { a: playerSnapshot({ x: -0.9, z: 0 }, clockB()) });
  });
  await settled();
  const lastA =
    c.inbox
      .of("bp")
      .filter((m) => m.a[10] !== -1)
      .at(-1)?.a[10] ?? NaN;
  const lastB = c.inbox.of("p").at(-1)?.a[7] ?? NaN;
  assert.ok(Math.abs(lastA - lastB) < 0.1, `stamps sent together arrive as ${lastA} and ${lastB}`);

  // Ben catches and simulates the ball from now on, stamping with his own clock: on the room's
  // clock the ball's stamps go on by the real time between the two senders' snapshots.
  b.room.send("ballCatch", { sessionId: b.room.sessionId });
  await waitState(c.room, (s) => s.ballOwnerId === b.room.sessionId, "Ben holds the ball");
  const sentB = clockB();
  b.room.send("bp", { a: ballSnapshot({ x: -0.9, z: 0 }, sentB) });
  await settled();
  const next = c.inbox.of("bp").at(-1)?.a[10] ?? NaN;
  const realGap = sentB - 1000 - (lastSentA - 5);
  assert.ok(Math.abs(next - lastA - realGap) < 0.1, `room-clock gap ${next - lastA} s for a real gap of ${realGap} s`);
  // A reset stamp passes unchanged.
  b.room.send("bp", { a: ballSnapshot({ x: -0.9, z: 0 }, -1) });
  await settled();
  assert.equal(c.inbox.of("bp").at(-1)?.a[10], -1);
  await leaveAll(...all.map((u) => u.room));
});
