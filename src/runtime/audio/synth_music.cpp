// The three match music tracks. They share one tempo, one length and one chord grid of eight
// bars (played twice), so that any blend of them stays in time and in tune:
//
//   bar       1    2    3    4    5    6    7    8
//   "Red"     Am   F    C    G    Am   F    Dm   E      A minor, four-on-the-floor, rolling bass
//   "Blue"    C    F    Am   G    C    Dm   F    G      C major, swung breakbeat, syncopated bass
//   neutral   Am7  Fmaj7 C6  G6   Am7  Dm7  F6   E5     soft pad, sub bass, bell
//
// Notes are placed on a grid of sixteenth notes and mixed into loop buffers: a note that rings
// past the end of the track carries on from its start, and so does the lead's echo.

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "runtime/audio/synth.h"
#include "runtime/audio/synth_dsp.h"

namespace zf::synth {
namespace {

using namespace dsp;
using Kind = Biquad::Kind;

constexpr float kFs = static_cast<float>(kSampleRate);
constexpr int kStepsPerBar = 16;
constexpr int kStepSamples = kMusicSamplesPerBeat / 4;
constexpr int kGridBars = 8;
static_assert(kMusicSamplesPerBeat % 4 == 0, "sixteenth notes must fall on whole samples");

enum class Voice {
  Kick,
  Snare,
  Clap,
  ClosedHat,
  OpenHat,
  Shaker,
  Rim,
  Crash,
  DriveBass,
  BounceBass,
  SubBass,
  Stab,
  Pluck,
  Pad,
  SquareLead,
  SawLead,
  Bell
};

float Cents(float cents) { return std::exp2(cents / 1200.0f); }

// Fade over the last `seconds` of a buffer of `n` samples.
void FadeTail(std::vector<float>& buf, float seconds) {
  const int fade = std::min(static_cast<int>(buf.size()), Samples(seconds, kFs));
  const int n = static_cast<int>(buf.size());
  for (int i = 0; i < fade; ++i) buf[n - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
}

std::vector<float> NoiseHit(std::uint32_t seed, float seconds, Kind kind, float hz, float q, float tau, float attack) {
  std::vector<float> out(Samples(seconds, kFs));
  Rng rng(seed);
  Biquad filter;
  filter.Set(kind, hz, q, kFs);
  Decay env(tau, kFs);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float t = static_cast<float>(i) / kFs;
    out[i] = filter.Process(rng.Bipolar()) * env.Next() * SmoothStep(t / attack);
  }
  FadeTail(out, seconds * 0.2f);
  return out;
}

std::vector<float> RenderDrum(Voice voice) {
  switch (voice) {
    case Voice::Kick: {
      std::vector<float> out(Samples(0.45f, kFs));
      Rng rng(0x4B1u);
      Sine body;
      OnePole click;
      click.SetCutoff(3000.0f, kFs);
      Decay amp(0.22f, kFs), sweep(0.03f, kFs), clickEnv(0.002f, kFs);
      for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kFs;
        out[i] = (body.Next((46.0f + 110.0f * sweep.Next()) / kFs) * amp.Next() +
                  0.3f * click.High(rng.Bipolar()) * clickEnv.Next()) *
                 std::min(1.0f, t / 0.0005f);
      }
      FadeTail(out, 0.05f);
      return out;
    }
    case Voice::Snare: {
      std::vector<float> out(Samples(0.3f, kFs));
      Rng rng(0x54Au);
      Sine low, high;
      Biquad snares;
      snares.Set(Kind::HighPass, 1500.0f, 0.7f, kFs);
      Decay lowEnv(0.04f, kFs), highEnv(0.03f, kFs), noiseEnv(0.09f, kFs);
      for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kFs;
        out[i] = (0.5f * low.Next(190.0f / kFs) * lowEnv.Next() + 0.25f * high.Next(330.0f / kFs) * highEnv.Next() +
                  0.8f * snares.Process(rng.Bipolar()) * noiseEnv.Next()) *
                 std::min(1.0f, t / 0.0005f);
      }
      FadeTail(out, 0.05f);
      return out;
    }
    case Voice::Clap: {
      std::vector<float> out(Samples(0.35f, kFs));
      Rng rng(0xC1Au);
      Biquad tone;
      tone.Set(Kind::BandPass, 1200.0f, 1.2f, kFs);
      for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = static_cast<float>(i) / kFs;
        // Several hands a few milliseconds apart, then the room.
        float env = 0.0f;
        for (float burst : {0.0f, 0.008f, 0.016f})
          if (t >= burst) env = std::max(env, std::exp(-(t - burst) / 0.003f));
        if (t >= 0.024f) env = std::max(env, 0.7f * std::exp(-(t - 0.024f) / 0.06f));
        out[i] = 2.0f * tone.Process(rng.Bipolar()) * env * std::min(1.0f, t / 0.0005f);
      }
      FadeTail(out, 0.05f);
      return out;
    }
    case Voice::ClosedHat:
      return NoiseHit(0x4A7u, 0.09f, Kind::HighPass, 7000.0f, 0.8f, 0.018f, 0.0005f);
    case Voice::OpenHat:
      return NoiseHit(0x0A7u, 0.45f, Kind::HighPass, 7000.0f, 0.8f, 0.13f, 0.0005f);
    case Voice::Shaker:
      return NoiseHit(0x5A4u, 0.1f, Kind::BandPass, 6500.0f, 1.4f, 0.03f, 0.012f);
    case Voice::Crash: {
      std::vector<float> out = NoiseHit(0xC2Au, 1.9f, Kind::HighPass, 4500.0f, 0.7f, 0.55f, 0.002f);
      std::vector<float> sizzle = NoiseHit(0xC2Bu, 1.9f, Kind::BandPass, 8000.0f, 1.0f, 0.4f, 0.002f);
      for (std::size_t i = 0; i < out.size(); ++i) out[i] += 0.6f * sizzle[i];
      return out;
    }
    case Voice::Rim: {
      std::vector<float> out(Samples(0.09f, kFs));
      Rng rng(0x217u);
      Sine crack, wood;
      Biquad noise;
      noise.Set(Kind::BandPass, 3500.0f, 2.0f, kFs);
      Decay crackEnv(0.008f, kFs), noiseEnv(0.006f, kFs), woodEnv(0.015f, kFs);
      for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = (crack.Next(1700.0f / kFs) * crackEnv.Next() + 0.6f * noise.Process(rng.Bipolar()) * noiseEnv.Next() +
                  0.4f * wood.Next(520.0f / kFs) * woodEnv.Next()) *
                 std::min(1.0f, static_cast<float>(i) / kFs / 0.0005f);
      FadeTail(out, 0.02f);
      return out;
    }
    default:
      return {};
  }
}

