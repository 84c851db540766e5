// Checks of what clients send. Every message passes through one of these before the room
// looks at it; a payload that fails gives a reason text (for the debug log) and changes
// nothing. Nothing here throws on any input.

import type { Team } from "./pitch";

export const BALL_SNAPSHOT_LENGTH = 11;
export const PLAYER_SNAPSHOT_LENGTH = 8;
/// Snapshots may carry extra numbers (ignored), but not without bound.
export const kMaxSnapshotLength = 32;
/// Longest session id, player id or animation name the room accepts.
export const kMaxIdLength = 64;
export const kMaxUsernameLength = 24;

export type Checked<T> = { ok: true; value: T } | { ok: false; reason: string };

const fail = (reason: string): { ok: false; reason: string } => ({ ok: false, reason });
const pass = <T>(value: T): { ok: true; value: T } => ({ ok: true, value });

export function isRecord(payload: unknown): payload is Record<string, unknown> {
  return typeof payload === "object" && payload !== null && !Array.isArray(payload) && !(payload instanceof Uint8Array);
}

/// Messages without fields: an empty record, or no payload at all (both are what clients send).
export function checkEmpty(payload: unknown): Checked<null> {
  if (payload === undefined || payload === null || isRecord(payload)) return pass(null);
  return fail("expected an empty record");
}

function field(payload: unknown, key: string): Checked<unknown> {
  if (!isRecord(payload)) return fail("payload is not a record");
  if (!(key in payload)) return fail(`missing key '${key}'`);
  return pass(payload[key]);
}

export function checkString(payload: unknown, key: string, maxLength: number = kMaxIdLength): Checked<string> {
  const f = field(payload, key);
  if (!f.ok) return f;
  if (typeof f.value !== "string") return fail(`'${key}' is not a string`);
  if (f.value.length > maxLength) return fail(`'${key}' is longer than ${maxLength}`);
  return pass(f.value);
}

export function checkBoolean(payload: unknown, key: string): Checked<boolean> {
  const f = field(payload, key);
  if (!f.ok) return f;
  if (typeof f.value !== "boolean") return fail(`'${key}' is not a boolean`);
  return pass(f.value);
}

/// An integer out of a fixed set of allowed values.
export function checkIntIn(payload: unknown, key: string, allowed: readonly number[]): Checked<number> {
  const f = field(payload, key);
  if (!f.ok) return f;
  if (typeof f.value !== "number" || !Number.isInteger(f.value)) return fail(`'${key}' is not an integer`);
  if (!allowed.includes(f.value)) return fail(`'${key}' = ${f.value} is not one of ${allowed.join(", ")}`);
  return pass(f.value);
}

export function checkTeam(payload: unknown, key: string): Checked<Team> {
  const f = checkString(payload, key);
  if (!f.ok) return f;
  if (f.value !== "Red" && f.value !== "Blue") return fail(`'${key}' is not "Red" or "Blue"`);
  return pass(f.value);
}

/// A snapshot array `a` of at least `length` finite numbers; only the first `length` are kept.
export function checkSnapshot(payload: unknown, length: number): Checked<number[]> {
  const f = field(payload, "a");
  if (!f.ok) return f;
  const a: unknown = f.value;
  if (!Array.isArray(a)) return fail("'a' is not an array");
  if (a.length < length) return fail(`'a' has ${a.length} numbers, needs ${length}`);
  if (a.length > kMaxSnapshotLength) return fail(`'a' has ${a.length} numbers, more than ${kMaxSnapshotLength}`);
  const out = new Array<number>(length);
  for (let k = 0; k < length; k++) {
    const v: unknown = a[k];
    if (typeof v !== "number" || !Number.isFinite(v)) return fail(`'a[${k}]' is not a finite number`);
    out[k] = v;
  }
  return pass(out);
}

/// The user name from the join options: trimmed, printable, bounded; a default when absent.
export function cleanUsername(options: unknown): string {
  const raw = isRecord(options) && typeof options.username === "string" ? options.username : "";
  // eslint-disable-next-line no-control-regex
  const printable = raw.replace(/[\u0000-\u001f\u007f]/g, "").trim();
  return printable.length === 0 ? "Player" : printable.slice(0, kMaxUsernameLength);
}
