#pragma once
// Installs audio: the AudioSource and AudioMixer types, the "clip" resource kind (.wav, .ogg) and
// the audio system, silent until a backend gives it a device.

namespace tarvok::engine {
class Runtime;
void installAudio(Runtime& runtime);
}  // namespace tarvok::engine
