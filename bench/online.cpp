// Online play on the client, without a room server: the real views on headless services with a
// scripted room that plays the server (it delivers the other users' snapshots as the server
// relays them).
//   bench_online --benchmark_filter=Frame       frame cost of the match view, offline and online
//                                               with 7 remote avatars (4v4)
//   bench_online --benchmark_filter=Bots        frame cost of a 5v5 with one other user and 8 room
//                                               bots, played here (this game is the author) or
//                                               shown from their snapshots
//   bench_online --benchmark_filter=Smoothness  where a remote avatar is shown against where its
//                                               owner had it 0.1 s earlier, without and with
//                                               50 ms of network jitter
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/ui.h"
#include "online/network_manager.h"
#include "online/player_entity.h"
#include "online/room_bots.h"
#include "online/room_records.h"
#include "rules/game_settings.h"
#include "runner/headless_app.h"
#include "runtime/room/colyseus_client.h"
#include "runtime/room/room_codec.h"
#include "support/fake_room.h"
#include "ui/view_controller.h"

namespace {

using zf::test::FakeRoom;
using zf::test::FakeRoomClientFactory;
using zf::test::NetPlayerEntry;
using zf::test::V;

constexpr int kFrames = 1200;
constexpr int kRemotes = 7;
constexpr double kSnapshotInterval = 0.05;

zf::HeadlessOptions Options() {
  zf::HeadlessOptions o;
  o.network = false;
  return o;
}

void Click(zf::World& w, const char* name) {
  if (zf::GameObject* o = w.Find(name, true))
    if (auto* b = o->GetComponent<zf::Button>()) b->Click();
}

/// Where the owner of remote avatar `k` is at sender time `t`: a loop around the pitch with
/// changes of speed, the way players run.
zf::Vector3 OwnerPosition(int k, double t) {
  const double phase = k * 0.9;
  const double r = 8.0 + 2.0 * std::sin(0.7 * t + phase);
  return {static_cast<float>(r * std::cos(0.6 * t + phase)), 0.0f, static_cast<float>(r * std::sin(0.6 * t + phase))};
}

zf::RoomMap Snapshot(const std::string& id, int k, double t) {
  const zf::Vector3 p = OwnerPosition(k, t);
  const zf::Vector3 ahead = OwnerPosition(k, t + 0.01);
  const zf::Vector3 d = ahead - p;
  zf::RoomArray a;
  for (float v : {p.x, p.y, p.z, d.x, d.y, d.z, 0.0f, static_cast<float>(t)}) a.push_back(V(static_cast<double>(v)));
  return {{"i", V(id)}, {"a", V(a)}};
}

/// An online 4v4 in the real views: the local user plus 7 others, the match started.
struct OnlineMatch {
  FakeRoomClientFactory factory;
  zf::HeadlessApp app{Options()};
  std::shared_ptr<FakeRoom> room;
  zf::NetworkManager* net = nullptr;

  OnlineMatch() {
    app.world().services().rooms = &factory;
    app.Boot();
    zf::World& w = app.world();
    Click(w, "OnlineButton");
    app.Frame();
    Click(w, "CreateRoomButton");
    app.Frame();
    room = std::make_shared<FakeRoom>("ab12", "me");
    room->SetQuiet("inviteCode", V("ab12"));
    room->SetQuiet("maxTeamSize", V(4.0));
    room->SetQuiet("authorId", V("me"));
    room->SetQuiet("ballOwnerId", V(""));
    room->SetQuiet("bp", V(zf::RoomMap{{"x", V(0.0)}, {"y", V(0.0)}, {"z", V(0.0)}}));
    room->AddPlayer(NetPlayerEntry("me", "Me", "Red"));
    for (int k = 0; k < kRemotes; ++k)
      room->AddPlayer(NetPlayerEntry("u" + std::to_string(k), "User " + std::to_string(k), k < 3 ? "Red" : "Blue"));
    factory.server->AcceptWith(room);
    app.Frame();
    room->Deliver("start", {{"gameMode", V("Normal")}});
    for (int k = -1; k < kRemotes; ++k)
      room->Deliver("respawn", {{"sessionId", V(k < 0 ? std::string("me") : "u" + std::to_string(k))},
                                {"position", V(zf::RoomMap{{"x", V(2.0 * k)}, {"y", V(0.0)}, {"z", V(0.0)}})}});
    room->SetQuiet("countDown", V(0));
    room->SetQuiet("gameTime", V(200));
    room->SetField("tick", V(1));
    net = w.FindObjectOfType<zf::NetworkManager>(true);
    for (auto* e : w.FindObjectsOfType<zf::PlayerEntity>(true))
      if (e->controlledByNetwork) e->maxSpeed = 12.0f;
  }
  zf::PlayerEntity* Remote(int k) { return net->GetPlayerById("u" + std::to_string(k)); }
};

double TimeFrames(zf::HeadlessApp& app, int frames, const std::function<void(int)>& beforeFrame) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    beforeFrame(i);
    app.Frame();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / frames;
}

