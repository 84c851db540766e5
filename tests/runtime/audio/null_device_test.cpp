/*
 * Checks an audio device that plays nothing aloud but records every voice against a clock the test
 * moves by hand. Play hands out an id, later calls reach the voice through that id, and Advance
 * moves the clock and ends voices whose clips have run out. Ended voices stay on record, with
 * their end time and whether a call stopped them, until Clear drops them.
 */
#include "runtime/audio/null_device.h"

#include <gtest/gtest.h>

#include "audio_test_util.h"
#include "engine/log.h"

namespace zf {
namespace {

using audio_test::SineClip;

TEST(NullAudioDeviceTest, RecordsEachPlayWithItsParameters) {
  NullAudioDevice device;
  const ClipPtr kick = SineClip("Game.Kick", 100.0f, 0.5f);
  // The clock is moved before Play so that the start time of 2.0 differs from the default zero.
  device.Advance(2.0);
  const VoiceParams params{.volume = 0.7f, .pitch = 1.1f, .loop = false, .spatialBlend = 1.0f, .position = {1, 2, 3}};
  const VoiceId id = device.Play(kick, params);
  device.SetVolume(id, 0.3f);
  device.SetPosition(id, {4, 5, 6});

  ASSERT_EQ(device.Voices().size(), 1u);
  const NullAudioDevice::Voice& v = device.Voices()[0];
  EXPECT_EQ(v.id, id);
  EXPECT_EQ(v.clipName, "Game.Kick");
  // The params stay as they were given to Play, while the voice's own volume and position follow
  // later calls: 0.7 at the start, 0.3 now.
  EXPECT_FLOAT_EQ(v.params.volume, 0.7f);
  EXPECT_FLOAT_EQ(v.params.pitch, 1.1f);
  EXPECT_FLOAT_EQ(v.params.spatialBlend, 1.0f);
  EXPECT_FLOAT_EQ(v.volume, 0.3f);
  EXPECT_EQ(v.position, glm::vec3(4, 5, 6));
  EXPECT_DOUBLE_EQ(v.startTime, 2.0);
  EXPECT_FALSE(v.endTime.has_value());
  EXPECT_EQ(device.PlayCount("Game.Kick"), 1);
  EXPECT_EQ(device.PlayCount("Game.Pass"), 0);
}

TEST(NullAudioDeviceTest, VoiceLastsItsClipLengthOverPitchUnlessLooping) {
  struct Case {
    float pitch;
    bool loop;
    // A 1 s clip lasts 1 / pitch seconds, so 0.5 s at pitch 2 and 2 s at pitch 0.5. A negative
    // endedBy marks a loop, which has no end to check.
    double stillPlayingAt, endedBy;  // seconds after Play, for a 1 s clip
  };
  const Case cases[] = {
      {1.0f, false, 0.99, 1.0}, {2.0f, false, 0.49, 0.5}, {0.5f, false, 1.99, 2.0}, {1.0f, true, 30.0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << (c.loop ? " looping" : ""));
    NullAudioDevice device;
    const VoiceId id = device.Play(SineClip("Tone", 440.0f, 1.0f), {.pitch = c.pitch, .loop = c.loop});
    // Small frames, as a game would step.
    while (device.Now() + 0.01 <= c.stillPlayingAt) device.Advance(0.01);
    EXPECT_TRUE(device.IsPlaying(id));
    if (c.endedBy < 0) continue;
    // Goes from wherever the small steps stopped to a microsecond past the expected end, so
    // rounding summed up over the steps cannot leave the clock just short of it.
    device.Advance(c.endedBy - device.Now() + 1e-6);
    EXPECT_FALSE(device.IsPlaying(id));
    ASSERT_TRUE(device.Find(id)->endTime.has_value());
    EXPECT_NEAR(*device.Find(id)->endTime, c.endedBy, 1e-4);
    EXPECT_FALSE(device.Find(id)->stoppedByCall);
  }
}

TEST(NullAudioDeviceTest, StopEndsAVoiceAndStaleIdsChangeNothing) {
  NullAudioDevice device;
  const ClipPtr music = SineClip("Music", 220.0f, 1.0f);
  const VoiceId first = device.Play(music, {.loop = true});
  device.Advance(0.25);
  device.Stop(first);
  EXPECT_FALSE(device.IsPlaying(first));
  EXPECT_TRUE(device.Find(first)->stoppedByCall);
  // The end time is the clock at the moment of the Stop, not the end of the clip.
  EXPECT_DOUBLE_EQ(*device.Find(first)->endTime, 0.25);

  const VoiceId second = device.Play(music, {.volume = 0.5f, .loop = true});
  EXPECT_NE(second, first);
  // Calls with the old id must not reach the new voice.
  device.Stop(first);
  device.SetVolume(first, 0.0f);
  device.SetPitch(first, 3.0f);
  device.SetPosition(first, {9, 9, 9});
  // Time moves on after the stale calls to show that they neither ended the new voice nor shifted
  // the recorded end of the old one.
  device.Advance(1.0);
  EXPECT_TRUE(device.IsPlaying(second));
  EXPECT_FLOAT_EQ(device.Find(second)->volume, 0.5f);
  EXPECT_FLOAT_EQ(device.Find(second)->pitch, 1.0f);
  EXPECT_DOUBLE_EQ(*device.Find(first)->endTime, 0.25) << "a stopped voice stays as it ended";

  // None and unknown ids are harmless too.
  device.Stop(VoiceId{});
  device.Stop(VoiceId{12345});
  EXPECT_FALSE(device.IsPlaying(VoiceId{}));
  EXPECT_FALSE(device.IsPlaying(VoiceId{12345}));
  EXPECT_EQ(device.Playing().size(), 1u);
}

TEST(NullAudioDeviceTest, IdsStayUniqueAfterClear) {
  NullAudioDevice device;
  const ClipPtr clip = SineClip("Tone", 440.0f, 0.1f);
  const VoiceId before = device.Play(clip, {});
  device.Clear();
  // Were ids to start over after Clear, this voice could get the old id, and whoever still held
  // that id would control a sound it never started.
  const VoiceId after = device.Play(clip, {});
  EXPECT_NE(before, after);
  EXPECT_FALSE(device.IsPlaying(before));
  EXPECT_TRUE(device.IsPlaying(after));
}

TEST(NullAudioDeviceTest, NullOrEmptyClipPlaysNothingAndWarns) {
  NullAudioDevice device;
  LogCapture log;
  auto empty = std::make_shared<AudioClip>();
  empty->name = "Game.Empty";
  // An id is false when no voice was started, so callers can test the result of Play directly.
  EXPECT_FALSE(device.Play(nullptr, {}));
  EXPECT_FALSE(device.Play(empty, {}));
  EXPECT_TRUE(device.Voices().empty());
  EXPECT_TRUE(log.Contains("Audio: null clip not played"));
  EXPECT_TRUE(log.Contains("Audio: clip \"Game.Empty\" is empty, not played"));
}

TEST(NullAudioDeviceTest, KeepsListenerAndMasterVolume) {
  NullAudioDevice device;
  device.SetListener({1, 2, 3}, {0, 0, -1}, {0, 1, 0});
  // A negative master volume is held at 0.
  device.SetMasterVolume(-1.0f);
  EXPECT_EQ(device.listenerPosition(), glm::vec3(1, 2, 3));
  EXPECT_EQ(device.listenerForward(), glm::vec3(0, 0, -1));
  EXPECT_FLOAT_EQ(device.masterVolume(), 0.0f);
  // A negative step leaves the clock where it was, so time never runs backwards.
  device.Advance(-5.0);
  EXPECT_DOUBLE_EQ(device.Now(), 0.0);
}

TEST(NullAudioDeviceTest, TheClockMovesOnlyTheVoicesStillSoundingAndPlayingKeepsPlayOrder) {
  NullAudioDevice device;
  const ClipPtr shortClip = SineClip("Short", 100.0f, 0.1f);
  const ClipPtr longClip = SineClip("Long", 100.0f, 1.0f);
  // The four voices cover each fate by 0.5 s: one loops past its 0.1 s clip, one has run out, one
  // was stopped at 0 and one is halfway through its 1 s clip.
  const VoiceId loop = device.Play(shortClip, {.loop = true});
  const VoiceId gone = device.Play(shortClip, {});
  const VoiceId stopped = device.Play(longClip, {});
  const VoiceId lasting = device.Play(longClip, {});
  device.Stop(stopped);
  device.Advance(0.5);
  auto playingIds = [&device] {
    std::vector<std::uint64_t> ids;
    for (const NullAudioDevice::Voice* v : device.Playing()) ids.push_back(v->id.value);
    return ids;
  };
  EXPECT_EQ(playingIds(), (std::vector<std::uint64_t>{loop.value, lasting.value}));
  EXPECT_NEAR(*device.Find(gone)->endTime, 0.1, 1e-6) << "ended where it ran out, not at the frame";
  EXPECT_DOUBLE_EQ(*device.Find(stopped)->endTime, 0.0);
  EXPECT_DOUBLE_EQ(device.Find(stopped)->playedSeconds, 0.0) << "a stopped voice is not moved on";

  const VoiceId late = device.Play(shortClip, {});
  // The step takes the clock from 0.5 to 1.1, past both ends at once, and each voice must still
  // get its own end time.
  device.Advance(0.6);  // the long voice runs out at 1.0, the late one at 0.6
  EXPECT_EQ(playingIds(), (std::vector<std::uint64_t>{loop.value}));
  EXPECT_NEAR(*device.Find(lasting)->endTime, 1.0, 1e-6);
  EXPECT_NEAR(*device.Find(late)->endTime, 0.6, 1e-6);

  device.Clear();
  EXPECT_TRUE(device.Playing().empty());
  EXPECT_EQ(device.Find(loop), nullptr) << "a voice from before the clear is gone";
  EXPECT_FALSE(device.Play(nullptr, {})) << "a refused play takes no id";
  // A clear and a refused play come just before this one, and looking up its id must still lead to
  // the right record.
  const VoiceId fresh = device.Play(longClip, {});
  ASSERT_NE(device.Find(fresh), nullptr);
  EXPECT_EQ(device.Find(fresh)->clipName, "Long");
  device.Advance(0.5);
  EXPECT_TRUE(device.IsPlaying(fresh));
  EXPECT_DOUBLE_EQ(device.Find(fresh)->playedSeconds, 0.5);
  EXPECT_EQ(device.Voices().size(), 1u);
}

}  // namespace
}  // namespace zf
