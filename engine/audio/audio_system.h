#pragma once
// The audio system: voices (a clip playing, with volume and loop), their clock in real time, the
// master volume, and the --dump of what plays. Sources talk to it; it talks to the device.

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/host/runtime.h"

namespace tarvok::engine {

class AudioSystem : public System {
 public:
  explicit AudioSystem(std::unique_ptr<AudioDevice> device = std::make_unique<SilentAudioDevice>());
  ~AudioSystem() override;
  // The audio system of the running game, or null.
  static AudioSystem* live();

  // A device that plays; null goes back to silence. Voices already playing keep their state.
  void setDevice(std::unique_ptr<AudioDevice> device);
  // A device still being opened elsewhere (finding out there is no sound card can take a
  // while): the game plays silent until it is ready, then goes on with it (null: stays silent).
  void setDeviceWhenReady(std::future<std::unique_ptr<AudioDevice>> device);
  AudioDevice& device() { return *device_; }

  // Starts a voice; 0 for no clip. oneShot voices are listed as effects in the dump.
  VoiceId play(const AudioClipRef& clip, float volume, bool loop, bool oneShot = false);
  void stop(VoiceId voice);
  void setVolume(VoiceId voice, float volume);
  void setLoop(VoiceId voice, bool loop);
  bool playing(VoiceId voice) const;
  // Seconds into the clip.
  double position(VoiceId voice) const;
  std::size_t voiceCount() const { return voiceCount_; }

  // "masterVolume" in decibels: gain 10^(dB/20), negative infinity (or not a number) silence,
  // at most +20 dB.
  void setMasterVolume(float decibels);
  float masterVolume() const { return masterDb_; }
  float masterGain() const { return masterGain_; }
  static float gainOfDecibels(float decibels);

  // Sources, for the dump.
  void addSource(AudioSource& source);
  void removeSource(AudioSource& source);

  // Advances the voices' clock (real time: they play on while the time scale is 0).
  void advance(double seconds);
  void animate(float /*deltaTime*/, float unscaledDeltaTime) override { advance(unscaledDeltaTime); }

  const char* dumpName() const override { return "audio"; }
  // Sources (clip, loop, volume, playing), the master volume and the effects started since the
  // last dump (the latest 256 of them, and their count).
  Json dump() const override;

 private:
  // Voices live in slots that are used again, so that starting one allocates nothing once the
  // slots and their path strings have grown. A voice's id carries its slot in the low bits.
  static constexpr int kSlotBits = 20;
  struct Voice {
    VoiceId id = 0;  // 0: a free slot
    std::shared_ptr<const AudioClip> clip;
    std::string path;
    float volume = 1;
    bool loop = false;
    bool deviceLoops = false;  // how the device was told to play it
    double position = 0;
  };
  Voice* find(VoiceId voice);
  const Voice* find(VoiceId voice) const;
  void release(Voice& v);
  // Live voices in the order they started (for the device), each call of f(id, voice).
  template <class F>
  void forEachVoice(F&& f);

  std::unique_ptr<AudioDevice> device_;
  std::future<std::unique_ptr<AudioDevice>> pendingDevice_;
  std::vector<Voice> voices_;
  std::vector<std::uint32_t> freeSlots_;
  std::size_t voiceCount_ = 0;
  VoiceId nextSerial_ = 1;
  float masterDb_ = 0;
  float masterGain_ = 1;
  std::vector<AudioSource*> sources_;  // not owned; each removes itself when it dies
  // One-shots started since the last dump: the newest kEffectsKept, in a ring whose strings
  // are used again.
  static constexpr std::size_t kEffectsKept = 256;
  mutable std::vector<std::string> effectsStarted_;
  mutable std::size_t effectsFirst_ = 0, effectsCount_ = 0;
  mutable std::uint64_t effectsStartedCount_ = 0;  // all started since the last dump, also those past the ring
};

// Loads a WAV or OGG Vorbis file's description (rate, channels, length). Throws ContentError.
std::shared_ptr<const AudioClip> loadAudioClip(const std::filesystem::path& file);

}  // namespace tarvok::engine
