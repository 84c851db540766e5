// The room's pure parts: the snapshot clock, invite codes, the goal-mouth check, payload
// checks, settings and the relay frames.

import test from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { unpack } from "@colyseus/msgpackr";
import { SnapshotClock } from "../src/snapshot_clock";
import {
  claimInviteCode,
  INVITE_CODE_ALPHABET,
  isInviteCode,
  randomInviteCode,
  releaseInviteCode,
} from "../src/invite_code";
import { nearNetMouth, Point, Team } from "../src/pitch";
import * as payloads from "../src/payloads";
import { helpText, readSettings } from "../src/settings";
import { ballSnapshotFrame, playerSnapshotFrame } from "../src/relay_frames";
import { TokenBucket } from "../src/rate_limit";
import { kRunSources } from "./helpers";

test("the snapshot clock keeps the least-delayed offset per sender, so jitter does not move stamps", () => {
  const clock = new SnapshotClock();
  // The sender's clock is 100 s behind the room's; trips take 20 ms plus up to 80 ms of jitter.
  const trips = [0.05, 0.02, 0.1, 0.03, 0.02, 0.09];
  const out = trips.map((trip, k) => clock.convert("a", k * 0.05, 100 + k * 0.05 + trip));
  // From the fastest trip on, every stamp is the send time on the room clock plus 20 ms.
  for (let k = 1; k < out.length; k++)
    assert.ok(Math.abs(out[k] - (100 + k * 0.05 + 0.02)) < 1e-9, `stamp ${k}: ${out[k]}`);
  // Another sender has its own offset; -1 passes unchanged.
  assert.ok(Math.abs(clock.convert("b", 7, 50) - 50) < 1e-9);
  assert.equal(clock.convert("a", -1, 200), -1);
  clock.forget("a");
  assert.equal(clock.offsetOf("a"), undefined);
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

test("a goal needs the ball in or near the mouth of the net that is scored into", () => {
  const cases: [Point, Team, boolean][] = [
    // ball, net, expected
    [{ x: -24.3, y: 0.5, z: 0 }, "Blue", true],
    [{ x: 24.3, y: 0.5, z: 0 }, "Red", true],
    [{ x: 24.3, y: 0.5, z: 0 }, "Blue", false], // the other end
    [{ x: -22, y: 1, z: 1 }, "Blue", true], // one snapshot short of the line
    [{ x: -10, y: 0.2, z: 0 }, "Blue", false],
    [{ x: -24.5, y: 0.5, z: 8 }, "Blue", false], // wide of the post
    [{ x: -24.5, y: 7, z: 0 }, "Blue", false], // over the bar
    [{ x: -29, y: 0.5, z: 0 }, "Blue", false], // far behind the net
  ];
  for (const [ball, net, expected] of cases)
    assert.equal(nearNetMouth(ball, net, 3), expected, JSON.stringify(ball) + " " + net);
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
  for (const [p, expected] of snaps) assert.equal(ok(payloads.checkSnapshot(p, 8)), expected, JSON.stringify(p));
  assert.deepEqual(payloads.checkSnapshot({ a: [...eight, 9] }, 8), { ok: true, value: eight });
  assert.ok(!ok(payloads.checkString({ sessionId: "x".repeat(65) }, "sessionId")));
  assert.equal(payloads.cleanUsername({ username: "  Ann\u0007  " }), "Ann");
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
  const frame = playerSnapshotFrame("U3GKhqY27", a);
  assert.equal(frame[0], 13);
  assert.equal(frame.subarray(1, 3).toString("latin1"), "\xa1p");
  const message = unpack(frame.subarray(3)) as { i: string; a: number[] };
  assert.deepEqual(Object.keys(message), ["i", "a"]);
  assert.equal(message.i, "U3GKhqY27");
  assert.deepEqual(
    message.a,
    a.map((v) => Math.fround(v)),
  );
  const ball = unpack(ballSnapshotFrame([0, 0.22, 0, 0, 0, 0, 0, 0, 0, 1, -1]).subarray(4)) as { a: number[] };
  assert.deepEqual(ball, { a: [0, Math.fround(0.22), 0, 0, 0, 0, 0, 0, 0, 1, -1] });
  // The float64 form, for clients that want it, carries the values as received.
  const wide = (frame: Buffer, at: number): number[] => (unpack(frame.subarray(at)) as { a: number[] }).a;
  assert.deepEqual(wide(playerSnapshotFrame("x", a, "float64"), 3), a);
  const reset = [0, 0.22, 0, 0, 0, 0, 0, 0, 0, 1, -1];
  assert.deepEqual(wide(ballSnapshotFrame(reset, "float64"), 4), reset);
});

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
