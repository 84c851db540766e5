// Shared test tools: a real room server process (run from the sources) on a free loopback
// port, official colyseus.js clients, waits on messages and state, and the barrier that proves
// a user's earlier messages were handled.

import { ChildProcess, spawn } from "node:child_process";
import net from "node:net";
import path from "node:path";
import { Client, Room } from "colyseus.js";
import type { GameRoomState } from "../src/schema";
import type { ServerPayloads } from "../src/generated/messages";

export const kRoot = path.join(__dirname, "..");
export const kMain = path.join(kRoot, "src", "main.ts");
/// Node's arguments that run the server's TypeScript sources in one process (its pid is the
/// server's).
export const kRunSources = ["--require", require.resolve("tsx/cjs"), kMain];

export type GameRoom = Room<GameRoomState>;

export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const address = srv.address();
      const port = typeof address === "object" && address !== null ? address.port : 0;
      srv.close(() => resolve(port));
    });
  });
}

/// Every test user connects from 127.0.0.1: the per-address limits are lifted unless a test
/// sets them.
export const kTestLimits: Record<string, string> = {
  ZANFARA_ROOMS_MATCHMAKING_PER_SECOND: "10000",
  ZANFARA_ROOMS_MATCHMAKING_BURST: "10000",
  ZANFARA_ROOMS_SEATS_PER_ADDRESS: "10000",
};

export interface RoomServer {
  port: number;
  url: string;
  pid: number;
  client(): Client;
  /// Everything the server wrote so far.
  output(): string;
  /// Resolves once the server has written a line matching `pattern` (already written counts).
  waitForOutput(pattern: RegExp, timeoutMs?: number): Promise<void>;
  stop(): Promise<void>;
}

/// Starts the server from its sources with `env` on a free port; resolves once it listens.
export async function startServer(env: Record<string, string> = {}): Promise<RoomServer> {
  const port = env.ZANFARA_ROOMS_PORT ? Number(env.ZANFARA_ROOMS_PORT) : await freePort();
  const child: ChildProcess = spawn(process.execPath, kRunSources, {
    cwd: kRoot,
    env: { ...process.env, ...kTestLimits, ZANFARA_ROOMS_PORT: String(port), ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  const watchers: { pattern: RegExp; resolve: () => void }[] = [];
  const take = (d: Buffer): void => {
    output += d.toString();
    for (const w of [...watchers]) {
      if (w.pattern.test(output)) {
        watchers.splice(watchers.indexOf(w), 1);
        w.resolve();
      }
    }
  };
  child.stdout?.on("data", take);
  child.stderr?.on("data", take);
  const waitForOutput = (pattern: RegExp, timeoutMs = 5000): Promise<void> =>
    new Promise((resolve, reject) => {
      if (pattern.test(output)) return resolve();
      const timer = setTimeout(
        () => reject(new Error(`timed out waiting for ${String(pattern)} in:\n${output}`)),
        timeoutMs,
      );
      watchers.push({
        pattern,
        resolve: () => {
          clearTimeout(timer);
          resolve();
        },
      });
    });
  const exited = new Promise<never>((_, reject) =>
    child.once("exit", (code) => reject(new Error(`server exited with ${code}:\n${output}`))),
  );
  exited.catch(() => {});
  await Promise.race([waitForOutput(/rooms: listening/, 20000), exited]);
  child.removeAllListeners("exit");
  return {
    port,
    url: `ws://127.0.0.1:${port}`,
    pid: child.pid ?? 0,
    client: () => new Client(`ws://127.0.0.1:${port}`),
    output: () => output,
    waitForOutput,
    stop: () =>
      new Promise<void>((resolve) => {
        if (child.exitCode !== null) return resolve();
        child.once("exit", () => resolve());
        child.kill("SIGTERM");
        setTimeout(() => child.exitCode === null && child.kill("SIGKILL"), 5000).unref();
      }),
  };
}

const pause = (ms: number): Promise<void> => new Promise((r) => setTimeout(r, ms));

/// Polls `predicate` until true; fails after `timeoutMs` with `what`.
export async function waitFor(predicate: () => boolean, what = "condition", timeoutMs = 5000): Promise<void> {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (predicate()) return;
    await pause(5);
  }
  throw new Error("timed out waiting for " + what);
}

/// Retries `attempt` until it resolves; fails with its last error after `timeoutMs`.
export async function eventually(attempt: () => Promise<void>, timeoutMs = 5000): Promise<void> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await attempt();
    } catch (e) {
      if (Date.now() >= end) throw e;
      await pause(20);
    }
  }
}

