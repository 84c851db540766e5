// Frames for the relayed snapshots, built once per relay and sent to every other client.
// They are ordinary room messages (protocol code 13, the type as a string, one msgpack map)
// as the framework's own encoder would write them, with one difference: the numbers go out as
// msgpack float32 (0xca) instead of float64. The game measures and reads them as 32-bit
// floats, so nothing is lost, and a 4v4 room's downstream traffic shrinks by almost half.
// The float64 form stays available as a setting for a client whose decoder lacks float32.

const kRoomData = 13;

function writeString(out: Buffer, offset: number, text: string): number {
  const length = Buffer.byteLength(text, "utf8");
  if (length < 32) {
    out[offset++] = 0xa0 | length;
  } else if (length < 256) {
    out[offset++] = 0xd9;
    out[offset++] = length;
  } else {
    out[offset++] = 0xda;
    out.writeUInt16BE(length, offset);
    offset += 2;
  }
  return offset + out.write(text, offset, "utf8");
}

export type RelayFloats = "float32" | "float64";

function writeFloats(out: Buffer, offset: number, values: readonly number[], floats: RelayFloats): number {
  out[offset++] = 0x90 | values.length; // fixarray: snapshots hold at most 15 numbers
  for (const v of values) {
    if (floats === "float32") {
      out[offset++] = 0xca;
      out.writeFloatBE(v, offset);
      offset += 4;
    } else {
      out[offset++] = 0xcb;
      out.writeDoubleBE(v, offset);
      offset += 8;
    }
  }
  return offset;
}

/// A relayed message and the same message as one unmasked binary WebSocket frame (FIN, opcode
/// 2), the way a server sends it: built once per relay in one buffer (the frame's header just
/// before the message) and written as it is to every receiver's socket.
export interface RelayFrame {
  readonly message: Buffer;
  readonly wsFrame: Buffer;
}

/// Room for the longest WebSocket header in front of the message.
const kMaxHeader = 10;

/// The bytes of a message up to its numbers: the protocol code, the type and the map's keys
/// and values before "a" (the ball's are always the same; a player's carry its session id).
function prefix(type: string, sender?: string): Buffer {
  const out = Buffer.alloc(16 + (sender === undefined ? 0 : 3 * sender.length));
  out[0] = kRoomData;
  let offset = writeString(out, 1, type);
  out[offset++] = 0x80 | (sender === undefined ? 1 : 2); // fixmap
  if (sender !== undefined) {
    offset = writeString(out, offset, "i");
    offset = writeString(out, offset, sender);
  }
  offset = writeString(out, offset, "a");
  return out.subarray(0, offset);
}

const kBallPrefix = prefix("bp");
/// Player prefixes by session id, dropped all at once when there are more than a process has
/// users (a session id is not reused, so the ones of users gone are never read again).
const playerPrefixes = new Map<string, Buffer>();
const kMaxPlayerPrefixes = 20_000;

function playerPrefix(sessionId: string): Buffer {
  let bytes = playerPrefixes.get(sessionId);
  if (bytes === undefined) {
    if (playerPrefixes.size >= kMaxPlayerPrefixes) playerPrefixes.clear();
    bytes = prefix("p", sessionId);
    playerPrefixes.set(sessionId, bytes);
  }
  return bytes;
}

/// Puts the WebSocket header in front of the message that fills `out` from kMaxHeader to `end`.
function framed(out: Buffer, end: number): RelayFrame {
  const length = end - kMaxHeader;
  let start: number;
  if (length < 126) {
    start = kMaxHeader - 2;
    out[start + 1] = length;
  } else if (length < 65536) {
    start = kMaxHeader - 4;
    out[start + 1] = 126;
    out.writeUInt16BE(length, start + 2);
  } else {
    start = 0;
    out[1] = 127;
    out.writeBigUInt64BE(BigInt(length), 2);
  }
  out[start] = 0x82;
  return { message: out.subarray(kMaxHeader, end), wsFrame: out.subarray(start, end) };
}

/// The "p" message {i, a} relayed to the others, `i` being the sender's session id.
export function playerSnapshotFrame(
  sessionId: string,
  a: readonly number[],
  floats: RelayFloats = "float32",
): RelayFrame {
  return snapshotFrame(playerPrefix(sessionId), a, floats);
}

/// The "bp" message {a} relayed to the others.
export function ballSnapshotFrame(a: readonly number[], floats: RelayFloats = "float32"): RelayFrame {
  return snapshotFrame(kBallPrefix, a, floats);
}

function snapshotFrame(start: Buffer, a: readonly number[], floats: RelayFloats): RelayFrame {
  const out = Buffer.allocUnsafe(kMaxHeader + start.length + 1 + 9 * a.length);
  start.copy(out, kMaxHeader);
  return framed(out, writeFloats(out, kMaxHeader + start.length, a, floats));
}
