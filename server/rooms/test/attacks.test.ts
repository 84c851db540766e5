// What a modified game or a stranger tries, against the real server: a table of forged
// messages with the refusal and the state each must leave, then the bounded inputs of the
// matchmaking routes (body size, request budget, seat reservations), names, the log and the
// default address. None of them changes the score, the ball or another user's state.

import test from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import type { GameRoomState } from "../src/schema";
import {
  ballSnapshot,
  barrier,
  create,
  freePort,
  gameSeconds,
  kTestLimits,
  leaveAll,
  playerSnapshot,
  rollBall,
  RoomServer,
  startServer,
  User,
  usersInPlay,
  waitState,
} from "./helpers";

let server: RoomServer;
test.before(async () => {
  server = await startServer({
    ZANFARA_ROOMS_MATCH_SECONDS: "120",
    ZANFARA_ROOMS_COUNTDOWN_SECONDS: "0.2",
    ZANFARA_ROOMS_RECONNECT_SECONDS: "0",
  });
});
test.after(() => server.stop());

/// Ann (Red, the author: keeper at x 22.5 as Red's earliest of two, simulating the free ball
/// until somebody takes it),
/// Ben (Blue, alone, kick-off spot x -0.9, next to the ball on the centre spot) and Cid (Red,
/// only there so that Red has a keeper, sending nothing), in play.
async function pairInPlay(): Promise<{ a: User; b: User; c: User }> {
  const [a, b, c] = await usersInPlay(
    server,
    ["Ann", "Ben", "Cid"],
    (s, users) => s.players.size === 3 && s.redGoalKeeper === users[0].room.sessionId,
    "Ann keeps Red's goal",
  );
  const placed = a.inbox.of("respawn").filter((m) => m.sessionId === a.room.sessionId);
  assert.equal(placed.at(-1)?.position.x, 22.5, "Ann stands in her goal");
  a.inbox.clear();
  b.inbox.clear();
  return { a, b, c };
}

const score = (s: GameRoomState): string => `${s.redScore}-${s.blueScore}`;

interface Attack {
  what: string;
  /// Sends the forged messages (after any honest set-up of its own).
  forge(a: User, b: User): Promise<void> | void;
  /// What must hold once every message was handled.
  check(a: User, b: User): void;
}

