#include "runtime/audio/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "audio_test_util.h"
#include "runtime/audio/clip_library.h"

namespace zf {
namespace {

using audio_test::BandEnergyFraction;
using audio_test::Clip;
using audio_test::Library;
using audio_test::PeakAbs;
using audio_test::Rms;
using audio_test::ToFloat;

struct ClipExpectation {
  const char* path;
  float minSeconds, maxSeconds;
  bool loops;
};

constexpr ClipExpectation kClips[] = {
    {"Sounds/Game.Whistle", 0.6f, 1.0f, false}, {"Sounds/Game.Kick", 0.25f, 0.5f, false},
    {"Sounds/Game.Pass", 0.15f, 0.4f, false},   {"Sounds/Game.Bounce", 0.2f, 0.45f, false},
    {"Sounds/Game.Ground", 0.2f, 0.45f, false}, {"Sounds/Game.Hit", 0.8f, 1.6f, false},
    {"Sounds/Game.Tackle", 0.3f, 0.7f, false},  {"Sounds/Game.Breath", 1.2f, 2.5f, false},
    {"Sounds/Game.Count", 0.15f, 0.4f, false},  {"Sounds/Game.GoalHorn", 1.5f, 3.0f, false},
    {"Sounds/Game.Cheer", 3.0f, 6.0f, false},   {"Sounds/UI.Click", 0.03f, 0.12f, false},
    {"Music/Red", 15.0f, 31.0f, true},          {"Music/Blue", 15.0f, 31.0f, true},
    {"Music/Neutral", 15.0f, 31.0f, true},
};

TEST(SynthTest, EveryClipIsAudibleUnclippedMonoAndOfItsLength) {
  for (const ClipExpectation& e : kClips) {
    SCOPED_TRACE(e.path);
    const ClipPtr clip = Library().Find(e.path);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->sampleRate, 44100);
    EXPECT_EQ(clip->channels, 1);
    EXPECT_GE(clip->Length(), e.minSeconds);
    EXPECT_LE(clip->Length(), e.maxSeconds);

    const std::vector<float> s = ToFloat(*clip);
    EXPECT_GT(Rms(s), 0.02f) << "too quiet to hear";
    // Normalised below full scale: no sample sits on the int16 rails.
    EXPECT_LT(PeakAbs(s), 0.95f);
    EXPECT_EQ(std::count_if(clip->samples.begin(), clip->samples.end(),
                            [](std::int16_t v) { return v <= -32767 || v >= 32767; }),
              0);
    if (!e.loops) {
      // A one-shot neither starts nor ends on a step, which would be heard as a click.
      EXPECT_LT(std::fabs(s.front()), 0.05f);
      EXPECT_LT(std::fabs(s.back()), 0.01f);
    }
  }
}

TEST(SynthTest, LibraryHoldsTheSoundFolderAndTheMusic) {
  std::vector<std::string> sounds;
  for (const ClipPtr& clip : Library().Load("Sounds")) sounds.push_back(clip->name);
  EXPECT_EQ(sounds, (std::vector<std::string>{"Game.Bounce", "Game.Breath", "Game.Cheer", "Game.Count", "Game.GoalHorn",
                                              "Game.Ground", "Game.Hit", "Game.Kick", "Game.Pass", "Game.Tackle",
                                              "Game.Whistle", "UI.Click"}));
  std::vector<std::string> music;
  for (const ClipPtr& clip : Library().Load("Music")) music.push_back(clip->name);
  EXPECT_EQ(music, (std::vector<std::string>{"Blue", "Neutral", "Red"}));
}

// The headless game knows its clips only from the recipes' lengths: they must be what the
// synthesis makes, or sounds and music would end at other times with and without a window.
TEST(SynthTest, SilentClipsHaveTheNamesFormatAndLengthsOfTheSynthesizedOnes) {
  ClipLibrary silent;
  AddSilentClips(silent);
  for (const char* folder : {"Sounds", "Music"}) {
    const std::vector<ClipPtr> made = Library().Load(folder);
    const std::vector<ClipPtr> kept = silent.Load(folder);
    ASSERT_EQ(made.size(), kept.size()) << folder;
    for (size_t i = 0; i < made.size(); ++i) {
      SCOPED_TRACE(made[i]->name);
      EXPECT_EQ(kept[i]->name, made[i]->name);
      EXPECT_EQ(kept[i]->sampleRate, made[i]->sampleRate);
      EXPECT_EQ(kept[i]->channels, made[i]->channels);
      EXPECT_TRUE(kept[i]->samples.empty());
      EXPECT_EQ(kept[i]->FrameCount(), made[i]->FrameCount());
      EXPECT_FLOAT_EQ(kept[i]->Length(), made[i]->Length());
    }
  }
}

TEST(SynthTest, SameClipEverySynthesis) {
  // Clips driven by noise and many random voices: a seed taken from the clock would differ.
  for (AudioClip (*make)() : {synth::Cheer, synth::Breath, synth::Tackle}) {
    const AudioClip a = make(), b = make();
    EXPECT_EQ(a.samples, b.samples) << a.name;
  }
  EXPECT_EQ(synth::Whistle().samples, Clip("Sounds/Game.Whistle")->samples);
}

struct BandExpectation {
  const char* path;
  double loHz, hiHz, minFraction;
};

TEST(SynthTest, EnergySitsWhereTheSoundBelongs) {
  constexpr BandExpectation kBands[] = {
      {"Sounds/Game.Whistle", 2000.0, 22050.0, 0.8},  // a pea whistle is shrill
      {"Sounds/Game.Kick", 0.0, 300.0, 0.6},          // a kick is mostly thump
      {"Sounds/Game.Pass", 0.0, 400.0, 0.5},         {"Sounds/Game.Count", 800.0, 960.0, 0.7},   // one clear beep pitch
      {"Sounds/Game.GoalHorn", 150.0, 5000.0, 0.9},  {"Sounds/Game.Cheer", 150.0, 4000.0, 0.7},  // voices, not hiss
  };
  for (const BandExpectation& b : kBands) {
    SCOPED_TRACE(b.path);
    const ClipPtr clip = Clip(b.path);
    ASSERT_NE(clip, nullptr);
    EXPECT_GE(BandEnergyFraction(*clip, b.loHz, b.hiHz), b.minFraction);
  }
}

TEST(SynthTest, MusicTracksShareOneLengthAndLoopWithoutAClick) {
  const ClipPtr red = Clip("Music/Red");
  const ClipPtr blue = Clip("Music/Blue");
  const ClipPtr neutral = Clip("Music/Neutral");
  ASSERT_TRUE(red && blue && neutral);
  for (const ClipPtr& track : {red, blue, neutral}) {
    SCOPED_TRACE(track->name);
    EXPECT_EQ(track->samples.size(), static_cast<std::size_t>(synth::kMusicLengthSamples));
    const std::vector<float> s = ToFloat(*track);
    // Typical step between neighbouring samples inside the track.
    std::vector<float> steps(s.size() - 1);
    for (std::size_t i = 0; i + 1 < s.size(); ++i) steps[i] = std::fabs(s[i + 1] - s[i]);
    std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
    const float p99 = steps[steps.size() * 99 / 100];
    const float seam = std::fabs(s.front() - s.back());
    EXPECT_LE(seam, p99) << "the loop point jumps";
    // Nor does it stand out from the 100 samples on either side of it.
    float local = 0.0f;
    for (std::size_t i = 0; i < 100; ++i)
      local = std::max({local, std::fabs(s[i + 1] - s[i]), std::fabs(s[s.size() - 1 - i] - s[s.size() - 2 - i])});
    EXPECT_LE(seam, local) << "the loop point jumps";
  }
}

}  // namespace
}  // namespace zf
