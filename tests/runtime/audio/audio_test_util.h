#pragma once

// Measurements on clips and rendered buffers shared by the audio tests.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"
#include "runtime/audio/clip_library.h"
#include "runtime/audio/synth.h"

namespace zf::audio_test {

/// Clips already made in this test program, by path.
inline std::map<std::string, ClipPtr, std::less<>>& MadeClips() {
  static std::map<std::string, ClipPtr, std::less<>> made;
  return made;
}

/// Every clip of the game, synthesized once for the whole test program.
inline const ClipLibrary& Library() {
  static const std::unique_ptr<ClipLibrary> library = [] {
    auto l = std::make_unique<ClipLibrary>();
    AddSynthesizedClips(*l);
    for (const std::string& path : l->Paths()) MadeClips()[path] = l->Find(path);
    return l;
  }();
  return *library;
}

/// One clip of the game by path ("Sounds/Game.Kick"). A sound effect is synthesized on its own
/// the first time, so a test run alone pays only for what it plays; a music track brings in the
/// whole library, whose parallel build is the quickest way to the long tracks. Null for an
/// unknown path.
inline ClipPtr Clip(std::string_view path) {
  auto& made = MadeClips();
  if (auto it = made.find(path); it != made.end()) return it->second;
  if (path.starts_with("Music/")) return Library().Find(path);
  for (const synth::ClipRecipe& recipe : synth::Recipes()) {
    if (std::string(recipe.folder) + "/" + std::string(recipe.name) != path) continue;
    AudioClip clip = recipe.make();
    clip.name = std::string(recipe.name);
    return made[std::string(path)] = std::make_shared<const AudioClip>(std::move(clip));
  }
  return nullptr;
}

/// Samples of a clip as floats in [-1, 1].
inline std::vector<float> ToFloat(const AudioClip& clip) {
  std::vector<float> out(clip.samples.size());
  std::transform(clip.samples.begin(), clip.samples.end(), out.begin(), [](std::int16_t s) { return s / 32768.0f; });
  return out;
}

inline float Rms(const float* samples, std::size_t count, std::size_t stride = 1) {
  double sum = 0.0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < count; i += stride, ++n) sum += double(samples[i]) * samples[i];
  return n ? static_cast<float>(std::sqrt(sum / n)) : 0.0f;
}
inline float Rms(const std::vector<float>& samples) { return Rms(samples.data(), samples.size()); }

inline float PeakAbs(const std::vector<float>& samples) {
  float peak = 0.0f;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  return peak;
}

/// In-place radix-2 FFT; the size must be a power of two.
inline void Fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2.0 * 3.14159265358979323846 / static_cast<double>(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1.0);
      for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
        const auto u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

/// Fraction of a clip's spectral energy between `loHz` and `hiHz`.
inline double BandEnergyFraction(const AudioClip& clip, double loHz, double hiHz) {
  std::size_t n = 1;
  while (n < clip.samples.size()) n <<= 1;
  std::vector<std::complex<double>> a(n);
  for (std::size_t i = 0; i < clip.samples.size(); ++i) a[i] = clip.samples[i] / 32768.0;
  Fft(a);
  double band = 0.0, total = 0.0;
  for (std::size_t k = 1; k < n / 2; ++k) {
    const double hz = static_cast<double>(k) * clip.sampleRate / static_cast<double>(n);
    const double e = std::norm(a[k]);
    total += e;
    if (hz >= loHz && hz < hiHz) band += e;
  }
  return total > 0.0 ? band / total : 0.0;
}

/// A mono clip of a steady sine, for tests that need an exactly known signal.
inline ClipPtr SineClip(const char* name, float hz, float seconds, float amplitude = 0.5f, int sampleRate = 44100) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->sampleRate = sampleRate;
  clip->samples.resize(static_cast<std::size_t>(seconds * sampleRate));
  for (std::size_t i = 0; i < clip->samples.size(); ++i)
    clip->samples[i] =
        static_cast<std::int16_t>(amplitude * 32767.0f * std::sin(2.0 * 3.14159265358979323846 * hz * i / sampleRate));
  return clip;
}

}  // namespace zf::audio_test
