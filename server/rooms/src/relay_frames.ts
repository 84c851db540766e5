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

function header(out: Buffer, type: string, entries: number): number {
  out[kMaxHeader] = kRoomData;
  let offset = writeString(out, kMaxHeader + 1, type);
  out[offset++] = 0x80 | entries; // fixmap
  return offset;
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
  const out = Buffer.allocUnsafe(kMaxHeader + 16 + Buffer.byteLength(sessionId, "utf8") + 9 * a.length);
  let offset = header(out, "p", 2);
  offset = writeString(out, offset, "i");
  offset = writeString(out, offset, sessionId);
  offset = writeString(out, offset, "a");
  offset = writeFloats(out, offset, a, floats);
  return framed(out, offset);
}

/// The "bp" message {a} relayed to the others.
export function ballSnapshotFrame(a: readonly number[], floats: RelayFloats = "float32"): RelayFrame {
  const out = Buffer.allocUnsafe(kMaxHeader + 8 + 9 * a.length);
  let offset = header(out, "bp", 1);
  offset = writeString(out, offset, "a");
  offset = writeFloats(out, offset, a, floats);
  return framed(out, offset);
}
