/*
 * Plays clips through a fixed pool of OpenAL sources and hands out voice ids that stop matching
 * once their source is freed or reused. Play uploads a clip on its first use, takes a slot, sets
 * up its source and stamps the slot with a new id. Stop and the setters look that id up and do
 * nothing when it is stale, while Update returns ended sources to the pool. Create opens a sound
 * card and CreateLoopback a device that renders into the caller's memory; both finish in
 * Impl::Start. OpenAL works on a current context, so methods select theirs before touching a
 * source.
 */
#include "runtime/audio/openal_device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/log.h"
#include "runtime/audio/null_device.h"

namespace zf {
namespace {

// Same floor as the null device, so both agree on how long a voice lasts.
constexpr float kMinPitch = 0.01f;
// OpenAL Soft refuses pitches above this.
constexpr float kMaxPitch = 10.0f;
// Voices may be turned up beyond their recorded level, to this much. OpenAL caps a source's gain
// at 1 (and the browser's OpenAL refuses a higher cap), so each voice is given its volume over
// this and the listener, which has no cap, this much more: the mix is the same.
constexpr float kMaxSourceGain = 4.0f;
// Volume 1 becomes 0.25, which the listener's gain of 4 brings back to 1. Volume 4 gives the full
// source gain of 1, and 6 is first held at 4.
float SourceGain(float volume) { return std::clamp(volume, 0.0f, kMaxSourceGain) / kMaxSourceGain; }
// The slot index lives in the low byte of a voice id, the play count above it.
constexpr int kSlotBits = 8;
// This is 255. An id is the play count shifted up by 8 bits, plus the slot index + 1: the third
// play, put in slot 0, gets 3 * 256 + 1 = 769. The + 1 keeps the low byte of a real id from being
// 0.
constexpr std::uint64_t kSlotMask = (1u << kSlotBits) - 1;

// Engine axes (+z forward) to OpenAL's right-handed axes (-z forward).
void ToAl(glm::vec3 v, ALfloat out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  // Only z changes sign, so left and right stay as they are: a point 5 ahead has z = 5 in the
  // engine and -5 in OpenAL.
  out[2] = -v.z;
}

const char* AlErrorText(ALenum error) {
  switch (error) {
    case AL_INVALID_NAME:
      return "invalid name";
    case AL_INVALID_ENUM:
      return "invalid enum";
    case AL_INVALID_VALUE:
      return "invalid value";
    case AL_INVALID_OPERATION:
      return "invalid operation";
    case AL_OUT_OF_MEMORY:
      return "out of memory";
    default:
      return "unknown error";
  }
}

}  // namespace

// Owns the device, the context, the sources and the buffers. The null defaults matter: a failed
// Create or CreateLoopback drops a half-built Impl, and the destructor then frees only what was
// made.
struct OpenALAudioDevice::Impl {
  struct Slot {
    ALuint source = 0;
    std::uint64_t id = 0;  // 0 while free
    bool loop = false;
    bool spatial = false;
  };
  struct Buffer {
    ClipPtr clip;  // held so the address used as the key is never reused by another clip
    ALuint name = 0;
  };

  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  LPALCRENDERSAMPLESSOFT render = nullptr;
  std::string name;
  OpenALOptions options;
  std::vector<Slot> slots;
  // One OpenAL buffer for each clip that has been played, kept until the device goes. Memory grows
  // with the number of different clips, not with the number of plays.
  std::unordered_map<const AudioClip*, Buffer> buffers;
  // Goes up by one for each voice started and never back, so it both makes ids unique and tells
  // which voice is older.
  std::uint64_t plays = 0;
  bool warnedRender = false;

  ~Impl() {
    if (context) {
      MakeCurrent();
      // Sources go before buffers, because OpenAL refuses to delete a buffer that is still
      // attached to a source.
      for (Slot& slot : slots) {
        alSourceStop(slot.source);
        alSourcei(slot.source, AL_BUFFER, 0);
        alDeleteSources(1, &slot.source);
      }
      for (auto& [clip, buffer] : buffers) alDeleteBuffers(1, &buffer.name);
      // A context must not be current when it is destroyed.
      if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
    }
    // Comes last, since a device cannot be closed while it still has a context.
    if (device) alcCloseDevice(device);
  }

  // OpenAL calls act on the process's current context; a test may hold two devices at once.
  void MakeCurrent() const {
    if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
  }

  Slot* Find(VoiceId voice) {
    if (!voice) return nullptr;
    // A low byte of 0 wraps round to a huge index, which the range test turns away. Comparing the
    // whole id then catches a stale voice: its slot may be in use again, but with a higher play
    // count.
    const std::size_t index = static_cast<std::size_t>(voice.value & kSlotMask) - 1;
    if (index >= slots.size() || slots[index].id != voice.value) return nullptr;
    return &slots[index];
  }
  // The cast only shares the lookup; Find itself changes nothing.
  const Slot* Find(VoiceId voice) const { return const_cast<Impl*>(this)->Find(voice); }

