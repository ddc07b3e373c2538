// Audio sources in a running game: set from content, the music source's states, overlapping
// one-shots, real time under a frozen time scale, the mixer asset and the --dump.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio_system.h"
#include "engine/content/content_loader.h"
#include "platform/audio.h"
#include "tests/support/test_runtime.h"
#include "wav_writer.h"

namespace tarvok {
namespace {

// Drives two audio sources in a runtime of their own for each test. The set-up writes the sound
// files and the mixer asset, loads a small scene and keeps pointers to its music and effects
// sources. The tests then give commands, let frames pass and look at the source's state, the
// number of voices, the master gain or the dump. Clip lengths and frame counts belong together:
// the music lasts 1 s, the punch 0.25 s, and 60 frames make a second.
class AudioSources : public ::testing::Test {
 protected:
  void SetUp() override {
    // The generated layout: clips below an audio folder, named without it.
    test::writeSineWav(rt_.dir().path() / "audio/music/menu.wav", 1.0, 0.3, 8000, 1);
    test::writeSineWav(rt_.dir().path() / "audio/sfx/punch.wav", 0.25, 0.3, 8000, 1);
    rt_.dir().write("assets/mixer.json",
                    R"({"type": "AudioMixer", "fields": {"exposed": [{"name": "masterVolume", "value": 0}]}})");
    // The files must be in place before this call, since a scene that names a missing clip is
    // refused.
    rt_.loadObjects(R"([{"name": "AudioManager", "children": [
        {"name": "Music", "components": [{"type": "AudioSource",
            "fields": {"clip": "music/menu", "loop": false, "volume": 0.7}}]},
        {"name": "Sfx", "components": [{"type": "AudioSource"}]}]}])");
    music_ = findObject("AudioManager/Music")->getComponent<AudioSource>();
    sfx_ = findObject("AudioManager/Sfx")->getComponent<AudioSource>();
    // A failure here keeps the test body from running with null pointers.
    ASSERT_TRUE(music_ && sfx_);
  }
  // The cast is not checked at run time, so it relies on the kind "clip" standing for AudioClip.
  // The path goes along as the name that clip().path() reports.
  AudioClipRef clip(const char* path) {
    return AudioClipRef(std::static_pointer_cast<const AudioClip>(rt_->content().resource("clip", path)), path);
  }
  engine::AudioSystem& audio() { return *rt_->system<engine::AudioSystem>(); }

  testing::TestRuntime rt_;
  AudioSource* music_ = nullptr;
  AudioSource* sfx_ = nullptr;
};

TEST_F(AudioSources, MusicSourcePlaysFromTheStartAndStopKeepsTheClip) {
  EXPECT_EQ(music_->clip().path(), "music/menu");
  EXPECT_FLOAT_EQ(music_->volume(), 0.7f);
  EXPECT_FALSE(music_->isPlaying());
  music_->play();
  EXPECT_TRUE(music_->isPlaying());
  // Half a second, so the clip is still playing when it is started again.
  rt_.frames(30);
  music_->play();  // again: from the start
  rt_.frames(40);  // 0.67 s after the restart, 1.17 s after the first start
  EXPECT_TRUE(music_->isPlaying());
  music_->stop();
  EXPECT_FALSE(music_->isPlaying());
  EXPECT_EQ(music_->clip().path(), "music/menu");

  music_->play();
  // One frame more than the clip's 1 s, just enough to see it end.
  rt_.frames(61);
  EXPECT_FALSE(music_->isPlaying()) << "a clip that does not loop ends";
  music_->setLoop(true);
  music_->play();
  // 2.5 s, so the clip has to start over twice to be still playing.
  rt_.frames(150);
  EXPECT_TRUE(music_->isPlaying());
}

TEST_F(AudioSources, AssigningAnotherClipStopsTheOldOne) {
  music_->play();
  music_->setClip(clip("sfx/punch"));
  EXPECT_FALSE(music_->isPlaying());
  // An empty reference takes the clip away, and play() then has nothing to start.
  music_->setClip(AudioClipRef());
  music_->play();
  EXPECT_FALSE(music_->isPlaying()) << "no clip, nothing plays";
}

