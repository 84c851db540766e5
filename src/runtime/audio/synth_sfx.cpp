// The game's sound effects. Each function builds its clip sample by sample from oscillators,
// seeded noise and filters; the comments name the physical sound each layer imitates.

#include <algorithm>
#include <cmath>

#include "runtime/audio/synth.h"
#include "runtime/audio/synth_dsp.h"

namespace zf::synth {
namespace {

using namespace dsp;
using Kind = Biquad::Kind;

constexpr float kFs = static_cast<float>(kSampleRate);

// Linear fade over the last `seconds` of a clip, so no clip ends on a step.
float TailFade(float t, float duration, float seconds) { return std::clamp((duration - t) / seconds, 0.0f, 1.0f); }

// A ball being struck: a sine whose pitch falls fast (the ball's body), a burst of band-passed
// noise (the leather slap) and a short knock (the panel's ring).
struct StrikeRecipe {
  float duration, baseHz, sweepHz, sweepTau, bodyTau;
  float slapHz, slapLevel, slapTau;
  float knockHz, knockLevel, knockTau;
  std::uint32_t seed;
};

std::vector<float> Strike(const StrikeRecipe& r) {
  const int n = Samples(r.duration, kFs);
  std::vector<float> out(n);
  Rng rng(r.seed);
  Sine body, knock;
  Biquad slap;
  slap.Set(Kind::BandPass, r.slapHz, 0.8f, kFs);
  Decay bodyEnv(r.bodyTau, kFs), sweep(r.sweepTau, kFs), slapEnv(r.slapTau, kFs), knockEnv(r.knockTau, kFs);
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kFs;
    const float hz = r.baseHz + r.sweepHz * sweep.Next();
    const float attack = std::min(1.0f, t / 0.0008f);  // a sub-millisecond attack keeps the click soft
    float s = body.Next(hz / kFs) * bodyEnv.Next() * attack;
    s += 0.12f * SinTurns(2.0f * body.phase) * bodyEnv.value * attack;
    s += r.slapLevel * slap.Process(rng.Bipolar()) * slapEnv.Next();
    s += r.knockLevel * knock.Next(r.knockHz / kFs) * knockEnv.Next();
    out[i] = s * TailFade(t, r.duration, 0.02f);
  }
  return out;
}

}  // namespace

AudioClip Whistle() {
  constexpr float kDuration = kWhistleSeconds;
  const int n = Samples(kDuration, kFs);
  std::vector<float> out(n);
  Rng rng(0x57A1u);
  Biquad breath;
  breath.Set(Kind::BandPass, 3300.0f, 2.5f, kFs);
  OnePole hiss;
  hiss.SetCutoff(6000.0f, kFs);
  float tone = 0.0f, trill = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kFs;
    const float env = std::min(1.0f, t / 0.012f) * TailFade(t, kDuration, 0.07f);
    // The pea spins in the chamber and chops the air about thirty times a second; its speed
    // wanders with the referee's breath.
    const float rate = 30.0f + 4.0f * SinTurns(2.3f * t) + 3.0f * SinTurns(3.7f * t + 0.2f);
    trill += rate / kFs;
    float m = 0.5f + 0.5f * SinTurns(trill);
    m *= m;
    // The blast starts a little flat until the pressure builds.
    const float hz = 3150.0f * (0.94f + 0.06f * SmoothStep(t / 0.04f)) * (1.0f + 0.035f * m);
    tone += hz / kFs;
    tone -= std::floor(tone);
    const float voiced = SinTurns(tone) + 0.22f * SinTurns(2.0f * tone) + 0.06f * SinTurns(3.0f * tone);
    const float air = breath.Process(rng.Bipolar()) * (0.5f + 0.5f * m) + 0.15f * hiss.High(rng.Bipolar());
    out[i] = env * ((1.0f - 0.6f * m) * 0.8f * voiced + 0.35f * air);
  }
  return ToClip("Game.Whistle", out, 0.89f);
}