  ALint State(const Slot& slot) const {
    // If the query fails, this initial value makes the source count as ended, so its slot can be
    // taken again.
    ALint state = AL_STOPPED;
    alGetSourcei(slot.source, AL_SOURCE_STATE, &state);
    return state;
  }

  // The source stays in the pool. Clearing the id makes ids handed out earlier fail in Find, and
  // detaching the buffer leaves nothing of the old sound on the source.
  void Release(Slot& slot) {
    alSourceStop(slot.source);
    alSourcei(slot.source, AL_BUFFER, 0);
    slot.id = 0;
  }

  // Sets up the context and the pool once the device is open.
  bool Start(const ALCint* attributes) {
    context = alcCreateContext(device, attributes);
    if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
      Log::Error("Audio: could not create an OpenAL context on \"" + name + "\"");
      return false;
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alListenerf(AL_GAIN, kMaxSourceGain);  // the master volume 1 (see SourceGain)
    // The upper bound keeps index + 1 within the low byte of an id: when 300 voices are asked for,
    // 254 are tried.
    const int wanted = std::clamp(options.voiceCount, 1, static_cast<int>(kSlotMask) - 1);
    // Clears an earlier error, so the test in the loop speaks only of alGenSources.
    alGetError();
    for (int i = 0; i < wanted; ++i) {
      Slot slot;
      alGenSources(1, &slot.source);
      // An OpenAL implementation may have fewer sources than wanted. Those made so far are kept,
      // and only an empty pool is a failure.
      if (alGetError() != AL_NO_ERROR) break;
      slots.push_back(slot);
    }
    if (slots.empty()) {
      Log::Error("Audio: OpenAL gave no sources on \"" + name + "\"");
      return false;
    }
    if (static_cast<int>(slots.size()) < wanted)
      Log::Warning("Audio: OpenAL gave " + std::to_string(slots.size()) + " of " + std::to_string(wanted) + " voices");
    return true;
  }

  // Returns 0 on failure, which OpenAL never uses as the name of a real buffer.
  ALuint BufferFor(const ClipPtr& clip) {
    auto it = buffers.find(clip.get());
    if (it != buffers.end()) return it->second.name;
    const ALenum format = clip->channels == 1 ? AL_FORMAT_MONO16 : clip->channels == 2 ? AL_FORMAT_STEREO16 : 0;
    if (!format) {
      Log::Error("Audio: clip \"" + clip->name + "\" has " + std::to_string(clip->channels) +
                 " channels; only mono and stereo play");
      return 0;
    }
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    // OpenAL copies the samples and wants their size in bytes, so 1000 samples are passed as 2000.
    alBufferData(buffer, format, clip->samples.data(),
                 static_cast<ALsizei>(clip->samples.size() * sizeof(std::int16_t)), clip->sampleRate);
    if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
      Log::Error("Audio: OpenAL could not take clip \"" + clip->name + "\": " + AlErrorText(error));
      // A failed upload is not remembered, so the next Play of this clip tries again.
      alDeleteBuffers(1, &buffer);
      return 0;
    }
    buffers.emplace(clip.get(), Buffer{clip, buffer});
    return buffer;
  }

  // A free slot; else one whose sound has ended; else the oldest one-shot is cut off.
  Slot* TakeSlot() {
    for (Slot& slot : slots)
      if (slot.id == 0) return &slot;
    // Catches voices that have ended since the last Update, so a late Update does not cost a
    // sounding voice its place.
    for (Slot& slot : slots)
      if (State(slot) != AL_PLAYING) {
        Release(slot);
        return &slot;
      }
    Slot* oldest = nullptr;
    // Every slot is sounding by now. Shifting the slot bits away leaves the play counts to
    // compare, and looping voices are passed over, so the result is null when all of them loop.
    for (Slot& slot : slots)
      if (!slot.loop && (!oldest || slot.id >> kSlotBits < oldest->id >> kSlotBits)) oldest = &slot;
    if (oldest) Release(*oldest);
    return oldest;
  }

