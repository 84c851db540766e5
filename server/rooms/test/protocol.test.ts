// The server against the one protocol definition (protocol/room_protocol.json): the state's
// declared schema, a handler for every client message, and every server message sent with
// exactly the keys the game decodes.

import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { matchMaker, Server } from "@colyseus/core";
import { WebSocketTransport } from "@colyseus/ws-transport";
import { Client } from "colyseus.js";
import * as schema from "../src/schema";
import { defaultServices, gameRoomWith } from "../src/game_room";
import { setLogLevel } from "../src/log";
import type { RoomRules } from "../src/room_rules";
import type { GameRoomState } from "../src/schema";
import {
  autoSpawn,
  ballSnapshot,
  freePort,
  leaveAll,
  playerSnapshot,
  record,
  rollBall,
  run,
  waitFor,
  waitState,
} from "./helpers";

interface FieldSpec {
  name: string;
  index: number;
  type: string;
  ref?: string;
  of?: string;
  minLength?: number;
  optional?: boolean;
}
interface Protocol {
  roomName: string;
  state: string;
  schema: Record<string, FieldSpec[]>;
  clientMessages: Record<string, unknown>;
  serverMessages: Record<string, { fields: FieldSpec[] }>;
}
const protocol = JSON.parse(
  fs.readFileSync(path.join(__dirname, "..", "..", "..", "protocol", "room_protocol.json"), "utf8"),
) as Protocol;

/// A field as the schema library's metadata holds it.
interface DeclaredField {
  name: string;
  index: number;
  type: string | { name: string } | { map: string | { name: string } } | { array: string | { name: string } };
}
type SchemaClass = { [Symbol.metadata]: Record<string, DeclaredField> };

/// The schema type of a declared field as the protocol file writes it.
function declared(field: DeclaredField): { type: string; ref?: string; of?: string } {
  const t = field.type;
  if (typeof t === "string") return { type: t };
  if (typeof t === "function") return { type: "ref", ref: (t as { name: string }).name };
  if ("map" in t) return { type: "map", of: typeof t.map === "string" ? t.map : t.map.name };
  if ("array" in t) return { type: "array", of: typeof t.array === "string" ? t.array : t.array.name };
  return { type: JSON.stringify(t) };
}

test("the state's schema classes declare the protocol's fields, indices and types", () => {
  for (const record of [protocol.state, "NetPlayer", "Vec3", "Vec4"]) {
    const cls = (schema as unknown as Record<string, SchemaClass | undefined>)[record];
    assert.ok(cls, `no schema class ${record}`);
    const metadata = cls[Symbol.metadata];
    const fields = Object.keys(metadata)
      .filter((k) => /^\d+$/.test(k))
      .map((k) => metadata[k]);
    assert.equal(fields.length, protocol.schema[record].length, `${record}: field count`);
    for (const want of protocol.schema[record]) {
      const have = fields.find((f) => f.index === want.index);
      assert.ok(have, `${record}: no field at index ${want.index}`);
      assert.equal(have.name, want.name, `${record}[${want.index}]`);
      const t = declared(have);
      assert.equal(t.type, want.type, `${record}.${want.name} type`);
      if (want.ref) assert.equal(t.ref, want.ref, `${record}.${want.name} ref`);
      if (want.of) assert.equal(t.of, want.of, `${record}.${want.name} of`);
    }
  }
});

