// Two server processes sharing rooms through a real Redis: a room created through one is
// joined through the other, and invite codes stay unique across both.

const test = require("node:test");
const assert = require("node:assert/strict");
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const net = require("node:net");
const { freePort, startServer, record, waitState, waitFor, leaveAll, playerSnapshot, sleep } = require("./helpers");

function hasRedis() {
  try {
    execFileSync("redis-server", ["--version"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

/// A throwaway Redis on a free port in a temporary folder.
async function startRedis() {
  const port = await freePort();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "zf-rooms-redis-"));
  const child = spawn("redis-server", ["--port", String(port), "--bind", "127.0.0.1", "--dir", dir, "--save", "", "--appendonly", "no"], { stdio: "ignore" });
  await waitFor(() => {
    const socket = net.connect(port, "127.0.0.1");
    socket.on("connect", () => ((child.ready = true), socket.end()));
    socket.on("error", () => socket.destroy());
    return child.ready === true;
  }, "redis", 5000);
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

test("a room created through one process is joined through another", { skip: !hasRedis() && "redis-server is not installed" }, async (t) => {
  const redis = await startRedis();
  t.after(() => redis.stop());
  const [portA, portB] = [await freePort(), await freePort()];
  const servers = await Promise.all(
    [portA, portB].map((port) =>
      startServer({ ZANFARA_ROOMS_PORT: String(port), ZANFARA_ROOMS_REDIS_URL: redis.url, ZANFARA_ROOMS_PUBLIC_ADDRESS: `127.0.0.1:${port}` }),
    ),
  );
  t.after(() => Promise.all(servers.map((s) => s.stop())));
  const [one, two] = servers;

  const ann = await one.client().create("game_room", { username: "Ann" });
  const ben = await two.client().joinById(ann.roomId, { username: "Ben" });
  assert.equal(ben.roomId, ann.roomId);
  await waitState(ann, (s) => s.players.size === 2, "both in the room");
  await waitState(ben, (s) => s.players.size === 2);
  const inbox = record(ann);
  ben.send("p", { a: playerSnapshot({ x: 1, z: 2 }, 1) });
  const p = await inbox.next("p");
  assert.equal(p.i, ben.sessionId);

  // Codes are unique over both processes, and an unknown one is refused by either.
  const more = await Promise.all([one, two, one, two].map((s, k) => s.client().create("game_room", { username: "P" + k })));
  assert.equal(new Set([ann.roomId, ...more.map((r) => r.roomId)]).size, 5);
  await assert.rejects(two.client().joinById("ZZZZZ", {}), (e) => e.code === 4212);

  // Leaving everywhere disposes the room in its process; the other no longer finds it.
  const code = ann.roomId;
  await leaveAll(ann, ben, ...more);
  await waitFor(() => one.output().includes(`room ${code}: disposed`), "room disposed");
  await sleep(100);
  await assert.rejects(two.client().joinById(code, {}));
});