void BM_OfflineMatchFrame(benchmark::State& state) {
  zf::Log::SetConsoleEnabled(false);
  double perFrame = 0.0;
  for (auto _ : state) {
    zf::HeadlessApp app(Options());
    app.Boot();
    Click(app.world(), "BotMatchButton");
    for (int i = 0; i < 240; ++i) app.Frame();  // past the kick-off
    perFrame += TimeFrames(app, kFrames, [](int) {});
  }
  state.counters["us_per_frame"] = perFrame * 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OfflineMatchFrame)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_OnlineMatchFrameWith7RemoteAvatars(benchmark::State& state) {
  zf::Log::SetConsoleEnabled(false);
  double perFrame = 0.0;
  for (auto _ : state) {
    OnlineMatch m;
    zf::World& w = m.app.world();
    const int every = static_cast<int>(std::lround(kSnapshotInterval * 60.0));
    auto feed = [&](int i) {
      if (i % every != 0) return;
      const double t = w.time().realTime();
      for (int k = 0; k < kRemotes; ++k) m.room->Deliver("p", Snapshot("u" + std::to_string(k), k, t));
    };
    for (int i = 0; i < 240; ++i) {
      feed(i);
      m.app.Frame();
    }
    perFrame += TimeFrames(m.app, kFrames, feed);
    state.counters["remote_avatars"] = static_cast<double>(w.FindObjectsOfType<zf::PlayerEntity>(true).size() - 1);
  }
  state.counters["us_per_frame"] = perFrame * 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OnlineMatchFrameWith7RemoteAvatars)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

/// A 5v5 with bots in the real views: the local user ("me", Red), one other user ("u0", Blue)
/// and the room's 8 bots, the match started. `author` plays the bots: "me" runs them here,
/// anyone else leaves them to be shown from snapshots (fed like the users').
struct BotsMatch {
  static constexpr int kBots = 8;
  FakeRoomClientFactory factory;
  zf::HeadlessApp app{Options()};
  std::shared_ptr<FakeRoom> room;
  zf::NetworkManager* net = nullptr;
  std::vector<std::string> shown;  // the avatars fed with snapshots

  explicit BotsMatch(const std::string& author) {
    app.world().services().rooms = &factory;
    app.Boot();
    zf::World& w = app.world();
    Click(w, "OnlineButton");
    app.Frame();
    Click(w, "CreateRoomButton");
    app.Frame();
    room = std::make_shared<FakeRoom>("ab12", "me");
    room->SetQuiet("inviteCode", V("ab12"));
    room->SetQuiet("maxTeamSize", V(5.0));
    room->SetQuiet("authorId", V(author));
    room->SetQuiet("ballOwnerId", V(""));
    room->SetQuiet("redGoalKeeper", V("bot:1"));
    room->SetQuiet("blueGoalKeeper", V("bot:5"));
    room->SetQuiet("bp", V(zf::RoomMap{{"x", V(0.0)}, {"y", V(0.0)}, {"z", V(0.0)}}));
    room->AddPlayer(NetPlayerEntry("me", "Me", "Red"));
    room->AddPlayer(NetPlayerEntry("u0", "User 0", "Blue"));
    shown.push_back("u0");
    std::vector<std::string> ids{"me", "u0"};
    for (int k = 1; k <= kBots; ++k) {
      const std::string id = "bot:" + std::to_string(k);
      room->AddPlayer(NetPlayerEntry(id, "Bot " + std::to_string(k), k <= 4 ? "Red" : "Blue"));
      ids.push_back(id);
      if (author != "me") shown.push_back(id);
    }
    factory.server->AcceptWith(room);
    app.Frame();
    room->Deliver("start", {{"gameMode", V("private")}});
    for (size_t k = 0; k < ids.size(); ++k) {
      const double side = k % 2 == 0 ? 1.0 : -1.0;
      room->Deliver("respawn", {{"sessionId", V(ids[k])},
                                {"position", V(zf::RoomMap{{"x", V(side * (3.0 + static_cast<double>(k)))},
                                                           {"y", V(0.0)},
                                                           {"z", V(static_cast<double>(k % 3) * 3.0 - 3.0)}})}});
    }
    room->SetQuiet("countDown", V(0));
    room->SetQuiet("gameTime", V(200));
    room->SetField("tick", V(1));
    net = w.FindObjectOfType<zf::NetworkManager>(true);
  }
};

