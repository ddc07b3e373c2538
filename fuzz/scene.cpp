// Scene files, as --scene-file and the build list's scenes read them: a scene that loads runs a
// few frames, so that what it set up (physics, animators, UI, text) runs too.

#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = tarvok::fuzz::writeScratch("scene.json", tarvok::fuzz::text(data, size));
  tarvok::fuzz::Session session;
  if (const auto error = session.runtime().loadSceneFileNow(file)) {
    tarvok::fuzz::note(*error);
  } else {
    session.frames(3);
  }
  return 0;
}
