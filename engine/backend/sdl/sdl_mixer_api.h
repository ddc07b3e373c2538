#pragma once
// SDL2_mixer's functions that the sound device calls, reached through one table. On the desktop
// the library is opened with the sound device (on a worker, beside the scene's load) rather than
// linked: linked, it and the codec libraries it pulls in cost every start about 9 ms of the
// dynamic loader's time before main. The browser build links it.

#include <SDL_mixer.h>

#include <string>

namespace tarvok::engine {

#define TARVOK_MIXER_FUNCTIONS(X)                                                                                   \
  X(Init)                                                                                                           \
  X(Quit) X(OpenAudioDevice) X(CloseAudio) X(AllocateChannels) X(SetPostMix) X(LoadWAV) X(FreeChunk) X(PlayChannel) \
      X(HaltChannel) X(Playing) X(Volume)

struct MixerApi {
#define TARVOK_MIXER_MEMBER(name) decltype(&Mix_##name) name = nullptr;
  TARVOK_MIXER_FUNCTIONS(TARVOK_MIXER_MEMBER)
#undef TARVOK_MIXER_MEMBER
};

// The functions, loaded on the first call (from any thread); null when the library cannot be
// loaded, with the reason in `error`.
const MixerApi* loadMixer(std::string& error);

// The functions once loadMixer has succeeded (every sound device was opened through it).
const MixerApi& mixer();

}  // namespace tarvok::engine