/// Sends `n` messages paced at `periodMs`, the way the game sends snapshots.
export async function paced(n: number, periodMs: number, send: (k: number) => void): Promise<void> {
  for (let k = 0; k < n; k++) {
    send(k);
    if (k + 1 < n) await pause(periodMs);
  }
}

/// The messages the room sends, as the shared vocabulary declares them.
export type ServerMessages = ServerPayloads;
export type ServerMessage = keyof ServerMessages;

export interface Inbox {
  log: { type: string | number; message: unknown; at: number }[];
  of<K extends ServerMessage>(type: K): ServerMessages[K][];
  clear(): void;
  on<K extends ServerMessage>(type: K, fn: (message: ServerMessages[K]) => void): void;
  /// The next message of `type` (matching `match`), waiting when none arrived yet.
  next<K extends ServerMessage>(
    type: K,
    match?: (message: ServerMessages[K]) => boolean,
    timeoutMs?: number,
  ): Promise<ServerMessages[K]>;
}

/// Records every message a room receives. `log` keeps everything in arrival order; `next`
/// takes messages out of a separate queue; `on` adds a listener (the client library calls
/// either a type's handler or the catch-all one, so every listener goes through here).
export function record(room: Room): Inbox {
  type Entry = { type: string | number; message: unknown };
  const all: Inbox["log"] = [];
  const queue: Entry[] = [];
  const listeners: { type: string; fn: (message: unknown) => void }[] = [];
  room.onMessage("*", (type: string | number, message: unknown) => {
    all.push({ type, message, at: Date.now() });
    queue.push({ type, message });
    for (const l of listeners) if (l.type === type) l.fn(message);
  });
  return {
    log: all,
    of: <K extends ServerMessage>(type: K) =>
      all.filter((m) => m.type === type).map((m) => m.message as ServerMessages[K]),
    clear: () => {
      all.length = 0;
      queue.length = 0;
    },
    on: <K extends ServerMessage>(type: K, fn: (message: ServerMessages[K]) => void) =>
      listeners.push({ type, fn: (m) => fn(m as ServerMessages[K]) }),
    async next<K extends ServerMessage>(
      type: K,
      match: (message: ServerMessages[K]) => boolean = () => true,
      timeoutMs = 5000,
    ): Promise<ServerMessages[K]> {
      let found: Entry | undefined;
      await waitFor(
        () => (found = queue.find((m) => m.type === type && match(m.message as ServerMessages[K]))) !== undefined,
        `"${type}"`,
        timeoutMs,
      );
      queue.splice(queue.indexOf(found!), 1);
      return found!.message as ServerMessages[K];
    },
  };
}

export interface User {
  room: GameRoom;
  inbox: Inbox;
}

/// Joins `roomId` with its own inbox; `username` names the user.
export async function join(server: RoomServer, roomId: string, username: string): Promise<User> {
  const room = await server.client().joinById<GameRoomState>(roomId, { username });
  return { room, inbox: record(room) };
}

export async function create(
  server: RoomServer,
  username: string,
  options: Record<string, unknown> = {},
): Promise<User> {
  const room = await server.client().create<GameRoomState>("game_room", { username, ...options });
  return { room, inbox: record(room) };
}

/// Waits until the room's state has gone through a patch that satisfies `predicate`.
export function waitState(
  room: GameRoom,
  predicate: (state: GameRoomState) => boolean,
  what = "state",
  timeoutMs = 5000,
): Promise<void> {
  return waitFor(() => room.state?.players !== undefined && predicate(room.state), what, timeoutMs);
}

/// Proves that every message the `senders` sent so far was handled, and that whatever the room
/// sent or changed because of them has reached `observer`. Each sender flips its own running
/// flag (a message every phase accepts, which lands in the state); once `observer` sees the
/// flags flipped, the room has handled everything sent before them, in order, and its earlier
/// messages and patches to `observer` came first on the same socket.
export async function barrier(observer: User, ...senders: User[]): Promise<void> {
  await waitState(observer.room, (state) => senders.every((s) => state.players.has(s.room.sessionId)), "the senders");
  const want = new Map<string, boolean>();
  for (const s of senders) {
    const now = observer.room.state.players.get(s.room.sessionId)?.isRunning ?? false;
    want.set(s.room.sessionId, !now);
    s.room.send("running", { isRunning: !now, isSprinting: false });
  }
  await waitState(
    observer.room,
    (state) => [...want].every(([id, value]) => state.players.get(id)?.isRunning === value),
    "the barrier",
  );
}

