/*
 * Maps short names to tagged clips, builds a ring of child audio sources and plays requests on
 * them in turn. Start() has to run before PlaySound(), because the map and the pool are empty
 * until then. Animation events enter through OnAnimationEvent() and end in the same PlaySound()
 * call. nextAudioSourceIndex is the position in the ring and moves on with each request that finds
 * a clip and a pool.
 */
#include "ui/sound_listener.h"

#include "engine/effects.h"
#include "platform/audio.h"

namespace zf {

std::optional<std::string> SoundLibraryKey(std::string_view clipName, std::string_view soundTag) {
  // The bare tag admits a clip, while removal needs the dot: with tag "Game", "GameOver" is kept
  // under its full name.
  if (clipName.find(soundTag) == std::string_view::npos) return std::nullopt;
  const std::string prefix = std::string(soundTag) + ".";
  std::string key(clipName);
  for (size_t at = key.find(prefix); at != std::string::npos; at = key.find(prefix, at)) key.erase(at, prefix.size());
  return key;
}

void SoundListener::Start() {
  soundLibrary.clear();
  if (const IClipLibrary* clips = world().services().clips) {
    for (const ClipPtr& clip : clips->Load(SOUND_FOLDER)) {
      if (!clip) continue;
      // When two clips reduce to the same key, the one loaded later replaces the earlier.
      if (auto key = SoundLibraryKey(clip->name, soundTag)) soundLibrary[*key] = clip;
    }
  } else {
    Log::Warning("SoundListener: no clip library, every sound is missing");
  }

  pool.clear();
  for (int i = 0; i < poolSize; ++i) {
    GameObject& child = world().CreateObject("PooledAudioSource_" + std::to_string(i), &gameObject());
    child.transform().SetPosition(transform().position());
    auto& source = child.AddComponent<AudioSource>();
    source.playOnAwake = false;
    pool.emplace_back(source);
  }
  nextAudioSourceIndex = 0;
}

void SoundListener::PlaySound(std::string_view name) {
  const auto found = soundLibrary.find(name);
  if (found == soundLibrary.end()) {
    Log::Error("Sound not found: " + std::string(name));
    return;
  }
  if (pool.empty()) {
    Log::Error("SoundListener: no pooled source to play " + std::string(name));
    return;
  }
  if (nextAudioSourceIndex < 0 || nextAudioSourceIndex >= static_cast<int>(pool.size())) nextAudioSourceIndex = 0;
  const Ref<AudioSource> source = pool[nextAudioSourceIndex];
  // Advanced before the null test, so a source that no longer exists costs one sound and the next
  // request moves past it.
  nextAudioSourceIndex = (nextAudioSourceIndex + 1) % static_cast<int>(pool.size());
  if (!source) return;
  source->clip = found->second;
  source->pitch = world().random().Range(1.0f - pitchModifier, 1.0f + pitchModifier);
  source->volume = 1.0f;
  source->spatialBlend = 1.0f;
  source->Play();
}

bool SoundListener::OnAnimationEvent(std::string_view function, std::string_view argument) {
  if (function != PLAY_SOUND_EVENT) return false;
  PlaySound(argument);
  return true;
}

}  // namespace zf
