// Server settings: environment variables, each with a default, and `--help`. A bad value stops
// the server at start with a message naming the variable, never a silent default.

import { parseTrustedProxies } from "./client_address";
import { isLogLevel, LogLevel } from "./log";

export interface Settings {
  port: number;
  host: string;
  /// Redis URL for several processes; empty runs one process with in-memory presence.
  redisUrl: string;
  /// Address other processes hand to clients for rooms of this process (host:port); empty
  /// means clients connect to the process they asked.
  publicAddress: string;
  reconnectSeconds: number;
  logLevel: LogLevel;
  matchSeconds: number;
  countdownSeconds: number;
  goalPauseSeconds: number;
  /// Milliseconds between room state patches sent to clients.
  patchRateMs: number;
  /// Width of the numbers in relayed snapshots.
  relayFloats: "float32" | "float64";
  /// Seconds a seat reserved by matchmaking waits for its user's connection.
  seatSeconds: number;
  /// Matchmaking requests (create, join, reconnect) an address may make per second, and in a burst.
  matchmakingPerSecond: number;
  matchmakingBurst: number;
  /// Seats reserved and not yet taken that one address may hold at once.
  seatsPerAddress: number;
  /// Milliseconds relays to one client are held to leave in one write (0: one event loop turn).
  relayBatchMs: number;
  /// Reverse proxies (their addresses) whose X-Forwarded-For names the client; none by default.
  trustedProxies: ReadonlySet<string>;
}

interface Spec {
  env: string;
  key: keyof Settings;
  kind: "int" | "number" | "string" | "level" | "floats" | "addresses";
  fallback: string;
  min?: number;
  max?: number;
  help: string;
}

const kSpecs: Spec[] = [
  {
    env: "ZANFARA_ROOMS_PORT",
    key: "port",
    kind: "int",
    fallback: "2567",
    min: 0,
    max: 65535,
    help: "TCP port for HTTP matchmaking and WebSocket rooms",
  },
  {
    env: "ZANFARA_ROOMS_HOST",
    key: "host",
    kind: "string",
    fallback: "127.0.0.1",
    help: "address to listen on (0.0.0.0 or :: opens the server to other machines)",
  },
  {
    env: "ZANFARA_ROOMS_REDIS_URL",
    key: "redisUrl",
    kind: "string",
    fallback: "",
    help: "redis://host:port for several processes (presence and room list in Redis); empty: one process",
  },
  {
    env: "ZANFARA_ROOMS_PUBLIC_ADDRESS",
    key: "publicAddress",
    kind: "string",
    fallback: "",
    help: "host:port that clients use to reach this process (set it when several processes sit behind different addresses)",
  },
  {
    env: "ZANFARA_ROOMS_RECONNECT_SECONDS",
    key: "reconnectSeconds",
    kind: "number",
    fallback: "20",
    min: 0,
    max: 600,
    help: "seconds a dropped user keeps their seat (0: no reconnection)",
  },
  {
    env: "ZANFARA_ROOMS_LOG_LEVEL",
    key: "logLevel",
    kind: "level",
    fallback: "info",
    help: "debug, info, warn or error (refused messages are logged at debug)",
  },
  {
    env: "ZANFARA_ROOMS_MATCH_SECONDS",
    key: "matchSeconds",
    kind: "number",
    fallback: "240",
    min: 1,
    max: 3600,
    help: "match length in seconds",
  },
  {
    env: "ZANFARA_ROOMS_COUNTDOWN_SECONDS",
    key: "countdownSeconds",
    kind: "number",
    fallback: "3",
    min: 0,
    max: 60,
    help: "kick-off countdown in seconds",
  },
  {
    env: "ZANFARA_ROOMS_GOAL_PAUSE_SECONDS",
    key: "goalPauseSeconds",
    kind: "number",
    fallback: "2",
    min: 0,
    max: 60,
    help: "pause between a goal and the next kick-off, in seconds",
  },
  {
    env: "ZANFARA_ROOMS_PATCH_MS",
    key: "patchRateMs",
    kind: "int",
    fallback: "50",
    min: 10,
    max: 1000,
    help: "milliseconds between state patches",
  },
  {
    env: "ZANFARA_ROOMS_RELAY_FLOATS",
    key: "relayFloats",
    kind: "floats",
    fallback: "float32",
    help: 'float32 or float64: msgpack width of the numbers in relayed "p" and "bp"',
  },
  {
    env: "ZANFARA_ROOMS_SEAT_SECONDS",
    key: "seatSeconds",
    kind: "number",
    fallback: "5",
    min: 1,
    max: 60,
    help: "seconds a reserved seat waits for its user to connect",
  },
  {
    env: "ZANFARA_ROOMS_MATCHMAKING_PER_SECOND",
    key: "matchmakingPerSecond",
    kind: "number",
    fallback: "2",
    min: 0.1,
    max: 10000,
    help: "matchmaking requests (create, join, reconnect) per second from one address",
  },
  {
    env: "ZANFARA_ROOMS_MATCHMAKING_BURST",
    key: "matchmakingBurst",
    kind: "int",
    fallback: "10",
    min: 1,
    max: 100000,
    help: "matchmaking requests one address may make at once before the rate applies",
  },
  {
    env: "ZANFARA_ROOMS_SEATS_PER_ADDRESS",
    key: "seatsPerAddress",
    kind: "int",
    fallback: "2",
    min: 1,
    max: 100000,
    help: "seats reserved and not yet taken that one address may hold at once",
  },
  {
    env: "ZANFARA_ROOMS_RELAY_BATCH_MS",
    key: "relayBatchMs",
    kind: "int",
    fallback: "0",
    min: 0,
    max: 40,
    help: "milliseconds relays to one client are held to leave in one write (0: one event loop turn)",
  },
  {
    env: "ZANFARA_ROOMS_TRUSTED_PROXIES",
    key: "trustedProxies",
    kind: "addresses",
    fallback: "",
    help: "comma-separated addresses of reverse proxies whose X-Forwarded-For names the client for the limits per address (e.g. 127.0.0.1 behind a web server on this machine)",
  },
];

