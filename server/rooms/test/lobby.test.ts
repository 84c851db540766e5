// Before the match: creating a room, joining by its code, teams, team modes, goalkeepers,
// who may start, and the author leaving.

import test from "node:test";
import assert from "node:assert/strict";
import { barrier, create, join, leaveAll, RoomServer, startServer, User, waitState, GameRoom } from "./helpers";
import { isInviteCode } from "../src/invite_code";

let server: RoomServer;
test.before(async () => {
  server = await startServer({ ZANFARA_ROOMS_RECONNECT_SECONDS: "0", ZANFARA_ROOMS_COUNTDOWN_SECONDS: "0.2" });
});
test.after(() => server.stop());

const teamOf = (room: GameRoom, other: GameRoom): string | undefined => room.state.players.get(other.sessionId)?.team;
const count = (room: GameRoom, team: string): number =>
  [...room.state.players.values()].filter((p) => p.team === team).length;
const matchmakingError = (code: number) => (e: unknown) => (e as { code?: number }).code === code;

test("the room id is an invite code that friends join by, and an unknown code is the framework's not-found error", async () => {
  const a = await create(server, "Ann");
  assert.ok(isInviteCode(a.room.roomId), a.room.roomId);
  await waitState(a.room, (s) => s.inviteCode === a.room.roomId, "inviteCode in the state");
  const b = await join(server, a.room.roomId, "Ben");
  await waitState(a.room, (s) => s.players.size === 2);
  const me = a.room.state.players.get(a.room.sessionId);
  assert.equal(me?.sessionId, a.room.sessionId);
  assert.equal(me?.username, "Ann");
  assert.equal(a.room.state.authorId, a.room.sessionId);
  await assert.rejects(
    server.client().joinById("ZZZZZ", {}),
    (e: { code?: number; message: string }) => e.code === 4212 && /not found/.test(e.message),
  );
  // Codes are unique among live rooms.
  const others = await Promise.all([1, 2, 3, 4, 5].map((k) => create(server, "P" + k)));
  assert.equal(new Set([a.room.roomId, ...others.map((o) => o.room.roomId)]).size, 6);
  await leaveAll(a.room, b.room, ...others.map((o) => o.room));
});

test("newcomers go to the smaller team; a team change is refused with a reason when the team is full", async () => {
  const users: User[] = [await create(server, "U0")];
  const code = users[0].room.roomId;
  for (let k = 1; k < 4; k++) users.push(await join(server, code, "U" + k));
  const room = users[0].room;
  await waitState(room, (s) => s.players.size === 4);
  assert.deepEqual(
    users.map((u) => teamOf(room, u.room)),
    ["Red", "Blue", "Red", "Blue"],
  );

  // 2v2 and both teams full: moving is refused, and the sender is told why.
  users[1].room.send("selectTeam", { team: "Red" });
  const why = await users[1].inbox.next("notification", (m) => /full/.test(m.message));
  assert.match(why.message, /Red is full/);
  await barrier(users[0], users[1]);
  assert.equal(teamOf(room, users[1].room), "Blue");

  // A fifth user cannot join a 2v2 room.
  await assert.rejects(join(server, code, "U4"));

  // Once a Blue seat is free, the move happens and everybody hears of it.
  await users[3].room.leave(true);
  await waitState(room, (s) => s.players.size === 3);
  users[2].room.send("selectTeam", { team: "Blue" });
  await users[0].inbox.next("notification", (m) => /U2 moved from Red to Blue/.test(m.message));
  await waitState(room, () => teamOf(room, users[2].room) === "Blue");
  // The next newcomer fills the smaller team, now Red.
  const late = await join(server, code, "U5");
  await waitState(room, (s) => s.players.size === 4);
  assert.equal(teamOf(room, late.room), "Red");
  assert.equal(count(room, "Blue"), 2);
  users[3] = late;
  await leaveAll(...users.map((u) => u.room));
});

test("team modes set the team size and the room's capacity; only the author picks, and not below the players present", async () => {
  const a = await create(server, "Ann");
  const code = a.room.roomId;
  const cases: ["author" | "other", unknown, number][] = [
    // sender, teamMode, expected maxTeamSize afterwards
    ["author", 2, 4],
    ["author", 1, 3],
    ["other", 2, 3],
    ["author", 4, 3],
    ["author", -1, 3],
    ["author", "1", 3],
  ];
  const b = await join(server, code, "Ben");
  for (const [who, teamMode, size] of cases) {
    const sender = who === "author" ? a : b;
    sender.room.send("setTeamMode", { teamMode });
    await barrier(a, sender);
    assert.equal(a.room.state.maxTeamSize, size, `${who} sets ${String(teamMode)}`);
    assert.equal(a.room.state.teamMode, [2, 3, 4, 5].indexOf(size));
  }
  // 3v3: six users fit, the seventh does not.
  const more: User[] = [];
  for (let k = 0; k < 4; k++) more.push(await join(server, code, "M" + k));
  await waitState(a.room, (s) => s.players.size === 6);
  await assert.rejects(join(server, code, "M9"));
  // Back to 2v2 would leave three on a team: refused with a reason.
  a.room.send("setTeamMode", { teamMode: 0 });
  const why = await a.inbox.next("notification", (m) => /too many/.test(m.message));
  assert.match(why.message, /3 players/);
  assert.equal(a.room.state.maxTeamSize, 3);
  // 4v4 opens the room again.
  a.room.send("setTeamMode", { teamMode: 2 });
  await waitState(a.room, (s) => s.maxTeamSize === 4);
  const late = await join(server, code, "Late");
  await waitState(a.room, (s) => s.players.size === 7);
  await leaveAll(a.room, b.room, late.room, ...more.map((m) => m.room));
});

