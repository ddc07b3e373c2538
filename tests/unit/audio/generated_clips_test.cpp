// Every clip the generators make loads, and all of them can play at once on the SDL device (more
// than its first 64 channels: the device grows instead of dropping sounds).

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/audio/audio_system.h"
#include "engine/backend/sdl/sdl_audio.h"

namespace tarvok::engine {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> generatedClips() {
  std::vector<fs::path> out;
  const fs::path root = fs::path(TARVOK_GENERATED_CONTENT) / "audio";
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file() && (e.path().extension() == ".wav" || e.path().extension() == ".ogg"))
      out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(GeneratedClips, EveryClipLoadsAndAllPlayTogether) {
  const auto files = generatedClips();
  if (files.empty()) GTEST_SKIP() << "no generated audio in this build";
  const fs::path out = fs::temp_directory_path() / ("tarvok_generated_clips_" + std::to_string(::getpid()) + ".raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  ASSERT_EQ(SDL_Init(0), 0) << SDL_GetError();
  {
    AudioSystem audio;
    auto device = SdlAudioDevice::open();
    ASSERT_NE(device, nullptr);
    SdlAudioDevice* d = device.get();
    audio.setDevice(std::move(device));
    int started = 0;
    for (int round = 0; round < 2; ++round) {  // twice over, to pass the first 64 channels
      for (const auto& f : files) {
        auto clip = loadAudioClip(f);
        EXPECT_GT(clip->length(), 0) << f;
        EXPECT_GT(clip->sampleRate(), 0) << f;
        audio.play(AudioClipRef(clip, f.stem().string()), 0.1f, true, true);
        ++started;
      }
    }
    // The long ones (music) decode on a worker and start once decoded.
    // Generous: under a loaded machine (and the sanitizers) decoding the music takes long.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (d->waitingVoices() > 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      audio.advance(0);
    }
    EXPECT_EQ(d->busyChannels(), started) << "every clip decoded and playing; still decoding: " << d->waitingVoices();
    EXPECT_GE(d->channels(), started);
    audio.setDevice(nullptr);
  }
  SDL_Quit();
  fs::remove(out);
}

}  // namespace
}  // namespace tarvok::engine
