#pragma once

// Small building blocks for the clip synthesizer: a seeded noise source, oscillators,
// filters and envelopes. Everything here is deterministic and works on float samples in
// [-1, 1] at a fixed sample rate; the synthesizer converts to int16 at the very end.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace zf::synth::dsp {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 2.0f * kPi;

/// xorshift32: tiny, fast and identical on every platform, unlike the standard distributions.
class Rng {
 public:
  explicit Rng(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  /// Next raw 32-bit value.
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  /// Uniform in [0, 1).
  float Uniform() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }
  /// Uniform in [lo, hi).
  float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }
  /// Uniform in [-1, 1): white noise.
  float Bipolar() { return 2.0f * Uniform() - 1.0f; }

 private:
  std::uint32_t state_;
};

/// Sine of a phase given in turns (1 = a full cycle), from a table with linear interpolation:
/// the synthesizer needs millions of sines, and std::sin would dominate start-up time.
inline float SinTurns(float turns) {
  constexpr int kSize = 4096;
  static const std::array<float, kSize + 1> table = [] {
    std::array<float, kSize + 1> t{};
    for (int i = 0; i <= kSize; ++i) t[i] = static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * i / kSize));
    return t;
  }();
  // Truncate and step down for negatives: much cheaper than std::floor without SSE4.1.
  const float x = turns * kSize;
  int i = static_cast<int>(x);
  if (x < static_cast<float>(i)) --i;
  const float f = x - static_cast<float>(i);
  i &= kSize - 1;
  return table[i] + (table[i + 1] - table[i]) * f;
}

/// Correction that removes most aliasing from a waveform step (polyBLEP); t is the phase in
/// turns and dt the phase increment per sample.
inline float PolyBlep(float t, float dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0f;
  }
  if (t > 1.0f - dt) {
    t = (t - 1.0f) / dt;
    return t * t + t + t + 1.0f;
  }
  return 0.0f;
}

/// Band-limited sawtooth; call Next with the frequency in cycles per sample.
struct Saw {
  float phase = 0.0f;
  float Next(float dt) {
    const float v = 2.0f * phase - 1.0f - PolyBlep(phase, dt);
    phase += dt;
    if (phase >= 1.0f) phase -= 1.0f;
    return v;
  }
};

/// Band-limited pulse of a given duty cycle.
struct Pulse {
  float phase = 0.0f;
  float Next(float dt, float duty = 0.5f) {
    float v = phase < duty ? 1.0f : -1.0f;
    v += PolyBlep(phase, dt);
    float t2 = phase - duty;
    if (t2 < 0.0f) t2 += 1.0f;
    v -= PolyBlep(t2, dt);
    phase += dt;
    if (phase >= 1.0f) phase -= 1.0f;
    return v;
  }
};

/// Sine oscillator with a free-running phase, so its frequency can glide.
struct Sine {
  float phase = 0.0f;
  float Next(float dt) {
    const float v = SinTurns(phase);
    phase += dt;
    if (phase >= 1.0f) phase -= 1.0f;
    return v;
  }
};

/// One-pole low-pass (a gentle 6 dB per octave slope).
struct OnePole {
  float a = 1.0f;
  float z = 0.0f;
  void SetCutoff(float hz, float sampleRate) { a = 1.0f - std::exp(-kTwoPi * hz / sampleRate); }
  float Low(float x) { return z += a * (x - z); }
  float High(float x) { return x - Low(x); }
};

/// Biquad filter from the usual audio-EQ cookbook formulas (transposed direct form II).
struct Biquad {
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float z1 = 0, z2 = 0;

