// The game's sound as a player hears it: the real views on the desktop services, mixed by
// OpenAL Soft into memory (its loopback device needs no sound card). The menu is silent, the
// kick-off whistle and the ball's kicks are heard when they play, and the music during play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ball/ball.h"
#include "engine/effects.h"
#include "engine/ui.h"
#include "match/game_controller.h"
#include "runtime/audio/openal_device.h"
#include "runtime/desktop/desktop_services.h"
#include "scenes/views.h"
#include "ui/music_controller.h"
#include "ui/view_controller.h"

namespace zf {
namespace {

constexpr int kRate = 48000;
constexpr int kFrameSamples = kRate / 60;

// The game on the desktop services with a loopback device; every frame mixes its 1/60 s of sound.
class HeardGame {
 public:
  bool Open() {
    auto device = OpenALAudioDevice::CreateLoopback(kRate);
    if (!device) return false;
    loopback_ = device.get();
    services_ = std::make_unique<DesktopServices>(std::move(device), nullptr, nullptr, 1280, 720);
    world_ = std::make_unique<World>(5);
    services_->Install(*world_);
    scenes::RegisterViews(*world_);
    world_->LoadScene("Menu");
    return true;
  }
  ~HeardGame() {
    world_.reset();
    services_.reset();
  }

  /// One frame; returns the RMS of the sound it made.
  float Frame() {
    services_->Frame(*world_, 1.0 / 60.0);
    loopback_->RenderSamples(buffer_.data(), kFrameSamples);
    double sum = 0.0;
    for (float s : buffer_) sum += static_cast<double>(s) * s;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(buffer_.size())));
  }

  World& world() { return *world_; }

 private:
  OpenALAudioDevice* loopback_ = nullptr;
  std::unique_ptr<DesktopServices> services_;
  std::unique_ptr<World> world_;
  std::vector<float> buffer_ = std::vector<float>(2 * kFrameSamples);
};

float MeanOf(const std::vector<float>& v, size_t from, size_t to) {
  to = std::min(to, v.size());
  if (from >= to) return 0.0f;
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += v[i];
  return static_cast<float>(sum / static_cast<double>(to - from));
}

// Boots to the menu (recording its sound) and starts the bot match.
bool StartMatch(HeardGame& game, std::vector<float>& menuSound) {
  for (int i = 0; i < 600; ++i) {
    menuSound.push_back(game.Frame());
    auto* views = game.world().FindObjectOfType<ViewController>();
    if (views && views->isGameViewLoaded() && views->currentView == "Menu") break;
  }
  for (int i = 0; i < 60; ++i) menuSound.push_back(game.Frame());
  GameObject* start = game.world().Find("BotMatchButton");
  Button* button = start ? start->GetComponent<Button>() : nullptr;
  if (!button) return false;
  button->Click();
  return true;
}

TEST(GameAudio, MenuIsSilentThenTheKickOffWhistleAndKicksAreHeard) {
  HeardGame game;
  if (!game.Open()) GTEST_SKIP() << "OpenAL Soft's loopback device is not available";
  std::vector<float> menu;
  ASSERT_TRUE(StartMatch(game, menu));
  EXPECT_LT(*std::max_element(menu.begin(), menu.end()), 1e-4f) << "nothing plays in the menu";

  World& w = game.world();
  auto* gc = w.FindObjectOfType<GameController>();
  auto* ball = w.FindObjectOfType<Ball>();
  ASSERT_TRUE(gc && ball && gc->kickOffSound && ball->hitSound);
  std::vector<float> sound;
  int whistleAt = -1, kickAt = -1;
  bool whistleWas = gc->kickOffSound->isPlaying(), kickWas = ball->hitSound->isPlaying();
  for (int i = 0; i < 60 * 25 && (whistleAt < 0 || kickAt < 0 || i < kickAt + 30); ++i) {
    sound.push_back(game.Frame());
    const bool whistle = gc->kickOffSound->isPlaying(), kick = ball->hitSound->isPlaying();
    if (whistle && !whistleWas && whistleAt < 0) whistleAt = i;
    // The first kick after the whistle has faded, so the two are heard apart.
    if (kick && !kickWas && kickAt < 0 && whistleAt >= 0 && !whistle) kickAt = i;
    whistleWas = whistle;
    kickWas = kick;
  }
  ASSERT_GE(whistleAt, 0) << "the kick-off whistle played";
  EXPECT_GT(MeanOf(sound, whistleAt, whistleAt + 15), 0.01f) << "the whistle is heard";
  EXPECT_GT(MeanOf(sound, whistleAt, whistleAt + 15), 5.0f * MeanOf(sound, whistleAt - 20, whistleAt - 5) + 1e-4f)
      << "louder than the moments before it";
  ASSERT_GE(kickAt, 0) << "somebody kicked the ball";
  const float before = MeanOf(sound, kickAt - 4, kickAt);
  const float after = MeanOf(sound, kickAt, kickAt + 4);
  EXPECT_GT(after, 0.002f) << "the kick is heard";
  EXPECT_GT(after, 1.5f * before) << "the kick stands out from what played before it";
}

TEST(GameAudio, MusicPlaysDuringTheMatch) {
  HeardGame game;
  if (!game.Open()) GTEST_SKIP() << "OpenAL Soft's loopback device is not available";
  std::vector<float> menu;
  ASSERT_TRUE(StartMatch(game, menu));
  auto* music = game.world().FindObjectOfType<MusicController>(true);
  if (!music) GTEST_SKIP() << "the game view has no MusicController yet";
  std::vector<float> sound;
  for (int i = 0; i < 60 * 8; ++i) sound.push_back(game.Frame());
  int silent = 0;
  for (size_t i = 60 * 5; i < sound.size(); ++i) silent += sound[i] < 1e-3f;
  EXPECT_EQ(silent, 0) << "the music fills every moment of play, between the one-shot sounds too";
}

}  // namespace
}  // namespace zf
