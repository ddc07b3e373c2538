/*
 * Holds the state of all voices and passes changes on to the current device. A source gets an id
 * from play and hands it back to stop or alter the voice; an id whose voice has ended matches
 * nothing and is ignored. The clock in advance, not the device, decides when a clip is over.
 * Because the state lives here, setDevice can swap the device and start the live voices again on
 * the new one.
 */
#include "engine/audio/audio_system.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/log.h"

namespace tarvok::engine {

namespace {
AudioSystem* gLive = nullptr;
constexpr float kMaxDecibels = 20;
}  // namespace

AudioSystem::AudioSystem(std::unique_ptr<AudioDevice> device) : device_(std::move(device)) {
  // Keeps device_ non-null, so the calls below need no check.
  if (!device_) device_ = std::make_unique<SilentAudioDevice>();
  effectsStarted_.reserve(kEffectsKept);
  gLive = this;
}

AudioSystem::~AudioSystem() {
  if (pendingDevice_.valid()) pendingDevice_.wait();  // its device closes as the future goes
  forEachVoice([this](VoiceId id, Voice&) { device_->stop(id); });
  // A system constructed later may have taken over gLive, and that one must stay registered.
  if (gLive == this) gLive = nullptr;
}

AudioSystem::Voice* AudioSystem::find(VoiceId voice) {
  const auto slot = static_cast<std::size_t>(voice & ((VoiceId(1) << kSlotBits) - 1));
  // The whole id is compared, not just the slot, so an old id fails once its slot has been given
  // to a newer voice.
  return voice != 0 && slot < voices_.size() && voices_[slot].id == voice ? &voices_[slot] : nullptr;
}

const AudioSystem::Voice* AudioSystem::find(VoiceId voice) const { return const_cast<AudioSystem*>(this)->find(voice); }

// The voice must be an element of voices_, since its slot number comes from its address. Callers
// stop the device first, because the id is wiped here. The path string stays, so its storage can
// be used again.
void AudioSystem::release(Voice& v) {
  freeSlots_.push_back(static_cast<std::uint32_t>(&v - voices_.data()));
  v.id = 0;
  v.clip.reset();
  --voiceCount_;
}

template <class F>
void AudioSystem::forEachVoice(F&& f) {
  // Ids grow with each start: in id order is in the order they started.
  const std::size_t n = voices_.size();
  // Each pass picks the smallest id above the last one visited, which orders the voices without
  // allocating. Slots holding ids 7, 0 and 3 are visited as 3, then 7; a free slot's 0 is never
  // above last.
  for (VoiceId last = 0;;) {
    Voice* next = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
      Voice& v = voices_[i];
      if (v.id > last && (!next || v.id < next->id)) next = &v;
    }
    if (!next) return;
    last = next->id;
    f(next->id, *next);
  }
}

AudioSystem* AudioSystem::live() { return gLive; }

void AudioSystem::setDevice(std::unique_ptr<AudioDevice> device) {
  forEachVoice([this](VoiceId id, Voice&) { device_->stop(id); });
  device_ = device ? std::move(device) : std::make_unique<SilentAudioDevice>();
  // A new device knows nothing of the current master gain, so it is told before any voice starts.
  device_->setMasterGain(masterGain_);
  // What is playing goes on playing on the new device (from the start: devices cannot seek).
  forEachVoice([this](VoiceId id, Voice& v) {
    device_->start(id, *v.clip, v.volume, v.loop);
    v.deviceLoops = v.loop;
  });
}

void AudioSystem::setDeviceWhenReady(std::future<std::unique_ptr<AudioDevice>> device) {
  pendingDevice_ = std::move(device);
}