const attacks: Attack[] = [
  {
    what: "a snapshot that teleports Ann from her goal to the ball, then her catch",
    forge: (a) => {
      a.room.send("p", { a: playerSnapshot({ x: 0.5, z: 0 }, gameSeconds()) });
      a.room.send("ballCatch", { sessionId: a.room.sessionId });
    },
    check: (a, b) => {
      assert.equal(a.room.state.ballOwnerId, "", "the catch is judged where Ann can be");
      const [seen] = b.inbox.of("p");
      assert.ok(seen.a[0] > 22.5 - 13, `Ben sees Ann at x ${seen.a[0]}, as far as she could run`);
    },
  },
  {
    what: "the holder's ball snapshot inside the far net, then goal claims",
    forge: async (a, b) => {
      b.room.send("ballCatch", { sessionId: b.room.sessionId });
      await waitState(a.room, (s) => s.ballOwnerId === b.room.sessionId, "Ben holds the ball");
      b.room.send("bp", { a: ballSnapshot({ x: 24.4, y: 0.5, z: 0 }, gameSeconds()) });
      b.room.send("goal", { team: "Blue", playerId: b.room.sessionId });
      a.room.send("goal", { team: "Blue", playerId: b.room.sessionId });
    },
    check: (a) => {
      assert.equal(score(a.room.state), "0-0");
      assert.equal(a.inbox.of("bp").length, 0, "the jump is not relayed");
    },
  },
  {
    what: "the simulator's free ball jumping into a net",
    forge: (a, b) => {
      a.room.send("bp", { a: ballSnapshot({ x: -24.4, y: 0.5, z: 0 }, gameSeconds()) });
      b.room.send("goal", { team: "Red", playerId: a.room.sessionId });
      a.room.send("goal", { team: "Red", playerId: a.room.sessionId });
    },
    check: (a, b) => {
      assert.equal(score(a.room.state), "0-0");
      assert.equal(b.inbox.of("bp").length, 0);
    },
  },
  {
    what: "a goal claim without the ball anywhere near the net",
    forge: (a, b) => {
      b.room.send("goal", { team: "Blue", playerId: b.room.sessionId });
      a.room.send("goal", { team: "Red", playerId: a.room.sessionId });
    },
    check: (a) => assert.equal(score(a.room.state), "0-0"),
  },
  {
    what: "numbers that are finite only as float64 (1e300, 3.5e38, -1e39)",
    forge: (a, b) => {
      for (const wide of [1e300, 3.5e38, -1e39]) {
        a.room.send("p", { a: [22.5, 0, 0, wide, 0, 0, 90, gameSeconds()] });
        a.room.send("bp", { a: [0, 0.22, 0, wide, 0, 0, 0, 0, 0, 1, gameSeconds()] });
        b.room.send("p", { a: [-0.9, 0, 0, 1, 0, 0, wide, gameSeconds()] });
      }
    },
    check: (a, b) => {
      for (const u of [a, b]) {
        for (const m of [...u.inbox.of("p"), ...u.inbox.of("bp")]) {
          assert.ok(m.a.every(Number.isFinite), `${JSON.stringify(m.a)} reached a client`);
        }
      }
      assert.equal(b.inbox.of("p").length + a.inbox.of("p").length + b.inbox.of("bp").length, 0);
    },
  },
  {
    what: "a snapshot stamped a billion seconds ahead, then honest ones",
    forge: async (a, b) => {
      a.room.send("p", { a: playerSnapshot({ x: 22.5, z: 0 }, gameSeconds()) });
      a.room.send("p", { a: playerSnapshot({ x: 22.5, z: 0 }, 1e9) });
      a.room.send("p", { a: playerSnapshot({ x: 22.5, z: 0 }, gameSeconds()) });
      await barrier(b, a);
    },
    check: (_a, b) => {
      const stamps = b.inbox.of("p").map((m) => m.a[7]);
      assert.equal(stamps.length, 2, "the wild one is refused");
      assert.ok(Math.abs(stamps[1] - stamps[0]) < 1, `stamps ${stamps.join(", ")}: the wild one was not learnt`);
    },
  },
  {
    what: "a goal credited to someone else than who touched the ball",
    forge: async (a, b) => {
      // Ben catches and lets go; his game rolls the free ball on into Red's net, and Ann names
      // herself as the scorer.
      b.room.send("ballCatch", { sessionId: b.room.sessionId });
      await waitState(a.room, (s) => s.ballOwnerId === b.room.sessionId, "Ben holds the ball");
      b.room.send("ballLeave", { sessionId: b.room.sessionId });
      await waitState(a.room, (s) => s.ballOwnerId === "", "the ball is free");
      await rollBall(b, { x: 0, z: 0 }, { x: 24.4, z: 0.3 }, 30);
      a.room.send("goal", { team: "Blue", playerId: a.room.sessionId });
      await waitState(a.room, (s) => s.blueScore === 1, "the goal");
    },
    check: (a, b) => {
      assert.deepEqual(a.inbox.of("goal"), [{ team: "Blue", scoredBy: b.room.sessionId }]);
      assert.equal(a.room.state.players.get(a.room.sessionId)?.score, 0);
      assert.equal(a.room.state.players.get(b.room.sessionId)?.score, 1);
    },
  },
];

test("the forged messages of the table change neither the score, nor the ball, nor another user", async () => {
  for (const attack of attacks) {
    const { a, b, c } = await pairInPlay();
    await attack.forge(a, b);
    await barrier(a, a, b);
    await barrier(b, a, b);
    try {
      attack.check(a, b);
    } catch (e) {
      (e as Error).message = `${attack.what}: ${(e as Error).message}`;
      throw e;
    }
    assert.ok(a.room.connection.isOpen && b.room.connection.isOpen, `${attack.what}: a refusal is not a disconnection`);
    await leaveAll(a.room, b.room, c.room);
  }
});

test("a game that keeps reporting impossible moves is disconnected with its own code", async () => {
  const { a, b, c } = await pairInPlay();
  const closed = new Promise<number>((resolve) => a.room.onLeave((code) => resolve(code)));
  // Jumping from end to end, at the game's own rate: every snapshot is cut short and counted.
  let open = true;
  void closed.then(() => (open = false));
  for (let k = 0; k < 200 && open; k++) {
    a.room.send("p", { a: playerSnapshot({ x: k % 2 === 0 ? -20 : 20, z: 0 }, gameSeconds()) });
    await new Promise((r) => setTimeout(r, 20));
  }
  assert.equal(await closed, 4003);
  assert.match(a.inbox.of("message")[0]?.message ?? "", /cannot believe/);
  await waitState(b.room, (s) => s.players.size === 2, "the seat is freed");
  await leaveAll(b.room, c.room);
});

