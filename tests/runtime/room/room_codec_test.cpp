/*
 * Checks the room codec on recorded frames and hand-written bytes, without a connection. Frames
 * are split by ParseJoinRoom, ParseErrorFrame and ParseRoomDataHeader, and message payloads then
 * go through DecodeMsgpack. Two number formats meet here: schema numbers, read by ByteReader, have
 * their low byte first, while msgpack payloads have their high byte first. Many tests also cut or
 * falsify the input and expect a refusal, often with a reason.
 */
#include "runtime/room/room_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/room/room_fixtures.h"

namespace zf {
namespace {

using test::FixtureFrame;
using test::ParseHex;

// Reads either number kind as a double, since a whole number may come back as an integer or as a
// double. Another kind makes std::get throw.
double Num(const RoomValue& v) {
  if (auto* i = std::get_if<int64_t>(&v.value)) return static_cast<double>(*i);
  return std::get<double>(v.value);
}

TEST(RoomCodec, JoinFrameGivesTokenSerializerAndHandshake) {
  const auto frame = FixtureFrame("01_join_frame.txt");
  std::string error;
  auto join = ParseJoinRoom(frame.data(), frame.size(), &error);
  ASSERT_TRUE(join) << error;
  EXPECT_EQ(join->reconnectionToken, "EQ52FVbVe");
  EXPECT_EQ(join->serializer, "schema");
  EXPECT_EQ(join->handshake.size(), 739u);
  // Every cut of the frame inside its two length-prefixed strings is refused, not over-read.
  for (size_t n = 0; n < 18; ++n) EXPECT_FALSE(ParseJoinRoom(frame.data(), n, &error)) << n;
}

TEST(RoomCodec, ErrorFramesGiveCodeAndText) {
  const struct {
    const char* file;
    int code;
    const char* message;
  } cases[] = {{"28_error_frame.txt", 4216, "custom error"},
               {"29_error_on_connect.txt", 0, "seat reservation expired."}};
  for (const auto& c : cases) {
    const auto frame = FixtureFrame(c.file);
    std::string error;
    auto e = ParseErrorFrame(frame.data(), frame.size(), &error);
    ASSERT_TRUE(e) << c.file << ": " << error;
    EXPECT_EQ(e->code, c.code);
    EXPECT_EQ(e->message, c.message);
    // One byte less makes the message shorter than its length prefix says, and the frame must be
    // refused, not returned with a clipped text.
    EXPECT_FALSE(ParseErrorFrame(frame.data(), frame.size() - 1, &error)) << "cut message of " << c.file;
  }
}

TEST(RoomCodec, ErrorCodesThatNoIntHoldsAreRefused) {
  // An error frame's code is a schema number; one beyond int's range is refused (converting it
  // would be undefined), one inside it is read whatever its width.
  const struct {
    const char* hex;
    bool accepted;
    int code;
  } cases[] = {
      {"0b ca 5e d0 32 4f", false, 0},              // float32 3e9
      {"0b cb 9c 75 00 88 3c e4 37 7e", false, 0},  // float64 1e300
      {"0b cb 00 00 00 00 00 00 f8 7f", false, 0},  // NaN
      {"0b d3 00 00 00 00 00 01 00 00", false, 0},  // int64 2^40
      {"0b cb 00 00 00 00 00 00 14 c0", true, -5},  // float64 -5
      {"0b d2 00 00 00 80", true, INT32_MIN},       // int32 minimum
  };
  // These frames end right after the code. The accepted rows show that a missing message is no
  // error in itself.
  for (const auto& c : cases) {
    const auto frame = ParseHex(c.hex);
    std::string error;
    auto e = ParseErrorFrame(frame.data(), frame.size(), &error);
    EXPECT_EQ(e.has_value(), c.accepted) << c.hex << ": " << error;
    if (e) {
      EXPECT_EQ(e->code, c.code) << c.hex;
    } else {
      // The exact reason matters: a refusal for a cut frame would otherwise pass as a range check.
      EXPECT_EQ(error, "error code out of range") << c.hex;
    }
  }
}

TEST(RoomCodec, DoublesBeyondIntegerAndFloatRangesEncodeAsThemselves) {
  // msgpack-c packs a whole double as an integer; at 2^64 that conversion is undefined, and a
  // double beyond float's range must not be narrowed to test whether a float holds it.
  const double values[] = {18446744073709551616.0,
                           -9223372036854775808.0,
                           1e300,
                           -1e39,
                           3.5e38,
                           std::numeric_limits<double>::infinity(),
                           9007199254740993.0,
                           4294967296.0};
  // The literal 9007199254740993.0 is 2^53 + 1, which no double holds, so it is already
  // 9007199254740992 before it is encoded.
  for (double v : values) {
    std::vector<uint8_t> bytes;
    EncodeMsgpack(bytes, RoomValue{v});
    auto back = DecodeMsgpack(bytes.data(), bytes.size());
    ASSERT_TRUE(back) << v;
    // Compared through Num because a whole value such as 4294967296.0 may come back as an integer.
    EXPECT_EQ(Num(*back), v) << v;
  }
  std::vector<uint8_t> bytes;
  // NaN is unequal even to itself, so it can't go through the comparison in the loop above.
  EncodeMsgpack(bytes, RoomValue{std::numeric_limits<double>::quiet_NaN()});
  auto back = DecodeMsgpack(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  EXPECT_TRUE(std::isnan(Num(*back)));
}

TEST(RoomCodec, SchemaNumbersInEveryWidth) {
  const struct {
    const char* hex;
    double value;
    // Follows the prefix, not the value: 2147483648 sent as a float32 (ca) is not an integer here,
    // although it is whole.
    bool integer;
  } cases[] = {
      {"7f", 127, true},
      {"cc 80", 128, true},
      {"cd ff ff", 65535, true},
      {"ce ff ff ff 7f", 2147483647, true},
      {"ca 00 00 00 4f", 2147483648.0, false},
      {"e0", -32, true},
      {"d0 df", -33, true},
      {"d1 7f ff", -129, true},
      {"d2 00 00 00 80", -2147483648.0, true},
      {"cb ff ff ff ff ff ff 3f 43", 9007199254740991.0, false},
      {"ca 00 00 00 3f", 0.5, false},
      {"cf 01 00 00 00 02 00 00 00", 8589934593.0, true},
      {"d3 ff ff ff ff ff ff ff ff", -1, true},
  };
  // The low byte comes first: in "d1 7f ff" the bytes give 0xff7f, which is -129 as an int16.
  for (const auto& c : cases) {
    const auto bytes = ParseHex(c.hex);
    ByteReader r(bytes.data(), bytes.size());
    int64_t i = 0;
    double d = 0;
    bool isInt = false;
    ASSERT_TRUE(r.ReadNumber(i, d, isInt)) << c.hex;
    EXPECT_EQ(isInt, c.integer) << c.hex;
    EXPECT_EQ(isInt ? static_cast<double>(i) : d, c.value) << c.hex;
    // The reader must stop exactly behind the number, or the next field would be read from the
    // wrong place.
    EXPECT_TRUE(r.AtEnd()) << c.hex;
    // The same bytes cut short are refused and nothing is consumed.
    ByteReader cut(bytes.data(), bytes.size() - 1);
    // One-byte numbers such as 7f are left out, since cutting them leaves no prefix to read.
    if (bytes.size() > 1) {
      EXPECT_FALSE(cut.ReadNumber(i, d, isInt)) << c.hex;
      EXPECT_EQ(cut.Offset(), 0u);
    }
  }
}

TEST(RoomCodec, StringLongerThanTheFrameIsRefused) {
  // Each length claims more than is there: a5 asks for 5 bytes and finds 2, and "da 00 01" asks
  // for 256, low byte first, and finds 1. The last row, c1, is no string prefix at all.
  for (const char* hex : {"a5 61 62", "d9 20 61", "da 00 01 61", "db ff ff ff ff 61", "c1"}) {
    const auto bytes = ParseHex(hex);
    ByteReader r(bytes.data(), bytes.size());
    std::string s = "kept";
    EXPECT_FALSE(r.ReadString(s)) << hex;
    // A failed read leaves the caller's string untouched.
    EXPECT_EQ(s, "kept");
  }
}

TEST(RoomCodec, RoomDataPayloadsOfEachKind) {
  // A relayed player snapshot: map16, a string, an array mixing float64 and small integers.
  auto frame = FixtureFrame("13_room_data_p_s2c.txt");
  RoomDataHeader h;
  std::string error;
  ASSERT_TRUE(ParseRoomDataHeader(frame.data(), frame.size(), h, &error)) << error;
  EXPECT_EQ(h.type, "p");
  // The payload starts where the header says the type ended, so pointer and size must be moved by
  // the same offset.
  auto v = DecodeMsgpack(frame.data() + h.payloadOffset, frame.size() - h.payloadOffset, &error);
  ASSERT_TRUE(v) << error;
  const auto& m = std::get<RoomMap>(v->value);
  EXPECT_EQ(std::get<std::string>(m.at("i").value), "4OMox6ZpB");
  const auto& a = std::get<RoomArray>(m.at("a").value);
  const double expected[] = {1.5, 0, -2.25, 0.1, 3, 0, 1, 255};
  ASSERT_EQ(a.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(Num(a[i]), expected[i]) << i;

  // A numeric message type reaches the game as its decimal text.
  frame = FixtureFrame("15_room_data_numeric_s2c.txt");
  // The header struct is used again for each frame, so every parse has to overwrite both the type
  // and the offset.
  ASSERT_TRUE(ParseRoomDataHeader(frame.data(), frame.size(), h, &error));
  EXPECT_EQ(h.type, "7");
  v = DecodeMsgpack(frame.data() + h.payloadOffset, frame.size() - h.payloadOffset, &error);
  ASSERT_TRUE(v) << error;
  EXPECT_EQ(Num(std::get<RoomMap>(std::get<RoomMap>(v->value).at("echo").value).at("hello")), 1);

  // Raw bytes after the type.
  frame = FixtureFrame("17_room_data_bytes_s2c.txt");
  ASSERT_TRUE(ParseRoomDataHeader(frame.data(), frame.size(), h, &error));
  EXPECT_EQ(h.type, "b");
  // Taken straight from the frame, since these bytes are not msgpack.
  EXPECT_EQ(std::vector<uint8_t>(frame.begin() + static_cast<long>(h.payloadOffset), frame.end()),
            ParseHex("de ad be ef"));

  // The server's `undefined` and nil are none; a missing payload is none too.
  v = DecodeMsgpack(ParseHex("d4 00 00").data(), 3);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->isNone());
  EXPECT_TRUE(DecodeMsgpack(nullptr, 0)->isNone());
}

TEST(RoomCodec, OutgoingMessagesMatchWhatTheServerAccepts) {
  RoomMap p;
  p["a"].value =
      RoomArray{{1.5}, {int64_t{0}}, {-2.25}, {0.1}, {int64_t{3}}, {int64_t{0}}, {int64_t{1}}, {int64_t{255}}};
  p["i"].value = std::string();
  std::vector<uint8_t> out;
  BuildRoomData(out, "p", &p);
  // Compared byte for byte with a recorded client frame. The whole numbers are given as int64_t
  // and the fractions as double, so this also fixes the width chosen for each.
  EXPECT_EQ(out, FixtureFrame("12_room_data_p_c2s.txt"));

  // The buffer still holds the previous frame, and the result must be the new one alone, so
  // BuildRoomData replaces its content. Here a5 announces the 5 letters of "start", and a null
  // payload adds no bytes.
  BuildRoomData(out, "start", nullptr);
  EXPECT_EQ(out, ParseHex("0d a5 73 74 61 72 74"));

  // Every value kind survives a round trip through the payload codec.
  RoomMap all;
  all["n"].value = std::monostate{};
  all["b"].value = true;
  // Below -32768, so 16 bits can't hold it; the next value, 5000000000, needs more than 32.
  all["i"].value = int64_t{-40000};
  all["big"].value = int64_t{5000000000};
  all["d"].value = 0.25;
  all["f"].value = static_cast<double>(0.1f);  // a float's value: sent as float32, read back exactly
  all["tenth"].value = 0.1;                    // no float32 holds it: sent as float64
  // Longer than 255 bytes, so its length no longer fits in one byte.
  all["s"].value = std::string(300, 'x');
  all["bytes"].value = std::vector<uint8_t>{1, 2, 3};
  all["nested"].value = RoomMap{{"k", RoomValue{RoomArray{{int64_t{1}}, {std::string("two")}}}}};
  std::vector<uint8_t> bytes;
  EncodeMsgpack(bytes, RoomValue{all});
  auto back = DecodeMsgpack(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  const auto& m = std::get<RoomMap>(back->value);
  EXPECT_TRUE(m.at("n").isNone());
  EXPECT_EQ(std::get<bool>(m.at("b").value), true);
  EXPECT_EQ(std::get<int64_t>(m.at("i").value), -40000);
  EXPECT_EQ(std::get<int64_t>(m.at("big").value), 5000000000);
  EXPECT_EQ(std::get<double>(m.at("d").value), 0.25);
  EXPECT_EQ(std::get<double>(m.at("f").value), static_cast<double>(0.1f));
  EXPECT_EQ(std::get<double>(m.at("tenth").value), 0.1);
  EXPECT_EQ(std::get<std::string>(m.at("s").value).size(), 300u);
  EXPECT_EQ(std::get<std::vector<uint8_t>>(m.at("bytes").value), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::get<std::string>(std::get<RoomArray>(std::get<RoomMap>(m.at("nested").value).at("k").value)[1].value),
            "two");
}

TEST(RoomCodec, PayloadNumbersInEveryMsgpackWidth) {
  const struct {
    const char* hex;
    double value;
    // True when the value must arrive as int64_t. The last row, 2^64 - 1, is too large for that
    // and becomes the nearest double, 2^64.
    bool integer;
  } cases[] = {
      {"7f", 127, true},
      {"e0", -32, true},
      {"cc ff", 255, true},
      {"cd 01 2c", 300, true},
      {"ce ff ff ff ff", 4294967295.0, true},
      {"cf 00 00 00 01 2a 05 f2 00", 5000000000.0, true},
      {"d0 9c", -100, true},
      {"d1 8a d0", -30000, true},
      {"d2 ff ff 63 c0", -40000, true},
      {"d3 ff ff ff fe d5 fa 0e 00", -5000000000.0, true},
      {"ca 3f c0 00 00", 1.5, false},
      {"cb 41 32 d6 87 e4 18 93 75", 1234567.891, false},
      {"cf ff ff ff ff ff ff ff ff", 18446744073709551615.0, false},
  };
  // The high byte comes first here: "cd 01 2c" is 0x012c, which is 300.
  for (const auto& c : cases) {
    const auto bytes = ParseHex(c.hex);
    auto v = DecodeMsgpack(bytes.data(), bytes.size());
    ASSERT_TRUE(v) << c.hex;
    EXPECT_EQ(std::holds_alternative<int64_t>(v->value), c.integer) << c.hex;
    EXPECT_EQ(Num(*v), c.value) << c.hex;
  }
}

TEST(RoomCodec, BadPayloadsAreRefusedWithAReason) {
  std::string deep;
  // Each 91 opens an array with one element, so this is a 0 inside 40 arrays. The bytes are
  // otherwise well formed, and the depth alone is the reason to refuse them.
  for (int i = 0; i < 40; ++i) deep += "91 ";
  deep += "00";
  const struct {
    const char* what;
    std::string hex;
  } cases[] = {
      {"cut map", "de 00 02 a1 69 a1"},
      {"trailing bytes", "01 02"},
      {"unused prefix", "c1"},
      {"string longer than the frame", "db 00 00 10 00 61 62"},
      {"array longer than the frame", "dd 7f ff ff ff 00"},
      {"map key not a string", "81 01 02"},
      {"nested too deep", deep},
  };
  // Lengths are checked against the bytes that are left: the string claims 4096 bytes and has 2,
  // the array claims 2147483647 elements and has a single byte.
  for (const auto& c : cases) {
    const auto bytes = ParseHex(c.hex);
    std::string error;
    EXPECT_FALSE(DecodeMsgpack(bytes.data(), bytes.size(), &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(RoomCodec, ReusedPayloadHoldsExactlyTheNewMessage) {
  RoomValue scratch;
  RoomMap first{{"a", RoomValue{int64_t{1}}}, {"b", RoomValue{std::string("x")}}};
  // Drops "b" and turns "a" from an integer into a double, so both a leftover key and a leftover
  // kind would be noticed.
  RoomMap second{{"a", RoomValue{2.5}}};
  std::vector<uint8_t> bytes;
  EncodeMsgpack(bytes, RoomValue{first});
  ASSERT_TRUE(DecodeMsgpackInto(bytes.data(), bytes.size(), scratch));
  // Without this the first message could still be in the buffer and be decoded again.
  bytes.clear();
  EncodeMsgpack(bytes, RoomValue{second});
  ASSERT_TRUE(DecodeMsgpackInto(bytes.data(), bytes.size(), scratch));
  const auto& m = std::get<RoomMap>(scratch.value);
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(std::get<double>(m.at("a").value), 2.5);
}

}  // namespace
}  // namespace zf
