// Starts the room server: one process with in-memory presence, or one of several processes
// sharing rooms through Redis. Settings come from the environment (`--help` lists them).

import http from "node:http";
import { matchMaker, Server } from "@colyseus/core";
import { ConnectionRegistry, RoomTransport } from "./connections";
import { gameRoomWith } from "./game_room";
import { FrameworkLog } from "./framework_log";
import { MatchmakingGuard } from "./matchmaking_guard";
import { SeatLedger } from "./seat_ledger";
import { WriteBatcher } from "./write_batcher";
import { log, setLogLevel } from "./log";
import { helpText, readSettings, Settings } from "./settings";

/// The largest message a client may send; snapshots are under 100 bytes.
const kMaxPayloadBytes = 4096;
/// The largest matchmaking request body: the join options are a few names.
const kMaxMatchmakingBodyBytes = 4096;

/// The Redis URL without its password, for log lines.
function redacted(url: string): string {
  return url.replace(/\/\/([^@/]*)@/, "//***@");
}

async function listen(settings: Settings): Promise<Server> {
  const connections = new ConnectionRegistry(settings.trustedProxies);
  const httpServer = http.createServer();
  const transport = new RoomTransport({ maxPayload: kMaxPayloadBytes, server: httpServer }, connections);
  const logger = new FrameworkLog();
  let server: Server;
  if (settings.redisUrl !== "") {
    // Loaded only when asked for, so a one-process server needs no Redis client at all.
    const { RedisPresence } = await import("@colyseus/redis-presence");
    const { RedisDriver } = await import("@colyseus/redis-driver");
    server = new Server({
      transport,
      greet: false,
      logger,
      presence: new RedisPresence(settings.redisUrl),
      driver: new RedisDriver(settings.redisUrl),
      publicAddress: settings.publicAddress || undefined,
      // A room lives on the process that was asked to create it: the player's load balancer
      // already chose that process, and its address is the one the client holds.
      selectProcessIdToCreateRoom: () => Promise.resolve(matchMaker.processId),
    });
  } else {
    server = new Server({ transport, greet: false, logger, publicAddress: settings.publicAddress || undefined });
  }
  const rules = {
    matchSeconds: settings.matchSeconds,
    countdownSeconds: settings.countdownSeconds,
    goalPauseSeconds: settings.goalPauseSeconds,
    reconnectSeconds: settings.reconnectSeconds,
    patchRateMs: settings.patchRateMs,
    relayFloats: settings.relayFloats,
    seatSeconds: settings.seatSeconds,
  };
  const seatLedger = new SeatLedger(settings.seatsPerAddress, settings.seatSeconds * 1000);
  server.define(
    "game_room",
    gameRoomWith({
      rules,
      batcher: new WriteBatcher(connections, settings.relayBatchMs),
      seatLedger,
      connections,
      trustedProxies: settings.trustedProxies,
    }),
  );
  // In front of the framework's matchmaking routes, which it attached when the server was made.
  new MatchmakingGuard({
    maxBodyBytes: kMaxMatchmakingBodyBytes,
    perAddress: { ratePerSecond: settings.matchmakingPerSecond, burst: settings.matchmakingBurst },
    trustedProxies: settings.trustedProxies,
  }).install(httpServer);
  await server.listen(settings.port, settings.host);
  return server;
}

async function main(): Promise<void> {
  if (process.argv.includes("--help") || process.argv.includes("-h")) {
    process.stdout.write(helpText());
    return;
  }
  let settings: Settings;
  try {
    settings = readSettings(process.env);
  } catch (e) {
    process.stderr.write(`rooms: ${(e as Error).message}\n(see --help)\n`);
    process.exitCode = 2;
    return;
  }
  setLogLevel(settings.logLevel);
  await listen(settings);
  const scale = settings.redisUrl === "" ? "one process" : `Redis at ${redacted(settings.redisUrl)}`;
  log.info(`rooms: listening on ${settings.host}:${settings.port} (${scale}, process ${matchMaker.processId})`);
}

main().catch((e) => {
  log.error(`rooms: could not start: ${e instanceof Error ? (e.stack ?? e.message) : String(e)}`);
  process.exit(1);
});
