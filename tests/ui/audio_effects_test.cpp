// The match's music blend and crowd cheers, the sound pool and the one-shot effects.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ball/ball.h"
#include "engine/effects.h"
#include "platform/http.h"
#include "runtime/audio/clip_library.h"
#include "support/test_world.h"
#include "ui/effect_manager.h"
#include "ui/music_controller.h"
#include "ui/sound_listener.h"

namespace zf::test {
namespace {

// ---------------------------------------------------------------------------------------------
// Music and cheers.
// ---------------------------------------------------------------------------------------------

/// A ball (no body: it stays where it is put, or at its holder), a holder object, and the
/// music controller with the real cheer and the three real tracks as its children.
struct MusicScene {
  // The members are built before this body runs, so `tw` is ready to create objects. The order
  // here matters: Place() needs the ball and the holder, and Source() parents each source to
  // `musicObject`, so those objects must exist first. The ball starts above the centre spot, which
  // keeps the distance cheer out of tests that don't move it.
  MusicScene() {
    ballObject = &tw.Create("Ball");
    ball = &ballObject->AddComponent<Ball>();
    holder = &tw.Create("Holder");
    Place(Vector3(0.0f, 0.35f, 0.0f));

    musicObject = &tw.Create("Music");
    music = &musicObject->AddComponent<MusicController>();
    cheer = Source("Cheer", "Sounds/Game.Cheer");
    redTrack = Source("RedMusic", "Music/Red");
    blueTrack = Source("BlueMusic", "Music/Blue");
    neutralTrack = Source("NeutralMusic", "Music/Neutral");
    music->gameBall = ball;
    music->cheerSound = cheer;
    music->redBattleMusic = redTrack;
    music->blueBattleMusic = blueTrack;
    music->noTeamBattleMusic = neutralTrack;
  }

  // A missing clip fails the test with its path but doesn't stop it, so the remaining sources are
  // still set up. Being children of `musicObject`, the sources go silent together when that object
  // is deactivated.
  AudioSource* Source(const char* name, const char* path) {
    auto& s = tw.Create(name, musicObject).AddComponent<AudioSource>();
    s.clip = tw.world.services().clips->Find(path);
    EXPECT_TRUE(s.clip) << path;
    return &s;
  }
  // Moves the ball, its holder and the kick vector together, so the ball is at `p` whether it is
  // held or free.
  void Place(const Vector3& p) {
    ballObject->transform().SetPosition(p);
    holder->transform().SetPosition(p);
    ball->feetKickVector = p;
  }
  // Holder and side are set as a pair, since a ball with one and not the other is neither held nor
  // free. Calling it again on every frame is fine; the possession test does so.
  void Hold(const std::string& team) {
    ball->catcherEntity = holder;
    ball->catchedTeam = ParseSide(team);
  }
  void Free() {
    ball->catcherEntity.reset();
    ball->catchedTeam.reset();
  }
  void SetVolumes(float red, float blue, float neutral) {
    redTrack->SetVolume(red);
    blueTrack->SetVolume(blue);
    neutralTrack->SetVolume(neutral);
  }
  // Game time, the clock that the controller's stamps are compared with in these tests.
  // tw.RunFor() counts real time instead.
  double Now() const { return tw.world.time().gameTime(); }

  /// Game times of the frames that logged `line`, over `seconds` of play; `eachFrame` runs
  /// before every frame with the time of the frame before.
  std::vector<double> TimesOf(const std::string& line, double seconds, double frame,
                              const std::function<void(double)>& eachFrame) {
    LogCapture log;
    std::vector<double> times;
    // A frame starts as long as the clock is short of `end`, so the last one may finish slightly
    // past it.
    const double end = Now() + seconds;
    while (Now() < end) {
      eachFrame(Now());
      // The capture keeps growing over the run, so the lines of this frame are the difference
      // between the counts before and after the step. A frame that logs the line twice adds its
      // time twice, which would show up as a gap of zero in ExpectSpacing().
      const int before = log.Count(line);
      tw.Step(frame);
      for (int i = before; i < log.Count(line); ++i) times.push_back(Now());
    }
    return times;
  }

