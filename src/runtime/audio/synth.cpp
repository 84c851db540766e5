/*
 * Fills a ClipLibrary from one fixed recipe table, in one of three ways: with finished sounds made
 * by several threads, with lengths but no samples, or with empty clips whose samples are made
 * later, one a call. Since all three read the same table, folders and names match whichever is
 * used. ToClip is the step from float samples to int16.
 */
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

// Finds the loudest absolute sample first, then scales everything by one gain. With a loudest
// sample of 0.5 and a peak of 0.8 the gain is 52427.2, so 0.5 becomes 26214 and -0.25 becomes
// -13107.
AudioClip ToClip(std::string name, const std::vector<float>& samples, float peak) {
  AudioClip clip;
  clip.name = std::move(name);
  clip.sampleRate = kSampleRate;
  clip.channels = 1;
  float loudest = 0.0f;
  for (float s : samples) loudest = std::max(loudest, std::fabs(s));
  // An empty or all-zero buffer gets gain 0, which avoids dividing by zero.
  const float gain = loudest > 0.0f ? peak * 32767.0f / loudest : 0.0f;
  clip.samples.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The limit keeps the cast in range: 32767 plus the rounding half still truncates to 32767.
    const float v = std::clamp(samples[i] * gain, -32767.0f, 32767.0f);
    clip.samples[i] = static_cast<std::int16_t>(v + std::copysign(0.5f, v));  // round half away from zero
  }
  return clip;
}

}  // namespace dsp

const std::vector<ClipRecipe>& Recipes() {
  // The music comes first: the tracks take longest, so workers start on them straight away.
  const auto sfx = [](float seconds) { return dsp::Samples(seconds, static_cast<float>(kSampleRate)); };
  // Built once, on the first call, and never changed afterwards; DeferredClipSynthesis keeps
  // pointers to its entries.
  static const std::vector<ClipRecipe> recipes = {
      {"Music", "Red", MusicRed, kMusicLengthSamples},
      {"Music", "Blue", MusicBlue, kMusicLengthSamples},
      {"Music", "Neutral", MusicNeutral, kMusicLengthSamples},
      {"Sounds", "Game.Cheer", Cheer, sfx(kCheerSeconds)},
      {"Sounds", "Game.Whistle", Whistle, sfx(kWhistleSeconds)},
      {"Sounds", "Game.Kick", Kick, sfx(kKickSeconds)},
      {"Sounds", "Game.Pass", Pass, sfx(kPassSeconds)},
      {"Sounds", "Game.Bounce", Bounce, sfx(kBounceSeconds)},
      {"Sounds", "Game.Ground", Ground, sfx(kGroundSeconds)},
      {"Sounds", "Game.Hit", Hit, sfx(kHitSeconds)},
      {"Sounds", "Game.Tackle", Tackle, sfx(kTackleSeconds)},
      {"Sounds", "Game.Breath", Breath, sfx(kBreathSeconds)},
      {"Sounds", "Game.Count", Count, sfx(kCountSeconds)},
      {"Sounds", "Game.GoalHorn", GoalHorn, sfx(kGoalHornSeconds)},
      {"Sounds", "UI.Click", Click, sfx(kClickSeconds)},
  };
  return recipes;
}

}  // namespace zf::synth

namespace zf {

void AddSynthesizedClips(ClipLibrary& library) {
  const auto started = std::chrono::steady_clock::now();
  const auto& recipes = synth::Recipes();
  // Sized before any thread starts, so each worker writes only its own element and needs no lock.
  std::vector<AudioClip> clips(recipes.size());
  // Each recipe is independent, so a few workers take them in turn.
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < recipes.size(); i = next++) clips[i] = recipes[i].make();
  };
  // hardware_concurrency may return 0 when the count is unknown. The calling thread is one of the
  // workers, so 8 workers mean 7 extra threads.
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<std::thread> threads;
  for (unsigned w = 1; w < workers; ++w) threads.emplace_back(work);
  work();
  // Every clip must be finished before the loop below moves it; only the calling thread touches
  // the library.
  for (std::thread& t : threads) t.join();

  for (std::size_t i = 0; i < recipes.size(); ++i) {
    clips[i].name = std::string(recipes[i].name);
    library.Add(recipes[i].folder, std::make_shared<const AudioClip>(std::move(clips[i])));
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  Log::Info("Audio: synthesized " + std::to_string(recipes.size()) + " clips in " + std::to_string(ms) + " ms");
}

void AddSilentClips(ClipLibrary& library) {
  for (const synth::ClipRecipe& recipe : synth::Recipes()) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::string(recipe.name);
    clip->sampleRate = synth::kSampleRate;
    clip->channels = 1;
    // The length has to be given here because there are no samples to count.
    clip->frames = static_cast<std::size_t>(recipe.lengthSamples);
    library.Add(recipe.folder, std::move(clip));
  }
}

DeferredClipSynthesis::DeferredClipSynthesis(ClipLibrary& library) {
  for (const synth::ClipRecipe& recipe : synth::Recipes()) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::string(recipe.name);
    clip->sampleRate = synth::kSampleRate;
    clip->channels = 1;
    clip->frames = static_cast<std::size_t>(recipe.lengthSamples);
    // The pointer is copied, not moved, because clips_ keeps the same clip for SynthesizeNext to
    // fill.
    library.Add(recipe.folder, clip);
    clips_.emplace_back(&recipe, std::move(clip));
  }
  // The menu's own sound first: the rest play in a match.
  std::stable_partition(clips_.begin(), clips_.end(), [](const auto& c) { return c.first->name == "UI.Click"; });
}

bool DeferredClipSynthesis::SynthesizeNext() {
  if (done()) return false;
  const auto started = std::chrono::steady_clock::now();
  auto& [recipe, clip] = clips_[next_++];
  // Takes only the samples; the name and format set by the constructor stay.
  clip->samples = recipe->make().samples;
  milliseconds_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  // True only in the call that made the last clip, since later calls return at the top, so this is
  // logged once.
  if (done())
    Log::Info("Audio: synthesized " + std::to_string(clips_.size()) + " clips in " +
              std::to_string(static_cast<int>(milliseconds_)) + " ms, one a frame");
  return true;
}

}  // namespace zf
