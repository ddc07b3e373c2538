// The audio service: one instance for the run, music changes with an unscaled fade, effects.

#include "core/audio_manager.h"

#include <gtest/gtest.h>

#include "engine/audio/audio_system.h"
#include "engine/content/content_loader.h"
#include "engine/host/log_sink.h"
#include "platform/application.h"
#include "platform/tween.h"
#include "tests/support/test_runtime.h"
#include "tests/unit/audio/wav_writer.h"

namespace tarvok::testing {
namespace {

// Puts the audio service into two scenes and drives it by frames of fixed length, reading clip,
// volume and loop back from its music source. A change of music runs as a tween that lowers the
// volume and switches the clip when it completes, so the tests check the source both during and
// after the fade. The second scene carries its own copy of the service, which lets one test load
// it on top of the first. The lookup test stands apart from the fixture because it needs a runtime
// with no service.
const char* kService = R"({"name": "AudioManager", "components": [{"type": "AudioManager",
    "fields": {"music": "music", "sfx": "sfx"}}], "children": [
    {"id": "music", "name": "Music", "components": [{"type": "AudioSource",
        "fields": {"clip": "music/menu", "loop": true, "volume": 0.4, "playOnCreate": true}}]},
    {"id": "sfx", "name": "Sfx", "components": [{"type": "AudioSource"}]}]})";

class AudioManagerTest : public ::testing::Test {
 protected:
  AudioManagerTest()
      : rt({{"build.json", R"({"scenes": ["Menu", "Level1"]})"},
            {"scenes/Menu.json", std::string(R"({"objects": [)") + kService + "]}"},
            {"scenes/Level1.json", std::string(R"({"objects": [{"name": "Hero"}, )") + kService + "]}"}}) {
    // The clips are written before the scene loads, because its music source names music/menu and
    // plays as soon as it is created.
    for (const char* c : {"music/menu", "music/battle", "music/boss", "sfx/click", "sfx/punch"})
      test::writeSineWav(rt.dir().path() / "audio" / (std::string(c) + ".wav"), 2.0, 0.3, 8000, 1);
    const auto error = rt->loadSceneNow("Menu");
    EXPECT_FALSE(error) << *error;
    rt.frames(1);
  }
  // The cast is unchecked and relies on the "clip" kind yielding an AudioClip. The path is kept in
  // the reference, and the tests compare tracks by it.
  AudioClipRef clip(const char* path) {
    return AudioClipRef(std::static_pointer_cast<const AudioClip>(rt->content().resource("clip", path)), path);
  }
  // Dereferences the lookup, so it may be called only while a service exists.
  AudioManager& service() { return *AudioManager::Instance(); }
  AudioSource& music() { return *service().music; }
  // Runs frames of 0.1 s of real time.
  void seconds(float s) { rt.frames(static_cast<int>(s * 10 + 0.5f), 0.1f); }

  TestRuntime rt;
};

TEST_F(AudioManagerTest, TheTrackAlreadyAssignedKeepsPlayingUntouched) {
  ASSERT_TRUE(music().isPlaying());
  service().ChangeMusic(clip("music/menu"), false, 1);
  EXPECT_EQ(activeTweenCount(), 0);
  // Longer than the fade of 1 second that was asked for, so a fade started by mistake would have
  // changed the volume by now.
  seconds(1.5f);
  EXPECT_FLOAT_EQ(music().volume(), 0.4f);
  EXPECT_TRUE(music().isPlaying());
  EXPECT_TRUE(music().loop()) << "the loop flag of the request is not applied either";

  music().stop();
  // With no clip assigned, an empty request counts as the track already assigned and takes the
  // same early way out.
  music().setClip({});
  service().ChangeMusic({}, true, 1);  // none asked while none is assigned
  EXPECT_EQ(activeTweenCount(), 0);
}

