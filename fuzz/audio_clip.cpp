// Sound files (WAV and OGG Vorbis, audio/...): what the audio system reads of one without
// decoding it, through the "clip" resource kind, then played by a looping source for a few frames.

#include "fuzz/fuzz.h"

namespace {
constexpr std::string_view kScene = R"({"objects": [{"name": "Speaker", "components": [
  {"type": "AudioSource", "fields": {"clip": "audio/fuzz", "loop": true, "playOnCreate": true}}]}]})";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvok::fuzz;
  static const auto root = [] {
    writeScratch("audio_root/scenes/speaker.json", kScene);
    return scratch() / "audio_root";
  }();
  // The same bytes as a WAV and as an OGG file: the loader tells them apart by their header.
  std::error_code ec;
  std::filesystem::remove(root / "audio/fuzz.wav", ec);
  std::filesystem::remove(root / "audio/fuzz.ogg", ec);
  const bool ogg = size >= 4 && text(data, 4) == "OggS";
  writeScratch(ogg ? "audio_root/audio/fuzz.ogg" : "audio_root/audio/fuzz.wav", text(data, size));
  Session session(root);
  if (const auto error = session.runtime().loadSceneFileNow(root / "scenes/speaker.json")) {
    note(*error);
  } else {
    session.frames(3);
  }
  return 0;
}
