// How many rooms of 8 clients one server process on one core holds with every client sending
// "p" at 20 per second (and each room's author "bp" at 20 per second), measuring the relay
// latency from send to arrival at each other client, and the server's memory per room.
//
//   node bench/capacity.js [--cpu N] [--step ROOMS] [--max ROOMS] [--seconds S] [--workers W]
//                          [--profile DIR] [--dist DIR] [--spread]
//                          (npm run build first: it runs dist/)
//
// The server is pinned to one core with taskset; the clients run in W worker processes on the
// other cores. A level passes while the 99th percentile stays under 50 ms.
//
// Each worker sends in five slices of its 50 ms period. By default a room's clients share a
// slice (and each author sends "bp" in the first), so every receiver gets its room's snapshots
// in one or two bursts a period; --spread puts the clients of a room in different slices, as
// players whose games run unsynchronised would be, so the snapshots reach each receiver in
// five or six bursts a period.

const { spawn, fork } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { Client } = require("colyseus.js");

const kClientsPerRoom = 8;
const kRateHz = 20;
const kLatencyTargetMs = 50;

function arg(name, fallback) {
  const i = process.argv.indexOf("--" + name);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
}

// ---- worker: plays rooms and measures latencies ----------------------------------------------

async function worker() {
  const url = process.argv[3];
  const spread = process.argv[4] === "spread";
  const rooms = []; // arrays of 8 colyseus rooms
  const sent = new Map(); // "sessionId:seq" -> send time (ms)
  // Each client stands where the room placed it (the room believes nothing else) and numbers
  // its snapshots in the yaw, which the room relays unchanged (0..3599, exact in a float32).
  const placed = new Map(); // sessionId -> {x, z}
  const seqs = new Map(); // sessionId -> next seq
  let latencies = [];
  let measuring = false;

  async function addRoom() {
    const clients = [];
    const onP = (m) => {
      if (!measuring) return;
      const t = sent.get(`${m.i}:${m.a[6]}`);
      if (t !== undefined) latencies.push(performance.now() - t);
    };
    const setup = (r) => {
      r.onMessage("p", onP);
      r.onMessage("*", () => {});
      r.onMessage("respawn", (m) => {
        if (m.sessionId !== r.sessionId) return;
        placed.set(r.sessionId, { x: m.position.x, z: m.position.z });
        r.send("spawned", {});
      });
      return r;
    };
    const first = setup(await new Client(url).create("game_room", { username: "B0" }));
    first.send("setTeamMode", { teamMode: 2 });
    await new Promise((r) => setTimeout(r, 100));
    clients.push(first);
    for (let k = 1; k < kClientsPerRoom; k++)
      clients.push(setup(await new Client(url).joinById(first.roomId, { username: "B" + k })));
    first.send("start", {});
    rooms.push(clients);
  }

  // One timer for all clients of this worker, spreading the sends over the 50 ms period.
  const period = 1000 / kRateHz;
  let phase = 0;
  setInterval(() => {
    const now = performance.now();
    const all = rooms.flat();
    const slice = Math.ceil(all.length / 5);
    const from = phase * slice;
    const senders = spread
      ? rooms.flatMap((room, n) => room.filter((_, k) => (n + k) % 5 === phase))
      : all.slice(from, from + slice);
    for (const r of senders) {
      const seq = ((seqs.get(r.sessionId) ?? 0) + 1) % 3600;
      seqs.set(r.sessionId, seq);
      const at = placed.get(r.sessionId) ?? { x: 0, z: 0 };
      sent.set(`${r.sessionId}:${seq}`, now);
      r.send("p", { a: [at.x, 0, at.z, 1, 0, 0, seq, now / 1000] });
    }
    if (phase === 0) for (const room of rooms) room[0].send("bp", { a: [0, 0.22, 0, 0, 0, 0, 0, 0, 0, 1, now / 1000] });
    phase = (phase + 1) % 5;
    if (sent.size > 200_000) for (const k of [...sent.keys()].slice(0, 100_000)) sent.delete(k);
  }, period / 5);

  process.on("message", async (msg) => {
    if (msg.cmd === "add") {
      for (let k = 0; k < msg.rooms; k++) await addRoom();
      process.send({ done: "add" });
    } else if (msg.cmd === "measure") {
      latencies = [];
      measuring = true;
      setTimeout(() => {
        measuring = false;
        process.send({ done: "measure", latencies });
      }, msg.ms);
    } else if (msg.cmd === "quit") {
      for (const r of rooms.flat()) r.leave(true);
      setTimeout(() => process.exit(0), 300);
    }
  });
  process.send({ ready: true });
}