/// Answers every "respawn" of the own avatar with "spawned", as the game does.
export function autoSpawn(user: User): void {
  user.inbox.on("respawn", (m) => {
    if (m.sessionId === user.room.sessionId) user.room.send("spawned", {});
  });
}

/// A room made by the first name and joined by the others, each answering its respawns, with a
/// match started by the first once `ready` holds for its state (by default: everybody is in),
/// returned when every user's state shows everyone free to move, inboxes cleared.
export async function usersInPlay(
  server: RoomServer,
  names: string[],
  ready: (state: GameRoomState, users: User[]) => boolean = (s, users) => s.players.size === users.length,
  what = "everybody in",
): Promise<User[]> {
  const first = await create(server, names[0]);
  const users = [first];
  for (const name of names.slice(1)) users.push(await join(server, first.room.roomId, name));
  for (const u of users) autoSpawn(u);
  await waitState(first.room, (s) => ready(s, users), what);
  first.room.send("start", {});
  for (const u of users) {
    await waitState(u.room, (s) => [...s.players.values()].every((p) => p.canMove), "in play", 3000);
  }
  return users;
}

/// Empties every user's inbox.
export function clearInboxes(users: User[]): void {
  for (const u of users) u.inbox.clear();
}

export interface At {
  x: number;
  y?: number;
  z: number;
}

/// A player snapshot at `pos` stamped `t` seconds on the sender's clock.
export const playerSnapshot = (pos: At, t: number): number[] => [pos.x, pos.y ?? 0, pos.z, 1, 0, 0, 90, t];
/// A ball snapshot at `pos` stamped `t`.
export const ballSnapshot = (pos: At, t: number): number[] => [pos.x, pos.y ?? 0.22, pos.z, 0, 0, 0, 0, 0, 0, 1, t];

export async function leaveAll(...rooms: Room[]): Promise<void> {
  const open = rooms.filter((r) => r.connection?.isOpen);
  await Promise.all(open.map((r) => r.leave(true).then(undefined, () => undefined)));
}

/// The user's own player in the room's state.
export const me = (room: GameRoom) => room.state.players.get(room.sessionId);

/// A game's real-time clock for snapshot stamps (every test user shares it; the room learns
/// each sender's offset anyway).
export const gameSeconds = (): number => performance.now() / 1000;

const kSnapshotPeriodMs = 50;

/// Steps from `from` to `to` at `speed` units per second, one every 50 ms of real time, as a
/// game sends its snapshots; `send` gets each point and the unit velocity scaled by speed.
async function travel(from: At, to: At, speed: number, send: (p: At, v: At) => void): Promise<void> {
  const d = { x: to.x - from.x, y: (to.y ?? 0) - (from.y ?? 0), z: to.z - from.z };
  const length = Math.hypot(d.x, d.y, d.z);
  const steps = Math.max(1, Math.ceil(length / (speed * (kSnapshotPeriodMs / 1000))));
  const v =
    length === 0
      ? { x: 0, y: 0, z: 0 }
      : { x: (d.x / length) * speed, y: (d.y / length) * speed, z: (d.z / length) * speed };
  await paced(steps, kSnapshotPeriodMs, (k) => {
    const f = (k + 1) / steps;
    send({ x: from.x + d.x * f, y: (from.y ?? 0) + d.y * f, z: from.z + d.z * f }, v);
  });
}

/// The ball's simulator moves the ball from `from` to `to` at `speed` (a kick is at most 18).
export function rollBall(user: User, from: At, to: At, speed = 18): Promise<void> {
  const lift = (p: At): At => ({ ...p, y: p.y ?? 0.22 });
  return travel(lift(from), lift(to), speed, (p, v) =>
    user.room.send("bp", { a: [p.x, p.y ?? 0.22, p.z, v.x, v.y ?? 0, v.z, 0, 0, 0, 1, gameSeconds()] }),
  );
}

/// The user runs from `from` to `to` at `speed` (a run is 12, a sprint 15.6).
export function run(user: User, from: At, to: At, speed = 12): Promise<void> {
  return travel(from, to, speed, (p) => user.room.send("p", { a: playerSnapshot(p, gameSeconds()) }));
}

/// The holder's game moves the held ball with its avatar: both snapshots each step.
export function carry(user: User, from: At, to: At, speed = 12): Promise<void> {
  return travel(from, to, speed, (p) => {
    user.room.send("p", { a: playerSnapshot(p, gameSeconds()) });
    user.room.send("bp", { a: ballSnapshot({ x: p.x + 0.8, z: p.z }, gameSeconds()) });
  });
}