  // Both branches write every setting they depend on, because a reused source still carries those
  // of its last voice.
  void ApplySpatial(Slot& slot, const VoiceParams& params) {
    const float blend = std::clamp(params.spatialBlend, 0.0f, 1.0f);
    slot.spatial = blend > 0.0f;
    if (!slot.spatial) {
      // A source at the origin relative to the listener, with no rolloff, stays centred and
      // equally loud wherever the listener goes.
      alSourcei(slot.source, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(slot.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
      alSourcef(slot.source, AL_ROLLOFF_FACTOR, 0.0f);
      return;
    }
    ALfloat position[3];
    ToAl(params.position, position);
    alSourcei(slot.source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcefv(slot.source, AL_POSITION, position);
    alSourcef(slot.source, AL_REFERENCE_DISTANCE, options.referenceDistance);
    alSourcef(slot.source, AL_MAX_DISTANCE, options.maxDistance);
    // The blend weakens the fall-off with distance but not the panning. With a reference distance
    // of 1, a rolloff factor of 1 and a blend of 0.5, a sound 5 away has gain 1 / (1 + 0.5 * 4) =
    // 1/3 instead of 1/5.
    alSourcef(slot.source, AL_ROLLOFF_FACTOR, options.rolloffFactor * blend);
  }
};

OpenALAudioDevice::OpenALAudioDevice(Key, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, as unique_ptr needs in order to delete it.
OpenALAudioDevice::~OpenALAudioDevice() = default;

std::unique_ptr<OpenALAudioDevice> OpenALAudioDevice::Create(const OpenALOptions& options) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->device = alcOpenDevice(nullptr);
  if (!impl->device) {
    Log::Warning("Audio: no OpenAL output device could be opened; the game runs without sound");
    return nullptr;
  }
  if (const ALCchar* name = alcGetString(impl->device, ALC_DEVICE_SPECIFIER)) impl->name = name;
  // On failure `impl` goes out of scope, and its destructor closes the device.
  if (!impl->Start(nullptr)) return nullptr;
  Log::Info("Audio: OpenAL device \"" + impl->name + "\" opened with " + std::to_string(impl->slots.size()) +
            " voices");
  return std::make_unique<OpenALAudioDevice>(Key{}, std::move(impl));
}

std::unique_ptr<OpenALAudioDevice> OpenALAudioDevice::CreateLoopback(int sampleRate, const OpenALOptions& options) {
  if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
    Log::Warning("Audio: this OpenAL has no ALC_SOFT_loopback; no loopback device");
    return nullptr;
  }
  // The extension's entry points are looked up at run time, as OpenAL prescribes.
  auto openLoopback =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto isSupported =
      reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!openLoopback || !isSupported || !render) {
    Log::Warning("Audio: ALC_SOFT_loopback is listed but its functions are missing; no loopback device");
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->loopback = true;
  impl->render = render;
  impl->name = "loopback";
  impl->device = openLoopback(nullptr);
  if (!impl->device) {
    Log::Warning("Audio: the OpenAL loopback device could not be opened");
    return nullptr;
  }
  // Asked before Start, because a loopback context can only be made with a format the device
  // supports.
  if (isSupported(impl->device, sampleRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT) != ALC_TRUE) {
    Log::Warning("Audio: the OpenAL loopback device cannot render stereo float at " + std::to_string(sampleRate) +
                 " Hz");
    return nullptr;
  }
  // Plain stereo panning: head-related filtering would make rendered levels depend on the
  // machine's OpenAL configuration.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_FLOAT_SOFT,
                               ALC_FREQUENCY,
                               sampleRate,
                               ALC_HRTF_SOFT,
                               ALC_FALSE,
                               0};
  if (!impl->Start(attributes)) return nullptr;
  return std::make_unique<OpenALAudioDevice>(Key{}, std::move(impl));
}

VoiceId OpenALAudioDevice::Play(const ClipPtr& clip, const VoiceParams& params) {
  if (!clip || clip->samples.empty()) {
    Log::Warning(clip ? "Audio: clip \"" + clip->name + "\" is empty, not played"
                      : std::string("Audio: null clip not played"));
    return {};
  }
  impl_->MakeCurrent();
  // The buffer comes before the slot, so a clip that cannot be uploaded does not cut off another
  // voice.
  const ALuint buffer = impl_->BufferFor(clip);
  if (!buffer) return {};
  Impl::Slot* slot = impl_->TakeSlot();
  if (!slot) {
    Log::Warning("Audio: every voice holds a looping sound; \"" + clip->name + "\" not played");
    return {};
  }
  // Clears old errors, so the single check after alSourcePlay covers the whole set-up of the
  // source.
  alGetError();
  alSourcei(slot->source, AL_BUFFER, static_cast<ALint>(buffer));
  alSourcei(slot->source, AL_LOOPING, params.loop ? AL_TRUE : AL_FALSE);
  alSourcef(slot->source, AL_GAIN, SourceGain(params.volume));
  alSourcef(slot->source, AL_PITCH, std::clamp(params.pitch, kMinPitch, kMaxPitch));
  impl_->ApplySpatial(*slot, params);
  alSourcePlay(slot->source);
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
    Log::Error("Audio: OpenAL could not play \"" + clip->name + "\": " + AlErrorText(error));
    impl_->Release(*slot);
    return {};
  }
  slot->loop = params.loop;
  const auto index = static_cast<std::uint64_t>(slot - impl_->slots.data());
  // Stamped only once the source has started, so a failed play uses up no count. The first voice,
  // in slot 0, gets id 257.
  slot->id = (++impl_->plays << kSlotBits) | (index + 1);
  return VoiceId{slot->id};
}