// A pitched note held for `hold` samples, with its release after.
std::vector<float> RenderTone(Voice voice, int midi, int hold) {
  const float hz = MidiHz(static_cast<float>(midi));
  // Filter sweeps are retuned every few samples: plenty for a smooth sweep, far cheaper.
  constexpr int kRetune = 16;
  auto render = [&](const Adsr& adsr, auto&& sample) {
    AdsrRun env(adsr, hold, kFs);
    std::vector<float> out(env.Length());
    for (std::size_t i = 0; i < out.size(); ++i) {
      const float t = static_cast<float>(i) / kFs;
      out[i] = sample(static_cast<int>(i), t) * env.Next();
    }
    return out;
  };

  switch (voice) {
    case Voice::DriveBass: {
      Saw saw;
      Sine body;
      Svf filter;
      return render(Adsr{0.003f, 0.12f, 0.7f, 0.03f}, [&](int i, float t) {
        if (i % kRetune == 0) filter.Set(180.0f + 1600.0f * std::exp(-t / 0.06f), 1.3f, kFs);
        filter.Process(0.7f * saw.Next(hz / kFs) + 0.5f * body.Next(hz / kFs));
        return filter.low;
      });
    }
    case Voice::BounceBass: {
      Pulse pulse;
      Sine body;
      Svf filter;
      return render(Adsr{0.003f, 0.15f, 0.6f, 0.04f}, [&](int i, float t) {
        if (i % kRetune == 0) filter.Set(250.0f + 1100.0f * std::exp(-t / 0.09f), 1.2f, kFs);
        filter.Process(0.6f * pulse.Next(hz / kFs, 0.3f) + 0.6f * body.Next(hz / kFs));
        return filter.low;
      });
    }
    case Voice::SubBass: {
      Sine sine;
      return render(Adsr{0.02f, 0.3f, 0.85f, 0.25f}, [&](int, float) {
        const float v = sine.Next(hz / kFs);
        return v + 0.15f * SinTurns(2.0f * sine.phase);
      });
    }
    case Voice::Stab: {
      Saw saws[3];
      const float detune[3] = {Cents(-10.0f), 1.0f, Cents(10.0f)};
      Svf filter;
      return render(Adsr{0.002f, 0.12f, 0.35f, 0.06f}, [&](int i, float t) {
        if (i % kRetune == 0) filter.Set(500.0f + 3500.0f * std::exp(-t / 0.05f), 1.0f, kFs);
        float x = 0.0f;
        for (int s = 0; s < 3; ++s) x += saws[s].Next(hz * detune[s] / kFs);
        filter.Process(x * 0.4f);
        return filter.low;
      });
    }
    case Voice::Pluck: {
      Pulse square;
      Saw saw;
      Svf filter;
      const float detune = Cents(5.0f);
      return render(Adsr{0.002f, 0.3f, 0.0f, 0.05f}, [&](int i, float t) {
        if (i % kRetune == 0) filter.Set(400.0f + 3000.0f * std::exp(-t / 0.07f), 0.9f, kFs);
        filter.Process(0.5f * square.Next(hz / kFs) + 0.5f * saw.Next(hz * detune / kFs));
        return filter.low;
      });
    }
    case Voice::Pad: {
      Saw a, b;
      Sine body;
      Biquad filter;
      filter.Set(Kind::LowPass, 1500.0f, 0.7f, kFs);
      const float down = Cents(-7.0f), up = Cents(7.0f);
      return render(Adsr{0.35f, 0.5f, 0.8f, 0.6f}, [&](int, float) {
        return filter.Process(0.5f * (a.Next(hz * down / kFs) + b.Next(hz * up / kFs)) + 0.3f * body.Next(hz / kFs));
      });
    }
    case Voice::SquareLead: {
      Pulse square;
      Saw saw;
      Svf filter;
      const float detune = Cents(6.0f);
      return render(Adsr{0.004f, 0.15f, 0.75f, 0.08f}, [&](int i, float t) {
        if (i % kRetune == 0) filter.Set(1200.0f + 3500.0f * std::exp(-t / 0.15f), 1.5f, kFs);
        // Vibrato comes in only once a note has been held a moment, as a player would.
        const float vibrato = 1.0f + 0.005f * SmoothStep((t - 0.18f) / 0.1f) * SinTurns(5.5f * t);
        const float f = hz * vibrato / kFs;
        filter.Process(square.Next(f, 0.5f + 0.1f * SinTurns(0.8f * t)) + 0.3f * saw.Next(f * detune));
        return filter.low;
      });
    }
    case Voice::SawLead: {
      Saw a, b;
      Svf filter;
      const float detune = Cents(9.0f);
      return render(Adsr{0.003f, 0.25f, 0.45f, 0.1f}, [&](int i, float t) {
        if (i % kRetune == 0) filter.Set(900.0f + 4500.0f * std::exp(-t / 0.12f), 1.1f, kFs);
        filter.Process(0.6f * (a.Next(hz / kFs) + b.Next(hz * detune / kFs)));
        return filter.low;
      });
    }
    case Voice::Bell: {
      // Two-operator FM with an inharmonic ratio: the modulator's brightness dies away first.
      // A struck bell ignores how long the key is held: every note rings out the same.
      float carrier = 0.0f, modulator = 0.0f;
      Decay index(0.35f, kFs, 2.2f / kTwoPi), ring(0.6f, kFs), shimmer(0.3f, kFs, 0.2f);
      return render(Adsr{0.003f, 0.01f, 1.0f, 0.4f}, [&](int, float) {
        carrier += hz / kFs;
        if (carrier >= 1.0f) carrier -= 1.0f;
        modulator += 3.5f * hz / kFs;
        if (modulator >= 1.0f) modulator -= 1.0f;
        return ring.Next() * SinTurns(carrier + index.Next() * SinTurns(modulator)) +
               shimmer.Next() * SinTurns(2.0f * carrier);
      });
    }
    default:
      return {};
  }
}

