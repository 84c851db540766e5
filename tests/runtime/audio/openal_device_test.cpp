/*
 * Plays clips through the OpenAL device, rendered into memory, and judges them by measuring the
 * samples. The fixture opens a loopback device before each test. Sound time passes only as a test
 * renders, so the results do not hang on how fast the machine runs. Checks that follow a stop or a
 * volume change let a little output go by first, because the device fades rather than cuts. RMS
 * serves for loudness, each ear on its own for panning, and the peak where silence is claimed.
 */
#include "runtime/audio/openal_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "audio_test_util.h"
#include "engine/log.h"

namespace zf {
namespace {

using audio_test::PeakAbs;
using audio_test::Rms;
using audio_test::SineClip;

constexpr int kRate = 44100;
// Anything quieter than this is silence: far below any clip, above float rounding.
constexpr float kSilence = 1e-4f;

// Renders the device into memory; no sound card involved.
class LoopbackTest : public testing::Test {
 protected:
  // A skip raised during SetUp also keeps the test body from running, so the tests can use the
  // device without checking it for null.
  void SetUp() override { Open({}); }

  // Calling this again replaces the device: the new one is created first, then the assignment
  // destroys the old one.
  void Open(const OpenALOptions& options) {
    device_ = OpenALAudioDevice::CreateLoopback(kRate, options);
    if (!device_) GTEST_SKIP() << "OpenAL Soft's ALC_SOFT_loopback is unavailable here";
  }

  /// The next `seconds` of output, stereo interleaved.
  std::vector<float> Render(float seconds) {
    // Each frame holds two floats, left then right, while RenderSamples counts frames: 0.1 s is
    // 4410 frames and 8820 floats.
    std::vector<float> out(2 * static_cast<std::size_t>(seconds * kRate));
    device_->RenderSamples(out.data(), static_cast<int>(out.size() / 2));
    return out;
  }
  /// Moves the output on without keeping it, in one-second blocks.
  void Skip(float seconds) {
    // 2.5 s is rendered as 1, 1 and 0.5, so skipping a long track never needs a buffer of its full
    // length.
    for (; seconds > 0.0f; seconds -= 1.0f) Render(std::min(seconds, 1.0f));
  }
  // Left samples sit at even indices and right ones at odd, so both read every second value. Right
  // starts one sample in and shortens the count by one to stay inside the buffer.
  static float Left(const std::vector<float>& s) { return Rms(s.data(), s.size(), 2); }
  static float Right(const std::vector<float>& s) { return Rms(s.data() + 1, s.size() - 1, 2); }

  ClipPtr Clip(const char* path) {
    ClipPtr clip = audio_test::Clip(path);
    EXPECT_NE(clip, nullptr) << path;
    return clip;
  }

