#pragma once
// Frames captured from a running room server (tests/runtime/room/fixtures): the annotated dumps
// (one HEX block each) and every session's frames in order (all_frames.json).

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace zf::test {

inline std::string FixturePath(const std::string& name) {
  return std::string(ZF_SOURCE_DIR) + "/tests/runtime/room/fixtures/" + name;
}

inline std::vector<uint8_t> ParseHex(const std::string& text) {
  std::vector<uint8_t> out;
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

/// The bytes of the HEX block of an annotated dump ("07_patch_player_added.txt").
inline std::vector<uint8_t> FixtureFrame(const std::string& file) {
  std::ifstream in(FixturePath(file));
  std::string line, hex;
  bool inHex = false;
  while (std::getline(in, line)) {
    if (line == "HEX:") {
      inHex = true;
      continue;
    }
    if (inHex && line.empty()) break;
    if (inHex) hex += line + " ";
  }
  return ParseHex(hex);
}

struct CapturedFrame {
  std::string dir;
  std::string code;
  std::vector<uint8_t> bytes;
};

/// Every frame of one captured session ("alice", "bob", ...), in order.
inline std::vector<CapturedFrame> SessionFrames(const std::string& session) {
  std::ifstream in(FixturePath("all_frames.json"));
  const nlohmann::json j = nlohmann::json::parse(in);
  std::vector<CapturedFrame> out;
  for (const auto& e : j.at(session)) {
    if (!e.contains("hex")) continue;
    out.push_back({e.value("dir", ""), e.value("code", ""), ParseHex(e.value("hex", ""))});
  }
  return out;
}

}  // namespace zf::test
