// The matchmaking HTTP routes (create, join by code, reconnect) as the framework serves them,
// with limits in front: a body must state its length and stay within a few kilobytes (it is
// refused before a byte of it is buffered), and each address has a budget of requests, so
// nobody guesses invite codes by the thousand a second. A refusal is a plain HTTP answer with
// the framework's JSON error body ({code, error}) and a reason a person can read.

import type { IncomingMessage, Server, ServerResponse } from "node:http";
import { performance } from "node:perf_hooks";
import { clientAddress } from "./client_address";
import { log } from "./log";
import { RateSpec, TokenBucket } from "./rate_limit";

export interface MatchmakingLimits {
  maxBodyBytes: number;
  perAddress: RateSpec;
  /// Proxies whose X-Forwarded-For names the client (client_address.ts).
  trustedProxies?: ReadonlySet<string>;
}

/// Error codes of the refusals, beside the framework's own 42xx matchmaking codes.
export const ERROR_TOO_MANY_REQUESTS = 4290;
export const ERROR_BODY_TOO_LARGE = 4130;
export const ERROR_LENGTH_REQUIRED = 4110;
/// Addresses remembered before the idle ones are forgotten.
const kPruneAbove = 10_000;
const kIdleMs = 60_000;
const kNoProxies: ReadonlySet<string> = new Set();

export class MatchmakingGuard {
  private readonly budgets = new Map<string, { bucket: TokenBucket; lastMs: number }>();

  constructor(private readonly limits: MatchmakingLimits) {}

  /// Puts the guard in front of `server`'s request handlers (the framework's among them: call
  /// this after the framework attached its routes).
  install(server: Server): void {
    const handlers = server.listeners("request").slice() as ((req: IncomingMessage, res: ServerResponse) => void)[];
    server.removeAllListeners("request");
    server.on("request", (req: IncomingMessage, res: ServerResponse) => {
      if (!this.admit(req, res)) return;
      for (const handler of handlers) handler.call(server, req, res);
    });
  }

  /// True when the request may go on to the framework; otherwise it has been answered.
  admit(req: IncomingMessage, res: ServerResponse): boolean {
    if (req.method !== "POST" || !(req.url ?? "").includes("/matchmake")) return true;
    const address = clientAddress(req, this.limits.trustedProxies ?? kNoProxies);
    if (!this.take(address, performance.now())) {
      return this.refuse(
        req,
        res,
        429,
        ERROR_TOO_MANY_REQUESTS,
        "Too many matchmaking requests from this address: wait a few seconds and try again.",
        address,
      );
    }
    if (req.headers["transfer-encoding"] !== undefined || req.headers["content-length"] === undefined) {
      return this.refuse(req, res, 411, ERROR_LENGTH_REQUIRED, "A matchmaking request must state its length.", address);
    }
    const length = Number(req.headers["content-length"]);
    if (!Number.isInteger(length) || length > this.limits.maxBodyBytes) {
      return this.refuse(
        req,
        res,
        413,
        ERROR_BODY_TOO_LARGE,
        `A matchmaking request may carry at most ${this.limits.maxBodyBytes} bytes.`,
        address,
      );
    }
    return true;
  }

  private take(address: string, nowMs: number): boolean {
    let entry = this.budgets.get(address);
    if (!entry) {
      if (this.budgets.size >= kPruneAbove) this.prune(nowMs);
      entry = { bucket: new TokenBucket(this.limits.perAddress, nowMs), lastMs: nowMs };
      this.budgets.set(address, entry);
    }
    entry.lastMs = nowMs;
    return entry.bucket.take(nowMs);
  }

  private prune(nowMs: number): void {
    for (const [address, entry] of this.budgets) if (nowMs - entry.lastMs > kIdleMs) this.budgets.delete(address);
  }

  private refuse(
    req: IncomingMessage,
    res: ServerResponse,
    status: number,
    code: number,
    error: string,
    address: string,
  ): false {
    log.debug(`rooms: refused a matchmaking request from ${address}: ${error}`);
    const body = JSON.stringify({ code, error });
    res.writeHead(status, {
      "Content-Type": "application/json",
      "Content-Length": Buffer.byteLength(body),
      "Access-Control-Allow-Origin": "*",
      "Retry-After": "1",
      Connection: "close",
    });
    // The body is never read: the connection closes once the answer is out.
    res.end(body, () => req.socket.destroy());
    return false;
  }
}