TEST_F(AudioManagerTest, ChangesFadeOnUnscaledTimeAndThenSwitch) {
  struct Case {
    const char* name;
    float timeScale;
    float fade;
    const char* clip;  // null: no clip
    bool loop;
  };
  const Case cases[] = {
      {"one second", 1, 1, "music/battle", true}, {"one second with time frozen", 0, 1, "music/battle", false},
      {"no fade", 1, 0, "music/boss", true},      {"no fade with time frozen", 0, 0, "music/boss", true},
      {"to silence", 1, 1, nullptr, true},        {"to silence at once", 0, 0, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same playing track, since the one before may have left another
    // clip, another volume or a stopped source. Without this, the second request for music/boss
    // would match the assigned clip and do nothing.
    music().setClip(clip("music/menu"));
    music().setVolume(0.4f);
    music().play();
    app().setTimeScale(c.timeScale);
    service().ChangeMusic(c.clip ? clip(c.clip) : AudioClipRef(), c.loop, c.fade);
    if (c.fade > 0) {
      // Halfway through, the volume must lie strictly between 0 and 0.4 with the old clip still
      // assigned. In the frozen case this also shows that the fade ignores the time scale.
      seconds(c.fade / 2);
      EXPECT_GT(music().volume(), 0.0f);
      EXPECT_LT(music().volume(), 0.4f);
      EXPECT_EQ(music().clip().path(), "music/menu");
      seconds(c.fade / 2);
    }
    rt.frames(1, 0.1f);  // a fade of 0 switches on the next tween update
    if (c.clip) {
      EXPECT_EQ(music().clip().path(), c.clip);
      EXPECT_EQ(music().loop(), c.loop);
      EXPECT_TRUE(music().isPlaying());
      EXPECT_FLOAT_EQ(music().volume(), AudioManager::kMusicVolume);
    } else {
      EXPECT_FALSE(music().isPlaying());
      EXPECT_EQ(music().clip().path(), "music/menu") << "the clip stays assigned";
    }
    // The time scale belongs to the application and would carry over into the next case.
    app().setTimeScale(1);
  }
}

// A new change doesn't cancel a running fade. The first would complete at 1.0 s; the second starts
// at 0.2 s and completes at about 0.4 s. So the check at 0.6 s finds music/boss, and the one at
// 1.2 s finds music/battle, although it was asked for first.
TEST_F(AudioManagerTest, OverlappingChangesEachApplyTheirClipAndTheLaterCompletionWins) {
  service().ChangeMusic(clip("music/battle"), true, 1);
  seconds(0.2f);
  service().ChangeMusic(clip("music/boss"), true, 0.2f);
  seconds(0.4f);
  EXPECT_EQ(music().clip().path(), "music/boss");
  seconds(0.6f);
  EXPECT_EQ(music().clip().path(), "music/battle");
  EXPECT_FLOAT_EQ(music().volume(), AudioManager::kMusicVolume);
}

TEST_F(AudioManagerTest, ALaterServiceRemovesItselfAndTheFirstPlaysOn) {
  AudioManager* first = &service();
  // Moves the first service off music/menu, the track the newcomer also carries, so the clip at
  // the end tells which of the two survived.
  service().ChangeMusic(clip("music/battle"), true, 0);
  rt.frames(1);
  ASSERT_FALSE(rt->loadSceneNow("Level1"));
  int playing = 0;
  // Counted before another frame runs, so the newcomer's music must be silent from the moment of
  // loading, even though its source is set to play on creation.
  for (auto* source : findAllComponents<AudioSource>()) playing += source->isPlaying();
  EXPECT_EQ(playing, 1) << "the newcomer's music never starts";
  rt.frames(2);
  EXPECT_EQ(AudioManager::Instance(), first);
  EXPECT_EQ(findAllComponents<AudioManager>().size(), 1u);
  // The rest of the new scene stays; only the duplicate service goes.
  EXPECT_NE(findObject("Hero"), nullptr);
  EXPECT_TRUE(music().isPlaying());
  EXPECT_EQ(music().clip().path(), "music/battle");
}

TEST_F(AudioManagerTest, EffectsOverlapAndNoClipDoesNothing) {
  auto& audio = *rt->system<engine::AudioSystem>();
  // The menu music already holds a voice, so the effects are counted from here.
  const auto before = audio.voiceCount();
  engine::LogCapture log;
  service().PlaySFX(clip("sfx/click"));
  service().PlaySFX(clip("sfx/punch"));
  service().PlaySFX({});
  EXPECT_EQ(audio.voiceCount(), before + 2);
  EXPECT_TRUE(log.lines().empty());
}

TEST(AudioManagerLookup, WithoutAServiceEveryLookupLogsAndFindsNothing) {
  TestRuntime rt;
  rt.loadObjects("[]");
  engine::LogCapture log;
  // Called twice on purpose: each failed lookup logs its own line, not just the first.
  EXPECT_EQ(AudioManager::Instance(), nullptr);
  EXPECT_EQ(AudioManager::Instance(), nullptr);
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_NE(log.lines()[0].find("Se necesita un AudioManager para reproducir música o sonidos"), std::string::npos);
}

}  // namespace
}  // namespace tarvok::testing
