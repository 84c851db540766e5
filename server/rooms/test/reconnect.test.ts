// Dropped users: the seat is kept for the reconnection window and freed after it; a consented
// leave frees it at once; a dropped author or holder passes the ball on.

import test from "node:test";
import assert from "node:assert/strict";
import {
  autoSpawn,
  barrier,
  create,
  join,
  leaveAll,
  playerSnapshot,
  record,
  rollBall,
  RoomServer,
  startServer,
  waitState,
} from "./helpers";
import type { GameRoomState } from "../src/schema";

let server: RoomServer;
test.before(async () => {
  server = await startServer({
    ZANFARA_ROOMS_RECONNECT_SECONDS: "1.5",
    ZANFARA_ROOMS_COUNTDOWN_SECONDS: "0.2",
    ZANFARA_ROOMS_GOAL_PAUSE_SECONDS: "0.1",
    ZANFARA_ROOMS_MATCH_SECONDS: "120",
  });
});
test.after(() => server.stop());

test("a user who drops keeps the seat inside the window and comes back as the same user", async () => {
  const a = await create(server, "Ann");
  const b = await join(server, a.room.roomId, "Ben");
  autoSpawn(a);
  autoSpawn(b);
  await waitState(b.room, (s) => s.players.size === 2);
  // Ann joins Ben on Blue, which kicks off: she takes the kick-off at the centre spot.
  a.room.send("selectTeam", { team: "Blue" });
  await waitState(b.room, (s) => s.players.get(a.room.sessionId)?.team === "Blue", "Ann on Blue");
  a.room.send("start", {});
  await waitState(b.room, (s) => [...s.players.values()].every((p) => p.canMove), "in play", 3000);
  a.room.send("ballCatch", { sessionId: a.room.sessionId });
  await waitState(b.room, (s) => s.ballOwnerId === a.room.sessionId, "Ann holds the ball");

  const token = a.room.reconnectionToken;
  const sessionId = a.room.sessionId;
  await a.room.leave(false);
  await b.inbox.next("notification", (m) => m.message === "Ann lost the connection" && m.sessionId === sessionId);
  // Away: still listed, but the ball and the author's duty pass to Ben at once.
  await waitState(b.room, (s) => s.authorId === b.room.sessionId, "Ben simulates the free ball");
  assert.equal(b.room.state.ballOwnerId, "");
  assert.equal(b.room.state.players.get(sessionId)?.canMove, false);
  assert.equal(b.room.state.players.size, 2);
  // Ben scores meanwhile: the kick-off that follows places Ann while she is away.
  b.inbox.clear();
  await rollBall(b, { x: 0, z: 0 }, { x: 24.4, z: 0 }, 30);
  b.room.send("goal", { team: "Blue", playerId: b.room.sessionId });
  await b.inbox.next("goal");
  await b.inbox.next("respawn", (m) => m.sessionId === sessionId);
  const back = await server.client().reconnect<GameRoomState>(token);
  assert.equal(back.sessionId, sessionId);
  const user = { room: back, inbox: record(back) };
  autoSpawn(user);
  await b.inbox.next("notification", (m) => m.message === "Ann is back" && m.sessionId === sessionId);
  // She is placed again on her return, answers, and plays on.
  await waitState(b.room, (s) => s.players.get(sessionId)?.canMove === true, "Ann plays on");
  assert.equal(b.room.state.players.size, 2);
  assert.equal(b.room.state.authorId, b.room.sessionId, "authorship stays with Ben");
  b.room.send("p", { a: playerSnapshot({ x: -1, z: 0.5 }, 2) });
  await user.inbox.next("p");
  await leaveAll(back, b.room);
});

test("after the window the seat is gone, and a consented leave frees it at once", async () => {
  const a = await create(server, "Ann");
  const b = await join(server, a.room.roomId, "Ben");
  const c = await join(server, a.room.roomId, "Cid");
  await waitState(a.room, (s) => s.players.size === 3);
  const token = b.room.reconnectionToken;
  await b.room.leave(false);
  await server.waitForOutput(new RegExp(`${b.room.sessionId} dropped`));
  await barrier(a, a);
  assert.equal(a.room.state.players.size, 3, "inside the window");
  await waitState(a.room, (s) => s.players.size === 2, "window over", 3000);
  await assert.rejects(server.client().reconnect(token));

  await c.room.leave(true);
  await waitState(a.room, (s) => s.players.size === 1, "consented leave", 500);
  await leaveAll(a.room);
});