bool IsDrum(Voice voice) { return voice <= Voice::Crash; }

// Every bell note is rendered as if held this long (1.2 s) and then rings out.
constexpr int kBellHold = kSampleRate * 6 / 5;

// One track being built: notes mixed onto a dry bus and a lead bus that gets an echo.
class Track {
 public:
  enum class Bus { Dry, Lead };

  explicit Track(float swing, float pumpDepth)
      : dry_(kMusicLengthSamples), lead_(kMusicLengthSamples), swingSamples_(static_cast<int>(swing * kStepSamples)) {
    // Side-chain pump: the bass and chords duck under each beat's kick and swell back,
    // a function of the position in the beat only, so it repeats exactly round the loop.
    pump_.resize(kMusicSamplesPerBeat);
    for (int i = 0; i < kMusicSamplesPerBeat; ++i) {
      const float t = static_cast<float>(i) / kFs;
      const float duck = t < 0.005f ? t / 0.005f : std::exp(-(t - 0.005f) / 0.08f);
      pump_[i] = 1.0f - pumpDepth * duck;
    }
  }

  /// Plays `voice` at sixteenth `step` for `steps` sixteenths (the gate shortens it).
  void Note(Voice voice, int step, float steps, int midi, float gain, Bus bus = Bus::Dry, bool pumped = false,
            float gate = 0.9f) {
    const int hold = std::max(1, static_cast<int>(steps * gate * kStepSamples));
    const bool pitched = !IsDrum(voice);
    const int heldFor = voice == Voice::Bell ? kBellHold : hold;
    const std::vector<float>& sound = Sound(voice, pitched ? midi : 0, pitched ? heldFor : 0);
    const int start = step * kStepSamples + (step % 2 == 1 ? swingSamples_ : 0);
    (bus == Bus::Lead ? lead_ : dry_).Mix(start, sound, gain, pumped ? &pump_ : nullptr);
  }