  enum class Kind { LowPass, HighPass, BandPass };
  void Set(Kind kind, float hz, float q, float sampleRate) {
    const float w = kTwoPi * std::fmin(hz, 0.49f * sampleRate) / sampleRate;
    const float cw = std::cos(w), alpha = std::sin(w) / (2.0f * q);
    const float a0 = 1.0f + alpha;
    switch (kind) {
      case Kind::LowPass:
        b0 = (1.0f - cw) * 0.5f, b1 = 1.0f - cw, b2 = b0;
        break;
      case Kind::HighPass:
        b0 = (1.0f + cw) * 0.5f, b1 = -(1.0f + cw), b2 = b0;
        break;
      case Kind::BandPass:  // unit gain at the centre frequency
        b0 = alpha, b1 = 0.0f, b2 = -alpha;
        break;
    }
    a1 = -2.0f * cw;
    a2 = 1.0f - alpha;
    b0 /= a0, b1 /= a0, b2 /= a0, a1 /= a0, a2 /= a0;
  }
  float Process(float x) {
    const float y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

/// State-variable filter (topology-preserving form): cheap to retune every few samples, so it
/// carries the sweeping filters of the bass and lead.
struct Svf {
  float g = 0, k = 1, a1 = 0, a2 = 0, a3 = 0;
  float ic1 = 0, ic2 = 0;
  float low = 0, band = 0, high = 0;
  void Set(float hz, float q, float sampleRate) {
    g = std::tan(kPi * std::fmin(hz, 0.45f * sampleRate) / sampleRate);
    k = 1.0f / q;
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
  }
  void Process(float x) {
    const float v3 = x - ic2;
    const float v1 = a1 * ic1 + a2 * v3;
    const float v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2.0f * v1 - ic1;
    ic2 = 2.0f * v2 - ic2;
    low = v2;
    band = v1;
    high = x - k * v1 - v2;
  }
};

/// Attack, decay, sustain and release of a note: times in seconds, sustain as a level.
struct Adsr {
  float attack = 0.005f, decay = 0.1f, sustain = 1.0f, release = 0.05f;
};

/// Steps an Adsr sample by sample with straight segments, for a note held `holdSamples`; the
/// release starts from wherever the note was when it was let go.
class AdsrRun {
 public:
  AdsrRun(const Adsr& adsr, int holdSamples, float sampleRate)
      : hold_(holdSamples),
        attack_(std::max(1, static_cast<int>(adsr.attack * sampleRate))),
        decay_(std::max(1, static_cast<int>(adsr.decay * sampleRate))),
        release_(std::max(1, static_cast<int>(adsr.release * sampleRate))),
        sustain_(adsr.sustain),
        attackStep_(1.0f / static_cast<float>(attack_)),
        decayStep_((adsr.sustain - 1.0f) / static_cast<float>(decay_)),
        releaseStep_(1.0f / static_cast<float>(release_)) {}
  /// Total samples of the note, release included.
  int Length() const { return hold_ + release_; }
  /// The level of the next sample.
  float Next() {
    float v;
    if (i_ < hold_) {
      if (i_ < attack_) {
        v = static_cast<float>(i_) * attackStep_;
      } else if (i_ < attack_ + decay_) {
        v = 1.0f + static_cast<float>(i_ - attack_) * decayStep_;
      } else {
        v = sustain_;
      }
      held_ = v;
    } else {
      v = std::max(0.0f, held_ * (1.0f - static_cast<float>(i_ - hold_) * releaseStep_));
    }
    ++i_;
    return v;
  }

 private:
  int hold_, attack_, decay_, release_;
  float sustain_, attackStep_, decayStep_, releaseStep_;
  int i_ = 0;
  float held_ = 0.0f;
};

/// exp(-t / tau) computed incrementally: one multiply per sample instead of an exp.
struct Decay {
  float value = 1.0f, factor = 1.0f;
  Decay(float tauSeconds, float sampleRate, float start = 1.0f)
      : value(start), factor(std::exp(-1.0f / (tauSeconds * sampleRate))) {}
  float Next() {
    const float v = value;
    value *= factor;
    return v;
  }
};

/// Frequency in Hz of a MIDI note number (69 = A4 = 440 Hz).
inline float MidiHz(float note) { return 440.0f * std::exp2((note - 69.0f) / 12.0f); }

/// Soft saturation with a tanh-like curve, cheap enough for every sample of a track.
inline float SoftClip(float x) {
  x = std::clamp(x, -3.0f, 3.0f);  // the curve reaches exactly ±1 at ±3
  const float x2 = x * x;
  return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

/// Smooth 0-to-1 ramp.
inline float SmoothStep(float x) {
  x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
  return x * x * (3.0f - 2.0f * x);
}

/// A track that plays as a loop. A sound mixed in near the end carries on from the start, and
/// the echo runs round the loop, so the last sample leads into the first exactly as any two
/// neighbouring samples do.
class LoopBuffer {
 public:
  explicit LoopBuffer(int length) : samples_(static_cast<std::size_t>(std::max(1, length)), 0.0f) {}

  /// Adds `sound` times `gain` from sample `start` on; whatever runs past the end wraps round.
  /// With a `shape`, each sample is also scaled by shape[position % shape size], a pattern
  /// that repeats with the loop (its size must divide the loop's length).
  void Mix(int start, const std::vector<float>& sound, float gain, const std::vector<float>* shape = nullptr) {
    const int n = Length();
    int at = ((start % n) + n) % n;
    const int shapeSize = shape ? static_cast<int>(shape->size()) : 1;
    int inShape = shape ? at % shapeSize : 0;
    for (float sample : sound) {
      samples_[at] += gain * sample * (shape ? (*shape)[inShape] : 1.0f);
      if (++at == n) at = 0;
      if (++inShape == shapeSize) inShape = 0;
    }
  }

  /// Adds to `out` (of the same length) `wet` times this buffer's feedback echo: each echo comes
  /// `delay` samples after the one before, `feedback` times as loud. The echo runs round the
  /// loop twice: the first lap only fills it with what the end sends on into the start.
  void AddEchoTo(LoopBuffer& out, int delay, float feedback, float wet) const {
    delay = std::max(1, delay);
    std::vector<float> line(static_cast<std::size_t>(delay), 0.0f);
    int slot = 0;
    auto step = [&](int i) {
      const float delayed = line[slot];
      line[slot] = samples_[i] + feedback * delayed;
      if (++slot == delay) slot = 0;
      return delayed;
    };
    const int n = Length();
    for (int i = 0; i < n; ++i) step(i);
    for (int i = 0; i < n; ++i) out.samples_[i] += wet * step(i);
  }

  /// Adds this buffer to `out` (of the same length) sample by sample.
  void AddTo(LoopBuffer& out) const {
    for (std::size_t i = 0; i < samples_.size(); ++i) out.samples_[i] += samples_[i];
  }

  int Length() const { return static_cast<int>(samples_.size()); }
  std::vector<float>& Samples() { return samples_; }
  const std::vector<float>& Samples() const { return samples_; }

 private:
  std::vector<float> samples_;
};

/// Scales `samples` so the loudest sits at `peak` (a fraction of full scale), rounds them to
/// int16 and names the clip. A silent buffer stays silent.
AudioClip ToClip(std::string name, const std::vector<float>& samples, float peak);

/// Seconds to a whole number of samples at the synthesizer's rate.
inline int Samples(float seconds, float sampleRate) { return static_cast<int>(seconds * sampleRate + 0.5f); }

}  // namespace zf::synth::dsp