test("every message the game sends has a handler and every message the room sends has the protocol's keys", async (t) => {
  setLogLevel("warn");
  const rules: RoomRules = {
    matchSeconds: 6,
    countdownSeconds: 0.2,
    goalPauseSeconds: 0.2,
    reconnectSeconds: 0,
    patchRateMs: 20,
    relayFloats: "float32",
    seatSeconds: 5,
  };
  const port = await freePort();
  const server = new Server({ transport: new WebSocketTransport(), greet: false, gracefullyShutdown: false });
  server.define(protocol.roomName, gameRoomWith(defaultServices(rules)));
  await server.listen(port, "127.0.0.1");
  t.after(() => server.gracefullyShutdown(false));

  const endpoint = `ws://127.0.0.1:${port}`;
  const a = await new Client(endpoint).create<GameRoomState>(protocol.roomName, { username: "Ann" });
  const b = await new Client(endpoint).joinById<GameRoomState>(a.roomId, { username: "Ben" });
  const inboxA = record(a);
  const inboxB = record(b);
  autoSpawn({ room: a, inbox: inboxA });
  autoSpawn({ room: b, inbox: inboxB });

  const room = matchMaker.getLocalRoomById(a.roomId) as unknown as { onMessageHandlers: Record<string, unknown> };
  const handled = Object.keys(room.onMessageHandlers).filter((k) => k !== "*" && k !== "__no_message_handler");
  assert.deepEqual(handled.sort(), Object.keys(protocol.clientMessages).sort());

  // A short match that makes the room send every message type at least once.
  await waitState(a, (s) => s.players.size === 2, "both players");
  a.send("start", {});
  await waitState(b, (s) => s.players.get(b.sessionId)?.canMove === true, "B free to move");
  await waitState(a, (s) => s.players.get(a.sessionId)?.canMove === true, "A free to move");
  b.send("p", { a: playerSnapshot({ x: -0.9, z: 0 }, 1) });
  a.send("bp", { a: ballSnapshot({ x: 0, z: 0 }, 1) });
  await inboxB.next("bp", (m) => m.a[10] !== -1);
  b.send("ballCatch", { sessionId: b.sessionId });
  await inboxA.next("attachBall");
  // Ann runs from her goal to Ben and takes the ball from him, then shoots into Blue's net.
  const ann = { room: a, inbox: inboxA };
  await run(ann, { x: 22.5, z: 0 }, { x: 0.5, z: 0.5 }, 15);
  await inboxB.next("p");
  a.send("ballTackle", { sessionId: a.sessionId });
  await inboxB.next("tackleBall");
  a.send("setAnimationBool", { name: "Kick", value: true });
  a.send("dribble", { direction: 1 });
  a.send("keeperCatch", { direction: -2 });
  a.send("ballLeave", { sessionId: a.sessionId });
  await rollBall(ann, { x: 0, z: 0 }, { x: -24.4, y: 0.6, z: 0 });
  a.send("goal", { team: "Red", playerId: a.sessionId });
  await inboxB.next("goal");
  await inboxB.next("end", () => true, 8000);
  a.send("rematch", {});
  b.send("rematch", {});
  await inboxB.next("rematch");
  await a.leave(true);
  await inboxB.next("message");

  const seen = new Set<string | number>();
  for (const { type, message } of [...inboxA.log, ...inboxB.log]) {
    const spec = protocol.serverMessages[String(type)];
    assert.ok(spec, `the room sent "${type}", which the protocol does not list`);
    seen.add(type);
    const keys = Object.keys(message as object);
    const required = spec.fields.filter((f) => !f.optional).map((f) => f.name);
    const known = spec.fields.map((f) => f.name);
    for (const key of required) assert.ok(keys.includes(key), `"${type}" without its key "${key}"`);
    for (const key of keys) assert.ok(known.includes(key), `"${type}" with a key the protocol does not list: "${key}"`);
    for (const f of spec.fields) {
      const value = (message as Record<string, unknown>)[f.name] as never;
      if (f.optional && value === undefined) continue;
      if (f.type === "ref")
        assert.deepEqual(
          Object.keys(value).sort(),
          protocol.schema[f.ref!].map((g) => g.name).sort(),
          `"${type}".${f.name}`,
        );
      if (f.type === "array" && protocol.schema[f.of!]) {
        for (const row of value as object[])
          assert.deepEqual(
            Object.keys(row).sort(),
            protocol.schema[f.of!].map((g) => g.name).sort(),
            `"${type}".${f.name} row`,
          );
      }
      if (f.type === "array" && f.of === "number")
        assert.ok(
          (value as number[]).length >= (f.minLength ?? 0) && (value as number[]).every(Number.isFinite),
          `"${type}".${f.name}`,
        );
      if (f.type === "string") assert.equal(typeof value, "string", `"${type}".${f.name}`);
      if (f.type === "boolean") assert.equal(typeof value, "boolean", `"${type}".${f.name}`);
      if (f.type === "number") assert.equal(typeof value, "number", `"${type}".${f.name}`);
    }
  }
  assert.deepEqual([...seen].sort(), Object.keys(protocol.serverMessages).sort(), "every server message type was sent");
  await leaveAll(b);
  await waitFor(() => matchMaker.getLocalRoomById(a.roomId) === undefined, "room disposed");
});