  /// Mixes the buses into the finished clip: the lead with its echo of `delaySteps` sixteenths,
  /// then `drive` into a soft saturation.
  AudioClip Finish(const char* name, int delaySteps, float feedback, float wet, float drive) {
    lead_.AddTo(dry_);
    lead_.AddEchoTo(dry_, delaySteps * kStepSamples, feedback, wet);
    std::vector<float>& mix = dry_.Samples();
    float peak = 0.0f;
    for (float s : mix) peak = std::max(peak, std::fabs(s));
    const float gain = peak > 0.0f ? drive / peak : 0.0f;
    for (float& s : mix) s = SoftClip(s * gain);
    return ToClip(name, mix, 0.8f);
  }

 private:
  const std::vector<float>& Sound(Voice voice, int midi, int hold) {
    auto key = std::make_tuple(static_cast<int>(voice), midi, hold);
    auto it = cache_.find(key);
    if (it == cache_.end())
      it = cache_.emplace(key, IsDrum(voice) ? RenderDrum(voice) : RenderTone(voice, midi, hold)).first;
    return it->second;
  }

  LoopBuffer dry_, lead_;
  std::vector<float> pump_;
  int swingSamples_ = 0;
  std::map<std::tuple<int, int, int>, std::vector<float>> cache_;
};

using Bus = Track::Bus;

// A melody note: start and length in sixteenths within its bar, MIDI pitch.
struct Tone {
  int step;
  int steps;
  int midi;
};
using Bar = std::vector<Tone>;

void PlayMelody(Track& track, const std::vector<Bar>& bars, int firstBar, Voice voice, float gain) {
  for (std::size_t b = 0; b < bars.size(); ++b)
    for (const Tone& tone : bars[b])
      track.Note(voice, (firstBar + static_cast<int>(b)) * kStepsPerBar + tone.step, static_cast<float>(tone.steps),
                 tone.midi, gain, Bus::Lead);
}

int BarStep(int bar, int step) { return bar * kStepsPerBar + step; }

}  // namespace

