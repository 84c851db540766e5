// The room's pure parts: the snapshot clock, invite codes, the goal-mouth check, payload
// checks, settings and the relay frames; and a connection's held writes on a loopback socket.

import test from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { unpack } from "@colyseus/msgpackr";
import { clientAddress, parseTrustedProxies } from "../src/client_address";
import { SnapshotClock } from "../src/snapshot_clock";
import {
  claimInviteCode,
  INVITE_CODE_ALPHABET,
  isInviteCode,
  randomInviteCode,
  releaseInviteCode,
} from "../src/invite_code";
import { Point } from "../src/pitch";
import { BALL_SPEED_LIMIT, BallTrack, insideNet, throughMouth } from "../src/ball_track";
import { MotionCheck } from "../src/motion_check";
import * as constants from "../src/game_constants";
import * as payloads from "../src/payloads";
import { helpText, readSettings } from "../src/settings";
import { ballSnapshotFrame, playerSnapshotFrame, RelayFrame } from "../src/relay_frames";
import { TokenBucket } from "../src/rate_limit";
import { once } from "node:events";
import net from "node:net";
import { Connection } from "../src/connections";
import { kRunSources } from "./helpers";

test("the snapshot clock keeps the least-delayed offset per sender, so jitter does not move stamps", () => {
  const clock = new SnapshotClock();
  // The sender's clock is 100 s behind the room's; trips take 20 ms plus up to 80 ms of jitter.
  const trips = [0.05, 0.02, 0.1, 0.03, 0.02, 0.09];
  const out = trips.map((trip, k) => clock.convert("a", k * 0.05, 100 + k * 0.05 + trip) ?? NaN);
  // From the fastest trip on, every stamp is the send time on the room clock plus 20 ms.
  for (let k = 1; k < out.length; k++)
    assert.ok(Math.abs(out[k] - (100 + k * 0.05 + 0.02)) < 1e-9, `stamp ${k}: ${out[k]}`);
  // Another sender has its own offset; -1 passes unchanged.
  assert.ok(Math.abs((clock.convert("b", 7, 50) ?? NaN) - 50) < 1e-9);
  assert.equal(clock.convert("a", -1, 200), -1);
  clock.forget("a");
  assert.equal(clock.offsetOf("a"), undefined);
});

test("a wild stamp is refused and not learnt; only a run of agreeing stamps (a restarted clock) moves the offset", () => {
  const clock = new SnapshotClock();
  const offset = (): number => clock.offsetOf("a") ?? NaN;
  clock.convert("a", 10, 110);
  const cases: [number, number, boolean][] = [
    // sent, arrival, accepted
    [1e9, 110.1, false], // from the far future
    [-5, 110.2, false], // before the game started
    [3e38, 110.25, false],
    [10.3, 110.3, true],
    [5, 110.4, false], // 5 s late: stale
  ];
  for (const [sent, now, accepted] of cases)
    assert.equal(clock.convert("a", sent, now) !== undefined, accepted, `${sent}`);
  assert.equal(offset(), 100, "nothing refused was learnt");
  // The game restarted: its stamps begin again at 0 and agree with each other.
  const restarted: (number | undefined)[] = [];
  for (let k = 0; k < 12; k++) restarted.push(clock.convert("a", k * 0.05, 111 + k * 0.05));
  assert.equal(restarted.filter((v) => v === undefined).length, 9, "refused until the run is long enough");
  assert.ok(Math.abs(offset() - 111) < 1e-9, String(offset()));
});

test("the motion budget lets a sprint and a bunched delivery through, and cuts a teleport short", () => {
  const limits = { speed: constants.MAX_AVATAR_SPEED, jitterSeconds: 0.5 };
  const at = (x: number): Point => ({ x, y: 0, z: 0 });
  const check = new MotionCheck(limits, at(0), 0);
  // A sprint at 15.6 units/s reported every 50 ms for 2 s.
  let x = 0;
  for (let t = 50; t <= 2000; t += 50) {
    x += 15.6 * 0.05;
    assert.equal(check.report(at(x), t).clamped, false, `t ${t}`);
  }
  // A stall of 0.4 s, then the delayed snapshots arrive at once.
  for (let k = 0; k < 8; k++) {
    x += 15.6 * 0.05;
    assert.equal(check.report(at(x), 2400).clamped, false, `bunched ${k}`);
  }
  // A teleport 20 units on, 50 ms later: cut to what the budget holds, and counted.
  const jump = check.report(at(x + 20), 2450);
  assert.equal(jump.clamped, true);
  assert.ok(jump.position.x - x < constants.MAX_AVATAR_SPEED * 0.5 + 1e-9, String(jump.position.x - x));
  assert.ok(jump.excess > 8, String(jump.excess));
});

