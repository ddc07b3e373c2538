// Sound really comes out: SDL's disk audio driver writes the mixed output to a file, which must
// hold the clip, and "masterVolume" at 20*ln(0.5) dB must scale it by 10^(ln 0.5) = 0.2027.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "engine/audio/audio_system.h"
#include "engine/backend/sdl/sdl_audio.h"
#include "wav_writer.h"

namespace tarvok::engine {
namespace {

namespace fs = std::filesystem;

class DiskAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tarvok_disk_audio_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    test::writeSineWav(dir_ / "tone.wav", 0.25, 0.5);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);  // mix faster than real time
  }
  void TearDown() override { fs::remove_all(dir_); }

  struct Level {
    int peak = 0;
    double rms = 0;  // over the samples that are not silent
  };

  // Plays the tone once through the SDL device at this master volume; the written output's level.
  Level play(float masterDecibels) {
    const fs::path out = dir_ / "out.raw";
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    {
      if (SDL_Init(0) != 0) {
        ADD_FAILURE() << "SDL_Init failed: " << SDL_GetError();
        return {};
      }
      AudioSystem audio;
      auto device = SdlAudioDevice::open();
      if (!device) {
        ADD_FAILURE() << "no disk audio device";
        return {};
      }
      SdlAudioDevice* d = device.get();
      audio.setDevice(std::move(device));
      audio.setMasterVolume(masterDecibels);
      auto tone = loadAudioClip(dir_ / "tone.wav");
      audio.play(AudioClipRef(tone, "sfx/tone"), 1, false, true);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (d->busyChannels() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_EQ(d->busyChannels(), 0) << "the tone never finished";
      audio.setDevice(nullptr);  // closes the device, flushing the file
    }
    SDL_Quit();
    std::ifstream in(out, std::ios::binary);
    std::vector<std::int16_t> samples;
    std::int16_t s;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s)) samples.push_back(s);
    Level level;
    double sum = 0;
    std::size_t loud = 0;
    for (std::int16_t v : samples) {
      level.peak = std::max(level.peak, std::abs(int(v)));
      if (v != 0) {
        sum += double(v) * v;
        ++loud;
      }
    }
    level.rms = loud ? std::sqrt(sum / loud) : 0;
    return level;
  }

  fs::path dir_;
};

TEST_F(DiskAudio, APlayedClipIsNotSilentAndMasterVolumeScalesIt) {
  const Level full = play(0);
  EXPECT_NEAR(full.peak, 0.5 * 32767, 0.5 * 32767 * 0.02) << "the tone at its own level";
  ASSERT_GT(full.rms, 1000);

  const Level lowered = play(20 * std::log(0.5f));
  const double expected = std::pow(10.0, std::log(0.5));  // 0.2027
  EXPECT_NEAR(double(lowered.peak) / full.peak, expected, 0.005);
  EXPECT_NEAR(lowered.rms / full.rms, expected, 0.01);

  const Level silent = play(-std::numeric_limits<float>::infinity());
  EXPECT_EQ(silent.peak, 0);
}

// A long clip (music) decodes on a worker: playing it returns at once, it starts a few updates
// later, and a voice stopped meanwhile never starts. A device still being opened takes over
// what plays once it is ready.
TEST_F(DiskAudio, LongClipsAndTheDeviceItselfGetReadyWithoutHoldingUpAFrame) {
  test::writeSineWav(dir_ / "music.wav", 3, 0.5);
  setenv("SDL_DISKAUDIOFILE", (dir_ / "long.raw").c_str(), 1);
  ASSERT_EQ(SDL_Init(0), 0) << SDL_GetError();
  {
    AudioSystem audio;
    auto music = loadAudioClip(dir_ / "music.wav");
    ASSERT_GT(music->length(), SdlAudioDevice::kDecodeAheadSeconds);
    // Playing on the silent device while the real one opens elsewhere.
    std::promise<std::unique_ptr<AudioDevice>> opened;
    audio.setDeviceWhenReady(opened.get_future());
    const VoiceId playing = audio.play(AudioClipRef(music, "music/long"), 1, true);
    audio.advance(0);
    auto device = SdlAudioDevice::open();
    ASSERT_NE(device, nullptr);
    SdlAudioDevice* d = device.get();
    // The decode is held until the waiting has been seen, however fast the worker runs.
    std::promise<void> decodeMayGo;
    d->setDecoder([held = decodeMayGo.get_future().share()](const fs::path& file) {
      held.wait();
      return mixer().LoadWAV(file.string().c_str());
    });
    opened.set_value(std::move(device));
    audio.advance(0);  // the device takes over the voice: it waits for its clip
    EXPECT_EQ(d->waitingVoices(), 1u);
    EXPECT_EQ(d->busyChannels(), 0);
    const VoiceId dropped = audio.play(AudioClipRef(music, "music/long"), 1, false);
    audio.stop(dropped);
    decodeMayGo.set_value();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (d->waitingVoices() > 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      audio.advance(0);
    }
    EXPECT_EQ(d->busyChannels(), 1) << "the playing voice, not the stopped one";
    EXPECT_TRUE(audio.playing(playing));
    audio.setDevice(nullptr);
  }
  SDL_Quit();
}

}  // namespace
}  // namespace tarvok::engine
