// The room client's per-frame cost in a full room: 8 users on the real room server, each
// sending player snapshots at 20 per second; one of them polls at 60 frames per second and the
// time spent in its Poll() is measured, with the allocations made on the main thread per
// received snapshot. Needs the room server built in server/rooms (skips otherwise).
//   ./build/release/bench/bench_room_poll
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "runtime/room/colyseus_client.h"
#include "runtime/room/room_server.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // GCC 12 does not pair the counting new/delete
#endif

namespace {
// Thread-local, so work done on other threads adds to their own copies and the benchmark's figure
// covers only the thread that reads it. It also needs no atomic operations.
thread_local uint64_t tAllocations = 0;
}  // namespace

void* operator new(std::size_t n) {
  ++tAllocations;
  // malloc(0) may return null, which would be taken for exhausted memory, so a request for zero
  // bytes asks for one.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zf {
namespace {

constexpr int kUsers = 8;
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kSnapshotSeconds = 1.0 / 20.0;

// Turns the callback interface into a plain return value by pumping the client until the answer
// arrives. An empty roomId creates a room, any other joins it. The callback sets done on an error
// too, so callers must test the returned pointer for null.
std::shared_ptr<IRoom> Enter(IRoomClient& client, const std::string& roomId, const std::string& name) {
  std::shared_ptr<IRoom> room;
  bool done = false;
  RoomMap options;
  options["username"].value = name;
  auto result = [&](std::shared_ptr<IRoom> r, const RoomError*) {
    room = std::move(r);
    done = true;
  };
  if (roomId.empty())
    client.Create("game_room", options, result);
  else
    client.JoinById(roomId, options, result);
  test::PumpUntil({&client}, [&] { return done; });
  return room;
}

void BM_PollFrame8Users(benchmark::State& state) {
  if (!std::filesystem::exists(test::RoomServerMain())) {
    state.SkipWithError("the room server is not built (server/rooms/dist/main.js)");
    return;
  }
  test::RoomServer server;
  if (!server.up()) {
    state.SkipWithError("the room server did not start");
    return;
  }
  auto factory = MakeGameRoomClientFactory();
  std::vector<std::unique_ptr<IRoomClient>> clients;
  std::vector<std::shared_ptr<IRoom>> rooms;
  for (int i = 0; i < kUsers; ++i) {
    clients.push_back(factory->MakeClient(server.endpoint()));
    rooms.push_back(Enter(*clients.back(), i == 0 ? "" : rooms[0]->roomId(), "user" + std::to_string(i)));
    if (!rooms.back()) {
      state.SkipWithError("could not enter the room");
      return;
    }
    if (i == 0) {
      // 4v4: the room takes four per team.
      RoomMap mode;
      mode["teamMode"].value = int64_t{2};
      rooms[0]->Send("setTeamMode", mode);
      // The next user joins only after the new limit shows in the state, or the joins could still
      // meet the old team size. get_if comes before get because get throws when the value holds
      // another type.
      test::PumpUntil({clients[0].get()}, [&] {
        auto it = rooms[0]->state().find("maxTeamSize");
        return it != rooms[0]->state().end() && std::get_if<int64_t>(&it->second.value) &&
               std::get<int64_t>(it->second.value) == 4;
      });
    }
  }
  uint64_t received = 0;
  rooms[0]->OnMessage("p", [&](const RoomValue&) { ++received; });
  for (int i = 1; i < kUsers; ++i) rooms[static_cast<size_t>(i)]->OnMessage("p", [](const RoomValue&) {});
  RoomMap snapshot;
  snapshot["a"].value = RoomArray{{1.5}, {0.0}, {-2.25}, {0.0}, {0.0}, {1.0}, {90.0}, {0.0}};
  snapshot["i"].value = std::string();

  using Clock = std::chrono::steady_clock;
  auto nextFrame = Clock::now();
  auto nextSnapshot = Clock::now();
  double pollSeconds = 0;
  uint64_t frames = 0, mainAllocations = 0;
  uint64_t receivedAtStart = 0;
  bool warm = false;
  for (auto _ : state) {
    std::this_thread::sleep_until(nextFrame);
    // Deadlines advance from the previous deadline, not from the current time, so a late wake-up
    // does not shift the frames after it. Snapshots are paced the same way: 1/20 s against 1/60 s
    // makes one in every third frame.
    nextFrame += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameSeconds));
    if (Clock::now() >= nextSnapshot) {
      nextSnapshot += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kSnapshotSeconds));
      auto& a = std::get<RoomArray>(snapshot["a"].value);
      a[7].value = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
      for (auto& r : rooms) r->Send("p", snapshot);
    }
    // The other seven clients are polled before the clock and the allocation count are read, so
    // neither their work nor the sends above enter the measurement.
    for (size_t i = 1; i < clients.size(); ++i) clients[i]->Poll();
    const uint64_t allocs = tAllocations;
    const auto t0 = Clock::now();
    clients[0]->Poll();
    const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
    // The frame that brings the first snapshots is left out of both the allocations and, through
    // receivedAtStart, the snapshots they are divided by, so the ratio covers one and the same
    // period.
    if (!warm && received > 0) {
      warm = true;  // the first snapshots grow the buffers once
      receivedAtStart = received;
    } else if (warm) {
      mainAllocations += tAllocations - allocs;
    }
    state.SetIterationTime(dt);
    pollSeconds += dt;
    ++frames;
  }
  const double snapshots = static_cast<double>(received - receivedAtStart);
  state.counters["snapshots_per_frame"] =
      benchmark::Counter(static_cast<double>(received) / static_cast<double>(frames));
  state.counters["main_allocs_per_snapshot"] =
      benchmark::Counter(snapshots > 0 ? static_cast<double>(mainAllocations) / snapshots : 0);
  state.counters["poll_us_per_frame"] = benchmark::Counter(pollSeconds * 1e6 / static_cast<double>(frames));
  for (auto& r : rooms) r->Leave();
  // The predicate is never true, so this pumps for the whole 0.2 limit and gives the leave
  // messages time to go out.
  test::PumpUntil(
      {clients[0].get()}, [] { return false; }, 0.2);
}
// Manual time counts only the Poll of the first client, not the sleep. The iteration count is
// fixed because the library would otherwise repeat 16 ms frames until the tiny poll times added
// up; 300 frames take about 5 seconds.
BENCHMARK(BM_PollFrame8Users)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zf

BENCHMARK_MAIN();
