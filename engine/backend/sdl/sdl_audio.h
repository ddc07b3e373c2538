#pragma once
// The audio device on SDL2_mixer: every voice on its own mixer channel (more are added when a
// busy moment needs them, so no one-shot is dropped), the master gain applied after mixing.

#include <SDL.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/backend/sdl/sdl_mixer_api.h"

namespace tarvok::engine {

class Runtime;

class SdlAudioDevice : public AudioDevice {
 public:
  static constexpr int kMinChannels = 64;

  // Opens the default audio device; null (with a log line) when there is none.
  static std::unique_ptr<SdlAudioDevice> open();
  ~SdlAudioDevice() override;
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  void start(VoiceId voice, const AudioClip& clip, float volume, bool loop) override;
  void stop(VoiceId voice) override;
  void setVolume(VoiceId voice, float volume) override;
  void setMasterGain(float gain) override { gain_.store(gain, std::memory_order_relaxed); }
  // Starts the voices whose clips have been decoded meanwhile.
  void update() override;

  // Clips longer than this are decoded on a worker thread the first time they play, and start
  // once decoded (a few frames later), so a piece of music never holds up a frame. Shorter ones
  // decode at once: a sound effect starts on its frame.
  static constexpr double kDecodeAheadSeconds = 2.0;
  // Voices waiting for their clip to be decoded.
  std::size_t waitingVoices() const { return waiting_.size(); }
  // How the worker decodes a long clip (SDL2_mixer's loader; tests hold it back to see the wait).
  using Decoder = std::function<Mix_Chunk*(const std::filesystem::path&)>;
  void setDecoder(Decoder decoder) { decoder_ = std::move(decoder); }

  int channels() const { return channels_; }
  // Channels playing now.
  int busyChannels() const;

 private:
  SdlAudioDevice() = default;
  Mix_Chunk* chunk(const AudioClip& clip);
  void playNow(VoiceId voice, const AudioClip& clip, Mix_Chunk* c, float volume, bool loop);
  bool settle(const std::filesystem::path& file);  // a finished decode joins the chunks
  int freeChannel();
  int channelOf(VoiceId voice) const;  // the channel carrying it, or -1
  static void postMix(void* self, Uint8* stream, int length);

  struct ChunkDeleter {
    void operator()(Mix_Chunk* c) const { mixer().FreeChunk(c); }
  };
  std::map<std::filesystem::path, std::unique_ptr<Mix_Chunk, ChunkDeleter>> chunks_;
  std::map<std::filesystem::path, bool> broken_;  // files that failed to load, logged once
  struct Decoded {
    Mix_Chunk* chunk = nullptr;
    std::string error;
  };
  std::map<std::filesystem::path, std::future<Decoded>> decoding_;
  struct Waiting {
    VoiceId voice;
    const AudioClip* clip;  // the audio system's voice holds it until it stops the voice
    float volume;
    bool loop;
  };
  std::vector<Waiting> waiting_;
  Decoder decoder_ = [](const std::filesystem::path& file) { return mixer().LoadWAV(file.string().c_str()); };
  std::vector<VoiceId> ownerOf_;  // per channel: the voice that last started there (0: none since)
  int channels_ = 0;
  bool mixerInit_ = false;
  bool ownsAudioSubsystem_ = false;
  // Read by SDL's audio thread: never a lock, so mixing never waits on the main loop.
  std::atomic<float> gain_{1.0f};
};

// Opens the SDL device on a worker thread: finding out there is no sound card can take tens of
// milliseconds, spent beside the window's creation and the loading. Call it once every other
// SDL subsystem is up (SDL's subsystem bookkeeping is not shared safely between threads).
std::future<std::unique_ptr<AudioDevice>> openSdlAudioAsync();
// Gives the running game's audio system that device once it is ready (the window backend calls
// this from attach). Without a device the game goes on silent.
void attachSdlAudio(Runtime& runtime, std::future<std::unique_ptr<AudioDevice>> device);

}  // namespace tarvok::engine
