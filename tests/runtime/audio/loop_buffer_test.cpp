#include <gtest/gtest.h>

#include <vector>

#include "runtime/audio/synth_dsp.h"

namespace zf::synth::dsp {
namespace {

TEST(LoopBufferTest, SoundPastTheEndCarriesOnFromTheStart) {
  LoopBuffer loop(100);
  loop.Mix(90, std::vector<float>(20, 1.0f), 0.5f);
  loop.Mix(-5, std::vector<float>(2, 1.0f), 1.0f);  // before the start: counted from the end
  const std::vector<float>& s = loop.Samples();
  for (int i = 0; i < 100; ++i) {
    const float expected = (i >= 90 || i < 10 ? 0.5f : 0.0f) + (i == 95 || i == 96 ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(s[i], expected) << "sample " << i;
  }
}

TEST(LoopBufferTest, ShapeFollowsThePositionInTheLoop) {
  LoopBuffer loop(8);
  const std::vector<float> shape = {1.0f, 0.5f, 0.25f, 0.0f};
  loop.Mix(6, std::vector<float>(4, 1.0f), 1.0f, &shape);
  EXPECT_EQ(loop.Samples(), (std::vector<float>{1.0f, 0.5f, 0, 0, 0, 0, 0.25f, 0.0f}));
}

TEST(LoopBufferTest, EchoesOfTheEndSoundAtTheStart) {
  // One click near the end; its echoes every 10 samples, each half as loud, must carry on
  // round the loop into the start as they would in a track played over and over.
  LoopBuffer lead(100), out(100);
  lead.Mix(95, {1.0f}, 1.0f);
  lead.AddEchoTo(out, 10, 0.5f, 1.0f);
  const std::vector<float>& s = out.Samples();
  EXPECT_NEAR(s[5], 1.0f, 0.002f);
  EXPECT_NEAR(s[15], 0.5f, 0.002f);
  EXPECT_NEAR(s[25], 0.25f, 0.002f);
  EXPECT_NEAR(s[95], 0.5f * 0.5f * 0.5f * 0.5f * 0.5f * 0.5f * 0.5f * 0.5f * 0.5f, 0.002f);
  EXPECT_FLOAT_EQ(s[0], 0.0f);
  EXPECT_FLOAT_EQ(s[94], 0.0f);
}

}  // namespace
}  // namespace zf::synth::dsp
