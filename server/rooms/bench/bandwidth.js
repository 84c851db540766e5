// Downstream bytes per client in a 4v4 room where every client sends "p" at 20 per second and
// the ball's simulator sends "bp" at 20 per second, next to the floor: the msgpack payloads
// of those messages with the protocol's keys and float32 numbers, and nothing
// else (no frame header, no state patches, no pings).
//
//   node bench/bandwidth.js [seconds]        (runs the server from its sources)

require("tsx/cjs"); // the test helpers are TypeScript
const { Client } = require("colyseus.js");
const { pack } = require("@colyseus/msgpackr");
const { startServer, waitState, record } = require("../test/helpers");

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const kClients = 8;
const kRateHz = 20;

/// Payload bytes of a message as the game's wire format needs them: a msgpack map with the
/// protocol's keys, every number a float32 (5 bytes in msgpack).
function floorBytes(fields) {
  let bytes = 1; // fixmap header
  for (const [key, value] of Object.entries(fields)) {
    bytes += 1 + key.length;
    if (typeof value === "string") bytes += 1 + Buffer.byteLength(value);
    else bytes += 1 + 5 * value.length;
  }
  return bytes;
}

async function main() {
  const seconds = Number(process.argv[2] ?? 10);
  const server = await startServer({ ZANFARA_ROOMS_COUNTDOWN_SECONDS: "0", ZANFARA_ROOMS_MATCH_SECONDS: "3600" });
  try {
    const placed = new Map();
    const listen = (r) => {
      record(r).on("respawn", (m) => {
        if (m.sessionId !== r.sessionId) return;
        placed.set(r.sessionId, m.position);
        r.send("spawned", {});
      });
      return r;
    };
    const rooms = [listen(await new Client(server.url).create("game_room", { username: "U0" }))];
    rooms[0].send("setTeamMode", { teamMode: 2 });
    await waitState(rooms[0], (s) => s.maxTeamSize === 4);
    for (let k = 1; k < kClients; k++)
      rooms.push(listen(await new Client(server.url).joinById(rooms[0].roomId, { username: "U" + k })));
    await waitState(rooms[0], (s) => s.players.size === kClients);
    rooms[0].send("start", {});
    await waitState(rooms[0], (s) => [...s.players.values()].every((p) => p.canMove), "in play");

    const t0 = Date.now();
    const clock = () => (Date.now() - t0) / 1000;
    // Everybody runs round a circle of radius 1 about where the room placed them (6 units/s:
    // the room believes it), and the ball rolls round the centre spot.
    const timer = setInterval(() => {
      const t = clock();
      const c = Math.cos(6 * t);
      const s = Math.sin(6 * t);
      for (const r of rooms) {
        const at = placed.get(r.sessionId) ?? { x: 0, z: 0 };
        r.send("p", { a: [at.x + c, 0, at.z + s, -s, 0, c, 123.4, t] });
      }
      rooms[0].send("bp", { a: [c, 0.22, s, -6 * s, 0, 6 * c, 0.1, 0.2, 0.3, 0.9, t] });
    }, 1000 / kRateHz);
    await sleep(2000); // warm-up
    const socketOf = (r) => r.connection.transport.ws._socket;
    const before = rooms.map((r) => socketOf(r).bytesRead);
    const start = Date.now();
    await sleep(seconds * 1000);
    const elapsed = (Date.now() - start) / 1000;
    const perClient = rooms.map((r, k) => (socketOf(r).bytesRead - before[k]) / elapsed);
    clearInterval(timer);

    const sessionId = rooms[1].sessionId;
    const pFloor = floorBytes({ i: sessionId, a: new Array(8).fill(0) });
    const bpFloor = floorBytes({ a: new Array(11).fill(0) });
    const rawP = 8 * 4 + sessionId.length;
    const rawBp = 11 * 4;
    // A client that does not simulate the ball receives 7 players' "p" and the ball's "bp".
    const floor = (kClients - 1) * kRateHz * pFloor + kRateHz * bpFloor;
    const raw = (kClients - 1) * kRateHz * rawP + kRateHz * rawBp;
    const receivers = perClient.slice(1);
    const mean = receivers.reduce((x, y) => x + y, 0) / receivers.length;
    const framework =
      (kClients - 1) * kRateHz * (3 + pack({ i: sessionId, a: [0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5] }).length) +
      kRateHz * (4 + pack({ a: new Array(11).fill(0.5) }).length);
    console.log(`4v4 room, ${kClients} clients, "p" and "bp" at ${kRateHz}/s, ${elapsed.toFixed(1)} s measured`);
    console.log(
      `downstream per non-simulating client: ${mean.toFixed(0)} B/s (TCP payload: WebSocket frames, state patches, pings)`,
    );
    console.log(
      `floor (msgpack payloads with float32 numbers): ${floor} B/s  -> ${((mean / floor - 1) * 100).toFixed(1)} % above`,
    );
    console.log(
      `raw data only (float32 numbers + session id): ${raw} B/s  -> ${((mean / raw - 1) * 100).toFixed(1)} % above`,
    );
    console.log(`the framework's own encoder (float64 numbers) would need ${framework} B/s before frame headers`);
    for (const r of rooms) r.leave(true);
    await sleep(200);
  } finally {
    await server.stop();
  }
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(e);
    process.exit(1);
  },
);
