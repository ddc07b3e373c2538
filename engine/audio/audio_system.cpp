#include "engine/audio/audio_system.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace tarvok::engine {

namespace {
AudioSystem* gLive = nullptr;
constexpr float kMaxDecibels = 20;
}  // namespace

AudioSystem::AudioSystem(std::unique_ptr<AudioDevice> device) : device_(std::move(device)) {
  if (!device_) device_ = std::make_unique<SilentAudioDevice>();
  gLive = this;
}

AudioSystem::~AudioSystem() {
  for (const auto& [id, v] : voices_) device_->stop(id);
  if (gLive == this) gLive = nullptr;
}

AudioSystem* AudioSystem::live() { return gLive; }

void AudioSystem::setDevice(std::unique_ptr<AudioDevice> device) {
  for (const auto& [id, v] : voices_) device_->stop(id);
  device_ = device ? std::move(device) : std::make_unique<SilentAudioDevice>();
  device_->setMasterGain(masterGain_);
  // What is playing goes on playing on the new device (from the start: devices cannot seek).
  for (auto& [id, v] : voices_) {
    device_->start(id, *v.clip, v.volume, v.loop);
    v.deviceLoops = v.loop;
  }
}

VoiceId AudioSystem::play(const AudioClipRef& clip, float volume, bool loop, bool oneShot) {
  if (!clip) return 0;
  const VoiceId id = nextVoice_++;
  Voice& v = voices_[id];
  v.clip = clip.shared();
  v.path = clip.path();
  v.volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
  v.loop = v.deviceLoops = loop;
  if (oneShot) {
    if (effectsStarted_.size() == kEffectsListed) effectsStarted_.pop_front();
    effectsStarted_.push_back(v.path);
    ++effectsStartedCount_;
  }
  device_->start(id, *v.clip, v.volume, loop);
  return id;
}

void AudioSystem::stop(VoiceId voice) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  device_->stop(voice);
  voices_.erase(it);
}

void AudioSystem::setVolume(VoiceId voice, float volume) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  it->second.volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
  device_->setVolume(voice, it->second.volume);
}

void AudioSystem::setLoop(VoiceId voice, bool loop) {
  // The device keeps its own loop flag; advance() reconciles the two at the clip's end.
  if (auto it = voices_.find(voice); it != voices_.end()) it->second.loop = loop;
}

bool AudioSystem::playing(VoiceId voice) const { return voices_.contains(voice); }

double AudioSystem::position(VoiceId voice) const {
  auto it = voices_.find(voice);
  return it == voices_.end() ? 0.0 : it->second.position;
}

float AudioSystem::gainOfDecibels(float decibels) {
  if (std::isnan(decibels)) return 0;
  return std::pow(10.0f, std::min(decibels, kMaxDecibels) / 20.0f);  // -inf gives 0
}

void AudioSystem::setMasterVolume(float decibels) {
  if (std::isnan(decibels)) logWarning("audio", "masterVolume is not a number; the mix is silent");
  masterDb_ = decibels;
  masterGain_ = gainOfDecibels(decibels);
  device_->setMasterGain(masterGain_);
}

void AudioSystem::addSource(AudioSource& source) {
  if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end()) sources_.push_back(&source);
}

void AudioSystem::removeSource(AudioSource& source) { std::erase(sources_, &source); }

void AudioSystem::advance(double seconds) {
  for (auto it = voices_.begin(); it != voices_.end();) {
    Voice& v = it->second;
    v.position += seconds;
    const double length = v.clip->length();
    if (v.position < length) {
      ++it;
      continue;
    }
    if (v.loop && length > 0) {
      v.position = std::fmod(v.position, length);
      if (!v.deviceLoops) {  // looping was switched on while it played
        device_->start(it->first, *v.clip, v.volume, true);
        v.deviceLoops = true;
      }
      ++it;
    } else {
      device_->stop(it->first);  // a device told to loop would go on
      it = voices_.erase(it);
    }
  }
}

Json AudioSystem::dump() const {
  Json sources = Json::array();
  for (const AudioSource* s : sources_) {
    sources.push_back({{"object", s->object().path()},
                       {"clip", s->clip() ? Json(s->clip().path()) : Json(nullptr)},
                       {"loop", s->loop()},
                       {"volume", s->volume()},
                       {"playing", s->isPlaying()}});
  }
  Json effects = Json::array();
  for (const auto& e : effectsStarted_) effects.push_back(e);
  const std::uint64_t effectsCount = effectsStartedCount_;
  effectsStarted_.clear();
  effectsStartedCount_ = 0;
  Json db = std::isfinite(masterDb_) ? Json(masterDb_)
                                     : Json(std::isnan(masterDb_) ? "nan" : (masterDb_ < 0 ? "-inf" : "inf"));
  return {{"masterVolume", db}, {"masterGain", masterGain_}, {"voices", voices_.size()},
          {"sources", sources}, {"effectsStarted", effects}, {"effectsStartedCount", effectsCount}};
}

}  // namespace tarvok::engine