  // Owns every object the pointers below refer to; they are plain views into its world and are
  // valid for as long as the scene lives.
  TestWorld tw;
  GameObject* ballObject = nullptr;
  GameObject* holder = nullptr;
  GameObject* musicObject = nullptr;
  Ball* ball = nullptr;
  MusicController* music = nullptr;
  AudioSource* cheer = nullptr;
  AudioSource* redTrack = nullptr;
  AudioSource* blueTrack = nullptr;
  AudioSource* neutralTrack = nullptr;
};

// Coarse frames keep the long runs cheap: 200 s takes about 4000 steps rather than 12000 at 1/60
// s.
constexpr double kLongFrame = 0.05;
// Absorbs the rounding that builds up when many frame times are summed.
constexpr double kSlack = 1e-4;

/// The first cheer comes in the first frame after `firstAfter`, and each gap is more than the
/// lock and no more than a frame beyond it.
void ExpectSpacing(const std::vector<double>& times, double firstAfter, double lock) {
  // No cheers means no spacing to check. The callers compare the number of cheers separately, so
  // an unexpected silence still fails there.
  if (times.empty()) return;
  // With `firstAfter` 35 the first time must lie above 35 and at most at 35.0501: the lock is
  // checked once a frame, so a cheer can be late by one frame at most.
  EXPECT_GT(times[0], firstAfter);
  EXPECT_LE(times[0], firstAfter + kLongFrame + kSlack);
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_GT(times[i] - times[i - 1], lock) << "cheer " << i;
    EXPECT_LE(times[i] - times[i - 1], lock + kLongFrame + kSlack) << "cheer " << i;
  }
}

// Free play cheers just after 35, 80, 125 and 170 s, and the next would fall at about 215 s,
// beyond the 200 s run, hence 4. A free ball keeps cheering without any change, while a steady
// holder cheers once at most: blue gives 1 and red gives 0, because red already counts as the last
// side at the start.
TEST(MusicCheers, PossessionCheersFollowAChangeOfSideOrAFreeBallAtLeast45SecondsApart) {
  struct Case {
    const char* name;
    std::function<void(MusicScene&, double now)> holding;
    size_t cheers;
    const char* lastSide;
  };
  const std::vector<Case> cases = {
      {"red holds throughout", [](MusicScene& s, double) { s.Hold("Red"); }, 0, "Red"},
      {"blue holds throughout", [](MusicScene& s, double) { s.Hold("Blue"); }, 1, "Blue"},
      {"free throughout", [](MusicScene& s, double) { s.Free(); }, 4, ""},
      {"sides swap every 5 s",
       [](MusicScene& s, double now) { s.Hold(static_cast<int>(now / 5.0) % 2 ? "Blue" : "Red"); }, 4, "Red"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MusicScene s;
    // The situation is set again before every frame. In the swapping case the sides at the four
    // cheers are Blue, Red, Blue, Red: 35 / 5 is 7, odd, so Blue; 80 / 5 is 16, even, so Red. That
    // is why the last side is Red.
    const auto times = s.TimesOf("Play cheer sound", 200.0, kLongFrame, [&](double now) { c.holding(s, now); });
    EXPECT_EQ(times.size(), c.cheers);
    // The stamp starts at -10, so the first cheer may come 35 s in.
    ExpectSpacing(times, 35.0, 45.0);
    EXPECT_EQ(s.music->lastCatchedTeam, ParseSide(c.lastSide));
    // The log line and the device must agree, so a cheer that is logged but not played, or played
    // twice, fails.
    EXPECT_EQ(s.tw.services.audio.PlayCount("Game.Cheer"), static_cast<int>(c.cheers));
  }
}

// The positions close in on a distance of 10 from both sides: 9.9 and 9.99 stay silent, 10.26 and
// 12 cheer. The diagonal case has both coordinates below 10, so a check on each axis alone would
// miss it.
TEST(MusicCheers, ABallFarFromTheCentreSpotCheersAtLeast21SecondsApart) {
  struct Case {
    Vector3 position;
    size_t cheers;
  };
  // Over 100 s, from a stamp at -10: cheers just after 11, 32, 53, 74 and 95 s.
  const Case cases[] = {
      {{12.0f, 0.35f, 0.0f}, 5},
      {{-7.0f, 0.35f, 7.5f}, 5},  // 10.26 from the spot, along no axis
      {{9.9f, 0.35f, 0.0f}, 0},
      {{0.0f, 0.35f, -9.99f}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ball at " << c.position.x << ", " << c.position.z);
    MusicScene s;
    s.Place(c.position);
    s.Hold("Red");  // no possession cheer in the way
    const auto times = s.TimesOf("Play dangerous sound", 100.0, kLongFrame, [](double) {});
    EXPECT_EQ(times.size(), c.cheers);
    ExpectSpacing(times, 11.0, 21.0);
    EXPECT_EQ(s.tw.services.audio.PlayCount("Game.Cheer"), static_cast<int>(c.cheers));
  }
}

// Every track starts at 0.5, away from its target, so each one has to move, some up and some down.
// Thirty seconds is long enough for the blend to settle within the tolerance.
TEST(MusicBlend, ALongPossessionBringsUpItsSidesTrackAndKeepsTheNeutralTrackLow) {
  struct Case {
    const char* holder;
    float red, blue;
  };
  for (const Case& c : {Case{"Blue", 0.0f, 1.0f}, Case{"Red", 1.0f, 0.0f}}) {
    SCOPED_TRACE(c.holder);
    MusicScene s;
    s.SetVolumes(0.5f, 0.5f, 0.5f);
    s.Hold(c.holder);
    s.tw.RunFor(30.0);
    EXPECT_NEAR(s.redTrack->volume, c.red, 1e-3);
    EXPECT_NEAR(s.blueTrack->volume, c.blue, 1e-3);
    EXPECT_NEAR(s.neutralTrack->volume, 0.1f, 1e-3);
    // The device hears the blended volume, not only the source.
    for (const auto* voice : s.tw.services.audio.Playing()) {
      if (voice->clipName == "Blue") {
        EXPECT_NEAR(voice->volume, c.blue, 1e-3);
      }
    }
  }
}

TEST(MusicBlend, OneFrameMovesEachTrackByTheRateOfItsSituation) {
  struct Case {
    const char* name;
    const char* holder;        // "" for a free ball
    double windowStartedAgo;   // seconds before the frame; large for none
    float red, blue, neutral;  // targets
    bool quick;                // blended at quickSwitch rather than switchSpeed
    bool windowStartsThisFrame;
  };
  const Case cases[] = {
      {"red holder", "Red", 100.0, 1.0f, 0.0f, 0.1f, false, false},
      {"blue holder", "Blue", 100.0, 0.0f, 1.0f, 0.1f, false, false},
      {"free ball, a window 8 s ago", "", 8.0, 0.0f, 1.0f, 0.1f, false, false},
      {"free ball, no window for 10 s", "", 10.5, 0.0f, 0.0f, 0.25f, true, true},
      {"red holder inside a window", "Red", 3.0, 0.0f, 0.0f, 0.25f, true, false},
  };
  constexpr float kFrame = 1.0f / 60.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MusicScene s;
    s.music->switchSpeed = 3.0f;
    s.music->quickSwitch = 12.0f;
    s.tw.RunFor(1.0);
    if (*c.holder) s.Hold(c.holder);
    // Set after the warm-up second, because the frames before it blend the volumes too and would
    // shift the starting value.
    s.SetVolumes(0.5f, 0.5f, 0.5f);
    // The stamp is placed relative to the time the coming step will reach, not the present time,
    // so that the controller sees exactly `windowStartedAgo` in that frame. An age of 8 is past
    // the 7 s window but short of the 10 s lock; 10.5 is past both and opens a new window.
    const double frameTime = s.Now() + kFrame;
    s.music->lastTimeQuickSwitch = frameTime - c.windowStartedAgo;
    s.tw.Step(kFrame);
    const float k = kFrame * (c.quick ? 12.0f : 3.0f);
    EXPECT_NEAR(s.redTrack->volume, 0.5f + (c.red - 0.5f) * k, 1e-5);
    EXPECT_NEAR(s.blueTrack->volume, 0.5f + (c.blue - 0.5f) * k, 1e-5);
    EXPECT_NEAR(s.neutralTrack->volume, 0.5f + (c.neutral - 0.5f) * k, 1e-5);
    // Exact equality is meant: the stamp matches the clock only when this very frame wrote it.
    EXPECT_EQ(s.music->lastTimeQuickSwitch == s.Now(), c.windowStartsThisFrame);
  }
}

TEST(MusicBlend, ALooseBallBringsTheNeutralTrackForwardFor7SecondsAtMostOnceEvery10) {
  MusicScene s;
  s.Hold("Blue");
  // Gives the blue track time to rise and lets the 10 s lock run out, so that the first window can
  // open as soon as the ball is free.
  s.tw.RunFor(20.0);
  s.Free();

  std::vector<double> windowStarts;
  double lastStart = s.music->lastTimeQuickSwitch;
  // The starting values of `neutralLate`, `neutralAfter` and `blueAfter` would fail the checks
  // below, so the test cannot pass when the sampling branches are never reached.
  float neutralLate = 0.0f, blueLate = 0.0f, neutralAfter = 1.0f, blueAfter = 0.0f;
  const double freedAt = s.Now();
  while (s.Now() < freedAt + 35.0) {
    s.tw.Step();
    // The controller reports no event for a window, so a changed stamp is taken as the start of
    // one.
    if (s.music->lastTimeQuickSwitch != lastStart) {
      lastStart = s.music->lastTimeQuickSwitch;
      windowStarts.push_back(lastStart);
    }
    const double intoWindow = s.Now() - lastStart;
    // Samples the last moments of a 7 s window, when the blend has had the longest time to settle.
    // Later windows overwrite earlier ones, and as the fourth is only about 5 s old when the loop
    // ends, the values kept come from the third.
    if (intoWindow > 6.8 && intoWindow < 7.0) {
      neutralLate = s.neutralTrack->volume;
      blueLate = s.blueTrack->volume;
    }
    // The same for the pause after a window, just before the next may open at 10 s.
    if (intoWindow > 9.8 && intoWindow < 10.0) {
      neutralAfter = s.neutralTrack->volume;
      blueAfter = s.blueTrack->volume;
    }
  }
  // An assertion that stops the test, because the next line reads the first element.
  ASSERT_EQ(windowStarts.size(), 4u);  // at about 0, 10, 20 and 30 s after the ball came free
  EXPECT_LE(windowStarts[0] - freedAt, 1.0 / 60.0 + kSlack);
  for (size_t i = 1; i < windowStarts.size(); ++i) {
    EXPECT_GT(windowStarts[i] - windowStarts[i - 1], 10.0);
    EXPECT_LT(windowStarts[i] - windowStarts[i - 1], 10.0 + 1.0 / 60.0 + kSlack);
  }
  // Late in a window the neutral track is up and both sides are silent; between the end of a
  // window and the next, a free ball counts as blue.
  EXPECT_NEAR(neutralLate, 0.25f, 2e-3);
  EXPECT_LT(blueLate, 0.01f);
  EXPECT_GT(blueAfter, 0.9f);
  EXPECT_LT(neutralAfter, 0.12f);
}

TEST(MusicBlend, TheTracksLoopFromTheStartAndAgainEachTimeTheViewIsShown) {
  MusicScene s;
  s.Hold("Red");  // no cheer among the voices
  s.tw.Step();
  auto playing = [&s] {
    // A multiset keeps duplicates, so a track started twice compares unequal to the expected three
    // names, where a plain set would hide it.
    std::multiset<std::string> names;
    for (const auto* v : s.tw.services.audio.Playing()) {
      EXPECT_TRUE(v->params.loop) << v->clipName;
      names.insert(v->clipName);
    }
    return names;
  };
  const std::multiset<std::string> tracks{"Blue", "Neutral", "Red"};
  EXPECT_EQ(playing(), tracks);
  s.tw.RunFor(40.0);  // past the tracks' length
  EXPECT_EQ(playing(), tracks);

  // The sources are children of this object, so hiding it must silence all three, and showing it
  // must start each again without leaving an old voice behind.
  s.musicObject->SetActive(false);
  s.tw.Step();
  EXPECT_TRUE(playing().empty());
  s.musicObject->SetActive(true);
  s.tw.Step();
  EXPECT_EQ(playing(), tracks) << "each track once";
}

TEST(MusicBlend, WithoutABallNothingChanges) {
  MusicScene s;
  s.music->gameBall.reset();
  s.SetVolumes(0.3f, 0.4f, 0.5f);
  LogCapture log;
  // A free ball would cheer just after 35 s, so 60 s is long enough to show that a missing ball
  // isn't treated as a free one.
  s.tw.RunFor(60.0, kLongFrame);
  EXPECT_FLOAT_EQ(s.redTrack->volume, 0.3f);
  EXPECT_FLOAT_EQ(s.blueTrack->volume, 0.4f);
  EXPECT_FLOAT_EQ(s.neutralTrack->volume, 0.5f);
  EXPECT_EQ(log.Count("Play cheer sound"), 0);
}

// ---------------------------------------------------------------------------------------------
// Sound pool.
// ---------------------------------------------------------------------------------------------

ClipPtr MakeClip(const std::string& name, float seconds = 1.0f) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  // The number of samples gives the clip its length: 5 s holds five times `sampleRate` samples.
  clip->samples.assign(static_cast<size_t>(seconds * clip->sampleRate), 1000);
  return clip;
}

// The match is case-sensitive and finds the tag anywhere in the name, so "Crowd.Game.Roar" loses
// its middle part. No value means the clip stays out of the library.
TEST(SoundLibraryKey, TheTagAndItsDotAreRemovedAndUntaggedClipsStayOut) {
  struct Case {
    const char* clip;
    const char* tag;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"Game.Kick", "Game", "Kick"},
      {"Game.GoalHorn", "Game", "GoalHorn"},
      {"UI.Click", "Game", std::nullopt},
      {"UI.Click", "UI", "Click"},
      {"Crowd.Game.Roar", "Game", "Crowd.Roar"},
      {"GameOver", "Game", "GameOver"},  // tagged, but without the dot nothing is removed
      {"game.Kick", "Game", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SoundLibraryKey(c.clip, c.tag), c.key) << c.clip << " / " << c.tag;
}

/// A sound pool on an object away from the origin, over a clip library of the test's own.
struct PoolScene {
  explicit PoolScene(std::vector<ClipPtr> clips = {MakeClip("Game.Kick"), MakeClip("Game.Whistle"),
                                                   MakeClip("Game.Hit"), MakeClip("UI.Click")}) {
    for (auto& clip : clips) library.Add("Sounds", clip);
    library.Add("Music", MakeClip("Game.Anthem"));  // another folder: never in the pool
    // Replaces the installed library before the pool is added and first stepped, since the pool
    // collects its clips when it starts.
    tw.world.services().clips = &library;
    GameObject& obj = tw.Create("Sounds");
    obj.transform().SetPosition(Vector3(3.0f, 1.0f, -2.0f));
    pool = &obj.AddComponent<SoundListener>();
  }
  NullAudioDevice& device() { return tw.services.audio; }