AudioClip Kick() {
  return ToClip("Game.Kick",
                Strike({.duration = kKickSeconds,
                        .baseHz = 75.0f,
                        .sweepHz = 140.0f,
                        .sweepTau = 0.025f,
                        .bodyTau = 0.085f,
                        .slapHz = 1800.0f,
                        .slapLevel = 3.0f,
                        .slapTau = 0.009f,
                        .knockHz = 900.0f,
                        .knockLevel = 0.15f,
                        .knockTau = 0.012f,
                        .seed = 0x1C4Bu}),
                0.89f);
}

AudioClip Pass() {
  return ToClip("Game.Pass",
                Strike({.duration = kPassSeconds,
                        .baseHz = 100.0f,
                        .sweepHz = 160.0f,
                        .sweepTau = 0.018f,
                        .bodyTau = 0.05f,
                        .slapHz = 2400.0f,
                        .slapLevel = 2.4f,
                        .slapTau = 0.006f,
                        .knockHz = 1200.0f,
                        .knockLevel = 0.12f,
                        .knockTau = 0.008f,
                        .seed = 0x9A55u}),
                0.7f);
}

AudioClip Bounce() {
  constexpr float kDuration = kBounceSeconds;
  const int n = Samples(kDuration, kFs);
  std::vector<float> out(n);
  Rng rng(0xB0u);
  Sine thud, cavity;
  Biquad grass;
  grass.Set(Kind::LowPass, 1500.0f, 0.7f, kFs);
  Decay thudEnv(0.05f, kFs), sweep(0.02f, kFs), cavityEnv(0.035f, kFs), grassEnv(0.012f, kFs);
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kFs;
    const float attack = std::min(1.0f, t / 0.001f);
    float s = thud.Next((85.0f + 60.0f * sweep.Next()) / kFs) * thudEnv.Next() * attack;
    s += 0.25f * cavity.Next(420.0f / kFs) * cavityEnv.Next() * attack;  // the air inside the ball rings
    s += 0.4f * grass.Process(rng.Bipolar()) * grassEnv.Next();
    out[i] = s * TailFade(t, kDuration, 0.02f);
  }
  return ToClip("Game.Bounce", out, 0.8f);
}

AudioClip Ground() {
  constexpr float kDuration = kGroundSeconds;
  const int n = Samples(kDuration, kFs);
  std::vector<float> out(n);
  Rng rng(0x6D0u);
  Biquad low;
  low.Set(Kind::LowPass, 350.0f, 0.7f, kFs);
  OnePole rustle;
  rustle.SetCutoff(2000.0f, kFs);
  Sine body;
  Decay noiseEnv(0.05f, kFs), bodyEnv(0.07f, kFs), rustleEnv(0.03f, kFs);
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kFs;
    const float attack = SmoothStep(t / 0.004f);
    float s = 1.5f * low.Process(rng.Bipolar()) * noiseEnv.Next() * attack;
    s += 0.6f * body.Next(60.0f / kFs) * bodyEnv.Next() * attack;
    s += 0.08f * rustle.High(rng.Bipolar()) * rustleEnv.Next();  // kit and grass brushing
    out[i] = s * TailFade(t, kDuration, 0.03f);
  }
  return ToClip("Game.Ground", out, 0.6f);
}

AudioClip Hit() {
  constexpr float kDuration = kHitSeconds;
  // Bending modes of a steel tube: inharmonic partials, the high ones dying first; pairs a
  // hair apart beat slowly like a real post.
  struct Mode {
    float hz, level, tau;
  };
  constexpr Mode kModes[] = {{523.0f, 1.0f, 0.55f},  {1187.0f, 0.6f, 0.40f},  {1930.0f, 0.45f, 0.30f},
                             {2781.0f, 0.3f, 0.22f}, {3650.0f, 0.22f, 0.16f}, {4890.0f, 0.15f, 0.10f}};
  constexpr float kBeatHz = 1.3f;
  const int n = Samples(kDuration, kFs);
  std::vector<float> out(n, 0.0f);
  for (std::size_t m = 0; m < std::size(kModes); ++m) {
    const Mode& mode = kModes[m];
    const float twin = m < 3 ? 0.6f : 0.0f;
    Sine a, b;
    Decay env(mode.tau, kFs, mode.level);
    for (int i = 0; i < n; ++i) {
      const float e = env.Next();
      out[i] += e * (a.Next(mode.hz / kFs) + twin * b.Next((mode.hz + kBeatHz) / kFs));
    }
  }
  Rng rng(0x417u);
  OnePole click;
  click.SetCutoff(1000.0f, kFs);
  Sine ball;
  Decay clickEnv(0.003f, kFs), ballEnv(0.06f, kFs), sweep(0.02f, kFs);
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kFs;
    const float attack = std::min(1.0f, t / 0.0005f);
    out[i] = attack * (out[i] * 0.5f + 0.8f * click.High(rng.Bipolar()) * clickEnv.Next()) +
             0.7f * ball.Next((65.0f + 80.0f * sweep.Next()) / kFs) * ballEnv.Next() * attack;
    out[i] *= TailFade(t, kDuration, 0.05f);
  }
  return ToClip("Game.Hit", out, 0.89f);
}