test("the ball track refuses jumps, impossible speeds and heights, a held ball away from its holder and a net entered from outside its mouth", () => {
  const ball = (x: number, y: number, z: number, v = 0): number[] => [x, y, z, v, 0, 0, 0, 0, 0, 1, 1];
  const track = new BallTrack({ x: 0, y: 0.22, z: 0 }, 0);
  const cases: [number[], number, Point | undefined, boolean, string][] = [
    // snapshot, arrival ms, holder, accepted, what
    [ball(0.5, 0.22, 0, 10), 50, undefined, true, "a kicked ball"],
    [ball(20, 0.22, 0), 100, undefined, false, "a jump of 20 units in 50 ms"],
    [ball(1, 0.22, 0, BALL_SPEED_LIMIT + 1), 150, undefined, false, "faster than any kick"],
    [ball(1, 40, 0), 200, undefined, false, "higher than any kick"],
    [ball(1, 0.22, 0), 250, { x: 9, y: 0, z: 0 }, false, "a held ball 8 units from its holder"],
    [ball(1, 0.22, 0), 300, { x: 1.5, y: 0, z: 0 }, true, "a held ball at its holder"],
  ];
  for (const [a, now, holder, accepted, what] of cases) assert.equal(track.judge(a, now, holder).ok, accepted, what);
  // Along Blue's goal line (x = -24) from beside the post into the net: through the side netting.
  const side = new BallTrack({ x: -23.9, y: 0.5, z: 2.5 }, 0);
  assert.equal(side.judge(ball(-24.3, 0.5, 1.0), 50, undefined).ok, false, "through the side netting");
  assert.equal(side.crossed(), undefined);
  // Straight through the mouth: accepted and noted.
  const shot = new BallTrack({ x: -23.5, y: 0.5, z: 0.3 }, 0);
  assert.equal(shot.judge(ball(-24.4, 0.6, 0.4, 18), 50, undefined).ok, true);
  assert.equal(shot.crossed(), "Blue");
  const mouths: [Point, Point, boolean][] = [
    [{ x: -23.5, y: 0.5, z: 0 }, { x: -24.5, y: 0.5, z: 0 }, true],
    [{ x: -23.5, y: 0.5, z: 3 }, { x: -24.5, y: 0.5, z: 3 }, false], // wide of the post
    [{ x: -23.5, y: 4, z: 0 }, { x: -24.5, y: 4, z: 0 }, false], // over the bar
    [{ x: -24.5, y: 0.5, z: 0 }, { x: -23.5, y: 0.5, z: 0 }, false], // coming out
  ];
  for (const [from, to, expected] of mouths)
    assert.equal(throughMouth(from, to, "Blue"), expected, JSON.stringify([from, to]));
  assert.ok(insideNet({ x: 24.5, y: 1, z: 0 }, "Red") && !insideNet({ x: 24.5, y: 1, z: 0 }, "Blue"));
  // A ball touching the netting from outside is not in the net: it rolls on over the roof, along
  // a side and along the back.
  const r = 0.22;
  const outside: [Point, Point, string][] = [
    [{ x: -23.6, y: 3.3, z: 0.2 }, { x: -24.6, y: 2.82 + r, z: 0.2 }, "onto the roof"],
    [{ x: -24.6, y: 2.82 + r, z: 0.2 }, { x: -25.2, y: 2.82 + r, z: 0.3 }, "along the roof"],
    [{ x: -23.8, y: r, z: 1.45 + r }, { x: -24.8, y: r, z: 1.45 + r }, "along a side netting"],
    [{ x: -25.5 - r, y: r, z: 1.2 }, { x: -25.5 - r, y: r, z: -1.2 }, "along the back"],
  ];
  for (const [from, to, what] of outside) {
    const past = new BallTrack(from, 0);
    assert.equal(past.judge(ball(to.x, to.y, to.z, 10), 100, undefined).ok, true, what);
  }
});

test("the limits the checks derive from the game's movement constants", () => {
  // A sprint with a sidestep's peak on top, and the strongest kick on the ball's mass.
  assert.ok(Math.abs(constants.MAX_AVATAR_SPEED - (15.6 + 5 * 1.2 * Math.hypot(1.5, 0.2))) < 1e-6);
  assert.ok(Math.abs(constants.MAX_KICK_SPEED - 18) < 1e-9);
});

