/*
 * Connects scene components to the live AudioSystem. A source holds ids, not voices: voice_ for
 * its main clip, where 0 means none, and oneShots_ for overlapping effects. Playback calls look
 * the system up afresh and do without it when there is none, while clip, loop and volume are still
 * stored. The mixer part keeps named parameters and forwards the master volume.
 */
#include <algorithm>
#include <cmath>

#include "engine/audio/audio_system.h"
#include "platform/audio.h"

namespace tarvok {

using engine::AudioSystem;

namespace {
// NaN is tested first because std::clamp would hand it back unchanged.
float clampVolume(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
}  // namespace

// Clip, loop and volume are bound straight to the members, so a value written this way skips the
// setters. AudioSystem::play clamps the volume again when a voice starts.
void AudioSource::describe(TypeBuilder<AudioSource>& t) {
  t.field("clip", &AudioSource::clip_);
  t.field("loop", &AudioSource::loop_);
  t.field("volume", &AudioSource::volume_);
  TARVOK_FIELDS(t, playOnCreate);
  t.template property<bool>("playing", [](const AudioSource& s) { return s.isPlaying(); });
  t.method("Play", &AudioSource::play);
  t.method("Stop", &AudioSource::stop);
}

AudioSource::~AudioSource() {
  if (AudioSystem* a = AudioSystem::live()) {
    a->stop(voice_);
    for (const auto& s : oneShots_) a->stop(s.voice);
    // The system lists sources by bare pointer, so this one must leave the list before its memory
    // goes.
    a->removeSource(*this);
  }
}

void AudioSource::setClip(AudioClipRef clip) {
  if (clip == clip_) return;
  if (AudioSystem* a = AudioSystem::live()) a->stop(voice_);
  // The new clip waits for play(); one-shots already running are left alone.
  voice_ = 0;
  clip_ = std::move(clip);
}

void AudioSource::setLoop(bool loop) {
  loop_ = loop;
  if (AudioSystem* a = AudioSystem::live()) a->setLoop(voice_, loop);
}

void AudioSource::setVolume(float volume) {
  volume_ = clampVolume(volume);
  AudioSystem* a = AudioSystem::live();
  if (!a) return;
  a->setVolume(voice_, volume_);
  // The scale kept with each one-shot lets its volume be worked out anew: scale 0.4 gives 0.2 at
  // source volume 0.5, and 0.4 at volume 1.
  for (const auto& s : oneShots_) a->setVolume(s.voice, volume_ * s.scale);
}

void AudioSource::play() {
  AudioSystem* a = AudioSystem::live();
  if (!a) return;
  a->addSource(*this);
  // A source has one main voice, so playing again restarts it instead of layering a second.
  a->stop(voice_);
  voice_ = a->play(clip_, volume_, loop_);
}

void AudioSource::stop() {
  AudioSystem* a = AudioSystem::live();
  if (!a) return;
  a->stop(voice_);
  voice_ = 0;
  for (const auto& s : oneShots_) a->stop(s.voice);
  oneShots_.clear();
}

bool AudioSource::isPlaying() const {
  const AudioSystem* a = AudioSystem::live();
  return a && voice_ != 0 && a->playing(voice_);
}

void AudioSource::playOneShot(const AudioClipRef& clip, float volumeScale) {
  AudioSystem* a = AudioSystem::live();
  if (!a || !clip) return;
  a->addSource(*this);
  // Finished one-shots are dropped here, which keeps the list from growing with every effect
  // played.
  std::erase_if(oneShots_, [a](const OneShot& s) { return !a->playing(s.voice); });
  const float scale = clampVolume(volumeScale);
  oneShots_.push_back({a->play(clip, volume_ * scale, false, true), scale});
}

void AudioSource::onCreate() {
  if (AudioSystem* a = AudioSystem::live()) a->addSource(*this);
  if (playOnCreate) play();
}

void AudioSource::onDisable() { stop(); }

void AudioSource::onDestroy() {
  stop();
  if (AudioSystem* a = AudioSystem::live()) a->removeSource(*this);
}

// ------------------------------------------------------------------------------------------------

void AudioMixer::Parameter::describe(RecordBuilder<Parameter>& r) { TARVOK_FIELDS(r, name, value); }

void AudioMixer::describe(TypeBuilder<AudioMixer>& t) { t.field("exposed", &AudioMixer::exposed); }

bool AudioMixer::setFloat(std::string_view name, float value) {
  auto it = std::find_if(exposed.begin(), exposed.end(), [&](const Parameter& p) { return p.name == name; });
  if (it == exposed.end()) return false;
  it->value = value;
  // Other parameters are only stored for getFloat to read back.
  if (name == "masterVolume") {
    if (AudioSystem* a = AudioSystem::live()) a->setMasterVolume(value);
  }
  return true;
}

bool AudioMixer::getFloat(std::string_view name, float& value) const {
  auto it = std::find_if(exposed.begin(), exposed.end(), [&](const Parameter& p) { return p.name == name; });
  if (it == exposed.end()) return false;
  value = it->value;
  return true;
}

}  // namespace tarvok