VoiceId AudioSystem::play(const AudioClipRef& clip, float volume, bool loop, bool oneShot) {
  if (!clip) return 0;
  std::size_t slot;
  if (freeSlots_.empty()) {
    slot = voices_.size();
    voices_.emplace_back();
  } else {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  }
  // Serial 3 in slot 5 gives 3 * 1048576 + 5 = 3145733. The serial starts at 1, so even slot 0
  // never yields the id 0 that means no voice.
  const VoiceId id = (nextSerial_++ << kSlotBits) | slot;
  Voice& v = voices_[slot];
  ++voiceCount_;
  v.id = id;
  v.clip = clip.shared();
  v.path = clip.path();  // into the slot's string: no allocation once it has held as long a path
  v.volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
  v.loop = v.deviceLoops = loop;
  v.position = 0;
  if (oneShot) {
    std::size_t at;
    if (effectsCount_ < kEffectsKept) {
      at = (effectsFirst_ + effectsCount_++) % kEffectsKept;
    } else {  // the oldest makes room
      // With 256 names held and the first at 0, the next effect overwrites entry 0 and the first
      // moves to 1.
      at = effectsFirst_;
      effectsFirst_ = (effectsFirst_ + 1) % kEffectsKept;
    }
    if (at >= effectsStarted_.size()) effectsStarted_.resize(at + 1);
    effectsStarted_[at] = v.path;
    ++effectsStartedCount_;
  }
  device_->start(id, *v.clip, v.volume, loop);
  return id;
}

void AudioSystem::stop(VoiceId voice) {
  Voice* v = find(voice);
  if (!v) return;
  device_->stop(voice);
  release(*v);
}

void AudioSystem::setVolume(VoiceId voice, float volume) {
  Voice* v = find(voice);
  if (!v) return;
  v->volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
  device_->setVolume(voice, v->volume);
}

void AudioSystem::setLoop(VoiceId voice, bool loop) {
  // The device keeps its own loop flag; advance() reconciles the two at the clip's end.
  if (Voice* v = find(voice)) v->loop = loop;
}

bool AudioSystem::playing(VoiceId voice) const { return find(voice) != nullptr; }

double AudioSystem::position(VoiceId voice) const {
  const Voice* v = find(voice);
  return v ? v->position : 0.0;
}

float AudioSystem::gainOfDecibels(float decibels) {
  if (std::isnan(decibels)) return 0;
  // 0 dB gives 1, -20 dB gives 0.1, and 40 dB is cut to 20 dB, a gain of 10.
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
  // A wait of zero seconds only polls, so the game never stalls here. get() leaves the future
  // invalid, so this happens once per pending device.
  if (pendingDevice_.valid() && pendingDevice_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    if (auto device = pendingDevice_.get()) setDevice(std::move(device));
  }
  device_->update();
  for (Voice& v : voices_) {
    if (v.id == 0) continue;
    v.position += seconds;
    const double length = v.clip->length();
    if (v.position < length) continue;
    // A clip of zero length cannot wrap, as fmod by 0 gives NaN, so it ends even when set to loop.
    if (v.loop && length > 0) {
      // The excess carries over: a 2 s clip at 1.9 s advanced by 0.3 s continues at 0.2 s.
      v.position = std::fmod(v.position, length);
      if (!v.deviceLoops) {  // looping was switched on while it played
        device_->start(v.id, *v.clip, v.volume, true);
        v.deviceLoops = true;
      }
    } else {
      device_->stop(v.id);  // a device told to loop would go on
      // Releasing never resizes voices_, so the loop around it stays valid.
      release(v);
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
  for (std::size_t i = 0; i < effectsCount_; ++i)
    effects.push_back(effectsStarted_[(effectsFirst_ + i) % kEffectsKept]);
  // Although const, a dump empties the effects list, so the next one reports only what started in
  // between. The strings remain in the vector for later effects.
  effectsFirst_ = effectsCount_ = 0;
  const std::uint64_t effectsCount = std::exchange(effectsStartedCount_, 0);
  // JSON has no numbers for infinity or NaN, so these are written as strings.
  Json db = std::isfinite(masterDb_) ? Json(masterDb_)
                                     : Json(std::isnan(masterDb_) ? "nan" : (masterDb_ < 0 ? "-inf" : "inf"));
  return {{"masterVolume", db}, {"masterGain", masterGain_}, {"voices", voiceCount_},
          {"sources", sources}, {"effectsStarted", effects}, {"effectsStartedCount", effectsCount}};
}

}  // namespace tarvok::engine