AudioClip MusicRed() {
  constexpr int kRoots[kGridBars] = {33, 29, 36, 31, 33, 29, 38, 28};  // Am F C G Am F Dm E
  const std::vector<int> kChords[kGridBars] = {{57, 60, 64}, {57, 60, 65}, {55, 60, 64}, {55, 59, 62},
                                               {57, 60, 64}, {57, 60, 65}, {57, 62, 65}, {56, 59, 64}};
  Track track(0.0f, 0.55f);
  for (int bar = 0; bar < kMusicBars; ++bar) {
    const int g = bar % kGridBars;
    const bool secondHalf = bar >= kGridBars;
    const bool lastOfGrid = g == kGridBars - 1;
    if (g == 0) track.Note(Voice::Crash, BarStep(bar, 0), 1, 0, 0.25f);
    for (int beat = 0; beat < 4; ++beat) {
      const int s = BarStep(bar, beat * 4);
      track.Note(Voice::Kick, s, 1, 0, 1.0f);
      if (beat % 2 == 1) track.Note(Voice::Clap, s, 1, 0, 0.55f);
      track.Note(secondHalf ? Voice::OpenHat : Voice::ClosedHat, s + 2, 1, 0, secondHalf ? 0.35f : 0.5f);
      track.Note(Voice::ClosedHat, s + 1, 1, 0, 0.2f);
      track.Note(Voice::ClosedHat, s + 3, 1, 0, 0.25f);
      // Rolling sixteenths off the kick: root, octave, root.
      track.Note(Voice::DriveBass, s + 1, 1, kRoots[g], 0.4f, Bus::Dry, true, 0.8f);
      track.Note(Voice::DriveBass, s + 2, 1, kRoots[g] + 12, 0.36f, Bus::Dry, true, 0.8f);
      track.Note(Voice::DriveBass, s + 3, 1, kRoots[g], 0.32f, Bus::Dry, true, 0.8f);
      for (int tone : kChords[g]) track.Note(Voice::Stab, s + 2, 1, tone, 0.2f, Bus::Dry, true, 0.6f);
    }
    for (int tone : kChords[g]) track.Note(Voice::Pad, BarStep(bar, 0), 16, tone, 0.07f, Bus::Dry, true, 1.0f);
    if (lastOfGrid)  // snare roll into the next section
      for (int s = 12; s < 16; ++s) track.Note(Voice::Snare, BarStep(bar, s), 1, 0, 0.3f + 0.12f * (s - 12));
  }
  const Bar bar1 = {{0, 2, 69}, {2, 1, 69},  {3, 1, 72},  {4, 2, 76}, {6, 2, 74},
                    {8, 2, 72}, {10, 2, 69}, {12, 1, 67}, {13, 3, 69}};
  const Bar bar2 = {{0, 2, 72}, {2, 1, 72}, {3, 1, 74}, {4, 2, 77}, {6, 2, 76}, {8, 2, 74}, {10, 2, 72}, {12, 4, 69}};
  const Bar bar3 = {{0, 2, 67}, {2, 1, 67}, {3, 1, 69}, {4, 2, 72}, {6, 2, 76}, {8, 4, 79}, {12, 2, 76}, {14, 2, 72}};
  const Bar bar4 = {{0, 3, 74}, {3, 1, 71}, {4, 4, 67}, {8, 2, 71}, {10, 2, 74}, {12, 4, 79}};
  const Bar bar6 = {{0, 2, 77}, {2, 2, 76}, {4, 2, 74}, {6, 2, 72}, {8, 4, 69}, {12, 2, 72}, {14, 2, 74}};
  const Bar bar7 = {{0, 3, 77}, {3, 1, 76}, {4, 2, 74}, {6, 2, 72}, {8, 2, 74}, {10, 2, 77}, {12, 4, 81}};
  const Bar bar8 = {{0, 4, 80}, {4, 2, 76}, {6, 2, 71}, {8, 4, 68}, {12, 2, 71}, {14, 2, 76}};
  const Bar bar12 = {{0, 2, 79}, {2, 2, 81}, {4, 4, 83}, {8, 2, 81}, {10, 2, 79}, {12, 4, 74}};
  const Bar bar13 = {{0, 6, 81}, {6, 2, 79}, {8, 4, 76}, {12, 4, 72}};
  const Bar bar14 = {{0, 6, 77}, {6, 2, 76}, {8, 4, 72}, {12, 4, 69}};
  const Bar bar15 = {{0, 4, 74}, {4, 4, 77}, {8, 4, 81}, {12, 4, 84}};
  const Bar bar16 = {{0, 8, 83}, {8, 4, 80}, {12, 4, 76}};
  PlayMelody(track,
             {bar1, bar2, bar3, bar4, bar1, bar6, bar7, bar8, bar1, bar2, bar3, bar12, bar13, bar14, bar15, bar16}, 0,
             Voice::SquareLead, 0.3f);
  return track.Finish("Red", 3, 0.3f, 0.25f, 1.3f);
}