test("invite codes use only unambiguous characters and are claimed once among live rooms", async () => {
  for (const bad of "01ILO") assert.ok(!INVITE_CODE_ALPHABET.includes(bad));
  for (let k = 0; k < 200; k++) assert.ok(isInviteCode(randomInviteCode()));
  // A registry as the framework's presence keeps it: a code in use is skipped.
  const hash = new Map<string, number>();
  const registry = {
    hincrby: (_key: string, field: string, by: number) => {
      hash.set(field, (hash.get(field) ?? 0) + by);
      return Promise.resolve(hash.get(field) ?? 0);
    },
    hdel: (_key: string, field: string) => Promise.resolve(hash.delete(field)),
  };
  const proposals = ["AAAAA", "AAAAA", "BBBBB"];
  assert.equal(await claimInviteCode(registry, () => proposals.shift() ?? ""), "AAAAA");
  assert.equal(await claimInviteCode(registry, () => proposals.shift() ?? ""), "BBBBB");
  assert.equal(hash.get("AAAAA"), 1, "the losing claim is undone");
  await releaseInviteCode(registry, "AAAAA");
  assert.equal(await claimInviteCode(registry, () => "AAAAA"), "AAAAA");
  await assert.rejects(claimInviteCode(registry, () => "AAAAA"));
});

test("payload checks accept what the game sends and refuse the rest without throwing", () => {
  const ok = (c: payloads.Checked<unknown>): boolean => c.ok;
  assert.ok(ok(payloads.checkEmpty(undefined)) && ok(payloads.checkEmpty({})));
  assert.ok(!ok(payloads.checkEmpty("x")) && !ok(payloads.checkEmpty([1])));
  const teams: [unknown, boolean][] = [
    ["Red", true],
    ["Blue", true],
    ["red", false],
    ["", false],
    [1, false],
    [null, false],
  ];
  for (const [team, expected] of teams) assert.equal(ok(payloads.checkTeam({ team }, "team")), expected, String(team));
  assert.ok(!ok(payloads.checkTeam({}, "team")));
  const modes: [unknown, boolean][] = [
    [0, true],
    [2, true],
    [3, false],
    [-1, false],
    [1.5, false],
    ["1", false],
    [NaN, false],
  ];
  for (const [teamMode, expected] of modes)
    assert.equal(ok(payloads.checkIntIn({ teamMode }, "teamMode", [0, 1, 2])), expected, String(teamMode));
  const eight = [1, 2, 3, 4, 5, 6, 7, 8];
  const snaps: [unknown, boolean][] = [
    [{ a: eight }, true],
    [{ a: [...eight, 9, 10] }, true],
    [{ a: eight.slice(0, 7) }, false],
    [{ a: [...eight.slice(0, 7), NaN] }, false],
    [{ a: [Infinity, ...eight.slice(1)] }, false],
    [{ a: [...eight.slice(0, 7), "8"] }, false],
    [{ a: new Array(1000).fill(0) }, false],
    [{ a: "12345678" }, false],
    [{ b: eight }, false],
    [null, false],
    [eight, false],
  ];
  // Numbers that are finite as float64 but not once narrowed to float32, as relayed.
  for (const wide of [1e300, 3.5e38, -1e39]) snaps.push([{ a: [wide, ...eight.slice(1)] }, false]);
  snaps.push([{ a: [3.4e38, ...eight.slice(1)] }, true]);
  for (const [p, expected] of snaps) assert.equal(ok(payloads.checkSnapshot(p, 8)), expected, JSON.stringify(p));
  assert.deepEqual(payloads.checkSnapshot({ a: [...eight, 9] }, 8), { ok: true, value: eight });
  assert.ok(!ok(payloads.checkString({ sessionId: "x".repeat(65) }, "sessionId")));
  const names: [unknown, string][] = [
    ["  Ann\u0007  ", "Ann"],
    ["\u202eAnn\u202c", "Ann"], // a right-to-left override and its end
    ["An\u200bn", "Ann"], // a zero-width space
    ["Ann\u0085Lee", "AnnLee"], // next line, a C1 control
    ["Ann \u2066Lee\u2069", "Ann Lee"], // an isolate
    ["Zoë  \t Øy", "Zoë Øy"],
    ["\u200d\u200d", "Player"],
  ];
  for (const [username, shown] of names)
    assert.equal(payloads.cleanUsername({ username }), shown, JSON.stringify(username));
  assert.equal(payloads.cleanUsername({ username: 5 }), "Player");
  assert.equal(payloads.cleanUsername({ username: "x".repeat(100) }).length, payloads.kMaxUsernameLength);
});