/// The text of `--help`.
export function helpText(): string {
  const lines = [
    "zanfara room server: private online rooms (room name game_room) on colyseus 0.16",
    "",
    "usage: npm start            (or: node dist/main.js)",
    "       node dist/main.js --help",
    "",
    "settings (environment variables):",
  ];
  for (const s of kSpecs)
    lines.push(`  ${s.env.padEnd(34)} ${s.help} (default: ${s.fallback === "" ? "empty" : s.fallback})`);
  return lines.join("\n") + "\n";
}

/// Reads every setting from `env`; throws an Error naming the first bad variable.
export function readSettings(env: NodeJS.ProcessEnv): Settings {
  const out: Record<string, unknown> = {};
  for (const s of kSpecs) {
    const raw = (env[s.env] ?? "").trim();
    const text = raw === "" ? s.fallback : raw;
    if (s.kind === "string") {
      out[s.key] = text;
    } else if (s.kind === "addresses") {
      try {
        out[s.key] = parseTrustedProxies(text);
      } catch (e) {
        throw new Error(`${s.env}: ${(e as Error).message}`);
      }
    } else if (s.kind === "floats") {
      if (text !== "float32" && text !== "float64") throw new Error(`${s.env}: '${text}' is not float32 or float64`);
      out[s.key] = text;
    } else if (s.kind === "level") {
      if (!isLogLevel(text)) throw new Error(`${s.env}: '${text}' is not one of debug, info, warn, error`);
      out[s.key] = text;
    } else {
      const value = Number(text);
      const bad =
        !Number.isFinite(value) ||
        (s.kind === "int" && !Number.isInteger(value)) ||
        (s.min !== undefined && value < s.min) ||
        (s.max !== undefined && value > s.max);
      if (bad)
        throw new Error(
          `${s.env}: '${text}' is not a ${s.kind === "int" ? "whole number" : "number"} from ${s.min} to ${s.max}`,
        );
      out[s.key] = value;
    }
  }
  const settings = out as unknown as Settings;
  if (settings.redisUrl !== "" && !/^rediss?:\/\//.test(settings.redisUrl)) {
    throw new Error(`ZANFARA_ROOMS_REDIS_URL: '${settings.redisUrl}' does not start with redis:// or rediss://`);
  }
  return settings;
}