// ---- parent: server, workers, levels ---------------------------------------------------------

function cpuSeconds(pid) {
  const t = cpuTimes(pid);
  return t.user + t.system;
}

// User and system processor seconds of a process so far.
function cpuTimes(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return { user: Number(fields[11]) / 100, system: Number(fields[12]) / 100 }; // clock ticks
}

// The read and write system calls a process has made so far (/proc/PID/io).
function syscalls(pid) {
  const io = Object.fromEntries(
    fs
      .readFileSync(`/proc/${pid}/io`, "utf8")
      .trim()
      .split("\n")
      .map((l) => l.split(": ")),
  );
  return { reads: Number(io.syscr), writes: Number(io.syscw) };
}

// How often the process was taken off its core while it could have run (other processes on
// that core): a level that fails with many of these failed for the machine, not the server.
function preemptions(pid) {
  const line = fs
    .readFileSync(`/proc/${pid}/status`, "utf8")
    .split("\n")
    .find((l) => l.startsWith("nonvoluntary_ctxt_switches:"));
  return Number(line.split(/\s+/)[1]);
}

function rssMiB(pid) {
  const line = fs
    .readFileSync(`/proc/${pid}/status`, "utf8")
    .split("\n")
    .find((l) => l.startsWith("VmRSS:"));
  return Number(line.split(/\s+/)[1]) / 1024;
}

function ask(child, msg, done) {
  return new Promise((resolve) => {
    const on = (m) => {
      if (m.done === done) {
        child.off("message", on);
        resolve(m);
      }
    };
    child.on("message", on);
    child.send(msg);
  });
}