test("settings come from the environment and a bad value names its variable", () => {
  const s = readSettings({});
  assert.equal(s.port, 2567);
  assert.equal(s.reconnectSeconds, 20);
  assert.equal(s.matchSeconds, 240);
  assert.equal(s.logLevel, "info");
  assert.equal(readSettings({ ZANFARA_ROOMS_PORT: "3000", ZANFARA_ROOMS_RECONNECT_SECONDS: "5" }).reconnectSeconds, 5);
  const bad: [string, string][] = [
    ["ZANFARA_ROOMS_PORT", "70000"],
    ["ZANFARA_ROOMS_PORT", "12ab"],
    ["ZANFARA_ROOMS_RECONNECT_SECONDS", "-1"],
    ["ZANFARA_ROOMS_LOG_LEVEL", "loud"],
    ["ZANFARA_ROOMS_REDIS_URL", "localhost:6379"],
    ["ZANFARA_ROOMS_RELAY_FLOATS", "float16"],
  ];
  for (const [name, value] of bad) assert.throws(() => readSettings({ [name]: value }), new RegExp(name));
  for (const name of [
    "ZANFARA_ROOMS_PORT",
    "ZANFARA_ROOMS_REDIS_URL",
    "ZANFARA_ROOMS_RECONNECT_SECONDS",
    "ZANFARA_ROOMS_LOG_LEVEL",
  ]) {
    assert.match(helpText(), new RegExp(name));
  }
});

test("relay frames are ordinary room messages whose numbers decode to the float32 values sent", () => {
  const a = [1.5, -2.25, 0.1, 3, 0, 1, 255, 12.345];
  const { message: frame, wsFrame } = playerSnapshotFrame("U3GKhqY27", a);
  // The WebSocket frame is the message behind a server's header: FIN and binary, unmasked.
  assert.deepEqual([...wsFrame.subarray(0, 2)], [0x82, frame.length]);
  assert.deepEqual(wsFrame.subarray(2), frame);
  assert.equal(frame[0], 13);
  assert.equal(frame.subarray(1, 3).toString("latin1"), "\xa1p");
  const message = unpack(frame.subarray(3)) as { i: string; a: number[] };
  assert.deepEqual(Object.keys(message), ["i", "a"]);
  assert.equal(message.i, "U3GKhqY27");
  assert.deepEqual(
    message.a,
    a.map((v) => Math.fround(v)),
  );
  const ball = unpack(ballSnapshotFrame([0, 0.22, 0, 0, 0, 0, 0, 0, 0, 1, -1]).message.subarray(4)) as { a: number[] };
  assert.deepEqual(ball, { a: [0, Math.fround(0.22), 0, 0, 0, 0, 0, 0, 0, 1, -1] });
  // The float64 form, for clients that want it, carries the values as received.
  const wide = (frame: RelayFrame, at: number): number[] => (unpack(frame.message.subarray(at)) as { a: number[] }).a;
  assert.deepEqual(wide(playerSnapshotFrame("x", a, "float64"), 3), a);
  const reset = [0, 0.22, 0, 0, 0, 0, 0, 0, 0, 1, -1];
  assert.deepEqual(wide(ballSnapshotFrame(reset, "float64"), 4), reset);
});

test("a connection holds what is written to it in order, writes it in one go, and answers every write's callback", async () => {
  const server = net.createServer();
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const { port } = server.address() as net.AddressInfo;
  const peer = net.connect(port, "127.0.0.1");
  const [accepted] = (await once(server, "connection")) as [net.Socket];
  try {
    // As the batcher does: told of a connection that starts holding, it releases it later.
    let told = 0;
    const connection = new Connection(accepted, (c) => {
      c.batched = true;
      told += 1;
    });
    const flush = (): void => {
      connection.batched = false;
      connection.release();
    };
    const received: Buffer[] = [];
    peer.on("data", (d: Buffer) => received.push(d));

    // A relayed frame, then the framework's two writes (a header and its payload, the second
    // with a callback): all held, the batcher told once, nothing written yet.
    const results: string[] = [];
    connection.hold(Buffer.from("relay;"));
    accepted.write(Buffer.from("head;"));
    accepted.write(Buffer.from("body;"), (e?: Error | null) => results.push(e ? "error" : "written"));
    assert.equal(told, 1);
    assert.equal(results.length, 0);
    assert.equal(accepted.bytesWritten, 0);
    flush();
    await waitUntil(() => Buffer.concat(received).length === 16 && results.length === 1);
    assert.equal(Buffer.concat(received).toString(), "relay;head;body;");
    assert.equal(results.join(), "written");

    // A socket that closes before its frames leave: they are dropped, and the callback hears
    // so (the framework waits on it to finish its closing handshake).
    accepted.write(Buffer.from("late;"), (e?: Error | null) => results.push(e ? "error" : "written"));
    assert.equal(told, 2);
    accepted.destroy();
    flush();
    await waitUntil(() => results.length === 2);
    assert.equal(results.join(), "written,error");
  } finally {
    accepted.destroy();
    peer.destroy();
    server.close();
  }
});

