// The framework's own log lines, written through ours. Its errors for frames it cannot decode
// come with a stack trace each (a client can send thousands); here each kind of error (its
// first line) is written once per interval, with the count of the ones held back.

import { performance } from "node:perf_hooks";
import { log } from "./log";

export const FRAMEWORK_ERROR_INTERVAL_MS = 10_000;

function text(args: unknown[]): string {
  return args.map((a) => (a instanceof Error ? (a.stack ?? a.message) : String(a))).join(" ");
}

export class FrameworkLog {
  private readonly kinds = new Map<string, { lastLineMs: number; since: number }>();

  debug(...args: unknown[]): void {
    log.debug(`framework: ${text(args)}`);
  }

  trace(...args: unknown[]): void {
    log.debug(`framework: ${text(args)}`);
  }

  info(...args: unknown[]): void {
    log.info(`framework: ${text(args)}`);
  }

  warn(...args: unknown[]): void {
    log.warn(`framework: ${text(args)}`);
  }

  error(...args: unknown[]): void {
    const all = text(args);
    const kind = all.split("\n", 1)[0];
    const now = performance.now();
    const entry = this.kinds.get(kind);
    if (entry && now - entry.lastLineMs < FRAMEWORK_ERROR_INTERVAL_MS) {
      entry.since += 1;
      return;
    }
    const held = entry && entry.since > 0 ? ` (and ${entry.since} more since the last line)` : "";
    log.error(`framework: ${kind}${held}`);
    log.debug(`framework: ${all}`);
    this.kinds.set(kind, { lastLineMs: now, since: 0 });
  }
}