AudioClip MusicBlue() {
  constexpr int kRoots[kGridBars] = {36, 41, 45, 43, 36, 38, 41, 43};  // C F Am G C Dm F G
  const std::vector<int> kChords[kGridBars] = {{60, 64, 67}, {60, 65, 69}, {60, 64, 69}, {59, 62, 67},
                                               {60, 64, 67}, {57, 62, 65}, {60, 65, 69}, {59, 62, 67}};
  // A swung feel: every off sixteenth lands a quarter of a sixteenth late.
  Track track(0.25f, 0.35f);
  struct Hit {
    int step, steps, interval;
  };
  constexpr Hit kBassLine[] = {{0, 2, 0}, {3, 2, 12}, {6, 2, 7}, {8, 2, 0}, {11, 2, 12}, {14, 2, 7}};
  for (int bar = 0; bar < kMusicBars; ++bar) {
    const int g = bar % kGridBars;
    const bool lastOfGrid = g == kGridBars - 1;
    if (g == 0) track.Note(Voice::Crash, BarStep(bar, 0), 1, 0, 0.25f);
    // Breakbeat: kick on 1, the "a" of 2 and the "and" of 3; snare on 2 and 4 with ghost notes.
    for (int s : {0, 7, 10}) track.Note(Voice::Kick, BarStep(bar, s), 1, 0, 1.0f);
    if (bar % 2 == 1) track.Note(Voice::Kick, BarStep(bar, 14), 1, 0, 0.7f);
    for (int s : {4, 12}) track.Note(Voice::Snare, BarStep(bar, s), 1, 0, 0.6f);
    track.Note(Voice::Snare, BarStep(bar, 9), 1, 0, 0.12f);
    track.Note(Voice::Snare, BarStep(bar, 15), 1, 0, 0.15f);
    for (int s = 0; s < kStepsPerBar; ++s)
      track.Note(Voice::ClosedHat, BarStep(bar, s), 1, 0, s % 2 == 0 ? 0.4f : 0.2f);
    for (int s : {2, 6, 10, 14}) track.Note(Voice::Shaker, BarStep(bar, s), 1, 0, 0.3f);
    for (const Hit& hit : kBassLine)
      track.Note(Voice::BounceBass, BarStep(bar, hit.step), static_cast<float>(hit.steps), kRoots[g] + hit.interval,
                 0.4f, Bus::Dry, true, 0.85f);
    // Chords on 1, the "and" of 2 and 4: a Charleston push.
    for (int s : {0, 6, 12})
      for (int tone : kChords[g]) track.Note(Voice::Pluck, BarStep(bar, s), 2, tone, 0.18f, Bus::Dry, true);
    for (int tone : kChords[g]) track.Note(Voice::Pad, BarStep(bar, 0), 16, tone + 12, 0.05f, Bus::Dry, true, 1.0f);
    if (lastOfGrid)
      for (int s = 12; s < 16; ++s) track.Note(Voice::Snare, BarStep(bar, s), 1, 0, 0.25f + 0.1f * (s - 12));
  }
  const Bar bar1 = {{0, 2, 72}, {3, 1, 76}, {4, 2, 79}, {6, 1, 76}, {8, 3, 84}, {11, 1, 79}, {12, 2, 76}, {14, 2, 79}};
  const Bar bar2 = {{0, 2, 77}, {3, 1, 81}, {4, 2, 84}, {6, 1, 81}, {8, 3, 77}, {11, 1, 76}, {12, 4, 72}};
  const Bar bar3 = {{0, 2, 76}, {3, 1, 72}, {4, 2, 69}, {6, 1, 72}, {8, 3, 76}, {11, 1, 79}, {12, 2, 81}, {14, 2, 79}};
  const Bar bar4 = {{0, 3, 74}, {3, 1, 71}, {4, 4, 67}, {8, 2, 74}, {10, 2, 79}, {12, 4, 83}};
  const Bar bar6 = {{0, 2, 74}, {3, 1, 77}, {4, 2, 81}, {6, 1, 77}, {8, 3, 74}, {11, 1, 72}, {12, 4, 69}};
  const Bar bar7 = {{0, 2, 72}, {2, 2, 74}, {4, 2, 77}, {6, 2, 81}, {8, 4, 84}, {12, 2, 81}, {14, 2, 77}};
  const Bar bar8 = {{0, 4, 79}, {4, 2, 83}, {6, 2, 86}, {8, 6, 79}, {14, 2, 74}};
  PlayMelody(track, {bar1, bar2, bar3, bar4, bar1, bar6, bar7, bar8}, 0, Voice::SawLead, 0.28f);
  // Second time round the lead turns into a running arpeggio of each chord, then the hook's
  // last bar brings it home.
  constexpr int kArpeggio[kStepsPerBar] = {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1, 2, 3};
  for (int bar = kGridBars; bar < kMusicBars - 1; ++bar) {
    const std::vector<int>& chord = kChords[bar % kGridBars];
    const int tones[4] = {chord[0] + 12, chord[1] + 12, chord[2] + 12, chord[0] + 24};
    for (int s = 0; s < kStepsPerBar; ++s)
      track.Note(Voice::SawLead, BarStep(bar, s), 1, tones[kArpeggio[s]], s % 2 == 0 ? 0.24f : 0.16f, Bus::Lead);
  }
  PlayMelody(track, {bar8}, kMusicBars - 1, Voice::SawLead, 0.28f);
  return track.Finish("Blue", 3, 0.25f, 0.2f, 1.3f);
}

