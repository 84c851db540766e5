/*
 * Converts room frames between raw bytes and C++ values in both of the protocol's encodings.
 * ByteReader holds a cursor that its number, index and string reads advance on success and put
 * back on failure; ParseErrorFrame and ParseRoomDataHeader run on it, starting behind the code
 * byte. An incoming message needs ParseRoomDataHeader first, because its payloadOffset says where
 * the MessagePack part begins. DecodeMsgpackInto then has a MsgpackReader recurse through the
 * payload, writing over an old value and starting afresh if that fails. Going out, BuildRoomData
 * writes the type with WriteSchemaString and packs the payload through Pack, which EncodeMsgpack
 * shares.
 */
#include "runtime/room/room_codec.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <msgpack.hpp>

namespace zf {

namespace {

// Copies the bytes instead of casting the pointer, since a field may start at an odd address. The
// caller must have checked that sizeof(T) bytes are left.
template <typename T>
T LoadLE(const uint8_t* p) {
  T v{};
  std::memcpy(&v, p, sizeof(T));  // the machines we ship on are little-endian
  return v;
}

// Shifts the bytes in, highest first, so the result does not depend on the machine's byte order:
// 01 2C gives 1 * 256 + 44 = 300. `n` is at most 8, and the caller checks the bounds.
uint64_t LoadBE(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ByteReader
// ---------------------------------------------------------------------------------------------

bool ByteReader::Peek(uint8_t& out) const {
  if (pos_ >= size_) return false;
  out = data_[pos_];
  return true;
}

bool ByteReader::ReadU8(uint8_t& out) {
  if (pos_ >= size_) return false;
  out = data_[pos_++];
  return true;
}

// All or nothing: when fewer than `n` bytes are left, neither the cursor nor `out` changes.
bool ByteReader::ReadFixed(void* out, size_t n) {
  if (Remaining() < n) return false;
  std::memcpy(out, data_ + pos_, n);
  pos_ += n;
  return true;
}

// Takes the prefix byte, then as many bytes as it calls for. Any failure after the prefix puts the
// cursor back on it, so a caller can try another reading or report the right offset.
bool ByteReader::ReadNumber(int64_t& integer, double& real, bool& isInteger) {
  const size_t start = pos_;
  uint8_t b = 0;
  if (!ReadU8(b)) return false;
  // Checks the payload behind the prefix; every multi-byte case calls it before loading, as LoadLE
  // has no bounds check of its own.
  auto need = [&](size_t n) {
    if (Remaining() < n) {
      pos_ = start;
      return false;
    }
    return true;
  };
  // Integer is the default; the two float cases and an oversized CF have to switch it off.
  isInteger = true;
  if (b <= 0x7F) {
    integer = b;
    return true;
  }
  // Negative fixint: the byte is its own two's complement value, so E0 is -32 and FF is -1.
  if (b >= 0xE0) {
    integer = static_cast<int8_t>(b);
    return true;
  }
  switch (b) {
    case 0xCC:
      if (!need(1)) return false;
      integer = data_[pos_];
      pos_ += 1;
      return true;
    case 0xCD:
      if (!need(2)) return false;
      integer = LoadLE<uint16_t>(data_ + pos_);
      pos_ += 2;
      return true;
    case 0xCE:
      if (!need(4)) return false;
      integer = LoadLE<uint32_t>(data_ + pos_);
      pos_ += 4;
      return true;
    case 0xCF: {
      if (!need(8)) return false;
      // Put together from two 32-bit halves, the low half first, as the payload is little-endian.
      const uint64_t u = LoadLE<uint32_t>(data_ + pos_) | (uint64_t{LoadLE<uint32_t>(data_ + pos_ + 4)} << 32);
      pos_ += 8;
      // Above INT64_MAX the value comes back as a double, rounded to the nearest one, because
      // `integer` cannot hold it. ReadIndex therefore refuses such a number.
      if (u > static_cast<uint64_t>(INT64_MAX)) {
        isInteger = false;
        real = static_cast<double>(u);
      } else {
        integer = static_cast<int64_t>(u);
      }
      return true;
    }
    case 0xD0:
      if (!need(1)) return false;
      integer = static_cast<int8_t>(data_[pos_]);
      pos_ += 1;
      return true;
    case 0xD1:
      if (!need(2)) return false;
      integer = LoadLE<int16_t>(data_ + pos_);
      pos_ += 2;
      return true;
    case 0xD2:
      if (!need(4)) return false;
      integer = LoadLE<int32_t>(data_ + pos_);
      pos_ += 4;
      return true;
    case 0xD3: {
      if (!need(8)) return false;
      const uint64_t u = LoadLE<uint32_t>(data_ + pos_) | (uint64_t{LoadLE<uint32_t>(data_ + pos_ + 4)} << 32);
      integer = static_cast<int64_t>(u);
      pos_ += 8;
      return true;
    }
    case 0xCA:
      if (!need(4)) return false;
      isInteger = false;
      real = LoadLE<float>(data_ + pos_);
      pos_ += 4;
      return true;
    case 0xCB:
      if (!need(8)) return false;
      isInteger = false;
      real = LoadLE<double>(data_ + pos_);
      pos_ += 8;
      return true;
    default:
      pos_ = start;
      return false;
  }
}

// Fractions, floats with a whole value and negative numbers all fail here, and the cursor returns
// to the prefix even though ReadNumber itself succeeded.
bool ByteReader::ReadIndex(uint64_t& out) {
  const size_t start = pos_;
  int64_t i = 0;
  double d = 0;
  bool isInt = false;
  if (!ReadNumber(i, d, isInt)) return false;
  if (!isInt || i < 0) {
    pos_ = start;
    return false;
  }
  out = static_cast<uint64_t>(i);
  return true;
}

// The length comes from the prefix (A5 means 5 bytes) or from a little-endian field behind it. If
// that field is cut off, its branch does not match and the last `else` restores the cursor, as it
// does for a byte that starts no string.
bool ByteReader::ReadString(std::string& out) {
  const size_t start = pos_;
  uint8_t b = 0;
  if (!ReadU8(b)) return false;
  size_t len = 0;
  if (b >= 0xA0 && b <= 0xBF) {
    len = b & 0x1F;
  } else if (b == 0xD9 && Remaining() >= 1) {
    len = data_[pos_];
    pos_ += 1;
  } else if (b == 0xDA && Remaining() >= 2) {
    len = LoadLE<uint16_t>(data_ + pos_);
    pos_ += 2;
  } else if (b == 0xDB && Remaining() >= 4) {
    len = LoadLE<uint32_t>(data_ + pos_);
    pos_ += 4;
  } else {
    pos_ = start;
    return false;
  }
  if (len > Remaining()) {  // a length longer than the rest of the frame is a broken frame
    pos_ = start;
    return false;
  }
  out.assign(reinterpret_cast<const char*>(data_ + pos_), len);
  pos_ += len;
  return true;
}

// Picks the shortest header that ReadString understands. A 31-byte text needs one header byte, a
// 32-byte text two (D9 20), and 300 bytes give DA 2C 01, low byte first.
void WriteSchemaString(std::vector<uint8_t>& out, std::string_view text) {
  const size_t n = text.size();
  if (n < 32) {
    out.push_back(static_cast<uint8_t>(0xA0 | n));
  } else if (n < 256) {
    out.push_back(0xD9);
    out.push_back(static_cast<uint8_t>(n));
  } else if (n < 65536) {
    out.push_back(0xDA);
    out.push_back(static_cast<uint8_t>(n & 0xFF));
    out.push_back(static_cast<uint8_t>(n >> 8));
  } else {
    out.push_back(0xDB);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((n >> (8 * i)) & 0xFF));
  }
  out.insert(out.end(), text.begin(), text.end());
}

// Uses the first form that fits, so the order of the branches matters: 127 is the single byte 7F,
// 200 becomes CC C8, 300 becomes CD 2C 01, -1 is FF and -33 becomes D0 DF.
void WriteSchemaNumber(std::vector<uint8_t>& out, int64_t value) {
  // Writes the low `bytes` bytes of `v`, lowest first. Negative values arrive cast to unsigned,
  // which keeps their two's complement bits.
  auto le = [&](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
  };
  if (value >= 0 && value <= 0x7F) {
    out.push_back(static_cast<uint8_t>(value));
  } else if (value < 0 && value >= -32) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
  } else if (value >= 0 && value <= 0xFF) {
    out.push_back(0xCC);
    le(static_cast<uint64_t>(value), 1);
  } else if (value >= 0 && value <= 0xFFFF) {
    out.push_back(0xCD);
    le(static_cast<uint64_t>(value), 2);
  } else if (value >= 0 && value <= INT32_MAX) {
    out.push_back(0xCE);
    le(static_cast<uint64_t>(value), 4);
  } else if (value >= INT8_MIN && value < 0) {
    out.push_back(0xD0);
    le(static_cast<uint64_t>(value), 1);
  } else if (value >= INT16_MIN && value < 0) {
    out.push_back(0xD1);
    le(static_cast<uint64_t>(value), 2);
  } else if (value >= INT32_MIN && value < 0) {
    out.push_back(0xD2);
    le(static_cast<uint64_t>(value), 4);
  } else {
    // Whatever lies outside the int32 range goes as a float 64, so 3000000000 takes this path.
    // Whole numbers stay exact up to 2^53; beyond that they may be rounded.
    out.push_back(0xCB);
    const double d = static_cast<double>(value);
    uint64_t bits = 0;
    std::memcpy(&bits, &d, 8);
    le(bits, 8);
  }
}

// ---------------------------------------------------------------------------------------------
// MessagePack payloads (big-endian, standard)
// ---------------------------------------------------------------------------------------------

namespace {

// Recursive reader for one payload, with a cursor that moves forward only; a second attempt needs
// a new object. pos_ never passes size_, which is why the `size_ - pos_` checks cannot wrap
// around. It borrows the bytes and the error string, so both must outlive it.
class MsgpackReader {
 public:
  MsgpackReader(const uint8_t* data, size_t size, std::string* error) : data_(data), size_(size), error_(error) {}

