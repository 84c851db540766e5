// A long run on loopback: R rooms of 8 clients (20 and 30 minutes by default), every client
// sending "p" at 20/s and each room's author "bp" at 20/s, as in bench/capacity.js. Every
// interval it prints the server's memory and processor use, the disconnects so far and the
// relay latency percentiles of that interval; at the end the same over the whole run.
//
//   node bench/soak.js [--rooms R] [--minutes M] [--interval SECONDS]   (npm run build first)

const { spawn } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
require("tsx/cjs"); // the test helpers are TypeScript
const { Client } = require("colyseus.js");
const { freePort } = require("../test/helpers");

const kClientsPerRoom = 8;
const kRateHz = 20;

function arg(name, fallback) {
  const i = process.argv.indexOf("--" + name);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
}

function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100; // utime + stime in clock ticks
}

function rssMiB(pid) {
  const line = fs
    .readFileSync(`/proc/${pid}/status`, "utf8")
    .split("\n")
    .find((l) => l.startsWith("VmRSS:"));
  return Number(line.split(/\s+/)[1]) / 1024;
}

const percentile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? NaN;

async function main() {
  const roomsWanted = arg("rooms", 20);
  const minutes = arg("minutes", 30);
  const interval = arg("interval", 60);
  const port = await freePort();
  const server = spawn(process.execPath, [path.join(__dirname, "..", "dist", "main.js")], {
    env: {
      ...process.env,
      ZANFARA_ROOMS_PORT: String(port),
      ZANFARA_ROOMS_MATCH_SECONDS: "3600",
      ZANFARA_ROOMS_COUNTDOWN_SECONDS: "0",
      ZANFARA_ROOMS_MATCHMAKING_PER_SECOND: "10000",
      ZANFARA_ROOMS_MATCHMAKING_BURST: "100000",
      ZANFARA_ROOMS_SEATS_PER_ADDRESS: "100000",
    },
    stdio: ["ignore", "pipe", "inherit"],
  });
  // Info lines (rooms made, refusals summarised) are kept for the end of the run.
  let serverLog = "";
  await new Promise((resolve) =>
    server.stdout.on("data", (d) => {
      serverLog += String(d);
      if (serverLog.includes("rooms: listening")) resolve();
    }),
  );
  const url = `ws://127.0.0.1:${port}`;
  const sent = new Map();
  const placed = new Map();
  const seqs = new Map();
  let latencies = [];
  const all = [];
  let disconnects = 0;
  let stopping = false;
  const setup = (r) => {
    r.onMessage("p", (m) => {
      const t = sent.get(`${m.i}:${m.a[6]}`);
      if (t !== undefined) latencies.push(performance.now() - t);
    });
    r.onMessage("*", () => {});
    r.onMessage("respawn", (m) => {
      if (m.sessionId !== r.sessionId) return;
      placed.set(r.sessionId, { x: m.position.x, z: m.position.z });
      r.send("spawned", {});
    });
    r.onLeave((code) => {
      if (!stopping) {
        disconnects += 1;
        console.log(`disconnect: ${r.sessionId} closed with ${code}`);
      }
    });
    return r;
  };
  const authors = [];
  for (let k = 0; k < roomsWanted; k++) {
    const first = setup(await new Client(url).create("game_room", { username: "S0" }));
    first.send("setTeamMode", { teamMode: 2 });
    await new Promise((r) => setTimeout(r, 50));
    all.push(first);
    authors.push(first);
    for (let c = 1; c < kClientsPerRoom; c++)
      all.push(setup(await new Client(url).joinById(first.roomId, { username: "S" + c })));
    first.send("start", {});
  }
  const period = 1000 / kRateHz;
  let phase = 0;
  const timer = setInterval(() => {
    const now = performance.now();
    const slice = Math.ceil(all.length / 5);
    for (const r of all.slice(phase * slice, phase * slice + slice)) {
      const seq = ((seqs.get(r.sessionId) ?? 0) + 1) % 3600;
      seqs.set(r.sessionId, seq);
      const at = placed.get(r.sessionId) ?? { x: 0, z: 0 };
      sent.set(`${r.sessionId}:${seq}`, now);
      r.send("p", { a: [at.x, 0, at.z, 1, 0, 0, seq, now / 1000] });
    }
    if (phase === 0) for (const a of authors) a.send("bp", { a: [0, 0.22, 0, 0, 0, 0, 0, 0, 0, 1, now / 1000] });
    phase = (phase + 1) % 5;
    if (sent.size > 400_000) for (const k of [...sent.keys()].slice(0, 200_000)) sent.delete(k);
  }, period / 5);

  console.log(
    `soak: ${roomsWanted} rooms x ${kClientsPerRoom} clients for ${minutes} min; load average ${os
      .loadavg()
      .map((x) => x.toFixed(1))
      .join(" ")}`,
  );
  console.log("minute  server RSS MiB  server cpu %  disconnects  relays  p50 ms  p99 ms  max ms");
  const everything = [];
  const t0 = Date.now();
  let c0 = cpuSeconds(server.pid);
  let w0 = Date.now();
  while (Date.now() - t0 < minutes * 60_000) {
    await new Promise((r) => setTimeout(r, interval * 1000));
    const c1 = cpuSeconds(server.pid);
    const w1 = Date.now();
    const sorted = latencies.sort((x, y) => x - y);
    for (let k = 0; k < sorted.length; k += 10) everything.push(sorted[k]); // a tenth, for the totals
    console.log(
      `${((w1 - t0) / 60000).toFixed(1).padStart(6)} ${rssMiB(server.pid).toFixed(0).padStart(15)} ${(((c1 - c0) / ((w1 - w0) / 1000)) * 100).toFixed(0).padStart(13)} ${String(disconnects).padStart(12)} ${String(sorted.length).padStart(7)} ${percentile(sorted, 0.5).toFixed(1).padStart(7)} ${percentile(sorted, 0.99).toFixed(1).padStart(7)} ${percentile(sorted, 1).toFixed(1).padStart(7)}`,
    );
    latencies = [];
    c0 = c1;
    w0 = w1;
  }
  everything.sort((x, y) => x - y);
  console.log(
    `whole run: disconnects ${disconnects}; relay latency p50 ${percentile(everything, 0.5).toFixed(1)} ms, p99 ${percentile(everything, 0.99).toFixed(1)} ms, p99.9 ${percentile(everything, 0.999).toFixed(1)} ms (a tenth of the samples)`,
  );
  const refusals = serverLog.split("\n").filter((l) => / refused /.test(l));
  console.log(
    `server lines about refusals: ${refusals.length}${refusals.length ? "\n" + refusals.slice(0, 5).join("\n") : ""}`,
  );
  stopping = true;
  clearInterval(timer);
  await Promise.all(all.map((r) => r.leave(true).catch(() => {})));
  server.kill("SIGTERM");
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(e);
    process.exit(1);
  },
);