void OpenALAudioDevice::Stop(VoiceId voice) {
  if (Impl::Slot* slot = impl_->Find(voice)) {
    impl_->MakeCurrent();
    impl_->Release(*slot);
  }
}

bool OpenALAudioDevice::IsPlaying(VoiceId voice) const {
  const Impl::Slot* slot = impl_->Find(voice);
  if (!slot) return false;
  impl_->MakeCurrent();
  // Asks OpenAL rather than the slot, so a voice that has run out reads as ended even before
  // Update frees it.
  return impl_->State(*slot) == AL_PLAYING;
}

void OpenALAudioDevice::SetVolume(VoiceId voice, float volume) {
  if (Impl::Slot* slot = impl_->Find(voice)) {
    impl_->MakeCurrent();
    alSourcef(slot->source, AL_GAIN, SourceGain(volume));
  }
}

void OpenALAudioDevice::SetPitch(VoiceId voice, float pitch) {
  if (Impl::Slot* slot = impl_->Find(voice)) {
    impl_->MakeCurrent();
    alSourcef(slot->source, AL_PITCH, std::clamp(pitch, kMinPitch, kMaxPitch));
  }
}

void OpenALAudioDevice::SetPosition(VoiceId voice, glm::vec3 position) {
  Impl::Slot* slot = impl_->Find(voice);
  // The position of a voice that is not spatial is read relative to the listener, so moving it
  // would pan a sound meant to stay centred.
  if (!slot || !slot->spatial) return;
  impl_->MakeCurrent();
  ALfloat p[3];
  ToAl(position, p);
  alSourcefv(slot->source, AL_POSITION, p);
}

void OpenALAudioDevice::SetListener(glm::vec3 position, glm::vec3 forward, glm::vec3 up) {
  impl_->MakeCurrent();
  ALfloat p[3], orientation[6];
  ToAl(position, p);
  // OpenAL takes the orientation as six numbers, forward first and then up.
  ToAl(forward, orientation);
  ToAl(up, orientation + 3);
  alListenerfv(AL_POSITION, p);
  alListenerfv(AL_ORIENTATION, orientation);
}

void OpenALAudioDevice::SetMasterVolume(float volume) {
  impl_->MakeCurrent();
  // Carries the same factor that SourceGain divides by; without it each voice would be four times
  // too quiet. A master volume of 0.5 sets a gain of 2.
  alListenerf(AL_GAIN, std::max(volume, 0.0f) * kMaxSourceGain);
}

void OpenALAudioDevice::Update() {
  impl_->MakeCurrent();
  // A looping voice does not end by itself, so it keeps its slot until Stop is called.
  for (Impl::Slot& slot : impl_->slots)
    if (slot.id != 0 && impl_->State(slot) != AL_PLAYING) impl_->Release(slot);
}

void OpenALAudioDevice::RenderSamples(float* out, int frames) {
  if (frames <= 0) return;
  if (!impl_->loopback) {
    if (!impl_->warnedRender) Log::Error("Audio: RenderSamples called on a device that plays to a sound card");
    impl_->warnedRender = true;
    // Two floats per frame, left and right. The caller gets silence rather than whatever its
    // memory held.
    std::memset(out, 0, sizeof(float) * 2 * static_cast<std::size_t>(frames));
    return;
  }
  impl_->MakeCurrent();
  // Time on a loopback device passes only through this call: voices move on by the frames rendered
  // here.
  impl_->render(impl_->device, out, frames);
}

bool OpenALAudioDevice::IsLoopback() const { return impl_->loopback; }

// Counts slots with an id, so a voice that has ended is still included until Update or TakeSlot
// releases it.
int OpenALAudioDevice::BusyVoices() const {
  return static_cast<int>(
      std::count_if(impl_->slots.begin(), impl_->slots.end(), [](const Impl::Slot& s) { return s.id != 0; }));
}

// Callers get a working object either way and need no null check: without an output device, the
// silent one takes its place.
std::unique_ptr<IAudioDevice> CreateSystemAudioDevice(const OpenALOptions& options) {
  if (std::unique_ptr<OpenALAudioDevice> device = OpenALAudioDevice::Create(options)) return device;
  return std::make_unique<NullAudioDevice>();
}

}  // namespace zf