void BotsMatchFrame(benchmark::State& state, const std::string& author) {
  zf::Log::SetConsoleEnabled(false);
  double perFrame = 0.0;
  for (auto _ : state) {
    BotsMatch m(author);
    zf::World& w = m.app.world();
    const int every = static_cast<int>(std::lround(kSnapshotInterval * 60.0));
    auto feed = [&](int i) {
      if (i % every != 0) return;
      const double t = w.time().realTime();
      for (size_t k = 0; k < m.shown.size(); ++k) m.room->Deliver("p", Snapshot(m.shown[k], static_cast<int>(k), t));
    };
    for (int i = 0; i < 240; ++i) {
      feed(i);
      m.app.Frame();
    }
    perFrame += TimeFrames(m.app, kFrames, feed);
    state.counters["bots_played_here"] = m.net->roomBots ? m.net->roomBots->PlayedCount() : 0;
  }
  state.counters["us_per_frame"] = perFrame * 1e6 / static_cast<double>(state.iterations());
}

void BM_OnlineMatchFrameWith8RoomBotsPlayedHere(benchmark::State& state) { BotsMatchFrame(state, "me"); }
BENCHMARK(BM_OnlineMatchFrameWith8RoomBotsPlayedHere)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_OnlineMatchFrameWith8RoomBotsShown(benchmark::State& state) { BotsMatchFrame(state, "u0"); }
BENCHMARK(BM_OnlineMatchFrameWith8RoomBotsShown)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

/// Shown position against the owner's position 0.1 s earlier, over 20 s of a remote avatar
/// whose snapshots arrive 30 ms after they were sent plus up to `jitter` seconds (in order, as
/// over one connection).
void BM_RemoteAvatarSmoothness(benchmark::State& state) {
  zf::Log::SetConsoleEnabled(false);
  const double jitter = state.range(0) / 1000.0;
  std::vector<double> errors;
  for (auto _ : state) {
    OnlineMatch m;
    zf::World& w = m.app.world();
    zf::PlayerEntity* e = m.Remote(0);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> extra(0.0, jitter);
    struct InFlight {
      double arrives, sent;
    };
    std::deque<InFlight> wire;
    double nextSend = w.time().realTime();
    double lastArrival = 0.0;
    const double end = w.time().realTime() + 20.0;
    while (w.time().realTime() < end) {
      const double now = w.time().realTime();
      while (nextSend <= now) {
        const double arrives = std::max(lastArrival, nextSend + 0.03 + extra(rng));
        lastArrival = arrives;
        wire.push_back({arrives, nextSend});
        nextSend += kSnapshotInterval;
      }
      while (!wire.empty() && wire.front().arrives <= now) {
        m.room->Deliver("p", Snapshot("u0", 0, wire.front().sent));
        wire.pop_front();
      }
      m.app.Frame();
      // The first second fills the buffer.
      if (now > end - 19.0) {
        const zf::Vector3 truth = OwnerPosition(0, w.time().realTime() - 0.1);
        const zf::Vector3 shown = e->transform().position();
        errors.push_back(std::hypot(shown.x - truth.x, shown.z - truth.z));
      }
    }
  }
  std::sort(errors.begin(), errors.end());
  double mean = 0.0;
  for (double d : errors) mean += d;
  mean /= static_cast<double>(errors.size());
  state.counters["mean_error_units"] = mean;
  state.counters["p99_error_units"] = errors[static_cast<size_t>(0.99 * static_cast<double>(errors.size() - 1))];
}
BENCHMARK(BM_RemoteAvatarSmoothness)->Arg(0)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

