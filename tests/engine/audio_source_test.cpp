// An audio source follows its sound while one plays and asks the device nothing otherwise.
#include <gtest/gtest.h>

#include <map>

#include "engine/effects.h"
#include "engine/engine.h"

namespace zf {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// Voices that end when the test says so; counts what the sources ask.
class CountingDevice : public IAudioDevice {
 public:
  std::map<uint64_t, glm::vec3> playing;  // voice -> last position
  int isPlayingCalls = 0;
  uint64_t next = 1;
  VoiceId Play(const ClipPtr&, const VoiceParams& params) override {
    playing[next] = params.position;
    return {next++};
  }
  void Stop(VoiceId v) override { playing.erase(v.value); }
  bool IsPlaying(VoiceId v) const override {
    ++const_cast<CountingDevice*>(this)->isPlayingCalls;
    return playing.count(v.value) > 0;
  }
  void SetVolume(VoiceId, float) override {}
  void SetPitch(VoiceId, float) override {}
  void SetPosition(VoiceId v, glm::vec3 p) override {
    if (auto it = playing.find(v.value); it != playing.end()) it->second = p;
  }
  void SetListener(glm::vec3, glm::vec3, glm::vec3) override {}
  void SetMasterVolume(float) override {}
  void Update() override {}
};

TEST(AudioSource, FollowsItsSoundWhilePlayingAndAsksNothingOnceItEnded) {
  CountingDevice device;
  World world;
  world.services().audio = &device;
  GameObject& o = world.CreateObject("Speaker");
  AudioSource& source = o.AddComponent<AudioSource>();
  source.clip = std::make_shared<AudioClip>();
  source.spatialBlend = 1.0f;
  world.Step(kFrame);
  world.Step(kFrame);
  EXPECT_EQ(device.isPlayingCalls, 0) << "a source with no sound asks nothing";

  for (int round = 0; round < 2; ++round) {  // the second round: the source comes back on Play
    SCOPED_TRACE(round);
    source.Play();
    const VoiceId voice = source.voice();
    ASSERT_TRUE(voice);
    o.transform().SetPosition({1.0f, 2.0f, 3.0f + round});
    world.Step(kFrame);
    EXPECT_EQ(device.playing.at(voice.value), glm::vec3(1.0f, 2.0f, 3.0f + round)) << "follows its object";
    EXPECT_TRUE(source.isPlaying());

    device.playing.erase(voice.value);  // the sound ends
    world.Step(kFrame);
    EXPECT_FALSE(source.voice()) << "the ended voice is let go";
    const int asked = device.isPlayingCalls;
    for (int i = 0; i < 10; ++i) world.Step(kFrame);
    EXPECT_EQ(device.isPlayingCalls, asked);
  }

  // Stopped, disabled and enabled again: still quiet.
  source.Play();
  source.Stop();
  source.SetEnabled(false);
  source.SetEnabled(true);
  world.Step(kFrame);
  const int asked = device.isPlayingCalls;
  world.Step(kFrame);
  EXPECT_EQ(device.isPlayingCalls, asked);
  world.services().audio = nullptr;
}

}  // namespace
}  // namespace zf
