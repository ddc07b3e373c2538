/*
 * Plays the game's voices through SDL_mixer, using one mixer channel per voice and a gain pass
 * over the finished mix. A voice enters through start: a short or already decoded clip plays at
 * once, while a long new one is decoded on a worker and waits in waiting_ until update finds it
 * ready. Chunks are cached by file, so voices share the decoded sound, and files that fail are
 * remembered and skipped. ownerOf_ links channels back to voices, which is how stop and setVolume
 * find a sound already started.
 */
#include "engine/backend/sdl/sdl_audio.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "engine/audio/audio_system.h"
#include "engine/host/worker.h"
#include "platform/log.h"

namespace tarvok::engine {

namespace {
// Maps 0 to 1 onto the mixer's 0 to 128, so 0.5 gives 64. The clamp matters because SDL_mixer
// takes a negative volume as a query and changes nothing.
int mixVolume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }
}  // namespace

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::open() {
  if (std::string error; !loadMixer(error)) {
    logWarning("audio", "no sound mixer: {}; the game runs silent", error);
    return nullptr;
  }
  const bool owns = !SDL_WasInit(SDL_INIT_AUDIO);
  if (owns && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    logWarning("audio", "no audio ({}); the game runs silent", SDL_GetError());
    return nullptr;
  }
  std::unique_ptr<SdlAudioDevice> d(new SdlAudioDevice());
  d->ownsAudioSubsystem_ = owns;
  d->mixerInit_ = (mixer().Init(MIX_INIT_OGG) & MIX_INIT_OGG) != 0;
  if (!d->mixerInit_) logWarning("audio", "no OGG support ({}); WAV clips still play", Mix_GetError());
  // No allowed changes: SDL converts for the device, so the post-mix always sees 16-bit stereo.
  if (mixer().OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
    logWarning("audio", "the audio device could not be opened ({}); the game runs silent", Mix_GetError());
    if (d->mixerInit_) mixer().Quit();
    if (owns) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // The destructor still runs on this half-opened device; cleared flags keep it from shutting
    // the same things down twice.
    d->mixerInit_ = d->ownsAudioSubsystem_ = false;
    return nullptr;
  }
  d->channels_ = mixer().AllocateChannels(kMinChannels);
  d->ownerOf_.assign(static_cast<std::size_t>(d->channels_), 0);
  mixer().SetPostMix(&SdlAudioDevice::postMix, d.get());
  return d;
}

