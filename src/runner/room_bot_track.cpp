/*
 * Collects a track of places for each bot in the room, one point per call to Sample, and turns the
 * tracks into JSON. Sample adds to `samples` and updates the two played fields; ToJson only reads
 * them, so it can be called at any time.
 */
#include "runner/room_bot_track.h"

#include <chrono>

#include "ai/ai_player.h"
#include "online/network_manager.h"
#include "online/player_entity.h"
#include "online/room_bots.h"
#include "online/room_records.h"

namespace zf {

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void RoomBotTrack::Sample(const NetworkManager& net) {
  if (!net.room) return;
  const RoomMap* players = RoomMapOf(RoomField(net.room->state(), "players"));
  if (!players) return;
  const double now = SteadySeconds();
  const RoomBots* bots = net.roomBots.get();
  int played = 0;
  for (const auto& [id, entry] : *players) {
    if (!IsBotSessionId(id)) continue;
    Vector3 at;
    const AIPlayer* ai = bots ? bots->Played(id) : nullptr;
    if (ai) {
      at = ai->transform().position();
      ++played;
    } else if (const PlayerEntity* remote = net.GetPlayerById(id); remote && remote->gameObject().activeSelf()) {
      at = remote->transform().position();
    } else {
      // A bot neither played here nor shown by an active avatar gets no point, so its track has a
      // gap rather than a stale place.
      continue;
    }
    samples[id].push_back({now, at.x, at.z, ai ? 1.0 : 0.0});
  }
  if (played > 0 && playedFromSeconds < 0.0) playedFromSeconds = now;
  // Overwritten by each sample that gets this far, while playedFromSeconds keeps its first value.
  playedAtEnd = played;
}

nlohmann::json RoomBotTrack::ToJson() const {
  nlohmann::json out;
  out["played_from_seconds"] = playedFromSeconds;
  out["played_at_end"] = playedAtEnd;
  nlohmann::json tracks = nlohmann::json::object();
  for (const auto& [id, list] : samples) tracks[id] = list;
  out["tracks"] = tracks;
  return out;
}

}  // namespace zf
