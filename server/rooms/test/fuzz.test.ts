// The server's message validation fuzzed over a real socket: random and half-valid frames
// (every message type with random payloads, snapshots of extreme numbers, raw bytes) from
// clients that are replaced when the room cuts them off, while an honest pair plays on. The
// server must stay up, let no exception escape a handler, relay only finite numbers, and keep
// its state well-formed. Quick by default (a few hundred frames in ./test); a long run:
//
//   ZANFARA_ROOMS_FUZZ_FRAMES=1000000 ZANFARA_ROOMS_FUZZ_SEED=7 node --require tsx/cjs test/fuzz.test.ts

import test from "node:test";
import assert from "node:assert/strict";
import fc from "fast-check";
import { CLIENT_MESSAGE_TYPES } from "../src/generated/messages";
import type { GameRoomState } from "../src/schema";
import {
  autoSpawn,
  barrier,
  create,
  GameRoom,
  join,
  leaveAll,
  playerSnapshot,
  RoomServer,
  startServer,
  waitState,
} from "./helpers";

const kFrames = Number(process.env.ZANFARA_ROOMS_FUZZ_FRAMES ?? 400);
const kSeed = Number(process.env.ZANFARA_ROOMS_FUZZ_SEED ?? Date.now() % 100000);
/// Frames sent between two checks that the honest pair still plays.
const kFramesPerRound = 200;

type Frame = { kind: "message"; type: string; payload: unknown } | { kind: "raw"; bytes: Uint8Array };

const extreme = fc.constantFrom(1e300, 3.5e38, -1e39, 3.4e38, NaN, Infinity, -Infinity, -1, 0, 1e9, -0, 2 ** 64, 1e-45);
const number = fc.oneof(fc.double(), fc.integer(), extreme);
const snapshot = fc.record({ a: fc.array(fc.oneof(number, fc.anything()), { maxLength: 20 }) });
const keyed = fc.dictionary(
  fc.constantFrom(
    "team",
    "teamMode",
    "playerId",
    "sessionId",
    "name",
    "value",
    "direction",
    "isRunning",
    "isSprinting",
    "a",
  ),
  fc.oneof(fc.anything(), number, fc.constantFrom("Red", "Blue", "")),
);
const frame: fc.Arbitrary<Frame> = fc.oneof(
  {
    weight: 8,
    arbitrary: fc.record({
      kind: fc.constant("message" as const),
      type: fc.oneof(
        { weight: 5, arbitrary: fc.constantFrom(...CLIENT_MESSAGE_TYPES) },
        { weight: 1, arbitrary: fc.string({ maxLength: 12 }) },
      ),
      payload: fc.oneof(snapshot, keyed, fc.anything()),
    }),
  },
  {
    weight: 1,
    arbitrary: fc.record({
      kind: fc.constant("raw" as const),
      bytes: fc.oneof(
        fc.uint8Array({ maxLength: 48 }),
        fc.uint8Array({ maxLength: 48 }).map((b) => Uint8Array.from([13, ...b])),
      ),
    }),
  },
);

let server: RoomServer;
test.before(async () => {
  server = await startServer({
    ZANFARA_ROOMS_MATCH_SECONDS: "3600",
    ZANFARA_ROOMS_COUNTDOWN_SECONDS: "0.2",
    ZANFARA_ROOMS_RECONNECT_SECONDS: "0",
  });
});
test.after(() => server.stop());

test(`random frames over a socket leave the server up and its room well-formed (seed ${kSeed}, ${kFrames} frames)`, async () => {
  const a = await create(server, "Ann");
  a.room.send("setTeamMode", { teamMode: 2 });
  await waitState(a.room, (s) => s.maxTeamSize === 4);
  const b = await join(server, a.room.roomId, "Ben");
  for (const u of [a, b]) autoSpawn(u);
  a.room.send("start", {});
  await waitState(a.room, (s) => [...s.players.values()].every((p) => p.canMove), "in play", 3000);

  let fuzzer: GameRoom | undefined;
  let cutOff = 0;
  const fuzzerFor = async (): Promise<GameRoom> => {
    if (fuzzer?.connection.isOpen) return fuzzer;
    const room = await server
      .client()
      .joinById<GameRoomState>(a.room.roomId, { username: "Fuzz" })
      .catch((e: Error) => {
        throw new Error(
          `a fuzzing client could not join (seed ${kSeed}): ${e.message}\n${server.output().slice(-3000)}`,
        );
      });
    room.onMessage("*", () => {});
    room.onLeave(() => (cutOff += 1));
    fuzzer = room;
    return room;
  };
  // The frames are drawn round by round (seed, round): drawing a million at once would hold
  // the event loop long enough for every connection to time out.
  let tick = 0;
  let sentFrames = 0;
  for (let round = 0; sentFrames < kFrames; round++) {
    const count = Math.min(kFramesPerRound, kFrames - sentFrames);
    sentFrames += count;
    for (const f of fc.sample(frame, { numRuns: count, seed: kSeed + round * 7919 })) {
      const room = await fuzzerFor();
      if (f.kind === "raw") room.connection.send(f.bytes);
      else room.send(f.type, f.payload);
    }
    // The honest pair plays on: Ben's snapshot reaches Ann, and both see each other's flags.
    b.room.send("p", { a: playerSnapshot({ x: -0.9, z: 0 }, (tick += 0.05)) });
    await a.inbox.next("p", (m) => m.i === b.room.sessionId, 10000);
    await barrier(a, a, b);
    const s = a.room.state;
    assert.ok(s.ballOwnerId === "" || s.players.has(s.ballOwnerId), `ball owner ${s.ballOwnerId} (seed ${kSeed})`);
    for (const p of s.players.values()) {
      assert.ok(p.team === "Red" || p.team === "Blue", `team ${p.team}`);
      assert.ok(typeof p.username === "string" && p.username.length <= 24);
    }
    a.inbox.clear();
  }
  for (const u of [a, b]) {
    for (const { type, message } of u.inbox.log) {
      if (type === "p" || type === "bp") {
        const numbers = (message as { a: number[] }).a;
        assert.ok(numbers.every(Number.isFinite), `${String(type)} ${JSON.stringify(numbers)} relayed (seed ${kSeed})`);
      }
    }
  }
  assert.ok(!/failed:/.test(server.output()), `an exception escaped a handler (seed ${kSeed}):\n${server.output()}`);
  process.stdout.write(`# fuzz: ${sentFrames} frames, ${cutOff} fuzzing clients cut off, seed ${kSeed}\n`);
  await leaveAll(a.room, b.room, ...(fuzzer ? [fuzzer] : []));
});
