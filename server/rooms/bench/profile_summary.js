// Where the server's processor time goes, from a V8 profile (node --cpu-prof; see
// `bench/capacity.js --profile DIR`): self time by kind of work and the top functions.
//
//   node bench/profile_summary.js FILE.cpuprofile [top]

const fs = require("node:fs");

const kinds = [
  ["garbage collection", (f) => f.functionName === "(garbage collector)"],
  ["idle", (f) => f.functionName === "(idle)"],
  ["room checks and relays (src)", (f) => /\/dist\/|\/src\//.test(f.url) && !/node_modules/.test(f.url)],
  ["msgpack decoding and encoding", (f) => /msgpackr/.test(f.url)],
  ["schema patches", (f) => /@colyseus\/schema/.test(f.url)],
  ["WebSocket frames (ws)", (f) => /node_modules\/ws\//.test(f.url)],
  ["framework rooms and clients", (f) => /@colyseus\/(core|ws-transport)/.test(f.url)],
  [
    "socket writes and reads (node)",
    (f) =>
      /^node:(net|internal\/stream|internal\/net|stream|internal\/streams)|stream_base|writev|writeBuffer|writeUtf8String/.test(
        f.url + f.functionName,
      ),
  ],
  ["other node internals", (f) => /^node:/.test(f.url)],
  ["native and program", () => true],
];

function main() {
  const file = process.argv[2];
  const top = Number(process.argv[3] ?? 15);
  const profile = JSON.parse(fs.readFileSync(file, "utf8"));
  const self = new Map();
  const dt = new Map();
  for (let k = 0; k < profile.samples.length; k++) {
    const id = profile.samples[k];
    dt.set(id, (dt.get(id) ?? 0) + (profile.timeDeltas[k] ?? 0));
  }
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  let total = 0;
  const byKind = new Map();
  for (const [id, us] of dt) {
    const f = nodes.get(id).callFrame;
    total += us;
    const kind = kinds.find(([, test]) => test(f))[0];
    byKind.set(kind, (byKind.get(kind) ?? 0) + us);
    const key = `${f.functionName || "(anonymous)"} ${f.url.replace(/.*node_modules\//, "").replace(/.*\/(dist|src)\//, "$1/")}:${f.lineNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + us);
  }
  const busy = total - (byKind.get("idle") ?? 0);
  console.log(`profile ${(total / 1e6).toFixed(1)} s, busy ${(busy / 1e6).toFixed(1)} s`);
  console.log("kind of work                          share of busy time");
  for (const [kind, us] of [...byKind].sort((a, b) => b[1] - a[1])) {
    if (kind === "idle") continue;
    console.log(`${kind.padEnd(38)}${((100 * us) / busy).toFixed(1).padStart(6)} %`);
  }
  console.log(`top ${top} functions by self time`);
  for (const [key, us] of [...self].sort((a, b) => b[1] - a[1]).slice(0, top + 1)) {
    if (key.startsWith("(idle)")) continue;
    console.log(`${((100 * us) / busy).toFixed(1).padStart(6)} %  ${key}`);
  }
}

main();