  // Chooses by the prefix: the one-byte ranges first, then the switch for prefixes with a length
  // or a fixed-size body. Array and Map call back into it with depth + 1.
  bool Value(RoomValue& out, int depth) {
    // Bounds the recursion, so that a short payload of nested array headers cannot use up the
    // stack. The outermost value has depth 0, and depth 32 is still accepted.
    if (depth > kMaxMsgpackDepth) return Fail("nesting too deep");
    uint8_t b = 0;
    if (!Byte(b)) return Fail("value cut off");
    if (b <= 0x7F) return Set(out, int64_t{b});
    if (b >= 0xE0) return Set(out, int64_t{static_cast<int8_t>(b)});
    if (b >= 0x80 && b <= 0x8F) return Map(out, b & 0x0F, depth);
    if (b >= 0x90 && b <= 0x9F) return Array(out, b & 0x0F, depth);
    if (b >= 0xA0 && b <= 0xBF) return Str(out, b & 0x1F);
    uint64_t n = 0;
    switch (b) {
      case 0xC0:
        out.value = std::monostate{};
        return true;
      case 0xC2:
        return Set(out, false);
      case 0xC3:
        return Set(out, true);
      case 0xC4:
        return Len(1, n) && Bin(out, n);
      case 0xC5:
        return Len(2, n) && Bin(out, n);
      case 0xC6:
        return Len(4, n) && Bin(out, n);
      case 0xC7:
        return Len(1, n) && Ext(out, n);
      case 0xC8:
        return Len(2, n) && Ext(out, n);
      case 0xC9:
        return Len(4, n) && Ext(out, n);
      case 0xCA: {
        // Len yields the big-endian bytes as an integer; copying its bits gives the float,
        // whatever the machine's byte order. Widening it to double loses nothing.
        if (!Len(4, n)) return false;
        const uint32_t bits = static_cast<uint32_t>(n);
        float f = 0;
        std::memcpy(&f, &bits, 4);
        return Set(out, static_cast<double>(f));
      }
      case 0xCB: {
        if (!Len(8, n)) return false;
        double d = 0;
        std::memcpy(&d, &n, 8);
        return Set(out, d);
      }
      case 0xCC:
        return Len(1, n) && Set(out, static_cast<int64_t>(n));
      case 0xCD:
        return Len(2, n) && Set(out, static_cast<int64_t>(n));
      case 0xCE:
        return Len(4, n) && Set(out, static_cast<int64_t>(n));
      case 0xCF:
        if (!Len(8, n)) return false;
        // RoomValue has only a signed 64-bit integer, so larger numbers become doubles and may be
        // rounded.
        if (n > static_cast<uint64_t>(INT64_MAX)) return Set(out, static_cast<double>(n));
        return Set(out, static_cast<int64_t>(n));
      case 0xD0:
        // Narrowing to the signed type first brings the sign back: FF is read as 255, turns into
        // int8 -1 and is then widened to -1.
        return Len(1, n) && Set(out, int64_t{static_cast<int8_t>(n)});
      case 0xD1:
        return Len(2, n) && Set(out, int64_t{static_cast<int16_t>(n)});
      case 0xD2:
        return Len(4, n) && Set(out, int64_t{static_cast<int32_t>(n)});
      case 0xD3:
        return Len(8, n) && Set(out, static_cast<int64_t>(n));
      case 0xD4:
        return Ext(out, 1);
      case 0xD5:
        return Ext(out, 2);
      case 0xD6:
        return Ext(out, 4);
      case 0xD7:
        return Ext(out, 8);
      case 0xD8:
        return Ext(out, 16);
      case 0xD9:
        return Len(1, n) && Str(out, n);
      case 0xDA:
        return Len(2, n) && Str(out, n);
      case 0xDB:
        return Len(4, n) && Str(out, n);
      case 0xDC:
        return Len(2, n) && Array(out, n, depth);
      case 0xDD:
        return Len(4, n) && Array(out, n, depth);
      case 0xDE:
        return Len(2, n) && Map(out, n, depth);
      case 0xDF:
        return Len(4, n) && Map(out, n, depth);
      default:
        return Fail("unknown prefix");
    }
  }