TEST_F(AudioSources, OneShotsOverlapAndPlayOnWhileTimeIsFrozen) {
  rt_->app().setTimeScale(0);
  for (int i = 0; i < 40; ++i) sfx_->playOneShot(clip("sfx/punch"));
  EXPECT_EQ(audio().voiceCount(), 40u);
  EXPECT_FALSE(sfx_->isPlaying()) << "one-shots are not the source's clip";
  // After 0.17 s the punch of 0.25 s must still sound in all 40 voices, although game time stands
  // still.
  rt_.frames(10);
  EXPECT_EQ(audio().voiceCount(), 40u);
  rt_.frames(10);  // 0.33 s of real time
  EXPECT_EQ(audio().voiceCount(), 0u);
  sfx_->playOneShot(AudioClipRef());  // nothing, no complaint
  EXPECT_EQ(audio().voiceCount(), 0u);
}

TEST_F(AudioSources, MixerMasterVolumeReachesTheMix) {
  auto* mixer = dynamic_cast<AudioMixer*>(rt_->content().asset("assets/mixer"));
  ASSERT_NE(mixer, nullptr);
  // The logarithm is the natural one, so the value is 20 * -0.693 = -13.86 dB. The gain is 10 to
  // the power of -13.86 / 20, about 0.203.
  EXPECT_TRUE(mixer->setFloat("masterVolume", 20 * std::log(0.5f)));
  EXPECT_NEAR(audio().masterGain(), std::pow(10.0, std::log(0.5)), 1e-5);
  float value = 0;
  EXPECT_TRUE(mixer->getFloat("masterVolume", value));
  EXPECT_FLOAT_EQ(value, 20 * std::log(0.5f));
  EXPECT_FALSE(mixer->setFloat("musicVolume", -3)) << "not exposed";
  EXPECT_FALSE(mixer->getFloat("musicVolume", value));
}

TEST_F(AudioSources, DumpShowsTheSourcesAndTheEffectsSinceTheLastDump) {
  music_->setLoop(true);
  music_->play();
  sfx_->playOneShot(clip("sfx/punch"));
  sfx_->playOneShot(clip("sfx/punch"), 0.5f);
  // This dump also empties the list of started effects, which is why the second dump at the end of
  // the test finds none.
  Json d = rt_->dump()["systems"]["audio"];
  ASSERT_EQ(d["sources"].size(), 2u);
  const Json& m = d["sources"][0];
  EXPECT_EQ(m["object"], "AudioManager/Music");
  EXPECT_EQ(m["clip"], "music/menu");
  EXPECT_EQ(m["loop"], true);
  // The volume is stored as a float, and 0.7 widened to double is not exactly 0.7.
  EXPECT_NEAR(m["volume"].get<double>(), 0.7, 1e-6);
  EXPECT_EQ(m["playing"], true);
  // An effect is listed once for each start, even when the same clip is played twice.
  EXPECT_EQ(d["effectsStarted"], Json::array({"sfx/punch", "sfx/punch"}));
  EXPECT_EQ(rt_->dump()["systems"]["audio"]["effectsStarted"], Json::array());
}

TEST_F(AudioSources, DestroyingASourceStopsItsVoices) {
  music_->play();
  sfx_->playOneShot(clip("sfx/punch"));
  // Destroying the parent takes both child sources along, so music_ and sfx_ must not be used
  // after this.
  destroy(*findObject("AudioManager"));
  rt_.frames(1);
  EXPECT_EQ(audio().voiceCount(), 0u);
  EXPECT_EQ(rt_->dump()["systems"]["audio"]["sources"].size(), 0u);
}

TEST_F(AudioSources, AMissingClipIsRefusedWithItsName) {
  const auto error = rt_->loadSceneFileNow(rt_.dir().write("scenes/bad.json", R"({"objects": [{"name": "a",
      "components": [{"type": "AudioSource", "fields": {"clip": "music/nowhere"}}]}]})"));
  // The test must stop here without an error text, because the next line reads it.
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("music/nowhere"), std::string::npos) << *error;
  EXPECT_TRUE(music_->clip()) << "the running scene is kept";
}

}  // namespace
}  // namespace tarvok
