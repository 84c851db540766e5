// Checks of what clients send. Every message passes through one of these before the room
// looks at it; a payload that fails gives a reason text (for the debug log) and changes
// nothing. Nothing here throws on any input.

import { BALL_SNAPSHOT_LENGTH, PLAYER_SNAPSHOT_LENGTH } from "./generated/messages";
import { SIDES } from "./generated/sides";
import type { Team } from "./pitch";

export { BALL_SNAPSHOT_LENGTH, PLAYER_SNAPSHOT_LENGTH };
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
  const team = SIDES.find((side) => side === f.value);
  if (team === undefined) return fail(`'${key}' is not one of ${SIDES.join(", ")}`);
  return pass(team);
}

/// True when `v` stays a finite number once narrowed to float32, as the game reads it and the
/// relays send it (1e300 and 3.5e38 do not).
export function isFiniteFloat32(v: number): boolean {
  return Number.isFinite(Math.fround(v));
}

/// A snapshot array `a` of at least `length` numbers that are finite as float32s; only the
/// first `length` are kept.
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
    if (typeof v !== "number" || !isFiniteFloat32(v)) return fail(`'a[${k}]' is not a finite number`);
    out[k] = v;
  }
  return pass(out);
}

/// Control, format (zero-width, joiners, bidirectional overrides and isolates), surrogate,
/// private-use and line/paragraph separator characters: never shown as themselves, and able to
/// reorder or hide the text around them in another user's list.
const kHiddenCharacters = /[\p{Cc}\p{Cf}\p{Cs}\p{Co}\p{Zl}\p{Zp}]/gu;

/// Bounds of the numbers in a snapshot: a pitch of 48 x 30 with room around it, a ball no higher
/// than a kick lifts it, directions and rotations of unit length.
export const kSnapshotBounds = {
  halfLength: 40,
  halfWidth: 30,
  lowest: -5,
  highest: 40,
  unit: 1.01,
  yawDegrees: 3600,
};

/// The first of `a`'s numbers at `from`..`to` whose magnitude exceeds `limit`, or -1.
function firstBeyond(a: readonly number[], from: number, to: number, limit: number): number {
  for (let k = from; k < to; k++) if (Math.abs(a[k]) > limit) return k;
  return -1;
}

/// A position outside the space the game plays in, or else undefined.
function outsideThePitch(a: readonly number[]): string | undefined {
  const b = kSnapshotBounds;
  if (Math.abs(a[0]) > b.halfLength || Math.abs(a[2]) > b.halfWidth || a[1] < b.lowest || a[1] > b.highest) {
    return `position (${a[0]}, ${a[1]}, ${a[2]}) is outside the pitch`;
  }
  return undefined;
}

/// A player snapshot [x, y, z, dirX, dirY, dirZ, yaw, t] whose numbers are in their ranges.
export function checkPlayerSnapshot(payload: unknown): Checked<number[]> {
  const c = checkSnapshot(payload, PLAYER_SNAPSHOT_LENGTH);
  if (!c.ok) return c;
  const a = c.value;
  const outside = outsideThePitch(a);
  if (outside) return fail(outside);
  const k = firstBeyond(a, 3, 6, kSnapshotBounds.unit);
  if (k >= 0) return fail(`'a[${k}]' = ${a[k]} is not part of a direction`);
  if (Math.abs(a[6]) > kSnapshotBounds.yawDegrees) return fail(`'a[6]' = ${a[6]} is not a yaw in degrees`);
  return c;
}

/// A ball snapshot [x, y, z, vx, vy, vz, qx, qy, qz, qw, t] whose position and rotation are in
/// their ranges (its speed is judged with its path).
export function checkBallSnapshot(payload: unknown): Checked<number[]> {
  const c = checkSnapshot(payload, BALL_SNAPSHOT_LENGTH);
  if (!c.ok) return c;
  const a = c.value;
  const outside = outsideThePitch(a);
  if (outside) return fail(outside);
  const k = firstBeyond(a, 6, 10, kSnapshotBounds.unit);
  if (k >= 0) return fail(`'a[${k}]' = ${a[k]} is not part of a rotation`);
  return c;
}

/// The user name from the join options: printable characters only, trimmed, inner runs of
/// white space made one space, bounded; a default when nothing is left.
export function cleanUsername(options: unknown): string {
  const raw = isRecord(options) && typeof options.username === "string" ? options.username : "";
  const printable = raw.replace(kHiddenCharacters, "").replace(/\s+/gu, " ").trim();
  if (printable.length === 0) return "Player";
  // Cut on whole code points, so no half of a surrogate pair is left at the end.
  return Array.from(printable).slice(0, kMaxUsernameLength).join("");
}