  bool AtEnd() const { return pos_ == size_; }
  size_t Offset() const { return pos_; }
  // Keeps the first message only, and returns false so that callers can return its result
  // directly. The offset is the cursor's, which has already passed the prefix: an unknown prefix
  // at the very start is reported at byte 1.
  bool Fail(const char* what) {
    if (error_ && error_->empty()) *error_ = std::string(what) + " at byte " + std::to_string(pos_);
    return false;
  }

 private:
  template <typename T>
  static bool Set(RoomValue& out, T v) {
    out.value = v;
    return true;
  }
  bool Byte(uint8_t& b) {
    if (pos_ >= size_) return false;
    b = data_[pos_++];
    return true;
  }
  // Reads a big-endian field of `bytes` bytes. It serves for lengths and for the bodies of
  // fixed-size numbers alike.
  bool Len(size_t bytes, uint64_t& n) {
    if (size_ - pos_ < bytes) return Fail("value cut off");
    n = LoadBE(data_ + pos_, bytes);
    pos_ += bytes;
    return true;
  }
  bool Str(RoomValue& out, uint64_t n) {
    if (n > size_ - pos_) return Fail("string longer than the frame");
    const char* p = reinterpret_cast<const char*>(data_ + pos_);
    // Assigning into a string that is already there can reuse its buffer, which saves an
    // allocation when the same kind of snapshot is decoded again and again.
    if (auto* s = std::get_if<std::string>(&out.value)) {
      s->assign(p, n);
    } else {
      out.value = std::string(p, n);
    }
    pos_ += n;
    return true;
  }
  bool Bin(RoomValue& out, uint64_t n) {
    if (n > size_ - pos_) return Fail("bytes longer than the frame");
    out.value = std::vector<uint8_t>(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return true;
  }
  // Extensions: type 0 of one byte is the server's `undefined`; any other extension is kept as
  // its raw bytes (timestamps are not used by the game).
  bool Ext(RoomValue& out, uint64_t n) {
    // The extra byte is the type, which the length `n` does not count.
    if (n + 1 > size_ - pos_) return Fail("extension cut off");
    const uint8_t type = data_[pos_];
    pos_ += 1;
    if (type == 0 && n == 1) {
      out.value = std::monostate{};
    } else {
      out.value = std::vector<uint8_t>(data_ + pos_, data_ + pos_ + n);
    }
    pos_ += n;
    return true;
  }
  bool Array(RoomValue& out, uint64_t n, int depth) {
    if (n > size_ - pos_) return Fail("array longer than the frame");  // each item takes a byte
    auto* arr = std::get_if<RoomArray>(&out.value);
    if (!arr) {
      out.value = RoomArray{};
      arr = std::get_if<RoomArray>(&out.value);
    }
    // Elements that survive the resize keep their old contents, so the nested Value calls can
    // reuse their storage in turn. The length check above keeps a false count from causing a huge
    // allocation here.
    arr->resize(n);
    for (uint64_t i = 0; i < n; ++i) {
      if (!Value((*arr)[i], depth + 1)) return false;
    }
    return true;
  }
  bool Map(RoomValue& out, uint64_t n, int depth) {
    // Each entry takes at least two bytes, one for the key's header and one for the value. With 5
    // bytes left, a count of 3 is refused, since 5 / 2 is 2.
    if (n > (size_ - pos_) / 2) return Fail("map longer than the frame");
    auto* map = std::get_if<RoomMap>(&out.value);
    if (!map) {
      out.value = RoomMap{};
      map = std::get_if<RoomMap>(&out.value);
    }
    // A reused value keeps its nodes; when it had keys this payload lacks, the caller decodes
    // again into a fresh value (see DecodeMsgpackInto).
    const bool reuse = !map->empty();
    for (uint64_t i = 0; i < n; ++i) {
      uint8_t b = 0;
      if (!Byte(b)) return Fail("map key cut off");
      uint64_t len = 0;
      if (b >= 0xA0 && b <= 0xBF) {
        len = b & 0x1F;
      } else if (b == 0xD9) {
        if (!Len(1, len)) return false;
      } else if (b == 0xDA) {
        if (!Len(2, len)) return false;
      } else if (b == 0xDB) {
        if (!Len(4, len)) return false;
      } else {
        return Fail("map key is not a string");
      }
      if (len > size_ - pos_) return Fail("map key longer than the frame");
      std::string key(reinterpret_cast<const char*>(data_ + pos_), len);
      pos_ += len;
      // Finds the entry of an earlier decode or makes a new one. A key that occurs twice in the
      // payload ends up with its last value.
      auto it = map->try_emplace(std::move(key)).first;
      if (!Value(it->second, depth + 1)) return false;
    }
    // Old keys {a, b} and a payload {a, c} leave three entries where the payload has two, so this
    // gives up. It returns false without calling Fail, which leaves the error text empty.
    if (reuse && map->size() > n) return false;  // stale keys: decode again from scratch
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  std::string* error_;
};

}  // namespace

// On success `out` has the new value. On failure it may already be partly overwritten, so the
// caller must not go on using its old contents.
bool DecodeMsgpackInto(const uint8_t* data, size_t size, RoomValue& out, std::string* error) {
  // No bytes at all count as a value of none, which matches the frame BuildRoomData makes when it
  // has no payload.
  if (size == 0) {
    out.value = std::monostate{};
    return true;
  }
  MsgpackReader reader(data, size, error);
  // False means either broken bytes or leftover keys in a reused map, and the result does not tell
  // which. The second decode settles it: broken bytes fail again, leftover keys are gone.
  if (!reader.Value(out, 0)) {
    // A reused map may have kept keys this payload does not have: decode once more into a fresh
    // value so that the result holds exactly what was sent.
    RoomValue fresh;
    // The retry gets its own string, because Fail writes only into an empty one. The first
    // attempt's message wins if there was one.
    std::string again;
    MsgpackReader retry(data, size, &again);
    if (!retry.Value(fresh, 0)) {
      if (error && error->empty()) *error = again;
      return false;
    }
    if (!retry.AtEnd()) {
      if (error) *error = "trailing bytes after the value at byte " + std::to_string(retry.Offset());
      return false;
    }
    out = std::move(fresh);
    if (error) error->clear();
    return true;
  }
  if (!reader.AtEnd()) {
    if (error) *error = "trailing bytes after the value at byte " + std::to_string(reader.Offset());
    return false;
  }
  return true;
}

std::optional<RoomValue> DecodeMsgpack(const uint8_t* data, size_t size, std::string* error) {
  RoomValue v;
  if (!DecodeMsgpackInto(data, size, v, error)) return std::nullopt;
  return v;
}

namespace {

// The sink that msgpack::packer writes to. It appends to a vector it only refers to, so the vector
// must outlive both the stream and the packer.
struct VectorStream {
  std::vector<uint8_t>& out;
  void write(const char* p, size_t n) { out.insert(out.end(), p, p + n); }
};

/// 2^64: the first whole double that no uint64_t holds.
constexpr double kTwoTo64 = 18446744073709551616.0;

/// A MessagePack float 64 (0xcb and the big-endian bits), whatever the value. The packer writes
/// straight through to the same stream, so the bytes land in order.
void PackFloat64(VectorStream& stream, double v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  char buf[9];
  buf[0] = static_cast<char>(0xcb);
  // Highest byte first: k = 0 shifts by 56 and k = 7 by 0.
  for (int k = 0; k < 8; ++k) buf[1 + k] = static_cast<char>((bits >> (56 - 8 * k)) & 0xFF);
  stream.write(buf, sizeof buf);
}

// Containers write their count and then recurse, so each item must produce exactly one value. A
// type added to RoomValue without a branch here would still compile but write nothing, and the
// counts around it would be wrong.
void Pack(msgpack::packer<VectorStream>& pk, VectorStream& stream, const RoomValue& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          pk.pack_nil();
        } else if constexpr (std::is_same_v<T, bool>) {
          if (v)
            pk.pack_true();
          else
            pk.pack_false();
        } else if constexpr (std::is_same_v<T, int64_t>) {
          pk.pack(v);  // msgpack-cxx picks the smallest width
        } else if constexpr (std::is_same_v<T, double>) {
          // A fraction that a float32 holds exactly goes as one, 5 bytes instead of 9: every
          // number of a snapshot is a float, and the server reads the very same value. Whole
          // numbers go as integers either way.
          // A double beyond float's range, or NaN, does not convert to one defined.
          const bool fitsFloat = std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max();
          const float f = fitsFloat ? static_cast<float>(v) : 0.0f;
          // 0.5 survives the trip through float and takes 5 bytes; 0.1 does not and takes 9. The
          // floor test keeps whole numbers such as 3.0 out of this branch. Positive infinity fails
          // fitsFloat and goes to the next branch.
          if (fitsFloat && static_cast<double>(f) == v && std::floor(v) != v)
            pk.pack_float(f);
          else if (v >= kTwoTo64)
            PackFloat64(stream, v);  // msgpack-c would convert it to an integer: undefined at 2^64
          else
            pk.pack_double(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          pk.pack_str(static_cast<uint32_t>(v.size()));
          pk.pack_str_body(v.data(), static_cast<uint32_t>(v.size()));
        } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
          pk.pack_bin(static_cast<uint32_t>(v.size()));
          pk.pack_bin_body(reinterpret_cast<const char*>(v.data()), static_cast<uint32_t>(v.size()));
        } else if constexpr (std::is_same_v<T, RoomArray>) {
          pk.pack_array(static_cast<uint32_t>(v.size()));
          for (const auto& item : v) Pack(pk, stream, item);
        } else if constexpr (std::is_same_v<T, RoomMap>) {
          pk.pack_map(static_cast<uint32_t>(v.size()));
          for (const auto& [key, item] : v) {
            pk.pack_str(static_cast<uint32_t>(key.size()));
            pk.pack_str_body(key.data(), static_cast<uint32_t>(key.size()));
            Pack(pk, stream, item);
          }
        }
      },
      value.value);
}

}  // namespace

