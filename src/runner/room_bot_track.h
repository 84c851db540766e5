#pragma once
// Where a headless online game showed the room's bots: a sample of every bot's place every few
// frames, on the machine's steady clock (shared by every process of the machine, so the tracks
// of two games line up), and when this game played them itself. Two games' tracks give the
// position error of the bots one shows against the one that plays them.

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zf {

class NetworkManager;

struct RoomBotTrack {
  /// Frames between two samples.
  static constexpr int kFramesPerSample = 3;
  /// Per bot session id: [steady seconds, x, z, 1 when played here else 0], oldest first.
  std::map<std::string, std::vector<std::array<double, 4>>> samples;
  /// Steady seconds at which this game first played the bots; negative: never.
  double playedFromSeconds = -1.0;
  /// Bots this game played at the last sample.
  int playedAtEnd = 0;

  /// Samples every bot of the room `net` shows (the bot this game plays, else its remote avatar).
  void Sample(const NetworkManager& net);
  nlohmann::json ToJson() const;
};

/// The machine's steady clock in seconds.
double SteadySeconds();

}  // namespace zf
