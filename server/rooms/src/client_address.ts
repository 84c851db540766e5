// The address a request comes from, as the limits per address count it. Behind a reverse proxy
// (the web server that serves the game's page and passes /rooms/ on) every request arrives from
// the proxy's address, so all of its players would share one address's budget: for a peer that
// is a trusted proxy, the client is the last address of X-Forwarded-For that is not a trusted
// proxy itself (a proxy appends the address it saw; what a client wrote in the header is to the
// left and is never believed). Anyone else's header is ignored.

import type { IncomingMessage } from "node:http";
import { isIP } from "node:net";

/// "::ffff:127.0.0.1" and "127.0.0.1" are one peer.
export function plainAddress(address: string): string {
  const mapped = /^::ffff:(\d+\.\d+\.\d+\.\d+)$/i.exec(address);
  return (mapped ? mapped[1] : address).toLowerCase();
}

/// Reads a comma-separated list of proxy addresses; throws naming the first that is no IP address.
export function parseTrustedProxies(text: string): Set<string> {
  const out = new Set<string>();
  for (const part of text.split(",")) {
    const address = part.trim();
    if (address === "") continue;
    if (isIP(address) === 0) throw new Error(`'${address}' is not an IP address`);
    out.add(plainAddress(address));
  }
  return out;
}

export function clientAddress(req: Pick<IncomingMessage, "socket" | "headers">, trusted: ReadonlySet<string>): string {
  const peer = plainAddress(req.socket.remoteAddress ?? "");
  if (!trusted.has(peer)) return peer;
  const header = req.headers["x-forwarded-for"];
  const text = Array.isArray(header) ? header.join(",") : (header ?? "");
  const hops = text
    .split(",")
    .map((h) => h.trim())
    .filter((h) => h !== "");
  for (let k = hops.length - 1; k >= 0; --k) {
    if (isIP(hops[k]) === 0) return peer; // a proxy of ours writes addresses only: not one of ours
    const hop = plainAddress(hops[k]);
    if (!trusted.has(hop)) return hop;
  }
  return hops.length > 0 ? plainAddress(hops[0]) : peer;
}