// Appends behind whatever `out` already holds, and does not clear it.
void EncodeMsgpack(std::vector<uint8_t>& out, const RoomValue& value) {
  VectorStream stream{out};
  msgpack::packer<VectorStream> pk(stream);
  Pack(pk, stream, value);
}

// ---------------------------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------------------------

std::optional<JoinRoomFrame> ParseJoinRoom(const uint8_t* data, size_t size, std::string* error) {
  auto fail = [&](const char* what) -> std::optional<JoinRoomFrame> {
    if (error) *error = what;
    return std::nullopt;
  };
  // Three bytes are the least a frame can have: the code and two length bytes, with both texts
  // empty.
  if (size < 3 || data[0] != static_cast<uint8_t>(RoomCode::JoinRoom)) return fail("not a JOIN_ROOM frame");
  size_t pos = 1;
  const size_t tokenLen = data[pos++];
  // Comparing with what is left, instead of adding to `pos`, keeps the check free of overflow;
  // `pos` never exceeds `size` here.
  if (tokenLen > size - pos) return fail("reconnection token longer than the frame");
  JoinRoomFrame f;
  f.reconnectionToken.assign(reinterpret_cast<const char*>(data + pos), tokenLen);
  pos += tokenLen;
  if (pos >= size) return fail("serializer id missing");
  const size_t serLen = data[pos++];
  if (serLen > size - pos) return fail("serializer id longer than the frame");
  f.serializer.assign(reinterpret_cast<const char*>(data + pos), serLen);
  pos += serLen;
  // The handshake has no length of its own: it is the rest of the frame and may be empty. In 0A 02
  // 61 62 01 73 the token is "ab", the serializer "s" and the handshake has no bytes.
  f.handshake.assign(data + pos, data + size);
  return f;
}

