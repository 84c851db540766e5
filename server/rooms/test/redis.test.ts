// Two server processes sharing rooms through a real Redis: a room created through one is
// joined through the other, and invite codes stay unique across both.

import test from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import net from "node:net";
import type { GameRoomState } from "../src/schema";
import { eventually, freePort, leaveAll, playerSnapshot, record, startServer, waitFor, waitState } from "./helpers";

function hasRedis(): boolean {
  try {
    execFileSync("redis-server", ["--version"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

/// A throwaway Redis on a free port in a temporary folder.
async function startRedis(): Promise<{ url: string; stop(): Promise<void> }> {
  const port = await freePort();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zf-rooms-redis-"));
  const args = ["--port", String(port), "--bind", "127.0.0.1", "--dir", dir, "--save", "", "--appendonly", "no"];
  const child = spawn("redis-server", args, { stdio: "ignore" });
  let ready = false;
  await waitFor(
    () => {
      const socket = net.connect(port, "127.0.0.1");
      socket.on("connect", () => ((ready = true), socket.end()));
      socket.on("error", () => socket.destroy());
      return ready;
    },
    "redis",
    5000,
  );
  return {
    url: `redis://127.0.0.1:${port}`,
    stop: () =>
      new Promise((resolve) => {
        child.once("exit", () => {
          fs.rmSync(dir, { recursive: true, force: true });
          resolve();
        });
        child.kill("SIGTERM");
      }),
  };
}

test(
  "a room created through one process is joined through another",
  { skip: !hasRedis() && "redis-server is not installed" },
  async (t) => {
    const redis = await startRedis();
    const [portA, portB] = [await freePort(), await freePort()];
    const servers = await Promise.all(
      [portA, portB].map((port) =>
        startServer({
          ZANFARA_ROOMS_PORT: String(port),
          ZANFARA_ROOMS_REDIS_URL: redis.url,
          ZANFARA_ROOMS_PUBLIC_ADDRESS: `127.0.0.1:${port}`,
        }),
      ),
    );
    // The servers go first: a server shutting down still talks to Redis.
    t.after(async () => {
      await Promise.all(servers.map((s) => s.stop()));
      await redis.stop();
    });
    const [one, two] = servers;

    const ann = await one.client().create<GameRoomState>("game_room", { username: "Ann" });
    const ben = await two.client().joinById<GameRoomState>(ann.roomId, { username: "Ben" });
    assert.equal(ben.roomId, ann.roomId);
    await waitState(ann, (s) => s.players.size === 2, "both in the room");
    await waitState(ben, (s) => s.players.size === 2);
    const inbox = record(ann);
    ben.send("p", { a: playerSnapshot({ x: 1, z: 2 }, 1) });
    const p = await inbox.next("p");
    assert.equal(p.i, ben.sessionId);

    // Codes are unique over both processes, and an unknown one is refused by either.
    const more = await Promise.all(
      [one, two, one, two].map((s, k) => s.client().create("game_room", { username: "P" + k })),
    );
    assert.equal(new Set([ann.roomId, ...more.map((r) => r.roomId)]).size, 5);
    await assert.rejects(two.client().joinById("ZZZZZ", {}), (e: { code?: number }) => e.code === 4212);

    // Leaving everywhere disposes the room in its process; the other soon no longer finds it.
    const code = ann.roomId;
    await leaveAll(ann, ben, ...more);
    await one.waitForOutput(new RegExp(`room ${code}: disposed`));
    await eventually(() => assert.rejects(two.client().joinById(code, {})));
  },
);