AudioClip Tackle() {
  constexpr float kDuration = kTackleSeconds;
  const int n = Samples(kDuration, kFs);
  std::vector<float> out(n);
  Rng rng(0x7AC1u);
  Saw glottis;
  OnePole tilt;
  tilt.SetCutoff(900.0f, kFs);  // the voice's natural fall-off towards the highs
  // Formants of an "uh" pushed out with effort.
  Biquad f1, f2, f3;
  f1.Set(Kind::BandPass, 650.0f, 7.0f, kFs);
  f2.Set(Kind::BandPass, 1100.0f, 9.0f, kFs);
  f3.Set(Kind::BandPass, 2450.0f, 14.0f, kFs);
  Biquad thump;
  thump.Set(Kind::LowPass, 250.0f, 0.7f, kFs);
  Decay pitchFall(0.12f, kFs), thumpEnv(0.03f, kFs);
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kFs;
    const float env =
        SmoothStep(t / 0.03f) * (t < 0.1f ? 1.0f : std::exp(-(t - 0.1f) / 0.1f)) * TailFade(t, kDuration, 0.03f);
    // Strained voices waver: a fast vibrato plus a little rough jitter.
    const float hz = (105.0f + 45.0f * pitchFall.Next()) * (1.0f + 0.02f * SinTurns(7.0f * t) + 0.01f * rng.Bipolar());
    const float source = tilt.Low(glottis.Next(hz / kFs)) * 3.0f + 0.25f * rng.Bipolar();
    const float voice = f1.Process(source) + 0.5f * f2.Process(source) + 0.25f * f3.Process(source);
    out[i] = env * voice + 0.5f * thump.Process(rng.Bipolar()) * thumpEnv.Next();  // bodies colliding
  }
  return ToClip("Game.Tackle", out, 0.85f);
}

AudioClip Breath() {
  constexpr float kDuration = kBreathSeconds;
  constexpr float kCycle = 0.6f;
  const int n = Samples(kDuration, kFs);
  std::vector<float> out(n);
  Rng rng(0xB4EAu);
  // Out-breaths are a breathy "hah"; in-breaths are higher and quieter.
  Biquad outLow, outMid, outHigh, inMid, inHigh;
  outLow.Set(Kind::BandPass, 500.0f, 1.0f, kFs);
  outMid.Set(Kind::BandPass, 1100.0f, 3.0f, kFs);
  outHigh.Set(Kind::BandPass, 2300.0f, 4.0f, kFs);
  inMid.Set(Kind::BandPass, 1800.0f, 3.0f, kFs);
  inHigh.Set(Kind::BandPass, 3500.0f, 4.0f, kFs);
  const float cycleGain[3] = {1.0f, 0.9f, 1.05f};
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kFs;
    const int cycle = std::min(2, static_cast<int>(t / kCycle));
    const float u = t - static_cast<float>(cycle) * kCycle;
    float exhale = 0.0f, inhale = 0.0f;
    if (u < 0.3f) {
      const float x = u / 0.3f;
      exhale = SmoothStep(x / 0.2f) * std::pow(1.0f - x, 1.5f);
    } else if (u > 0.34f && u < 0.55f) {
      const float s = SinTurns(0.5f * (u - 0.34f) / 0.21f);
      inhale = 0.45f * s * s;
    }
    const float noise = rng.Bipolar();
    const float a = 0.3f * outLow.Process(noise) + 0.8f * outMid.Process(noise) + 0.4f * outHigh.Process(noise);
    const float b = inMid.Process(noise) + 0.5f * inHigh.Process(noise);
    out[i] = cycleGain[cycle] * (exhale * a + inhale * b) * TailFade(t, kDuration, 0.02f);
  }
  return ToClip("Game.Breath", out, 0.7f);
}