  ClipLibrary library;  // outlives the world
  TestWorld tw;
  SoundListener* pool = nullptr;
};

// Of the five clips, "UI.Click" is dropped for its tag and "Game.Anthem" for its folder, which
// leaves three keys.
TEST(SoundPool, StartBuildsTheLibraryAndTenSilentSourcesAtThePoolsPosition) {
  PoolScene s;
  s.tw.Step();
  std::set<std::string> keys;
  for (const auto& [name, clip] : s.pool->soundLibrary) keys.insert(name);
  EXPECT_EQ(keys, (std::set<std::string>{"Hit", "Kick", "Whistle"}));
  EXPECT_EQ(s.pool->soundLibrary.at("Kick")->name, "Game.Kick");

  ASSERT_EQ(s.pool->pool.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    const auto& source = s.pool->pool[i];
    ASSERT_TRUE(source);
    EXPECT_EQ(source->gameObject().name, "PooledAudioSource_" + std::to_string(i));
    EXPECT_EQ(source->gameObject().parent(), &s.pool->gameObject());
    EXPECT_EQ(source->transform().position(), Vector3(3.0f, 1.0f, -2.0f));
  }
  EXPECT_TRUE(s.device().Voices().empty()) << "nothing plays on creation";
}

// Sounds are asked for by short name but counted by the clip's full name. Eleven are played
// without a step between them, one more than the pool has sources, which is harmless here because
// the count covers sounds already cut off.
TEST(SoundPool, TheRealSoundFolderIsFoundByShortNames) {
  TestWorld tw;
  auto& pool = tw.Create("Sounds").AddComponent<SoundListener>();
  tw.Step();
  for (const char* name :
       {"Kick", "Pass", "Whistle", "Bounce", "Ground", "Hit", "Tackle", "Breath", "Count", "GoalHorn", "Cheer"}) {
    pool.PlaySound(name);
    EXPECT_EQ(tw.services.audio.PlayCount(std::string("Game.") + name), 1) << name;
  }
  EXPECT_FALSE(pool.soundLibrary.contains("Click")) << "UI clips belong to a pool tagged \"UI\"";
}

// The clips last 5 s and no frame passes between the calls, so no source becomes free by itself.
// Ten sounds take the index from 0 through 9 and back to 0; the eleventh therefore lands on source
// 0 and leaves the index at 1.
TEST(SoundPool, TheEleventhSoundCutsOffTheFirstSourceAndPlaysOnIt) {
  PoolScene s({MakeClip("Game.Hit", 5.0f), MakeClip("Game.Kick", 5.0f)});
  s.tw.Step();
  for (int i = 0; i < 10; ++i) s.pool->PlaySound("Hit");
  EXPECT_EQ(s.device().Playing().size(), 10u);
  EXPECT_EQ(s.pool->nextAudioSourceIndex, 0);

  s.pool->PlaySound("Kick");
  const auto& voices = s.device().Voices();
  // Voices() also keeps the voices that have ended, so it holds 11 while Playing() holds 10.
  ASSERT_EQ(voices.size(), 11u);
  EXPECT_TRUE(voices[0].stoppedByCall) << "the first source's sound is cut off";
  for (int i = 1; i < 10; ++i) EXPECT_FALSE(voices[i].endTime.has_value()) << "source " << i << " plays on";
  EXPECT_EQ(s.device().Playing().size(), 10u);
  EXPECT_EQ(s.pool->pool[0]->clip->name, "Game.Kick");
  EXPECT_TRUE(s.pool->pool[0]->isPlaying());
  EXPECT_EQ(s.pool->nextAudioSourceIndex, 1);
}

TEST(SoundPool, SoundsPlayFullyPositionalAtFullVolumeWithAPitchWithinTheModifier) {
  for (float modifier : {0.1f, 0.3f}) {
    SCOPED_TRACE(modifier);
    PoolScene s;
    s.pool->pitchModifier = modifier;
    s.tw.Step();
    // Both start outside any pitch the modifiers allow, so the first voice replaces them.
    float low = 2.0f, high = 0.0f;
    for (int i = 0; i < 300; ++i) s.pool->PlaySound("Kick");
    for (const auto& voice : s.device().Voices()) {
      EXPECT_GE(voice.params.pitch, 1.0f - modifier);
      EXPECT_LE(voice.params.pitch, 1.0f + modifier);
      EXPECT_FLOAT_EQ(voice.params.volume, 1.0f);
      EXPECT_FLOAT_EQ(voice.params.spatialBlend, 1.0f);
      EXPECT_EQ(voice.params.position, Vector3(3.0f, 1.0f, -2.0f));
      low = std::min(low, voice.params.pitch);
      high = std::max(high, voice.params.pitch);
    }
    // Spread over the range, not one fixed pitch.
    EXPECT_LT(low, 1.0f - modifier * 0.8f);
    EXPECT_GT(high, 1.0f + modifier * 0.8f);
  }
}

TEST(SoundPool, AnUnknownNameLogsAnErrorAndPlaysNothing) {
  PoolScene s;
  s.tw.Step();
  LogCapture log;
  // In turn: a name in no clip, a clip with another tag, a full clip name instead of its key, a
  // wrong case, and an empty name.
  for (const char* name : {"Goal", "Click", "Game.Kick", "kick", ""}) {
    s.pool->PlaySound(name);
    bool logged = false;
    for (const auto& line : log.Lines())
      logged |= line.level == LogLevel::Error && line.text == std::string("Sound not found: ") + name;
    EXPECT_TRUE(logged) << name;
  }
  EXPECT_TRUE(s.device().Voices().empty());
  EXPECT_EQ(s.pool->nextAudioSourceIndex, 0) << "a missing sound takes no source";
}

TEST(SoundPool, WithoutAClipLibraryEverySoundIsMissing) {
  TestWorld tw;
  // Cleared before the first step, so the pool starts without a library. It still creates its ten
  // sources, and PlaySound() then fails by name as for any unknown sound.
  tw.world.services().clips = nullptr;
  LogCapture log;
  auto& pool = tw.Create("Sounds").AddComponent<SoundListener>();
  tw.Step();
  EXPECT_TRUE(log.Contains("SoundListener: no clip library, every sound is missing"));
  EXPECT_EQ(pool.pool.size(), 10u);
  pool.PlaySound("Kick");
  EXPECT_TRUE(log.Contains("Sound not found: Kick"));
  EXPECT_TRUE(tw.services.audio.Voices().empty());
}

TEST(SoundPool, AnimationEventsPlaySoundsByName) {
  PoolScene s;
  s.tw.Step();
  // The return value tells whether the event was handled; false leaves it to others.
  EXPECT_TRUE(s.pool->OnAnimationEvent("PlaySound", "Whistle"));
  EXPECT_EQ(s.device().PlayCount("Game.Whistle"), 1);
  EXPECT_FALSE(s.pool->OnAnimationEvent("KickBall", "Left")) << "left to the other receivers";
  EXPECT_EQ(s.device().Voices().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Effects.
// ---------------------------------------------------------------------------------------------

/// Three hidden effects in array order "Goal", "Charge", "Goal" (the second "Goal" is never
/// reached by name); the particles of the first sit on a child.
struct EffectScene {
  EffectScene() {
    manager = &tw.Create("Effects").AddComponent<EffectManager>();
    for (const char* name : {"Goal", "Charge", "Goal"}) {
      GameObject& obj = tw.Create(name);
      // The first pass alone finds `objects` empty, so the first effect gets its particles on a
      // child. This makes the manager look below the effect's own object to play them.
      GameObject& particlesAt = objects.empty() ? tw.Create("Burst", &obj) : obj;
      particles.push_back(&particlesAt.AddComponent<ParticleSystem>());
      // Hidden after the particle system is added, so each effect starts out as the manager
      // expects to find it.
      obj.SetActive(false);
      objects.push_back(&obj);
      manager->effects.emplace_back(obj);
    }
  }
  // Reads each object's own flag, in the same order as the manager's array.
  std::vector<bool> Shown() const {
    std::vector<bool> out;
    for (auto* o : objects) out.push_back(o->activeSelf());
    return out;
  }

  TestWorld tw;
  EffectManager* manager = nullptr;
  std::vector<GameObject*> objects;
  std::vector<ParticleSystem*> particles;
};

using Shown = std::vector<bool>;

TEST(Effects, PlayingAnEffectShowsItAtThePointAndHidesItAfterTwoSeconds) {
  EffectScene s;
  s.tw.Step();
  const Vector3 point(4.0f, 4.35f, -1.0f);
  s.manager->PlayEffectOneTime("Goal", point);
  EXPECT_EQ(s.Shown(), (Shown{true, false, false}));
  EXPECT_EQ(s.particles[0]->transform().position(), point);
  EXPECT_TRUE(s.particles[0]->isPlaying());
  EXPECT_EQ(s.particles[0]->playCount(), 1u);
  EXPECT_EQ(s.particles[2]->playCount(), 0u) << "only the first of a name";

  // The two runs stop on either side of the limit: 1.9 s, still shown, then 2.05 s, hidden.
  s.tw.RunFor(1.9);
  EXPECT_EQ(s.Shown(), (Shown{true, false, false}));
  s.tw.RunFor(0.15);
  EXPECT_EQ(s.Shown(), (Shown{false, false, false}));
}

TEST(Effects, TheTwoSecondsAreGameTime) {
  EffectScene s;
  s.tw.Step();
  s.tw.world.time().SetTimeScale(0.25f);  // slow motion after a goal
  s.manager->PlayEffectOneTime("Goal", Vector3(0.0f));
  // At a quarter of normal speed 7.9 s of real time is 1.975 s of game time, and the next 0.2 s
  // brings it to 2.025 s, just past the limit.
  s.tw.RunFor(7.9);
  EXPECT_EQ(s.Shown(), (Shown{true, false, false}));
  s.tw.RunFor(0.2);
  EXPECT_EQ(s.Shown(), (Shown{false, false, false}));
}

TEST(Effects, EachDisableHidesOnlyTheFirstShownEffectInArrayOrder) {
  EffectScene s;
  s.tw.Step();
  // Shown directly rather than through the manager, so no timer is pending and the calls to
  // DisableEffect() below are the only thing that hides them.
  s.objects[1]->SetActive(true);
  s.objects[2]->SetActive(true);
  s.manager->DisableEffect();
  EXPECT_EQ(s.Shown(), (Shown{false, false, true}));
  s.manager->DisableEffect();
  EXPECT_EQ(s.Shown(), (Shown{false, false, false}));
  s.manager->DisableEffect();  // none shown: harmless
  EXPECT_EQ(s.Shown(), (Shown{false, false, false}));

  // A later effect's timer hides whichever shown effect comes first: "Charge" played 1 s after
  // "Goal" outlives it, and the second timer then hides "Charge".
  s.manager->PlayEffectOneTime("Goal", Vector3(0.0f));
  s.tw.RunFor(1.0);
  s.manager->PlayEffectOneTime("Charge", Vector3(1.0f));
  EXPECT_EQ(s.Shown(), (Shown{true, true, false}));
  // "Goal" is due to be hidden at 2 s and "Charge" at 3 s, counted from the first call. This run
  // ends at 2.05 s and the next at 3.05 s, so each passes one timer.
  s.tw.RunFor(1.05);
  EXPECT_EQ(s.Shown(), (Shown{false, true, false}));
  s.tw.RunFor(1.0);
  EXPECT_EQ(s.Shown(), (Shown{false, false, false}));
}

TEST(Effects, AnUnknownNameShowsNothingAndSchedulesNothing) {
  EffectScene s;
  s.tw.Step();
  s.objects[1]->SetActive(true);
  // Compared with the count before the calls rather than with zero, as the world may have other
  // steps waiting.
  const size_t pending = s.tw.world.pendingStepCount();
  s.manager->PlayEffectOneTime("Confetti", Vector3(0.0f));
  s.manager->PlayEffectOneTime("goal", Vector3(0.0f));
  EXPECT_EQ(s.Shown(), (Shown{false, true, false}));
  EXPECT_EQ(s.tw.world.pendingStepCount(), pending);
  // Longer than the two seconds of a timer: had either call scheduled one, it would have hidden
  // "Charge", the first effect shown.
  s.tw.RunFor(3.0);
  EXPECT_EQ(s.Shown(), (Shown{false, true, false})) << "a shown effect stays without a timer";
}

}  // namespace
}  // namespace zf::test