SdlAudioDevice::~SdlAudioDevice() {
  // The callback goes first, since the audio thread uses this object through it.
  mixer().SetPostMix(nullptr, nullptr);
  mixer().HaltChannel(-1);
  // Unsettled decodes belong to no ChunkDeleter yet. get() waits for the worker, then the chunk is
  // freed by hand.
  for (auto& [file, decoding] : decoding_) {
    if (Mix_Chunk* c = decoding.get().chunk) mixer().FreeChunk(c);
  }
  chunks_.clear();  // before the device closes
  if (channels_ > 0) mixer().CloseAudio();
  if (mixerInit_) mixer().Quit();
  if (ownsAudioSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Runs on SDL's audio thread; length is in bytes. The clamp stops wrap-around: a sample of 30000
// at gain 1.5 becomes 32767, not an overflowed 45000.
void SdlAudioDevice::postMix(void* self, Uint8* stream, int length) {
  const float gain = static_cast<SdlAudioDevice*>(self)->gain_.load(std::memory_order_relaxed);
  if (gain == 1.0f) return;
  auto* samples = reinterpret_cast<Sint16*>(stream);
  const int n = length / static_cast<int>(sizeof(Sint16));
  for (int i = 0; i < n; ++i) {
    const float v = std::round(static_cast<float>(samples[i]) * gain);
    samples[i] = static_cast<Sint16>(std::clamp(v, -32768.0f, 32767.0f));
  }
}

Mix_Chunk* SdlAudioDevice::chunk(const AudioClip& clip) {
  if (auto it = chunks_.find(clip.file()); it != chunks_.end()) return it->second.get();
  if (broken_.contains(clip.file())) return nullptr;
  Mix_Chunk* c = mixer().LoadWAV(clip.file().c_str());
  if (!c) {
    logWarning("audio", "{} cannot be played: {}", clip.file().string(), Mix_GetError());
    broken_[clip.file()] = true;
    return nullptr;
  }
  chunks_[clip.file()].reset(c);
  return c;
}

int SdlAudioDevice::freeChannel() {
  for (int ch = 0; ch < channels_; ++ch) {
    if (!mixer().Playing(ch)) return ch;
  }
  // Every channel busy: a busy fight gets more rather than losing a sound.
  channels_ = mixer().AllocateChannels(channels_ * 2);
  // Must stay in step with channels_, as playNow indexes it by channel.
  ownerOf_.resize(static_cast<std::size_t>(channels_), 0);
  for (int ch = 0; ch < channels_; ++ch) {
    if (!mixer().Playing(ch)) return ch;
  }
  return -1;
}

void SdlAudioDevice::start(VoiceId voice, const AudioClip& clip, float volume, bool loop) {
  // Restarting a voice first drops its old sound or its place in the queue.
  stop(voice);
  if (clip.length() > kDecodeAheadSeconds && !chunks_.contains(clip.file()) && !broken_.contains(clip.file())) {
    // Decoded on a worker; it plays from update() once ready.
    if (!decoding_.contains(clip.file())) {
      // File and decoder are captured by value, so the worker touches neither this device nor the
      // clip. Later voices wanting the same file share this decode.
      decoding_[clip.file()] = onWorker([file = clip.file(), decode = decoder_] {
        Decoded d;
        d.chunk = decode(file);
        if (!d.chunk) d.error = Mix_GetError();  // the worker's own error text
        return d;
      });
    }
    waiting_.push_back({voice, &clip, volume, loop});
    return;
  }
  Mix_Chunk* c = chunk(clip);
  if (c) playNow(voice, clip, c, volume, loop);
}

// Never blocks. True means only that no decode is pending, even if it failed; the caller looks in
// chunks_ to tell.
bool SdlAudioDevice::settle(const std::filesystem::path& file) {
  auto it = decoding_.find(file);
  if (it == decoding_.end()) return true;
  if (it->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  Decoded d = it->second.get();
  decoding_.erase(it);
  if (d.chunk) {
    chunks_[file].reset(d.chunk);
  } else {
    logWarning("audio", "{} cannot be played: {}", file.string(), d.error);
    broken_[file] = true;
  }
  return true;
}

void SdlAudioDevice::update() {
  if (waiting_.empty()) return;
  // A voice whose file failed leaves the queue too, without playing.
  std::erase_if(waiting_, [this](const Waiting& w) {
    if (!settle(w.clip->file())) return false;
    if (auto it = chunks_.find(w.clip->file()); it != chunks_.end())
      playNow(w.voice, *w.clip, it->second.get(), w.volume, w.loop);
    return true;
  });
}

void SdlAudioDevice::playNow(VoiceId voice, const AudioClip& clip, Mix_Chunk* c, float volume, bool loop) {
  const int ch = freeChannel();
  if (ch < 0) return;
  // A channel keeps its last voice's volume, so the new one is set before playback begins.
  mixer().Volume(ch, mixVolume(volume));
  if (mixer().PlayChannel(ch, c, loop ? -1 : 0) < 0) {
    logWarning("audio", "{} did not start: {}", clip.file().string(), Mix_GetError());
    return;
  }
  ownerOf_[static_cast<std::size_t>(ch)] = voice;
}

int SdlAudioDevice::channelOf(VoiceId voice) const {
  // A channel that has since carried a newer voice (this one ended by itself) is not its own.
  for (std::size_t ch = 0; ch < ownerOf_.size(); ++ch) {
    if (ownerOf_[ch] == voice) return static_cast<int>(ch);
  }
  return -1;
}

void SdlAudioDevice::stop(VoiceId voice) {
  std::erase_if(waiting_, [voice](const Waiting& w) { return w.voice == voice; });
  const int ch = channelOf(voice);
  if (ch < 0) return;
  mixer().HaltChannel(ch);
  ownerOf_[static_cast<std::size_t>(ch)] = 0;
}

void SdlAudioDevice::setVolume(VoiceId voice, float volume) {
  for (Waiting& w : waiting_) {
    if (w.voice == voice) w.volume = volume;
  }
  // A voice that ended by itself may still match its idle channel; this is harmless, because
  // playNow sets the volume again.
  if (const int ch = channelOf(voice); ch >= 0) mixer().Volume(ch, mixVolume(volume));
}

int SdlAudioDevice::busyChannels() const { return mixer().Playing(-1); }

std::future<std::unique_ptr<AudioDevice>> openSdlAudioAsync() {
  return onWorker([]() -> std::unique_ptr<AudioDevice> { return SdlAudioDevice::open(); });
}

void attachSdlAudio(Runtime& runtime, std::future<std::unique_ptr<AudioDevice>> device) {
  // Without an audio system or a valid future, nothing is handed over.
  if (AudioSystem* audio = runtime.system<AudioSystem>(); audio && device.valid())
    audio->setDeviceWhenReady(std::move(device));
}

}  // namespace tarvok::engine
