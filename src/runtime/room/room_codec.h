#pragma once
// The byte level of the room protocol. Two encodings meet here: state frames use msgpack-like
// prefixes with little-endian payloads (read by ByteReader), while message payloads are plain
// big-endian MessagePack (DecodeMsgpack / EncodeMsgpack). Every reader checks its bounds and
// reports failure instead of reading past the end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/room.h"

namespace zf {

/// Protocol codes, byte 0 of every WebSocket data frame.
enum class RoomCode : uint8_t {
  JoinRoom = 10,
  Error = 11,
  LeaveRoom = 12,
  RoomData = 13,
  RoomState = 14,
  RoomStatePatch = 15,
  RoomDataBytes = 17,
};

/// Reads the state frames' primitives. Each Read returns false (and leaves the value alone)
/// when the bytes run out or the prefix is not one the encoding uses.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  /// True when every byte has been read.
  bool AtEnd() const { return pos_ >= size_; }
  /// Bytes read so far.
  size_t Offset() const { return pos_; }
  size_t Remaining() const { return size_ - pos_; }
  /// Moves on by `n` bytes, at most to the end.
  void Skip(size_t n) { pos_ = n > Remaining() ? size_ : pos_ + n; }

  /// The next byte without reading it.
  bool Peek(uint8_t& out) const;
  bool ReadU8(uint8_t& out);
  /// `n` raw bytes (the little-endian fixed-size primitives).
  bool ReadFixed(void* out, size_t n);
  /// A `number`: positive/negative fixint, CC/CD/CE/CF, D0/D1/D2/D3 (little-endian), CA/CB floats.
  /// Integers come back in `integer` with `isInteger` set; floats in `real`.
  bool ReadNumber(int64_t& integer, double& real, bool& isInteger);
  /// A `number` used as an index or reference id: must be a non-negative integer.
  bool ReadIndex(uint64_t& out);
  /// A `string`: A0|len, D9 u8, DA u16, DB u32, then UTF-8 bytes that must all be present.
  bool ReadString(std::string& out);
  /// The first byte of a string header (used where a string and a number share a position).
  static bool IsStringPrefix(uint8_t b) { return (b >= 0xA0 && b <= 0xBF) || b == 0xD9 || b == 0xDA || b == 0xDB; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

/// Appends schema-encoded primitives (the message type prefix uses them).
void WriteSchemaString(std::vector<uint8_t>& out, std::string_view text);
void WriteSchemaNumber(std::vector<uint8_t>& out, int64_t value);

/// Decodes exactly one MessagePack value filling [data, data+size). Returns nothing on a
/// truncated value, trailing bytes, an unknown prefix or nesting deeper than kMaxMsgpackDepth;
/// `error` then says what and where. `undefined` (fixext1 type 0) and nil become none.
std::optional<RoomValue> DecodeMsgpack(const uint8_t* data, size_t size, std::string* error = nullptr);
/// Decodes into `out`, reusing its storage where it can (the steady-state snapshot path).
bool DecodeMsgpackInto(const uint8_t* data, size_t size, RoomValue& out, std::string* error = nullptr);
/// Appends one MessagePack value: maps and arrays with the smallest header, integers in the
/// smallest width, doubles as float64.
void EncodeMsgpack(std::vector<uint8_t>& out, const RoomValue& value);

inline constexpr int kMaxMsgpackDepth = 32;

/// What JOIN_ROOM carried.
struct JoinRoomFrame {
  std::string reconnectionToken;
  std::string serializer;
  std::vector<uint8_t> handshake;
};
std::optional<JoinRoomFrame> ParseJoinRoom(const uint8_t* data, size_t size, std::string* error);

/// What an ERROR frame carried.
struct ErrorFrame {
  int code = 0;
  std::string message;
};
std::optional<ErrorFrame> ParseErrorFrame(const uint8_t* data, size_t size, std::string* error);

/// The message type at the start of ROOM_DATA / ROOM_DATA_BYTES: a string, or a number that the
/// game sees as its decimal text. `payloadOffset` is where the payload starts.
struct RoomDataHeader {
  std::string type;
  size_t payloadOffset = 0;
};
bool ParseRoomDataHeader(const uint8_t* data, size_t size, RoomDataHeader& out, std::string* error);

/// Builds a ROOM_DATA frame: code, type, and the payload (none: no payload bytes at all).
void BuildRoomData(std::vector<uint8_t>& out, std::string_view type, const RoomMap* payload);

/// Largest frame the server accepts from a client.
inline constexpr size_t kMaxClientFrameBytes = 4096;

/// Short hex dump of the start of a frame, for log lines about bad input.
std::string HexPrefix(const uint8_t* data, size_t size, size_t maxBytes = 16);

}  // namespace zf
