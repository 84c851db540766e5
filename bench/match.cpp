// Whole bot matches without a window: every bot, the autopilot on the user's avatar, the
// ball and physics at the fixed step, 240 s of game time at 60 frames per second.
//   bench_match                         the speed: game time over wall time, cost per frame
//   bench_match --benchmark_filter=Memory   resident memory over 100 matches in a row
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

#include "engine/log.h"
#include "runner/headless_app.h"

namespace {

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

zf::HeadlessOptions Options(uint64_t seed) {
  zf::HeadlessOptions o;
  o.seed = seed;
  o.network = false;      // no backend here: the two backend calls fail at once
  o.screenShown = false;  // as `zanfara --headless`: nothing draws the frames
  return o;
}

// One whole match per iteration (boot included); the match itself is timed apart.
void BM_WholeMatch(benchmark::State& state) {
  zf::Log::SetConsoleEnabled(false);
  uint64_t seed = 1;
  double game = 0.0, wall = 0.0;
  int frames = 0;
  for (auto _ : state) {
    zf::HeadlessApp app(Options(seed++));
    app.Boot();
    const auto t0 = std::chrono::steady_clock::now();
    zf::MatchReport r = app.PlayBotMatch();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    game += r.gameSeconds;
    frames += r.frames;
    benchmark::DoNotOptimize(r.redScore);
  }
  state.counters["x_realtime"] = game / wall;
  state.counters["us_per_frame"] = wall * 1e6 / frames;
  state.counters["match_s"] = wall / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WholeMatch)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

// Resident memory after 10 matches and after 100: the difference per match must stay near 0.
void BM_MemoryOverMatches(benchmark::State& state) {
  zf::Log::SetConsoleEnabled(false);
  for (auto _ : state) {
    long after10 = 0;
    for (int m = 0; m < 100; ++m) {
      zf::HeadlessApp app(Options(static_cast<uint64_t>(m) + 1));
      app.Boot();
      benchmark::DoNotOptimize(app.PlayBotMatch().frames);
      if (m == 9) after10 = ResidentKiB();
    }
    const long after100 = ResidentKiB();
    state.counters["rss_kib_after_10"] = static_cast<double>(after10);
    state.counters["rss_kib_after_100"] = static_cast<double>(after100);
    state.counters["growth_kib_per_match"] = static_cast<double>(after100 - after10) / 90.0;
  }
}
BENCHMARK(BM_MemoryOverMatches)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