test("a ball lying in a net it did not enter through the mouth is refused at every snapshot, but counts against its game once", async () => {
  const { a, b, c } = await pairInPlay();
  let open = true;
  a.room.onLeave(() => (open = false));
  // Ann's game (the free ball's simulator) rolls the ball beside Blue's post, then shows it in
  // the net through the side netting (a deflection the room's track did not see) for 4 s at its
  // own rate: 80 snapshots, more than the 60 implausible ones in 10 s that end a connection.
  await rollBall(a, { x: 0, z: 0 }, { x: -23.8, z: 2.5 }, 15);
  await barrier(b, a);
  b.inbox.clear();
  for (let k = 0; k < 80 && open; k++) {
    a.room.send("bp", { a: ballSnapshot({ x: -24.3, y: 0.5, z: 1.0 }, gameSeconds()) });
    await new Promise((r) => setTimeout(r, 50));
  }
  a.room.send("goal", { team: "Red", playerId: a.room.sessionId });
  await barrier(b, a, b);
  assert.ok(open, "Ann's game is still connected");
  assert.equal(b.inbox.of("bp").length, 0, "nothing relayed");
  assert.equal(score(b.room.state), "0-0");
  await leaveAll(a.room, b.room, c.room);
});

test("user names lose control, format and bidirectional characters", async () => {
  const a = await create(server, "\u202eAnn\u202c\u200b\u0085");
  await waitState(a.room, (s) => s.players.size === 1);
  assert.equal(a.room.state.players.get(a.room.sessionId)?.username, "Ann");
  await leaveAll(a.room);
});

/// A raw matchmaking request; resolves with the status and the parsed body.
function matchmake(
  port: number,
  path: string,
  body: string | undefined,
  headers: Record<string, string> = {},
): Promise<{ status: number; body: { code?: number; error?: string; sessionId?: string; room?: { roomId: string } } }> {
  return new Promise((resolve, reject) => {
    const req = http.request(
      { host: "127.0.0.1", port, method: "POST", path, headers: { "Content-Type": "application/json", ...headers } },
      (res) => {
        let text = "";
        res.on("data", (d: Buffer) => (text += d.toString()));
        res.on("end", () =>
          resolve({ status: res.statusCode ?? 0, body: text === "" ? {} : (JSON.parse(text) as never) }),
        );
      },
    );
    req.on("error", reject);
    if (body !== undefined) req.end(body);
    else {
      req.write("{");
      req.end("}");
    }
  });
}

test("matchmaking bodies are limited before they are read, and the server goes on serving", async () => {
  const big = JSON.stringify({ username: "x".repeat(256 * 1024) });
  const large = await matchmake(server.port, "/matchmake/create/game_room", big);
  assert.equal(large.status, 413);
  assert.equal(large.body.code, 4130);
  assert.match(large.body.error ?? "", /at most 4096 bytes/);
  // A body without a stated length (chunked) is refused too.
  const chunked = await matchmake(server.port, "/matchmake/create/game_room", undefined, {
    "Transfer-Encoding": "chunked",
  });
  assert.equal(chunked.status, 411);
  const a = await create(server, "Ann");
  assert.ok(a.room.roomId.length > 0);
  await leaveAll(a.room);
});