async function parent() {
  const cpu = arg("cpu", os.cpus().length - 1);
  const step = arg("step", 20);
  const max = arg("max", 160);
  const seconds = arg("seconds", 8);
  const workers = arg("workers", 4);
  // --profile DIR: the server writes a V8 processor profile there when it stops.
  const profileAt = process.argv.indexOf("--profile");
  const profileArgs = profileAt > 0 ? ["--cpu-prof", "--cpu-prof-dir", process.argv[profileAt + 1]] : [];
  // --dist DIR: another build of the server (say, a copy of dist/ from an earlier commit).
  const distAt = process.argv.indexOf("--dist");
  const dist = distAt > 0 ? path.resolve(process.argv[distAt + 1]) : path.join(__dirname, "..", "dist");
  require("tsx/cjs"); // the test helpers are TypeScript
  const { freePort } = require("../test/helpers");
  const port = await freePort();
  const server = spawn("taskset", ["-c", String(cpu), process.execPath, ...profileArgs, path.join(dist, "main.js")], {
    env: {
      ...process.env,
      ZANFARA_ROOMS_PORT: String(port),
      ZANFARA_ROOMS_HOST: "127.0.0.1",
      ZANFARA_ROOMS_LOG_LEVEL: "warn",
      ZANFARA_ROOMS_MATCH_SECONDS: "3600",
      ZANFARA_ROOMS_COUNTDOWN_SECONDS: "0",
      // Every bench client comes from 127.0.0.1.
      ZANFARA_ROOMS_MATCHMAKING_PER_SECOND: "10000",
      ZANFARA_ROOMS_MATCHMAKING_BURST: "100000",
      ZANFARA_ROOMS_SEATS_PER_ADDRESS: "100000",
      ...(process.env.ZANFARA_ROOMS_RELAY_BATCH_MS
        ? { ZANFARA_ROOMS_RELAY_BATCH_MS: process.env.ZANFARA_ROOMS_RELAY_BATCH_MS }
        : {}),
    },
    stdio: ["ignore", "inherit", "inherit"],
  });
  await new Promise((r) => setTimeout(r, 1500));
  const baseRss = rssMiB(server.pid);
  const url = `ws://127.0.0.1:${port}`;
  const others = [...Array(os.cpus().length).keys()].filter((c) => c !== cpu).join(",");
  const kids = [];
  for (let w = 0; w < workers; w++) {
    const mode = process.argv.includes("--spread") ? "spread" : "together";
    const child = fork(__filename, ["--worker", url, mode], { execArgv: [], stdio: "inherit" });
    spawn("taskset", ["-p", "-c", others, String(child.pid)], { stdio: "ignore" });
    await new Promise((r) => child.once("message", r));
    kids.push(child);
  }
  console.log(
    `server pinned to cpu ${cpu}; ${workers} client workers${process.argv.includes("--spread") ? " (rooms spread over the send slices)" : ""}; load average ${os
      .loadavg()
      .map((x) => x.toFixed(1))
      .join(" ")}; ${os.cpus().length} cpus`,
  );
  console.log(
    "rooms clients  p50 ms  p99 ms  max ms  server cpu % (system)  server RSS MiB  MiB/room  reads/s  writes/s  preempted/s  busiest client worker cpu %",
  );
  let rooms = 0;
  let passed = 0;
  try {
    while (rooms < max) {
      const per = Math.ceil(step / workers);
      await Promise.all(kids.map((k) => ask(k, { cmd: "add", rooms: per }, "add")));
      rooms += per * workers;
      await new Promise((r) => setTimeout(r, 1500));
      const c0 = cpuSeconds(server.pid);
      const sys0 = cpuTimes(server.pid).system;
      const s0 = syscalls(server.pid);
      const p0 = preemptions(server.pid);
      const k0 = kids.map((k) => cpuSeconds(k.pid));
      const t0 = Date.now();
      const results = await Promise.all(kids.map((k) => ask(k, { cmd: "measure", ms: seconds * 1000 }, "measure")));
      const wall = (Date.now() - t0) / 1000;
      const busy = ((cpuSeconds(server.pid) - c0) / wall) * 100;
      const s1 = syscalls(server.pid);
      const systemShare = ((cpuTimes(server.pid).system - sys0) / wall) * 100;
      const preemptedPerSecond = (preemptions(server.pid) - p0) / wall;
      const readsPerSecond = (s1.reads - s0.reads) / wall;
      const writesPerSecond = (s1.writes - s0.writes) / wall;
      const clientBusy = Math.max(...kids.map((k, i) => ((cpuSeconds(k.pid) - k0[i]) / wall) * 100));
      const all = results.flatMap((r) => r.latencies).sort((x, y) => x - y);
      const at = (q) => all[Math.min(all.length - 1, Math.floor(q * all.length))] ?? NaN;
      const rss = rssMiB(server.pid);
      console.log(
        `${String(rooms).padStart(5)} ${String(rooms * kClientsPerRoom).padStart(7)} ${at(0.5).toFixed(1).padStart(7)} ${at(0.99).toFixed(1).padStart(7)} ${at(1).toFixed(1).padStart(7)} ${busy.toFixed(0).padStart(13)} ${("(" + systemShare.toFixed(0) + ")").padStart(8)} ${rss.toFixed(0).padStart(15)} ${((rss - baseRss) / rooms).toFixed(2).padStart(9)} ${readsPerSecond.toFixed(0).padStart(8)} ${writesPerSecond.toFixed(0).padStart(9)} ${preemptedPerSecond.toFixed(0).padStart(12)} ${clientBusy.toFixed(0).padStart(28)}`,
      );
      if (at(0.99) > kLatencyTargetMs) break;
      passed = rooms;
    }
    console.log(`held with p99 under ${kLatencyTargetMs} ms: ${passed} rooms (${passed * kClientsPerRoom} clients)`);
  } finally {
    await Promise.all(kids.map((k) => new Promise((r) => (k.once("exit", r), k.send({ cmd: "quit" })))));
    server.kill("SIGTERM");
  }
}

if (process.argv[2] === "--worker") worker();
else
  parent().then(
    () => process.exit(0),
    (e) => (console.error(e), process.exit(1)),
  );