/// The bytes of one message on the WebSocket as this wire format lays it out: the frame header
/// (2 bytes, +4 for the mask a client puts on what it sends), the room-data code, the type as a
/// MessagePack string and the payload as a MessagePack map. What a client sends is encoded by the
/// room client's own encoder; what the server relays has its numbers as float32. Computed from
/// the encoding, not read off a connection (bench/bench_online_wire.py reads one).
size_t WireBytes(const std::string& type, const zf::RoomMap& payload, bool fromClient) {
  if (fromClient) {
    std::vector<uint8_t> frame;
    zf::BuildRoomData(frame, type, &payload);
    return zf::WebSocketFrameBytes(frame.size(), true);
  }
  nlohmann::json map = nlohmann::json::object();
  for (const auto& [k, v] : payload) {
    if (const auto* arr = std::get_if<zf::RoomArray>(&v.value)) {
      nlohmann::json a = nlohmann::json::array();
      for (const auto& n : *arr) a.push_back(static_cast<float>(zf::RoomNumber(&n)));
      map[k] = a;
    } else if (const auto* str = std::get_if<std::string>(&v.value)) {
      map[k] = *str;
    } else if (const auto* b = std::get_if<bool>(&v.value)) {
      map[k] = *b;
    }
  }
  const size_t body =
      1 + nlohmann::json::to_msgpack(nlohmann::json(type)).size() + nlohmann::json::to_msgpack(map).size();
  return body + 2 + (body >= 126 ? 2 : 0) + (fromClient ? 4 : 0);
}

/// Snapshot traffic of one client of a 4v4 at the default rates: its own "p" and, while it
/// simulates the ball, "bp" up; the 7 others' relayed "p" (with `i`) and one "bp" down. The room
/// state's patches (clock, scores, owner, running flags) come on top of the downstream figure.
void BM_SnapshotBytesPerSecond4v4(benchmark::State& state) {
  // Values as in play: fractions wherever the game has them (a whole number encodes shorter).
  auto withYaw = [](zf::RoomMap m) {
    std::get<zf::RoomArray>(m["a"].value)[6] = V(static_cast<double>(93.7f));
    return m;
  };
  zf::RoomMap pOut = withYaw(Snapshot("", 0, 12.5));
  pOut.erase("i");
  zf::BallSyncData ball;
  ball.pos = {3.21f, 0.37f, -7.42f};
  ball.velocity = {5.31f, 0.23f, -1.74f};
  ball.rot = glm::normalize(zf::Quaternion(0.92f, 0.11f, 0.35f, -0.13f));
  ball.timestamp = 12.5f;
  const zf::RoomMap bp = zf::ToRoom(zf::BallSyncArray{zf::PackBall(ball)});
  const zf::RoomMap relayed = withYaw(Snapshot("AbCdEfGhI", 0, 12.5));  // a session id of 9 characters
  const double rate = 1.0 / kSnapshotInterval;
  double up = 0.0, upWithBall = 0.0, down = 0.0;
  for (auto _ : state) {
    up = rate * static_cast<double>(WireBytes("p", pOut, true));
    upWithBall = up + rate * static_cast<double>(WireBytes("bp", bp, true));
    down = rate * (kRemotes * static_cast<double>(WireBytes("p", relayed, false)) +
                   static_cast<double>(WireBytes("bp", bp, false)));
    benchmark::DoNotOptimize(down);
  }
  state.counters["up_Bps"] = up;
  state.counters["up_Bps_simulating_ball"] = upWithBall;
  state.counters["down_Bps_snapshots"] = down;
}
BENCHMARK(BM_SnapshotBytesPerSecond4v4)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
