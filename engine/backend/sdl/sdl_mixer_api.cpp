/*
 * Builds one process-wide table of SDL2_mixer function pointers, from linked symbols under
 * Emscripten and from the shared library elsewhere. Both accessors go through loaded(), so the
 * outcome of the first load, good or bad, is kept and not retried.
 */
#include "engine/backend/sdl/sdl_mixer_api.h"

#include "engine/host/shared_library.h"

namespace tarvok::engine {

namespace {

struct LoadedMixer {
  MixerApi api;
  std::string error;  // empty when loaded
};

LoadedMixer load() {
  LoadedMixer m;
#ifdef __EMSCRIPTEN__
#define TARVOK_MIXER_LINKED(name) m.api.name = &Mix_##name;
  TARVOK_MIXER_FUNCTIONS(TARVOK_MIXER_LINKED)
#undef TARVOK_MIXER_LINKED
#else
  void* library = openSharedLibrary("libSDL2_mixer-2.0.so.0", m.error);
  bool ok = library != nullptr;
// Once one name fails, `ok` short-circuits the remaining binds and their pointers stay null.
#define TARVOK_MIXER_BIND(name) ok = ok && bindFunction(library, m.api.name, "Mix_" #name, m.error);
  TARVOK_MIXER_FUNCTIONS(TARVOK_MIXER_BIND)
#undef TARVOK_MIXER_BIND
  if (!ok && m.error.empty()) m.error = "SDL2_mixer is incomplete";
#endif
  return m;
}

const LoadedMixer& loaded() {
  static const LoadedMixer m = load();  // once, whichever thread comes first
  return m;
}

}  // namespace

const MixerApi* loadMixer(std::string& error) {
  const LoadedMixer& m = loaded();
  if (!m.error.empty()) {
    error = m.error;
    return nullptr;
  }
  return &m.api;
}

const MixerApi& mixer() { return loaded().api; }

}  // namespace tarvok::engine
