// Shared test tools: a real room server process on a free loopback port, official colyseus.js
// clients, and waits on messages and state.

const { spawn } = require("node:child_process");
const net = require("node:net");
const path = require("node:path");
const { Client } = require("colyseus.js");

const kRoot = path.join(__dirname, "..");

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

/// Starts dist/main.js with `env` on a free port; resolves once it listens.
async function startServer(env = {}) {
  const port = env.ZANFARA_ROOMS_PORT ? Number(env.ZANFARA_ROOMS_PORT) : await freePort();
  const child = spawn(process.execPath, [path.join(kRoot, "dist", "main.js")], {
    cwd: kRoot,
    env: { ...process.env, ZANFARA_ROOMS_HOST: "127.0.0.1", ZANFARA_ROOMS_PORT: String(port), ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("server did not start:\n" + output)), 15000);
    const check = () => {
      if (output.includes("rooms: listening")) {
        clearTimeout(timer);
        resolve();
      }
    };
    child.stdout.on("data", check);
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`server exited with ${code}:\n${output}`));
    });
  });
  child.removeAllListeners("exit");
  return {
    port,
    url: `ws://127.0.0.1:${port}`,
    client: () => new Client(`ws://127.0.0.1:${port}`),
    output: () => output,
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null) return resolve();
        child.once("exit", () => resolve());
        child.kill("SIGTERM");
        setTimeout(() => child.exitCode === null && child.kill("SIGKILL"), 5000).unref();
      }),
  };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/// Polls `predicate` until true; fails after `timeoutMs` with `what`.
async function waitFor(predicate, what = "condition", timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (predicate()) return;
    await sleep(10);
  }
  throw new Error("timed out waiting for " + what);
}

/// Records every message a room receives. `all` keeps everything in arrival order; `next`
/// takes messages out of a separate queue; `on` adds a listener (the client library calls
/// either a type's handler or the catch-all one, so every listener goes through here).
function record(room) {
  const all = [];
  const queue = [];
  const listeners = [];
  room.onMessage("*", (type, message) => {
    all.push({ type, message, at: Date.now() });
    queue.push({ type, message });
    for (const l of listeners) if (l.type === type) l.fn(message);
  });
  return {
    log: all,
    of: (type) => all.filter((m) => m.type === type).map((m) => m.message),
    clear: () => {
      all.length = 0;
      queue.length = 0;
    },
    on: (type, fn) => listeners.push({ type, fn }),
    /// The next message of `type` (matching `match`), waiting when none arrived yet.
    async next(type, match = () => true, timeoutMs = 5000) {
      let found;
      await waitFor(() => (found = queue.find((m) => m.type === type && match(m.message))) !== undefined, `"${type}"`, timeoutMs);
      queue.splice(queue.indexOf(found), 1);
      return found.message;
    },
  };
}

/// Joins `room` with its own inbox; `options.username` names the user.
async function join(server, roomId, username) {
  const room = await server.client().joinById(roomId, { username });
  return { room, inbox: record(room) };
}

async function create(server, username, options = {}) {
  const room = await server.client().create("game_room", { username, ...options });
  return { room, inbox: record(room) };
}

/// Waits until the room's state has gone through a patch that satisfies `predicate`.
function waitState(room, predicate, what = "state", timeoutMs = 5000) {
  return waitFor(() => room.state && room.state.players !== undefined && predicate(room.state), what, timeoutMs);
}

/// Answers every "respawn" of the own avatar with "spawned", as the game does.
function autoSpawn(room, inbox) {
  inbox.on("respawn", (m) => {
    if (m.sessionId === room.sessionId) room.send("spawned", {});
  });
}

/// A player snapshot at `pos` stamped `t` seconds on the sender's clock.
const playerSnapshot = (pos, t) => [pos.x, pos.y ?? 0, pos.z, 1, 0, 0, 90, t];
/// A ball snapshot at `pos` stamped `t`.
const ballSnapshot = (pos, t) => [pos.x, pos.y ?? 0.22, pos.z, 0, 0, 0, 0, 0, 0, 1, t];

async function leaveAll(...rooms) {
  await Promise.all(rooms.map((r) => (r.connection && r.connection.isOpen ? r.leave(true).catch(() => {}) : undefined)));
}

module.exports = { freePort, startServer, sleep, waitFor, record, join, create, waitState, autoSpawn, playerSnapshot, ballSnapshot, leaveAll, kRoot };