test("a room created with a team mode has its seats at once; a mode it does not know is 2v2", async () => {
  const a = await create(server, "Ann", { teamMode: 2 });
  // Seven friends who join at once all get a seat: none waits for a "setTeamMode".
  const friends = await Promise.all([1, 2, 3, 4, 5, 6, 7].map((k) => join(server, a.room.roomId, "F" + k)));
  await waitState(a.room, (s) => s.players.size === 8);
  assert.equal(a.room.state.teamMode, 2);
  assert.equal(a.room.state.maxTeamSize, 4);
  await assert.rejects(join(server, a.room.roomId, "Ninth"));
  for (const odd of [7, -1, 1.5, "2", null]) {
    const o = await create(server, "Odd", { teamMode: odd });
    await waitState(o.room, (s) => s.players.size === 1, "the creator in the state");
    assert.equal(o.room.state.maxTeamSize, 2, String(odd));
    await leaveAll(o.room);
  }
  await leaveAll(a.room, ...friends.map((f) => f.room));
});

test("the earliest user of a team of two or more keeps goal; a user alone plays in the field", async () => {
  const a = await create(server, "Ann");
  const code = a.room.roomId;
  a.room.send("setTeamMode", { teamMode: 1 });
  await waitState(a.room, (st) => st.maxTeamSize === 3, "3v3");
  assert.equal(a.room.state.redGoalKeeper, "", "Ann alone on Red is no keeper");
  assert.equal(a.room.state.blueGoalKeeper, "", "nobody keeps an empty team's goal");
  const b = await join(server, code, "Ben"); // Blue
  await waitState(a.room, (st) => st.players.size === 2);
  assert.deepEqual([a.room.state.redGoalKeeper, a.room.state.blueGoalKeeper], ["", ""], "one user a side: no keeper");
  const c = await join(server, code, "Cid"); // Red
  const d = await join(server, code, "Dan"); // Blue
  await waitState(a.room, (st) => st.players.size === 4 && st.blueGoalKeeper !== "");
  assert.equal(a.room.state.redGoalKeeper, a.room.sessionId);
  assert.equal(a.room.state.blueGoalKeeper, b.room.sessionId);
  // Ann moves to Blue: Cid is left alone on Red, and Ann joins Blue last so Ben stays in goal.
  a.room.send("selectTeam", { team: "Blue" });
  await waitState(a.room, (st) => st.redGoalKeeper === "", "Cid alone plays in the field");
  assert.equal(a.room.state.blueGoalKeeper, b.room.sessionId);
  await b.room.leave(true);
  await waitState(a.room, (st) => st.blueGoalKeeper === d.room.sessionId, "Dan keeps Blue's goal");
  await d.room.leave(true);
  await waitState(a.room, (st) => st.blueGoalKeeper === "", "Ann alone on Blue plays in the field");
  await leaveAll(a.room, c.room);
});

test("only the author starts, once; when the author leaves, the earliest remaining user takes over", async () => {
  const a = await create(server, "Ann");
  const b = await join(server, a.room.roomId, "Ben");
  const c = await join(server, a.room.roomId, "Cid");
  await waitState(a.room, (s) => s.players.size === 3);
  b.room.send("start", {});
  await barrier(b, b);
  assert.equal(a.room.state.isGameStarted, false, "a non-author's start is refused");
  assert.equal(b.inbox.of("start").length, 0);

  await a.room.leave(true);
  await waitState(b.room, (s) => s.authorId === b.room.sessionId, "Ben is the author");
  const told = await b.inbox.next("message");
  assert.match(told.message, /host/);
  c.room.send("start", {});
  await barrier(b, c);
  assert.equal(b.room.state.isGameStarted, false);
  b.room.send("start", {});
  const started = await c.inbox.next("start");
  assert.equal(started.gameMode, b.room.state.gameMode);
  await waitState(c.room, (s) => s.isGameStarted);
  // A second start while the match runs changes nothing.
  const tick = c.room.state.tick;
  b.room.send("start", {});
  await barrier(c, b);
  assert.equal(c.inbox.of("start").length, 1);
  assert.ok(c.room.state.tick >= tick);
  await leaveAll(b.room, c.room);
});

test("a room created with autoStart starts by itself once both teams have a player", async () => {
  const a = await create(server, "Ann", { autoStart: true });
  await barrier(a, a);
  assert.equal(a.room.state.isGameStarted, false, "one team only: waiting");
  const b = await join(server, a.room.roomId, "Ben");
  await a.inbox.next("start");
  await waitState(b.room, (s) => s.isGameStarted);
  await leaveAll(a.room, b.room);
});

test("the last user leaving disposes the room and frees its code", async () => {
  const a = await create(server, "Ann");
  const code = a.room.roomId;
  await a.room.leave(true);
  await server.waitForOutput(new RegExp(`room ${code}: disposed`));
  await assert.rejects(server.client().joinById(code, {}), matchmakingError(4212));
});