std::optional<ErrorFrame> ParseErrorFrame(const uint8_t* data, size_t size, std::string* error) {
  if (size < 1 || data[0] != static_cast<uint8_t>(RoomCode::Error)) {
    if (error) *error = "not an ERROR frame";
    return std::nullopt;
  }
  ByteReader r(data + 1, size - 1);
  int64_t i = 0;
  double d = 0;
  bool isInt = true;
  ErrorFrame f;
  if (!r.ReadNumber(i, d, isInt)) {
    if (error) *error = "error code missing";
    return std::nullopt;
  }
  // A code that int cannot hold (a float beyond its range, NaN, a 64-bit integer) is refused:
  // converting it would be undefined.
  constexpr double kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  // The double test is written as a negated range because comparisons with NaN are false, so NaN
  // is refused too. Both int limits are exact as doubles.
  if (isInt ? (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
            : !(d >= kMin && d <= kMax)) {
    if (error) *error = "error code out of range";
    return std::nullopt;
  }
  // A code sent as a float loses its fraction: 4000.7 becomes 4000.
  f.code = isInt ? static_cast<int>(i) : static_cast<int>(d);
  // The message is optional: a frame that ends after the code is accepted with an empty one. If
  // something follows, it has to start with a whole string.
  if (!r.AtEnd() && !r.ReadString(f.message)) {
    if (error) *error = "error message cut off";
    return std::nullopt;
  }
  return f;
}

// Looks at the byte after the code to choose between string and number. Byte 0 itself is not
// checked, so the caller must already know that this is a message frame.
bool ParseRoomDataHeader(const uint8_t* data, size_t size, RoomDataHeader& out, std::string* error) {
  if (size < 2) {
    if (error) *error = "message type missing";
    return false;
  }
  ByteReader r(data + 1, size - 1);
  if (ByteReader::IsStringPrefix(data[1])) {
    if (!r.ReadString(out.type)) {
      if (error) *error = "message type string cut off";
      return false;
    }
  } else {
    int64_t i = 0;
    double d = 0;
    bool isInt = true;
    if (!r.ReadNumber(i, d, isInt) || !isInt) {
      if (error) *error = "message type is neither a string nor an integer";
      return false;
    }
    // The number 5 and the string "5" give the same type, so one handler name covers both.
    out.type = std::to_string(i);
  }
  // The reader started at byte 1, hence the added 1. For 0D A2 68 69 it has read 3 bytes, so the
  // payload starts at 4; that may equal `size` when there is no payload.
  out.payloadOffset = 1 + r.Offset();
  return true;
}

// Replaces the contents of `out`, so a caller can keep one buffer for many frames. `type` must not
// point into that buffer, as it is cleared before the type is copied.
void BuildRoomData(std::vector<uint8_t>& out, std::string_view type, const RoomMap* payload) {
  out.clear();
  out.push_back(static_cast<uint8_t>(RoomCode::RoomData));
  WriteSchemaString(out, type);
  // A null payload adds nothing, while an empty map still adds its one-byte header 80. The outer
  // map is written here because Pack takes a RoomValue and `payload` is a bare RoomMap; its items
  // then go through Pack.
  if (payload) {
    VectorStream stream{out};
    msgpack::packer<VectorStream> pk(stream);
    pk.pack_map(static_cast<uint32_t>(payload->size()));
    for (const auto& [key, item] : *payload) {
      pk.pack_str(static_cast<uint32_t>(key.size()));
      pk.pack_str_body(key.data(), static_cast<uint32_t>(key.size()));
      Pack(pk, stream, item);
    }
  }
}

// Two lowercase digits per byte, separated by spaces. The dots appear only if bytes were left out:
// 0D A2 68 with maxBytes 2 gives "0d a2 ...".
std::string HexPrefix(const uint8_t* data, size_t size, size_t maxBytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < size && i < maxBytes; ++i) {
    if (i) s += ' ';
    s += kDigits[data[i] >> 4];
    s += kDigits[data[i] & 0xF];
  }
  if (size > maxBytes) s += " ...";
  return s;
}

}  // namespace zf