  std::unique_ptr<OpenALAudioDevice> device_;
};

TEST_F(LoopbackTest, SilentWhileNothingPlays) {
  EXPECT_TRUE(device_->IsLoopback());
  EXPECT_LT(PeakAbs(Render(0.1f)), kSilence);
}

TEST_F(LoopbackTest, GameClipsAreAudibleWhilePlaying) {
  for (const char* path : {"Sounds/Game.Whistle", "Sounds/Game.Kick", "Sounds/Game.GoalHorn", "Music/Red"}) {
    SCOPED_TRACE(path);
    const ClipPtr clip = Clip(path);
    const VoiceId id = device_->Play(clip, {});
    ASSERT_TRUE(id);
    EXPECT_TRUE(device_->IsPlaying(id));
    // A clip shorter than half a second is measured over its own length only, since the silence
    // after it would pull the RMS down.
    EXPECT_GT(Rms(Render(std::min(clip->Length(), 0.5f))), 0.02f);
    device_->Stop(id);
    // Lets the stopped clip fade out, so that it does not add to the level of the next one.
    Skip(0.05f);
  }
}

TEST_F(LoopbackTest, OneShotEndsAndItsVoiceIsReleased) {
  const ClipPtr whistle = Clip("Sounds/Game.Whistle");
  const VoiceId id = device_->Play(whistle, {});
  Skip(whistle->Length() + 0.05f);
  EXPECT_FALSE(device_->IsPlaying(id));
  EXPECT_LT(PeakAbs(Render(0.1f)), kSilence);
  // IsPlaying already reports the end, yet the voice counts as busy until Update releases it.
  EXPECT_EQ(device_->BusyVoices(), 1);
  device_->Update();
  EXPECT_EQ(device_->BusyVoices(), 0);
}

TEST_F(LoopbackTest, StopSilencesAVoiceAndStaleIdsLeaveOthersAlone) {
  const ClipPtr music = SineClip("Loop", 330.0f, 1.0f);
  const VoiceId first = device_->Play(music, {.loop = true});
  EXPECT_GT(Rms(Render(0.2f)), 0.02f);
  device_->Stop(first);
  EXPECT_FALSE(device_->IsPlaying(first));
  Skip(0.02f);  // OpenAL fades a stopped source over a few milliseconds
  EXPECT_LT(PeakAbs(Render(0.2f)), kSilence);

  // The next voice reuses the freed source; the old id must not reach it.
  const VoiceId second = device_->Play(music, {.loop = true});
  EXPECT_NE(second, first);
  device_->Stop(first);
  device_->SetVolume(first, 0.0f);
  device_->Update();
  EXPECT_TRUE(device_->IsPlaying(second));
  EXPECT_GT(Rms(Render(0.2f)), 0.02f);
}

TEST_F(LoopbackTest, LoopingMusicPlaysOnPastItsLength) {
  const ClipPtr music = Clip("Music/Blue");
  const VoiceId id = device_->Play(music, {.loop = true});
  // Half a second past the end, a clip played once would have finished.
  Skip(music->Length() + 0.5f);
  device_->Update();
  EXPECT_TRUE(device_->IsPlaying(id));
  EXPECT_GT(Rms(Render(0.5f)), 0.02f);
}

TEST_F(LoopbackTest, VolumeZeroIsSilence) {
  const ClipPtr tone = SineClip("Tone", 440.0f, 2.0f);
  struct Case {
    const char* what;
    float startVolume;
    float laterVolume;  // negative: unchanged
    float master;
  };
  const Case cases[] = {
      {"voice at 0", 0.0f, -1.0f, 1.0f}, {"voice turned to 0", 1.0f, 0.0f, 1.0f}, {"master at 0", 1.0f, -1.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device_->SetMasterVolume(c.master);
    const VoiceId id = device_->Play(tone, {.volume = c.startVolume});
    Skip(0.05f);
    if (c.laterVolume >= 0.0f) device_->SetVolume(id, c.laterVolume);
    Skip(0.05f);  // gain changes glide over a few milliseconds
    EXPECT_LT(PeakAbs(Render(0.2f)), kSilence);
    EXPECT_TRUE(device_->IsPlaying(id)) << "silent, but still running";
    device_->Stop(id);
    // The cases share one device, so the master volume goes back to 1 before the next case.
    device_->SetMasterVolume(1.0f);
  }
}

TEST_F(LoopbackTest, VolumeScalesTheOutput) {
  const ClipPtr tone = SineClip("Tone", 440.0f, 2.0f);
  const VoiceId full = device_->Play(tone, {});
  Skip(0.05f);
  const float loud = Rms(Render(0.2f));
  device_->SetVolume(full, 0.5f);
  Skip(0.05f);
  // Taking the ratio to the full level cancels the tone's own amplitude and leaves only the effect
  // of the volume.
  EXPECT_NEAR(Rms(Render(0.2f)) / loud, 0.5f, 0.03f);
}

TEST_F(LoopbackTest, PitchChangesHowLongAOneShotLasts) {
  const ClipPtr tone = SineClip("Tone", 440.0f, 0.5f);
  const VoiceId normal = device_->Play(tone, {.pitch = 1.0f});
  const VoiceId fast = device_->Play(tone, {.pitch = 2.0f});
  // By 0.35 s the fast voice has ended, at 0.25 s, and the normal one has 0.15 s of its clip left.
  Skip(0.35f);
  EXPECT_TRUE(device_->IsPlaying(normal));
  EXPECT_FALSE(device_->IsPlaying(fast));
  device_->SetPitch(normal, 0.5f);  // the remaining 0.15 s of clip now takes 0.3 s
  // This uses 0.25 s of the 0.3 s left, so the voice still plays; the next 0.1 s carries it past
  // the end.
  Skip(0.25f);
  EXPECT_TRUE(device_->IsPlaying(normal));
  Skip(0.1f);
  EXPECT_FALSE(device_->IsPlaying(normal));
}

TEST_F(LoopbackTest, PositionalVoicesPanTowardsTheirSide) {
  const ClipPtr tone = SineClip("Tone", 440.0f, 2.0f);
  struct Case {
    const char* what;
    glm::vec3 source;
    glm::vec3 forward;
    float spatialBlend;
    int louder;  // +1 right, -1 left, 0 centred
  };
  // With y up, a listener facing +z has +x on the right, which makes these coordinates
  // left-handed. OpenAL's own are right-handed, so the expected sides come out only if an axis is
  // mirrored on the way. The turned listeners catch a mirroring that is right for one direction
  // only.
  const Case cases[] = {
      {"right of a listener facing +z", {3, 0, 0}, {0, 0, 1}, 1.0f, +1},
      {"left of a listener facing +z", {-3, 0, 0}, {0, 0, 1}, 1.0f, -1},
      {"right of the world, listener turned round", {3, 0, 0}, {0, 0, -1}, 1.0f, -1},
      {"ahead of a listener facing +x", {0, 0, 3}, {1, 0, 0}, 1.0f, -1},
      {"flat voice ignores its position", {3, 0, 0}, {0, 0, 1}, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device_->SetListener({0, 0, 0}, c.forward, {0, 1, 0});
    const VoiceId id = device_->Play(tone, {.spatialBlend = c.spatialBlend, .position = c.source});
    Skip(0.05f);
    const std::vector<float> out = Render(0.2f);
    const float left = Left(out), right = Right(out);
    // Without this, silence in both ears would pass as centred.
    ASSERT_GT(left + right, 0.01f);
    if (c.louder > 0) {
      EXPECT_GT(right, 1.5f * left);
    } else if (c.louder < 0) {
      EXPECT_GT(left, 1.5f * right);
    } else {
      EXPECT_NEAR(left, right, 0.01f * (left + right));
    }
    device_->Stop(id);
  }
}

TEST_F(LoopbackTest, DistantVoicesAreQuieter) {
  const ClipPtr tone = SineClip("Tone", 440.0f, 2.0f);
  auto level = [&](float distance) {
    const VoiceId id = device_->Play(tone, {.spatialBlend = 1.0f, .position = {0, 0, distance}});
    Skip(0.05f);
    const float rms = Rms(Render(0.1f));
    device_->Stop(id);
    // The first voice has to fade out before the second is measured, or the near one would add to
    // the far level.
    Skip(0.02f);
    return rms;
  };
  const float near = level(2.0f), far = level(40.0f);
  EXPECT_LT(far, 0.5f * near);
}

TEST_F(LoopbackTest, FullPoolCutsTheOldestOneShotButNeverAMusicLoop) {
  // With two voices, the third Play already finds the pool full.
  Open({.voiceCount = 2});
  const ClipPtr tone = SineClip("Tone", 440.0f, 2.0f);
  const VoiceId a = device_->Play(tone, {});
  const VoiceId b = device_->Play(tone, {});
  const VoiceId c = device_->Play(tone, {});
  EXPECT_FALSE(device_->IsPlaying(a)) << "the oldest one-shot gave up its voice";
  EXPECT_TRUE(device_->IsPlaying(b));
  EXPECT_TRUE(device_->IsPlaying(c));

  device_->Stop(b);
  device_->Stop(c);
  const VoiceId loop1 = device_->Play(tone, {.loop = true});
  const VoiceId loop2 = device_->Play(tone, {.loop = true});
  LogCapture log;
  EXPECT_FALSE(device_->Play(tone, {}));
  EXPECT_TRUE(log.ContainsPrefix("Audio: every voice holds a looping sound"));
  EXPECT_TRUE(device_->IsPlaying(loop1));
  EXPECT_TRUE(device_->IsPlaying(loop2));
}

TEST_F(LoopbackTest, BadClipsAreRefusedWithALogLine) {
  LogCapture log;
  EXPECT_FALSE(device_->Play(nullptr, {}));
  auto surround = std::make_shared<AudioClip>();
  surround->name = "Surround";
  surround->channels = 6;
  // 600 samples make 100 whole frames of 6 channels, so the channel count is the only reason to
  // refuse the clip.
  surround->samples.assign(600, 0);
  EXPECT_FALSE(device_->Play(surround, {}));
  EXPECT_TRUE(log.Contains("Audio: null clip not played"));
  EXPECT_TRUE(log.Contains("Audio: clip \"Surround\" has 6 channels; only mono and stereo play"));
  EXPECT_EQ(device_->BusyVoices(), 0);
}

TEST_F(LoopbackTest, TwoDevicesRenderIndependently) {
  std::unique_ptr<OpenALAudioDevice> other = OpenALAudioDevice::CreateLoopback(kRate);
  ASSERT_NE(other, nullptr);
  // OpenAL calls act on a current context that is normally shared by the whole process. This Play
  // comes right after the second device was made and must still reach the first.
  device_->Play(SineClip("Tone", 440.0f, 2.0f), {});
  std::vector<float> quiet(2 * 4410);
  other->RenderSamples(quiet.data(), 4410);
  EXPECT_LT(PeakAbs(quiet), kSilence);
  EXPECT_GT(Rms(Render(0.1f)), 0.05f);
}

}  // namespace
}  // namespace zf
