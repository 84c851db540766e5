#include "runtime/audio/synth.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/log.h"
#include "runtime/audio/clip_library.h"
#include "runtime/audio/synth_dsp.h"

namespace zf::synth {

namespace dsp {

AudioClip ToClip(std::string name, const std::vector<float>& samples, float peak) {
  AudioClip clip;
  clip.name = std::move(name);
  clip.sampleRate = kSampleRate;
  clip.channels = 1;
  float loudest = 0.0f;
  for (float s : samples) loudest = std::max(loudest, std::fabs(s));
  const float gain = loudest > 0.0f ? peak * 32767.0f / loudest : 0.0f;
  clip.samples.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const float v = std::clamp(samples[i] * gain, -32767.0f, 32767.0f);
    clip.samples[i] = static_cast<std::int16_t>(v + std::copysign(0.5f, v));  // round half away from zero
  }
  return clip;
}

}  // namespace dsp

const std::vector<ClipRecipe>& Recipes() {
  // The music comes first: the tracks take longest, so workers start on them straight away.
  static const std::vector<ClipRecipe> recipes = {
      {"Music", "Red", MusicRed},      {"Music", "Blue", MusicBlue},          {"Music", "Neutral", MusicNeutral},
      {"Sounds", "Game.Cheer", Cheer}, {"Sounds", "Game.Whistle", Whistle},   {"Sounds", "Game.Kick", Kick},
      {"Sounds", "Game.Pass", Pass},   {"Sounds", "Game.Bounce", Bounce},     {"Sounds", "Game.Ground", Ground},
      {"Sounds", "Game.Hit", Hit},     {"Sounds", "Game.Tackle", Tackle},     {"Sounds", "Game.Breath", Breath},
      {"Sounds", "Game.Count", Count}, {"Sounds", "Game.GoalHorn", GoalHorn}, {"Sounds", "UI.Click", Click},
  };
  return recipes;
}

}  // namespace zf::synth

namespace zf {

void AddSynthesizedClips(ClipLibrary& library) {
  const auto started = std::chrono::steady_clock::now();
  const auto& recipes = synth::Recipes();
  std::vector<AudioClip> clips(recipes.size());
  // Each recipe is independent, so a few workers take them in turn.
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < recipes.size(); i = next++) clips[i] = recipes[i].make();
  };
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<std::thread> threads;
  for (unsigned w = 1; w < workers; ++w) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();

  for (std::size_t i = 0; i < recipes.size(); ++i) {
    clips[i].name = std::string(recipes[i].name);
    library.Add(recipes[i].folder, std::make_shared<const AudioClip>(std::move(clips[i])));
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  Log::Info("Audio: synthesized " + std::to_string(recipes.size()) + " clips in " + std::to_string(ms) + " ms");
}

}  // namespace zf
