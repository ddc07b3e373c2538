// Voices and their state as sources see it, identical with and without a device: play, stop,
// loop, volume, clips ending, overlapping one-shots, the master volume and the dump.

#include "engine/audio/audio_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarvok::engine {
namespace {

// The length is stated outright rather than taken from samples, so a test can pick round numbers.
// The reference carries the path without ".wav", and that is the name the dump lists.
AudioClipRef clip(const char* path, double seconds) {
  return AudioClipRef(std::make_shared<AudioClip>(std::string(path) + ".wav", 44100, 2, seconds), path);
}

struct Call {
  std::string what;
  VoiceId voice;
  bool loop;
};

// Remembers what the device was told.
struct RecordingDevice : AudioDevice {
  explicit RecordingDevice(std::vector<Call>& log) : log(log) {}
  // Clip and volume are dropped here and setVolume() logs nothing, so the log sizes checked in the
  // tests count starts and stops alone.
  void start(VoiceId v, const AudioClip&, float, bool loop) override { log.push_back({"start", v, loop}); }
  void stop(VoiceId v) override { log.push_back({"stop", v, false}); }
  void setVolume(VoiceId, float) override {}
  void setMasterGain(float g) override { gain = g; }
  std::vector<Call>& log;
  float gain = 1;
};

TEST(AudioSystem, AClipPlaysToItsEndUnlessItLoops) {
  AudioSystem audio;
  const VoiceId once = audio.play(clip("sfx/jump", 0.5), 1, false);
  const VoiceId looped = audio.play(clip("music/menu", 0.5), 0.7f, true);
  audio.advance(0.4);
  EXPECT_TRUE(audio.playing(once));
  audio.advance(0.2);
  EXPECT_FALSE(audio.playing(once));
  EXPECT_TRUE(audio.playing(looped));
  // 0.4 + 0.2 = 0.6 s have passed on a 0.5 s clip, so the loop has wrapped round to 0.1 s.
  EXPECT_NEAR(audio.position(looped), 0.1, 1e-9);
  EXPECT_EQ(audio.play(AudioClipRef(), 1, false), 0u) << "no clip, no voice";
}

TEST(AudioSystem, OneShotsOverlapEachToItsEnd) {
  AudioSystem audio;
  std::vector<VoiceId> shots;
  for (int i = 0; i < 40; ++i) {  // a busy fight
    shots.push_back(audio.play(clip("sfx/punch", 0.3), 1, false, true));
    audio.advance(0.005);
  }
  // 40 steps of 0.005 s put the oldest shot at 0.2 s of its 0.3 s, so none may have ended or been
  // cut off by a newer one.
  for (VoiceId v : shots) EXPECT_TRUE(audio.playing(v));
  audio.advance(0.3);
  EXPECT_EQ(audio.voiceCount(), 0u);
}

TEST(AudioSystem, LoopSwitchedWhilePlayingTakesEffectAtTheClipsEnd) {
  std::vector<Call> log;
  AudioSystem audio(std::make_unique<RecordingDevice>(log));
  const VoiceId v = audio.play(clip("music/a", 1), 1, false);
  audio.setLoop(v, true);
  audio.advance(1.25);
  EXPECT_TRUE(audio.playing(v));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].what, "start") << "the device restarts it, looping";
  EXPECT_TRUE(log[1].loop);

  audio.setLoop(v, false);
  // The voice stands 0.25 s into its second pass, so one more second carries it over the clip's
  // end.
  audio.advance(1);
  EXPECT_FALSE(audio.playing(v));
  EXPECT_EQ(log.back().what, "stop") << "a device told to loop is stopped at the end";
}

TEST(AudioSystem, VolumeIsClampedAndStopForgetsTheVoice) {
  std::vector<Call> log;
  AudioSystem audio(std::make_unique<RecordingDevice>(log));
  const VoiceId v = audio.play(clip("music/a", 10), 3, true);
  audio.setVolume(v, std::numeric_limits<float>::quiet_NaN());
  audio.stop(v);
  EXPECT_FALSE(audio.playing(v));
  audio.stop(v);  // twice is harmless
  EXPECT_EQ(log.back().what, "stop");
  // One start and one stop: the second stop() finds no voice and must not reach the device.
  EXPECT_EQ(log.size(), 2u);
}

TEST(AudioSystem, MasterVolumeInDecibels) {
  struct Case {
    float db;
    float gain;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Gain is 10^(dB/20): 20*ln(0.5) is about -13.86 dB, which gives 10^-0.693 = 0.2027. 40 dB would
  // be a gain of 100 but is held at 10, as infinity is, and NaN counts as silence.
  for (const Case c : {Case{0, 1}, Case{20 * std::log(0.5f), 0.20270f}, Case{-20, 0.1f}, Case{-inf, 0},
                       Case{std::numeric_limits<float>::quiet_NaN(), 0}, Case{40, 10}, Case{inf, 10}}) {
    std::vector<Call> log;
    auto device = std::make_unique<RecordingDevice>(log);
    RecordingDevice* d = device.get();
    AudioSystem audio(std::move(device));
    audio.setMasterVolume(c.db);
    EXPECT_NEAR(audio.masterGain(), c.gain, 1e-4) << c.db;
    EXPECT_NEAR(d->gain, c.gain, 1e-4) << c.db;
  }
}

TEST(AudioSystem, DumpListsEffectsStartedSinceTheLastDump) {
  AudioSystem audio;
  audio.play(clip("sfx/jump", 1), 1, false, true);
  audio.play(clip("sfx/punch", 1), 1, false, true);
  audio.play(clip("music/level1", 1), 1, true);  // not an effect
  audio.setMasterVolume(-std::numeric_limits<float>::infinity());
  Json d = audio.dump();
  EXPECT_EQ(d["effectsStarted"], Json::array({"sfx/jump", "sfx/punch"}));
  EXPECT_EQ(d["voices"], 3);
  // JSON has no infinity, so the value is written as a string.
  EXPECT_EQ(d["masterVolume"], "-inf");
  EXPECT_EQ(audio.dump()["effectsStarted"], Json::array());
  // A run without dumps plays on for hours: only the latest 256 are kept, with the count of all.
  for (int i = 0; i < 100'000; ++i) {
    const VoiceId v = audio.play(clip(i % 2 ? "sfx/b" : "sfx/a", 1), 1, false, true);
    audio.stop(v);
  }
  audio.play(clip("sfx/last", 1), 1, false, true);
  d = audio.dump();
  ASSERT_EQ(d["effectsStarted"].size(), 256u);
  EXPECT_EQ(d["effectsStarted"].back(), "sfx/last");
  // 100,001 effects were started, so the 256 kept are sfx/last and the loop's last 255. The oldest
  // of those has i = 99,745, which is odd and so sfx/b.
  EXPECT_EQ(d["effectsStarted"][0], "sfx/b");
  // The two effects of the first dump are not in it: the count starts anew together with the list.
  EXPECT_EQ(d["effectsStartedCount"], 100'001);
}

TEST(AudioSystem, ANewDeviceTakesOverWhatPlays) {
  AudioSystem audio;
  const VoiceId v = audio.play(clip("music/a", 10), 1, true);
  std::vector<Call> log;
  audio.setDevice(std::make_unique<RecordingDevice>(log));
  // The voice began before this device was there, so the takeover shows as a single start under
  // its old id and with its loop flag.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].voice, v);
  EXPECT_TRUE(log[0].loop);
  audio.setDevice(nullptr);  // back to silence, state kept
  EXPECT_TRUE(audio.playing(v));
}

}  // namespace
}  // namespace tarvok::engine