AudioClip Count() {
  constexpr float kDuration = kCountSeconds;
  constexpr float kHz = 880.0f;
  const int n = Samples(kDuration, kFs);
  std::vector<float> out(n);
  float phase = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kFs;
    const float env = std::min(1.0f, t / 0.003f) * std::clamp((0.22f - t) / 0.04f, 0.0f, 1.0f);
    phase += kHz / kFs;
    phase -= std::floor(phase);
    // A rounded square: the fundamental with soft odd harmonics.
    out[i] = env * (SinTurns(phase) + 0.25f * SinTurns(3.0f * phase) + 0.1f * SinTurns(5.0f * phase));
  }
  return ToClip("Game.Count", out, 0.7f);
}

AudioClip GoalHorn() {
  constexpr float kDuration = kGoalHornSeconds;
  // Three reeds tuned to a major triad, each slightly off like real compressed-air horns.
  constexpr float kReedHz[] = {220.0f, 277.9f, 329.0f};
  const int n = Samples(kDuration, kFs);
  std::vector<float> out(n);
  Pulse reeds[3];
  Biquad bell, top;
  bell.Set(Kind::BandPass, 1200.0f, 0.7f, kFs);
  top.Set(Kind::LowPass, 4000.0f, 0.7f, kFs);
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kFs;
    const float env = SmoothStep(t / 0.05f) * (1.0f - 0.15f * std::min(1.0f, t / 1.8f)) *
                      std::clamp((kDuration - t) / 0.3f, 0.0f, 1.0f);
    // Each reed starts flat and settles as the pressure builds.
    const float settle = 0.9f + 0.1f * SmoothStep(t / 0.08f);
    float s = 0.0f;
    for (int r = 0; r < 3; ++r) {
      const float vibrato = 1.0f + 0.003f * SinTurns(5.5f * t + 0.31f * static_cast<float>(r));
      s += reeds[r].Next(kReedHz[r] * settle * vibrato / kFs, 0.35f);
    }
    const float buzz = SoftClip(0.6f * s);  // the horn's throat overdrives
    out[i] = env * (0.7f * top.Process(buzz) + 0.8f * bell.Process(buzz));
  }
  return ToClip("Game.GoalHorn", out, 0.89f);
}