test("matchmaking requests and seat reservations are limited per address with a clear answer", async () => {
  const limited = await startServer({
    ...kTestLimits,
    ZANFARA_ROOMS_MATCHMAKING_PER_SECOND: "2",
    ZANFARA_ROOMS_MATCHMAKING_BURST: "10",
    ZANFARA_ROOMS_SEATS_PER_ADDRESS: "2",
    ZANFARA_ROOMS_SEAT_SECONDS: "1",
  });
  try {
    const host = await limited.client().create<GameRoomState>("game_room", { username: "Host" });
    // Two seats reserved and never taken; the third is refused while they wait.
    const reserve = () =>
      matchmake(limited.port, `/matchmake/joinById/${host.roomId}`, JSON.stringify({ username: "Ghost" }));
    const first = await reserve();
    const second = await reserve();
    assert.ok(first.body.sessionId && second.body.sessionId, JSON.stringify([first.body, second.body]));
    const third = await reserve();
    assert.equal(third.body.code, 4291, JSON.stringify(third.body));
    assert.match(third.body.error ?? "", /Too many seats reserved/);
    // The reservations expire within a few seconds and the seats are free again: a friend joins.
    let reservedAgain = false;
    const deadline = Date.now() + 4000;
    while (!reservedAgain && Date.now() < deadline) {
      reservedAgain = (await reserve()).body.sessionId !== undefined;
      if (!reservedAgain) await new Promise((r) => setTimeout(r, 250));
    }
    assert.ok(reservedAgain, "a reservation expired and the address may reserve again");
    // Guessing codes: the burst passes (each answered "not found"), then a clear refusal.
    const answers: number[] = [];
    for (let k = 0; k < 12; k++) answers.push((await reserve()).status);
    assert.ok(answers.includes(429), answers.join(" "));
    await assert.rejects(limited.client().joinById("ZZZZZ", {}), (e: { code?: number; message: string }) => {
      assert.equal(e.code, 429);
      assert.match(e.message, /Too many matchmaking requests from this address/);
      return true;
    });
    await leaveAll(host);
  } finally {
    await limited.stop();
  }
});

test("behind a trusted proxy each forwarded client has its own budget, and a client's own header is not believed", async () => {
  const proxied = await startServer({
    ...kTestLimits,
    ZANFARA_ROOMS_TRUSTED_PROXIES: "127.0.0.1, ::1",
    ZANFARA_ROOMS_MATCHMAKING_PER_SECOND: "0.1",
    ZANFARA_ROOMS_MATCHMAKING_BURST: "3",
    ZANFARA_ROOMS_SEATS_PER_ADDRESS: "2",
  });
  try {
    // A 4v4 room: seats enough for everyone's reservations.
    const host = await proxied.client().create<GameRoomState>("game_room", { username: "Host", teamMode: 2 });
    // What the web server in front sends: the client's address appended to what came in.
    const reserve = (forwardedFor: string) =>
      matchmake(proxied.port, `/matchmake/joinById/${host.roomId}`, JSON.stringify({ username: "Ghost" }), {
        "X-Forwarded-For": forwardedFor,
      });
    const ann = "198.51.100.1";
    assert.ok((await reserve(ann)).body.sessionId);
    assert.ok((await reserve(ann)).body.sessionId);
    assert.equal((await reserve(ann)).body.code, 4291, "Ann's third seat");
    // Another player behind the same proxy is not held by Ann's seats...
    assert.ok((await reserve("198.51.100.2")).body.sessionId, "Ben reserves beside Ann");
    // ...and Ann cannot pass for someone else by writing the header herself: the proxy's
    // address for her is the last one.
    assert.equal((await reserve(`203.0.113.7, ${ann}`)).status, 429, "Ann's fourth request, under another name");
    assert.ok((await reserve("198.51.100.2")).body.sessionId, "Ben's second seat: his budget is his own");
    await leaveAll(host);
  } finally {
    await proxied.stop();
  }
});

test("a trusted proxy that is no IP address stops the server at start with the variable's name", async () => {
  await assert.rejects(
    startServer({ ZANFARA_ROOMS_TRUSTED_PROXIES: "127.0.0.1, web-server" }),
    /ZANFARA_ROOMS_TRUSTED_PROXIES: 'web-server' is not an IP address/,
  );
});

test("undecodable frames are logged once per kind per interval, not a stack trace each", async () => {
  for (let k = 0; k < 6; k++) {
    const { room } = await create(server, "Bad" + k);
    const closed = new Promise<void>((resolve) => room.onLeave(() => resolve()));
    room.connection.send(Uint8Array.from([13, 0xa1, 0x70, 0x82, 0xa1]));
    await closed;
  }
  await server.waitForOutput(/ERROR framework: /);
  const lines = server
    .output()
    .split("\n")
    .filter((l) => l.includes("framework:") && l.includes("ERROR"));
  assert.equal(lines.length, 1, lines.join("\n"));
  assert.ok(!/\n\s+at /.test(server.output()), "no stack trace in the log");
});

test("the server listens on 127.0.0.1 unless told otherwise", async () => {
  const port = await freePort();
  const local = await startServer({ ZANFARA_ROOMS_PORT: String(port) });
  try {
    assert.match(local.output(), new RegExp(`listening on 127\\.0\\.0\\.1:${port}`));
  } finally {
    await local.stop();
  }
});
