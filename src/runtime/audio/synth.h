#pragma once

// Every sound of the game is made here by code: no sample files ship with it. Each clip is
// 44.1 kHz mono int16 and comes out the same on every run (all noise comes from fixed seeds).

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/audio.h"

namespace zf {
class ClipLibrary;
}

namespace zf::synth {

constexpr int kSampleRate = 44100;

/// The three music tracks share tempo and length so that they stay in step when blended.
constexpr int kMusicBeatsPerMinute = 126;  // 21000 samples a beat: bars cut on whole samples
constexpr int kMusicBars = 16;
constexpr int kMusicSamplesPerBeat = kSampleRate * 60 / kMusicBeatsPerMinute;
constexpr int kMusicLengthSamples = kMusicBars * 4 * kMusicSamplesPerBeat;

/// Lengths of the sound effects, in seconds. The recipes carry them too, so a library that
/// never plays a sound can know every clip's length without synthesizing it.
constexpr float kWhistleSeconds = 0.8f;
constexpr float kKickSeconds = 0.35f;
constexpr float kPassSeconds = 0.25f;
constexpr float kBounceSeconds = 0.3f;
constexpr float kGroundSeconds = 0.3f;
constexpr float kHitSeconds = 1.2f;
constexpr float kTackleSeconds = 0.45f;
constexpr float kBreathSeconds = 1.8f;
constexpr float kCountSeconds = 0.25f;
constexpr float kGoalHornSeconds = 2.2f;
constexpr float kCheerSeconds = 4.0f;
constexpr float kClickSeconds = 0.06f;

/// Referee's pea whistle: a bright tone near 3 kHz warbled by the pea's trill, ~0.8 s.
AudioClip Whistle();
/// Full kick of the ball: a deep falling thump and the leather slap, ~0.35 s.
AudioClip Kick();
/// A lighter touch than the kick, ~0.25 s.
AudioClip Pass();
/// The ball bouncing on turf: a hollow, pitched thud, ~0.3 s.
AudioClip Bounce();
/// A soft thud of a body or ball on the ground, ~0.3 s.
AudioClip Ground();
/// The ball striking a goal post or a wall: a metallic clang that rings out, ~1.2 s.
AudioClip Hit();
/// A player's grunt at a tackle, ~0.45 s.
AudioClip Tackle();
/// Three breaths of panting, ~1.8 s.
AudioClip Breath();
/// One beep of the kick-off countdown, ~0.25 s.
AudioClip Count();
/// Stadium air horn for a goal, ~2.2 s.
AudioClip GoalHorn();
/// A crowd roar that swells and fades, ~4 s.
AudioClip Cheer();
/// Menu button click, ~0.06 s.
AudioClip Click();

/// Looping match music while "Red" holds the ball: driving, A minor.
AudioClip MusicRed();
/// Looping match music while "Blue" holds the ball: bouncy and syncopated, C major.
AudioClip MusicBlue();
/// Looping calm pad for a loose ball.
AudioClip MusicNeutral();

/// Where a synthesized clip goes in the clip library and how it is made.
struct ClipRecipe {
  std::string_view folder;  ///< "Sounds" or "Music"
  std::string_view name;    ///< the clip's name inside the folder
  AudioClip (*make)();
  int lengthSamples;  ///< what make() returns, in samples (mono)
};

/// Every clip the game uses: "Sounds/Game.Whistle", "Game.Kick", "Game.Pass", "Game.Bounce",
/// "Game.Ground", "Game.Hit", "Game.Tackle", "Game.Breath", "Game.Count", "Game.GoalHorn",
/// "Game.Cheer", "UI.Click", and the looping "Music/Red", "Music/Blue", "Music/Neutral".
const std::vector<ClipRecipe>& Recipes();

}  // namespace zf::synth

namespace zf {

/// Synthesizes every clip of synth::Recipes() (on up to eight worker threads) and adds
/// each to `library` under its folder and name.
void AddSynthesizedClips(ClipLibrary& library);

/// Adds every clip of synth::Recipes() with its name, format and length but no samples: for
/// an audio device that never plays them (the headless game), at no synthesis cost.
void AddSilentClips(ClipLibrary& library);

/// The clips of synth::Recipes() added at once with their names, formats and lengths, and
/// their sounds made later, one clip a call: a program without threads (the browser) shows
/// its first frame first and spreads the synthesis over the next ones. A clip played before
/// its sound is made is not played (the audio device says so); the menu's click comes first.
class DeferredClipSynthesis {
 public:
  /// Adds every clip to `library`, without samples yet.
  explicit DeferredClipSynthesis(ClipLibrary& library);
  /// Makes the sound of the next clip; false once every clip has its sound.
  bool SynthesizeNext();
  bool done() const { return next_ >= clips_.size(); }

 private:
  std::vector<std::pair<const synth::ClipRecipe*, std::shared_ptr<AudioClip>>> clips_;
  std::size_t next_ = 0;
  double milliseconds_ = 0.0;
};

}  // namespace zf
