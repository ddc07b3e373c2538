#pragma once
// What differs between backends in sound: the device that actually plays voices. The audio
// system keeps every source's state itself, so a missing device changes nothing but the silence.

#include <cstdint>

#include "platform/audio.h"

namespace tarvok::engine {

using VoiceId = std::uint64_t;

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Starts a clip from its beginning. Must not block on the device's mixing thread.
  virtual void start(VoiceId voice, const AudioClip& clip, float volume, bool loop) = 0;
  virtual void stop(VoiceId voice) = 0;
  virtual void setVolume(VoiceId voice, float volume) = 0;
  // Linear gain of the whole mix (0 = silence).
  virtual void setMasterGain(float gain) = 0;
  // Once a frame, on the main loop: work the device finishes later (a clip decoded meanwhile
  // starts playing now).
  virtual void update() {}
};

// The headless device: plays nothing.
class SilentAudioDevice : public AudioDevice {
 public:
  void start(VoiceId, const AudioClip&, float, bool) override {}
  void stop(VoiceId) override {}
  void setVolume(VoiceId, float) override {}
  void setMasterGain(float) override {}
};

}  // namespace tarvok::engine
