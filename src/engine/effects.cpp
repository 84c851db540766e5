#include "engine/effects.h"

namespace zf {

namespace {
float GainOf(const AudioSource& s) {
  const Services& mix = s.world().services();
  return s.isMusic ? mix.musicVolume : mix.effectsVolume;
}

VoiceParams ParamsOf(const AudioSource& s) {
  VoiceParams p;
  p.volume = s.volume * GainOf(s);
  p.pitch = s.pitch;
  p.loop = s.loop;
  p.spatialBlend = s.spatialBlend;
  p.position = s.transform().position();
  return p;
}
}  // namespace

void AudioSource::Play() {
  IAudioDevice* dev = world().services().audio;
  if (!dev || !clip) return;
  dev->Stop(voice_);
  appliedGain_ = GainOf(*this);
  voice_ = dev->Play(clip, ParamsOf(*this));
  if (voice_) SetUpdating(true);
}

void AudioSource::Stop() {
  if (IAudioDevice* dev = world().services().audio) dev->Stop(voice_);
  voice_ = {};
}

bool AudioSource::isPlaying() const {
  IAudioDevice* dev = world().services().audio;
  return dev && voice_ && dev->IsPlaying(voice_);
}

void AudioSource::SetVolume(float v) {
  volume = v;
  appliedGain_ = GainOf(*this);
  if (IAudioDevice* dev = world().services().audio; dev && voice_) dev->SetVolume(voice_, v * appliedGain_);
}

void AudioSource::Start() {
  if (playOnAwake) Play();
}

void AudioSource::Update() {
  // A source without a sound has nothing to follow: it leaves the frame's Update calls until
  // Play gives it a voice again. A finished sound is let go of the same way, so the device is
  // not asked about it again every frame.
  IAudioDevice* dev = world().services().audio;
  if (voice_ && dev && !dev->IsPlaying(voice_)) voice_ = {};
  if (!voice_ || !dev) {
    SetUpdating(false);
    return;
  }
  // A sound that is playing follows a change of the player's mix.
  if (const float gain = GainOf(*this); gain != appliedGain_) {
    appliedGain_ = gain;
    dev->SetVolume(voice_, volume * gain);
  }
  if (spatialBlend > 0.0f) dev->SetPosition(voice_, transform().position());
}

void AudioSource::OnDisable() { Stop(); }

void ParticleSystem::Play() {
  playing_ = true;
  playStart_ = world().time().gameTime();
  ++playCount_;
}

void ParticleSystem::Stop() { playing_ = false; }

bool ParticleSystem::isPlaying() const {
  if (!playing_) return false;
  return loop || !ElapsedAtLeast(world().time().gameTime(), playStart_, duration);
}

}  // namespace zf
