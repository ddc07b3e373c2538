#include "engine/audio/install.h"

#include "engine/audio/audio_system.h"
#include "engine/content/content_loader.h"
#include "engine/host/runtime.h"

namespace tarvok::engine {

void installAudio(Runtime& runtime) {
  types().component<AudioSource>("AudioSource");
  types().asset<AudioMixer>("AudioMixer");
  if (runtime.system<AudioSystem>()) return;
  runtime.content().registerResourceKind("clip", {".wav", ".ogg"}, [](const std::filesystem::path& file) {
    return std::static_pointer_cast<const void>(loadAudioClip(file));
  });
  // Clips are named "<group>/<name>" and live below an audio folder of the content or the
  // generated tree.
  for (const auto& folder : runtime.config().extraContentFolders) runtime.content().addSearchFolder(folder / "audio");
  runtime.content().addSearchFolder(runtime.content().root() / "audio");
  runtime.addSystem(std::make_unique<AudioSystem>());
}

}  // namespace tarvok::engine
