// The reference for the HTTP layer: a plain Node server that answers every request with the
// JSON get_version answers, on one process or a cluster of WORKERS processes.
//   node node_reference.js PORT [WORKERS]
"use strict";
const cluster = require("node:cluster");
const http = require("node:http");

const port = Number(process.argv[2]);
const workers = Number(process.argv[3] || "1");
const answer = JSON.stringify({ success: true, version: "0.1.0", min_version: "0.1.0" });

if (workers > 1 && cluster.isPrimary) {
  for (let i = 0; i < workers; i++) cluster.fork();
} else {
  http
    .createServer((req, res) => {
      req.resume();
      req.on("end", () => {
        res.writeHead(200, { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(answer) });
        res.end(answer);
      });
    })
    .listen(port, "127.0.0.1");
}
