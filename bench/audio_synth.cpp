// Start-up cost of the synthesized clips: every clip of the game, made on the worker threads
// as the app does, and the longest single clip (a music track) on one thread.

#include <benchmark/benchmark.h>

#include "engine/log.h"
#include "runtime/audio/clip_library.h"
#include "runtime/audio/synth.h"

namespace {

void BM_AddSynthesizedClips(benchmark::State& state) {
  zf::Log::SetConsoleEnabled(false);
  for (auto _ : state) {
    zf::ClipLibrary library;
    zf::AddSynthesizedClips(library);
    benchmark::DoNotOptimize(library.Size());
  }
}
BENCHMARK(BM_AddSynthesizedClips)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MusicTrack(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zf::synth::MusicNeutral().samples.data());
}
BENCHMARK(BM_MusicTrack)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