async function waitUntil(condition: () => boolean): Promise<void> {
  for (let k = 0; k < 500 && !condition(); k++) await new Promise((r) => setTimeout(r, 10));
  assert.ok(condition(), "in time");
}

test("a token bucket allows its burst, then its rate", () => {
  const bucket = new TokenBucket({ ratePerSecond: 40, burst: 20 }, 0);
  let taken = 0;
  for (let k = 0; k < 30; k++) taken += bucket.take(0) ? 1 : 0;
  assert.equal(taken, 20);
  // One second at 100 messages per second: about 40 pass.
  taken = 0;
  for (let t = 10; t <= 1000; t += 10) taken += bucket.take(t) ? 1 : 0;
  assert.ok(taken >= 39 && taken <= 41, String(taken));
});

test("the server prints its settings for --help and refuses a bad setting at start", () => {
  const help = spawnSync(process.execPath, [...kRunSources, "--help"], { encoding: "utf8" });
  assert.equal(help.status, 0);
  assert.match(help.stdout, /ZANFARA_ROOMS_PORT/);
  const bad = spawnSync(process.execPath, kRunSources, {
    encoding: "utf8",
    env: { ...process.env, ZANFARA_ROOMS_MATCH_SECONDS: "forever" },
  });
  assert.equal(bad.status, 2);
  assert.match(bad.stderr, /ZANFARA_ROOMS_MATCH_SECONDS: 'forever'/);
});

test("the client's address: a trusted proxy's X-Forwarded-For names it, nobody else's header counts", () => {
  const trusted = parseTrustedProxies("127.0.0.1, ::1, 10.0.0.2");
  const from = (peer: string, forwardedFor?: string | string[]) =>
    clientAddress(
      {
        socket: { remoteAddress: peer } as never,
        headers: forwardedFor === undefined ? {} : { "x-forwarded-for": forwardedFor },
      },
      trusted,
    );
  const cases: [string, string | string[] | undefined, string, string][] = [
    ["192.0.2.5", "198.51.100.1", "192.0.2.5", "a peer that is no proxy: its header is ignored"],
    ["127.0.0.1", undefined, "127.0.0.1", "a trusted peer without the header is the client"],
    ["::ffff:127.0.0.1", "198.51.100.1", "198.51.100.1", "the proxy's IPv4 address in IPv6 form"],
    ["127.0.0.1", "203.0.113.7, 198.51.100.1", "198.51.100.1", "what the client wrote is left of what the proxy saw"],
    ["127.0.0.1", "198.51.100.1, 10.0.0.2", "198.51.100.1", "two proxies of ours in a row"],
    ["127.0.0.1", ["198.51.100.1", "10.0.0.2"], "198.51.100.1", "the header given twice"],
    ["127.0.0.1", "not-an-address, 198.51.100.1", "198.51.100.1", "rubbish the client wrote is never reached"],
    ["127.0.0.1", "198.51.100.1, rubbish", "127.0.0.1", "rubbish where a proxy writes: the peer"],
    ["127.0.0.1", "10.0.0.2, 127.0.0.1", "10.0.0.2", "only proxies: the first of them"],
    ["127.0.0.1", "2001:DB8::1", "2001:db8::1", "IPv6 clients, in one spelling"],
  ];
  for (const [peer, header, expected, what] of cases) assert.equal(from(peer, header), expected, what);
  assert.throws(() => parseTrustedProxies("127.0.0.1, proxy.local"), /'proxy.local' is not an IP address/);
  assert.equal(parseTrustedProxies(" ").size, 0);
});