AudioClip Cheer() {
  constexpr float kDuration = kCheerSeconds;
  constexpr int kVoices = 72;
  constexpr int kVowels = 6;
  const int n = Samples(kDuration, kFs);
  Rng rng(0xC4EEu);

  // Many voices shouting, grouped by vowel so each group shares one set of formant filters.
  std::vector<std::vector<float>> groups(kVowels, std::vector<float>(n, 0.0f));
  for (int v = 0; v < kVoices; ++v) {
    std::vector<float>& group = groups[v % kVowels];
    const float start = rng.Range(0.0f, 1.2f);
    const float length = rng.Range(1.2f, 2.8f);
    const bool low = rng.Uniform() < 0.6f;
    const float hz = low ? rng.Range(140.0f, 260.0f) : rng.Range(260.0f, 480.0f);
    const float rise = rng.Range(1.05f, 1.3f);
    const float level = rng.Range(0.3f, 1.0f);
    const float vibratoHz = rng.Range(5.0f, 7.0f);
    const float attack = rng.Range(0.15f, 0.4f), release = rng.Range(0.3f, 0.6f);
    const int first = Samples(start, kFs);
    const int last = std::min(n, first + Samples(length, kFs));
    // Pitch and loudness move slowly, so they are worked out once per block and the level is
    // ramped across it; the sawtooth needs no band-limiting at these pitches under formants.
    constexpr int kBlock = 32;
    float phase = rng.Uniform(), env = 0.0f;
    for (int block = first; block < last; block += kBlock) {
      const float u = static_cast<float>(block - first + kBlock) / kFs;
      // A shout rises in pitch, peaks a third of the way through, then sags.
      const float x = u / length;
      const float contour = x < 0.3f ? 1.0f + (rise - 1.0f) * SmoothStep(x / 0.3f) : rise - 0.08f * (x - 0.3f);
      const float dt = hz * contour * (1.0f + 0.015f * SinTurns(vibratoHz * u)) / kFs;
      const float target = level * SmoothStep(u / attack) * SmoothStep((length - u) / release);
      const int end = std::min(last, block + kBlock);
      const float step = (target - env) / static_cast<float>(kBlock);
      for (int i = block; i < end; ++i) {
        group[i] += env * (2.0f * phase - 1.0f);
        env += step;
        phase += dt;
        if (phase >= 1.0f) phase -= 1.0f;
      }
    }
  }
  struct Vowel {
    float f1, f2, f3;
  };
  constexpr Vowel kFormants[kVowels] = {{800, 1200, 2800}, {550, 1800, 2600}, {500, 900, 2500},
                                        {700, 1600, 2700}, {350, 800, 2300},  {750, 1100, 2600}};
  std::vector<float> out(n, 0.0f);
  for (int g = 0; g < kVowels; ++g) {
    Biquad f1, f2, f3;
    f1.Set(Kind::BandPass, kFormants[g].f1, 5.0f, kFs);
    f2.Set(Kind::BandPass, kFormants[g].f2, 7.0f, kFs);
    f3.Set(Kind::BandPass, kFormants[g].f3, 10.0f, kFs);
    for (int i = 0; i < n; ++i) {
      const float x = groups[g][i];
      out[i] += f1.Process(x) + 0.6f * f2.Process(x) + 0.3f * f3.Process(x);
    }
  }

  // Claps scattered through the swell: each is three quick bursts of noise.
  std::vector<float> claps(n, 0.0f);
  for (int c = 0; c < 40; ++c) {
    const int at = Samples(rng.Range(0.8f, 3.2f), kFs);
    const float level = rng.Range(0.3f, 1.0f);
    for (int burst = 0; burst < 3; ++burst) {
      const int first = at + burst * Samples(0.006f, kFs);
      Decay env(burst == 2 ? 0.012f : 0.003f, kFs, level);
      for (int i = first; i < std::min(n, first + Samples(0.05f, kFs)); ++i) claps[i] += env.Next() * rng.Bipolar();
    }
  }
  Biquad clapTone, bedTone, bedWarm;
  clapTone.Set(Kind::BandPass, 1500.0f, 1.0f, kFs);
  bedTone.Set(Kind::BandPass, 900.0f, 0.5f, kFs);
  bedWarm.Set(Kind::LowPass, 2500.0f, 0.7f, kFs);
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kFs;
    // The whole stand swells for 1.6 s, holds, then dies down.
    const float swell =
        SmoothStep(t / 1.6f) * (t > 2.6f ? std::exp(-(t - 2.6f) / 0.5f) : 1.0f) * TailFade(t, kDuration, 0.1f);
    const float wobble = 1.0f + 0.15f * SinTurns(0.7f * t) + 0.1f * SinTurns(1.9f * t + 0.4f);
    const float noise = rng.Bipolar();
    const float bed = 0.6f * bedWarm.Process(bedTone.Process(noise)) * wobble;
    out[i] = swell * (0.5f * out[i] + bed + 0.25f * clapTone.Process(claps[i]));
  }
  return ToClip("Game.Cheer", out, 0.85f);
}

AudioClip Click() {
  constexpr float kDuration = kClickSeconds;
  const int n = Samples(kDuration, kFs);
  std::vector<float> out(n);
  Rng rng(0xC11Cu);
  OnePole edge;
  edge.SetCutoff(3000.0f, kFs);
  Sine tick, body;
  Decay tickEnv(0.004f, kFs), bodyEnv(0.012f, kFs), edgeEnv(0.0015f, kFs);
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kFs;
    out[i] = (tick.Next(2800.0f / kFs) * tickEnv.Next() + 0.4f * body.Next(900.0f / kFs) * bodyEnv.Next() +
              0.5f * edge.High(rng.Bipolar()) * edgeEnv.Next()) *
             std::min(1.0f, t / 0.0003f) * TailFade(t, kDuration, 0.01f);
  }
  return ToClip("UI.Click", out, 0.6f);
}

}  // namespace zf::synth