AudioClip MusicNeutral() {
  constexpr int kRoots[kGridBars] = {33, 29, 36, 31, 33, 38, 29, 28};  // Am7 Fmaj7 C6 G6 Am7 Dm7 F6 E5
  const std::vector<int> kChords[kGridBars] = {{57, 60, 64, 67}, {53, 57, 60, 64}, {55, 60, 64, 69}, {55, 59, 62, 64},
                                               {57, 60, 64, 67}, {50, 57, 60, 65}, {53, 57, 60, 62}, {52, 59, 64, 71}};
  Track track(0.0f, 0.0f);
  for (int bar = 0; bar < kMusicBars; ++bar) {
    const int g = bar % kGridBars;
    // Half-time pulse: soft kicks on 1 and 3, a rim on 4, a shaker on the off-beats.
    for (int s : {0, 8}) track.Note(Voice::Kick, BarStep(bar, s), 1, 0, 0.55f);
    track.Note(Voice::Rim, BarStep(bar, 12), 1, 0, 0.25f);
    for (int s = 2; s < kStepsPerBar; s += 4) track.Note(Voice::Shaker, BarStep(bar, s), 1, 0, 0.35f);
    for (int s = 0; s < kStepsPerBar; s += 4) track.Note(Voice::Shaker, BarStep(bar, s), 1, 0, 0.15f);
    track.Note(Voice::SubBass, BarStep(bar, 0), 16, kRoots[g], 0.55f, Bus::Dry, false, 0.95f);
    for (int tone : kChords[g]) track.Note(Voice::Pad, BarStep(bar, 0), 16, tone, 0.16f, Bus::Dry, false, 1.0f);
  }
  const std::vector<Bar> bells = {{{0, 6, 76}, {8, 8, 72}},
                                  {{0, 6, 76}, {8, 8, 69}},
                                  {{0, 6, 79}, {8, 4, 76}, {12, 4, 72}},
                                  {{0, 6, 74}, {8, 8, 71}},
                                  {{0, 4, 72}, {4, 4, 76}, {8, 8, 79}},
                                  {{0, 6, 77}, {8, 8, 74}},
                                  {{0, 6, 81}, {8, 8, 77}},
                                  {{0, 8, 76}, {8, 8, 71}}};
  PlayMelody(track, bells, 0, Voice::Bell, 0.3f);
  // The answer an octave up, sparser.
  std::vector<Bar> answer;
  for (const Bar& bar : bells)
    answer.push_back({{bar.front().step, bar.front().steps, bar.front().midi + 12}, bar.back()});
  PlayMelody(track, answer, kGridBars, Voice::Bell, 0.22f);
  return track.Finish("Neutral", 3, 0.4f, 0.35f, 1.0f);
}

}  // namespace zf::synth
