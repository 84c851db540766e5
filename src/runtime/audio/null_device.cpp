/*
 * Behaves like an audio device without making a sound: it records each voice and moves its
 * playback forward when Advance is called. Play appends to voices_ and notes the index in live_,
 * the shorter list that Advance and Playing walk. Ids and slots count up together, so SlotOf
 * converts by subtraction. Setting endTime, through Stop or by reaching the clip's end, closes a
 * voice to further changes while its record can still be read.
 */
#include "runtime/audio/null_device.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"

namespace zf {
namespace {

// Same floor as the OpenAL device, so both devices agree on how long a voice lasts.
constexpr float kMinPitch = 0.01f;

}  // namespace

VoiceId NullAudioDevice::Play(const ClipPtr& clip, const VoiceParams& params) {
  // Refusing empty clips also keeps a zero length away from the fmod that wraps loops in Advance.
  if (!clip || clip->FrameCount() == 0) {
    Log::Warning(clip ? "Audio: clip \"" + clip->name + "\" is empty, not played"
                      : std::string("Audio: null clip not played"));
    return {};
  }
  Voice voice;
  voice.id = VoiceId{nextId_++};
  voice.clipName = clip->name;
  voice.clipLength = clip->Length();
  voice.params = params;
  voice.volume = std::max(params.volume, 0.0f);
  voice.pitch = std::max(params.pitch, kMinPitch);
  voice.position = params.position;
  voice.startTime = now_;
  // Taken before the push_back, so the size is exactly the index the new voice will get.
  live_.push_back(voices_.size());
  voices_.push_back(std::move(voice));
  return voices_.back().id;
}

std::size_t NullAudioDevice::SlotOf(VoiceId voice) const {
  // Returns voices_.size() for "not found". The lower bound is tested before subtracting so that
  // the difference cannot fall below zero. With firstId_ 5 and three voices, ids 5 to 7 give slots
  // 0 to 2, and 8 gives 3, which callers reject.
  if (!voice || voice.value < firstId_ || voice.value - firstId_ >= voices_.size()) return voices_.size();
  return static_cast<std::size_t>(voice.value - firstId_);
}

NullAudioDevice::Voice* NullAudioDevice::FindPlaying(VoiceId voice) {
  const std::size_t slot = SlotOf(voice);
  return slot < voices_.size() && !voices_[slot].endTime ? &voices_[slot] : nullptr;
}

const NullAudioDevice::Voice* NullAudioDevice::Find(VoiceId voice) const {
  const std::size_t slot = SlotOf(voice);
  return slot < voices_.size() ? &voices_[slot] : nullptr;
}

void NullAudioDevice::Stop(VoiceId voice) {
  // A second Stop finds no playing voice, so the first end time stands. The index remains in live_
  // until the next Advance drops it.
  if (Voice* v = FindPlaying(voice)) {
    v->endTime = now_;
    v->stoppedByCall = true;
  }
}

bool NullAudioDevice::IsPlaying(VoiceId voice) const {
  const Voice* v = Find(voice);
  return v && !v->endTime;
}

void NullAudioDevice::SetVolume(VoiceId voice, float volume) {
  if (Voice* v = FindPlaying(voice)) v->volume = std::max(volume, 0.0f);
}

void NullAudioDevice::SetPitch(VoiceId voice, float pitch) {
  // The floor matters beyond sound: Advance divides by the pitch.
  if (Voice* v = FindPlaying(voice)) v->pitch = std::max(pitch, kMinPitch);
}

void NullAudioDevice::SetPosition(VoiceId voice, glm::vec3 position) {
  if (Voice* v = FindPlaying(voice)) v->position = position;
}

void NullAudioDevice::SetListener(glm::vec3 position, glm::vec3 forward, glm::vec3 up) {
  listenerPosition_ = position;
  listenerForward_ = forward;
  listenerUp_ = up;
}

void NullAudioDevice::SetMasterVolume(float volume) { masterVolume_ = std::max(volume, 0.0f); }

void NullAudioDevice::Advance(double seconds) {
  seconds = std::max(seconds, 0.0);
  std::size_t kept = 0;
  // Compacts live_ in place while reading it; kept never runs ahead of the read position, so no
  // unread index is overwritten.
  for (const std::size_t index : live_) {
    Voice& v = voices_[index];
    if (v.endTime) continue;  // stopped by a call
    const double covered = seconds * v.pitch;
    if (v.params.loop) {
      // Wraps at the clip's end: a 3 s clip at 2.5 s that covers 1 s more continues at 0.5 s.
      v.playedSeconds = std::fmod(v.playedSeconds + covered, static_cast<double>(v.clipLength));
      live_[kept++] = index;
      continue;
    }
    // Converts the rest of the clip into device time. With 2 s left at pitch 2 this is 1 s, so
    // Advance(4) ends the voice at now_ + 1 and not at now_ + 4.
    const double remaining = (v.clipLength - v.playedSeconds) / v.pitch;
    if (seconds >= remaining) {
      v.playedSeconds = v.clipLength;
      v.endTime = now_ + remaining;
    } else {
      v.playedSeconds += covered;
      live_[kept++] = index;
    }
  }
  live_.resize(kept);
  // Moved last, because the end times above are measured from the start of the step.
  now_ += seconds;
}

std::vector<const NullAudioDevice::Voice*> NullAudioDevice::Playing() const {
  std::vector<const Voice*> playing;
  for (const std::size_t index : live_)
    if (!voices_[index].endTime) playing.push_back(&voices_[index]);
  return playing;
}

int NullAudioDevice::PlayCount(std::string_view clipName) const {
  // Counts ended voices too, as it searches the records and not live_.
  return static_cast<int>(
      std::count_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.clipName == clipName; }));
}

}  // namespace zf
