// Room client decoding: state patches of a 4v4 room, and player snapshot payloads with the
// allocations each one costs.
//   ./build/release/bench/bench_room_decode
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "runtime/room/room_codec.h"
#include "runtime/room/room_fixtures.h"
#include "runtime/room/schema_state.h"

// Counting replacements of the global allocation functions. GCC 12 cannot see that they pair
// with each other and flags the free() as mismatched.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

std::atomic<uint64_t> gAllocations{0};

}  // namespace

void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zf {
namespace {

std::shared_ptr<const SchemaTypes> Types() {
  const auto join = test::FixtureFrame("01_join_frame.txt");
  auto frame = ParseJoinRoom(join.data(), join.size(), nullptr);
  return std::make_shared<const SchemaTypes>(
      *ReadReflection(frame->handshake.data(), frame->handshake.size(), nullptr));
}

void F32(std::vector<uint8_t>& out, float v) {
  const auto* b = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), b, b + 4);
}

// The two-player full state plus six more players: a full 4v4 room.
std::unique_ptr<SchemaState> FourVsFour() {
  auto s = std::make_unique<SchemaState>(Types());
  const auto full = test::FixtureFrame("05_full_state_2_players.txt");
  s->Apply(full.data() + 1, full.size() - 1, nullptr, nullptr);
  for (int i = 0; i < 6; ++i) {
    std::vector<uint8_t> p = {0xff, 0x03, 0x80};
    WriteSchemaNumber(p, 2 + i);
    const std::string key = "player" + std::to_string(i) + "xx";
    WriteSchemaString(p, key);
    WriteSchemaNumber(p, 10 + i);
    p.push_back(0xff);
    WriteSchemaNumber(p, 10 + i);
    p.push_back(0x80);
    WriteSchemaString(p, "user" + std::to_string(i));
    p.push_back(0x81);
    WriteSchemaString(p, key);
    p.push_back(0x82);
    WriteSchemaString(p, i % 2 ? "Red" : "Blue");
    for (uint8_t f : {0x83, 0x84, 0x85, 0x86}) {
      p.push_back(f);
      p.push_back(0);
    }
    s->Apply(p.data(), p.size(), nullptr, nullptr);
  }
  return s;
}

// A typical tick of a match: tick and clock, the ball's position, one player starting to run.
std::vector<uint8_t> TypicalPatch(int tick) {
  std::vector<uint8_t> p = {0x88};
  WriteSchemaNumber(p, tick);
  p.push_back(0x89);
  p.push_back(0xca);
  F32(p, tick * 0.05f);
  p.insert(p.end(), {0xff, 0x01, 0x80});
  F32(p, 1.25f + tick * 0.01f);
  p.push_back(0x81);
  F32(p, 0.5f);
  p.push_back(0x82);
  F32(p, -3.75f);
  p.push_back(0xff);
  WriteSchemaNumber(p, 10 + tick % 6);
  p.insert(p.end(), {0x84, static_cast<uint8_t>(tick & 1)});
  return p;
}

void BM_Patch4v4(benchmark::State& state) {
  auto s = FourVsFour();
  s->Watch((1ull << 8) | (1ull << 9) | (1ull << 16));
  std::vector<std::vector<uint8_t>> patches;
  for (int i = 0; i < 64; ++i) patches.push_back(TypicalPatch(1000 + i));
  StateChanges changes;
  size_t i = 0;
  const uint64_t before = gAllocations.load();
  for (auto _ : state) {
    changes.Clear();
    const auto& p = patches[i++ % patches.size()];
    benchmark::DoNotOptimize(s->Apply(p.data(), p.size(), &changes, nullptr));
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["allocs_per_patch"] =
      benchmark::Counter(static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Patch4v4);

// A relayed player snapshot ("p" with its 8 numbers) decoded the way the room does it: into the
// message type's reused payload value.
void BM_SnapshotPayload(benchmark::State& state) {
  const auto frame = test::FixtureFrame("13_room_data_p_s2c.txt");
  RoomValue scratch;
  RoomDataHeader header;
  const uint64_t before = gAllocations.load();
  for (auto _ : state) {
    ParseRoomDataHeader(frame.data(), frame.size(), header, nullptr);
    benchmark::DoNotOptimize(
        DecodeMsgpackInto(frame.data() + header.payloadOffset, frame.size() - header.payloadOffset, scratch, nullptr));
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["allocs_per_message"] =
      benchmark::Counter(static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SnapshotPayload);

}  // namespace
}  // namespace zf
BENCHMARK_MAIN();
