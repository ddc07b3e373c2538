// The player's settings: first run, loading, the change operations and their callbacks.

#include "core/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <type_traits>
#include <variant>

#include "engine/content/content_loader.h"
#include "engine/host/log_sink.h"
#include "platform/localization.h"
#include "platform/store.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

// Runs Options against a settings store, a localization service and an AudioMixer, then reads all
// three back to see what Init and the Change methods left there. Init loads the stored values or
// first-run defaults, writes them back, applies language and volume, and fires three callback
// lists, while each Change method stores its value at once. The store outlives a single Options
// object, so tests that need another load build a fresh one: Init loads only once per object. The
// fixture's own options has its mixer attached but is not yet initialized.
class OptionsTest : public ::testing::Test {
 protected:
  OptionsTest() {
    // A name no language has, so a test that later finds a real language knows Init or
    // ChangeLanguage set it.
    localization().setCurrentLanguage("none yet");
    localization().setDeviceLanguage("English (United States)");
    options.mixer = &mixer;
  }
  float masterVolume() const {
    // A marker outside the expected results: if the mixer does not fill in the parameter, 12345
    // comes back and the comparison fails.
    float v = 12345;
    mixer.getFloat("masterVolume", v);
    return v;
  }
  TestRuntime rt;
  AudioMixer mixer;
  Options options;
};

// Each row simulates a first run by emptying the store and loading a new Options under another
// device language.
TEST_F(OptionsTest, FirstRunWritesTheDefaultsAndTheDetectedLanguage) {
  struct Case {
    const char* device;
    int index;
    const char* language;
  };
  // The index is the language's row number, and that number is what gets stored. A device name
  // matches when it contains a row's name, so "Portuguese (Brazil)" gives 6 just as "Portuguese"
  // does, and a name without a match gives row 0, English.
  const Case cases[] = {
      {"Portuguese (Brazil)", 6, "Portuguese"},
      {"Portuguese", 6, "Portuguese"},
      {"Turkish", 0, "English"},  // never detected
      {"Catalan", 2, "Catalan"},
      {"Spanish (Catalan)", 1, "Spanish"},  // the first row that matches wins
      {"Chinese (Taiwan)", 9, "Chinese"},
      {"Korean", 10, "Korean"},
      {"portuguese", 0, "English"},  // case-sensitive
      {"", 0, "English"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    // Without this the second row would find the language and settings the first one wrote, and
    // nothing would be detected.
    for (const char* k : {"vibration", "leftHandedMode", "relocation", "opacity", "cameraShake", "volume", "language"})
      settingsStore().deleteKey(k);
    localization().setDeviceLanguage(c.device);
    Options fresh;
    fresh.mixer = &mixer;
    // Starts opposite to the first-run value, so the check for true below proves that Init
    // overwrote the field.
    fresh.vibration = false;  // what the asset held before Init
    fresh.Init();
    SettingsStore& s = settingsStore();
    // The fallback of -1 differs from every value expected here, so a key that was never written
    // cannot pass as a stored 0 or 1.
    EXPECT_EQ(s.getInt("language", -1), c.index);
    EXPECT_EQ(fresh.language, c.index);
    EXPECT_EQ(localization().currentLanguage(), c.language);
    EXPECT_EQ(s.getInt("vibration", -1), 1);
    EXPECT_EQ(s.getInt("leftHandedMode", -1), 0);
    EXPECT_EQ(s.getInt("relocation", -1), 0);
    EXPECT_EQ(s.getFloat("opacity", -1), 1.0f);
    EXPECT_EQ(s.getInt("cameraShake", -1), 1);
    EXPECT_EQ(s.getFloat("volume", -1), 1.0f);
    EXPECT_TRUE(fresh.vibration);
    // Full volume is 0 dB, since 20 * ln(1) = 0.
    EXPECT_EQ(masterVolume(), 0.0f);
  }
}

TEST_F(OptionsTest, InitFiresTheThreeListsOnceInOrderAndOnlyOnce) {
  std::vector<std::string> fired;
  // The listeners read the fields while firing, so the recorded text shows both the order and what
  // a listener can see at that moment.
  options.leftHandedModeChanged.add([&] { fired.push_back("leftHanded " + std::to_string(options.leftHandedMode)); });
  options.relocateChanged.add([&] { fired.push_back("relocate " + std::to_string(options.relocation)); });
  options.opacityChanged.add([&] { fired.push_back("opacity " + std::to_string(options.opacity)); });
  // Relocation is left out of the store, so its entry below shows the default 0 beside two loaded
  // values.
  settingsStore().setInt("leftHandedMode", 1);
  settingsStore().setFloat("opacity", 0.4f);

  options.Init();
  // Listeners see the loaded values, written before they fire.
  EXPECT_EQ(fired, (std::vector<std::string>{"leftHanded 1", "relocate 0", "opacity 0.400000"}));

  // Changes the store behind the object's back: a second load would turn the field false and add
  // three more entries.
  settingsStore().setInt("leftHandedMode", 0);
  options.Init();
  EXPECT_EQ(fired.size(), 3u);
  EXPECT_TRUE(options.leftHandedMode) << "a second Init reads nothing";
}

// Out-of-range numbers are not corrected on loading. Booleans are the exception in what is stored:
// 2 reads as false and is then written back as 0.
TEST_F(OptionsTest, StoredValuesAreReadAsStored) {
  SettingsStore& s = settingsStore();
  s.setInt("vibration", 2);  // only 1 is true
  s.setInt("cameraShake", -1);
  s.setInt("relocation", 1);
  s.setFloat("volume", 0.5f);
  s.setFloat("opacity", 7.5f);  // nothing is clamped
  s.setInt("language", 42);
  options.Init();
  EXPECT_FALSE(options.vibration);
  EXPECT_EQ(s.getInt("vibration"), 0) << "Init writes the value it read back";
  EXPECT_FALSE(options.cameraShake);
  EXPECT_EQ(s.getInt("cameraShake"), 0);
  EXPECT_TRUE(options.relocation);
  EXPECT_EQ(options.opacity, 7.5f);
  // The mixer receives 20 times the natural logarithm of the volume: 20 * ln(0.5) = -13.8629436.
  EXPECT_NEAR(masterVolume(), -13.8629436f, 1e-5);
  EXPECT_EQ(options.language, 42);
  EXPECT_EQ(s.getInt("language"), 42);
  // Row 42 does not exist, so the game shows English while the field and the store both keep 42.
  EXPECT_EQ(localization().currentLanguage(), "English");
}

// A stored value of another kind than the setting's (a file edited by hand, or written by another
// version) converts when it can; otherwise the setting takes its first-run value for the run, the
// stored value stays as it was and one line says so. It used to read as 0 and be written back:
// a muted game, vibration off.
TEST_F(OptionsTest, StoredValuesOfAnotherKindConvertOrAreKept) {
  using V = SettingsStore::Value;
  struct Case {
    const char* key;
    V stored;
    float read;  // the field after Init (booleans as 0 or 1)
    // True when the value cannot be converted: the field takes its first-run value, one line is
    // logged and the store is not touched.
    bool refused;
  };
  // Text may have spaces around the number, but it must be a number that fits: "1e999" overflows a
  // float and is refused. Integer and boolean settings accept a float only when it is whole, so
  // 1.0 converts and 0.5 does not.
  const Case cases[] = {
      {"volume", V{1}, 1, false},  // an int where a float belongs
      {"volume", V{std::string("0.3")}, 0.3f, false},
      {"volume", V{std::string(" 0.25 ")}, 0.25f, false},
      {"volume", V{std::string("loud")}, 1, true},  // the first-run value, not 0
      {"volume", V{std::string("1e999")}, 1, true},
      {"opacity", V{0}, 0, false},
      {"opacity", V{std::string("")}, 1, true},
      {"vibration", V{std::string("1")}, 1, false},
      {"vibration", V{1.0f}, 1, false},
      {"vibration", V{0.5f}, 1, true},  // not a whole number: on, as on a first run
      {"vibration", V{std::string("yes")}, 1, true},
      {"cameraShake", V{std::string("0")}, 0, false},
      {"leftHandedMode", V{std::string("true")}, 0, true},
      {"relocation", V{1.0f}, 1, false},
      {"language", V{std::string("3")}, 3, false},
      {"language", V{2.0f}, 2, false},
      {"language", V{std::string("German")}, 0, true},  // detected: English
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.key << " "
                                      << std::visit(
                                             [](const auto& v) {
                                               std::ostringstream o;
                                               o << v;
                                               return o.str();
                                             },
                                             c.stored));
    for (const char* k : {"vibration", "leftHandedMode", "relocation", "opacity", "cameraShake", "volume", "language"})
      settingsStore().deleteKey(k);
    // Stores the value through the setter of its own kind, so Init meets exactly the mismatch the
    // row describes. The branches must be if constexpr, because each setter accepts only some of
    // the kinds and the others would not compile.
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, int>)
            settingsStore().setInt(c.key, v);
          else if constexpr (std::is_same_v<T, float>)
            settingsStore().setFloat(c.key, v);
          else
            settingsStore().setString(c.key, v);
        },
        c.stored);
    Options fresh;
    fresh.mixer = &mixer;
    // Created just before Init and anew for each row, so the line count covers this one load.
    engine::LogCapture log;
    fresh.Init();
    const std::string key = c.key;
    // The last branch stands for relocation, so a row with a new key needs its own branch or it
    // would silently check the wrong field.
    const float read = key == "volume"           ? fresh.volume
                       : key == "opacity"        ? fresh.opacity
                       : key == "language"       ? static_cast<float>(fresh.language)
                       : key == "vibration"      ? fresh.vibration
                       : key == "cameraShake"    ? fresh.cameraShake
                       : key == "leftHandedMode" ? fresh.leftHandedMode
                                                 : fresh.relocation;
    EXPECT_FLOAT_EQ(read, c.read);
    EXPECT_EQ(log.lines().size(), c.refused ? 1u : 0u);
    if (c.refused) {
      // The variants compare by kind as well as by value, so this also fails if the text were
      // replaced by a number.
      EXPECT_EQ(settingsStore().values().at(c.key), c.stored) << "the stored value is left alone";
      EXPECT_NE(log.lines()[0].find(c.key), std::string::npos);
    } else {
      // The kind alone makes the difference here: an int 1 stored for volume comes back as a float
      // 1, which is unequal as a variant.
      EXPECT_NE(settingsStore().values().at(c.key), c.stored) << "written back as the setting's own kind";
    }
  }
  // Once loaded, a change by the player is stored as usual.
  Options fresh;
  fresh.mixer = &mixer;
  // Init refuses this text and leaves it in place, so the float found at the end can only come
  // from ChangeVolume.
  settingsStore().setString("volume", "loud");
  fresh.Init();
  fresh.ChangeVolume(0.5f);
  EXPECT_EQ(settingsStore().getFloat("volume"), 0.5f);
}

TEST_F(OptionsTest, ChangesWriteAtOnceAndFireAfterTheWrite) {
  // Runs before the listener is added, so the firing inside Init is not counted.
  options.Init();
  int opacityFired = 0;
  float storedWhenFired = -1;
  options.opacityChanged.add([&] {
    ++opacityFired;
    // Reads the store from inside the callback, which yields the new value only if the write came
    // first.
    storedWhenFired = settingsStore().getFloat("opacity");
  });
  options.ChangeOpacity(1.0f);  // the same value still writes and fires
  options.ChangeOpacity(0.3f);
  EXPECT_EQ(opacityFired, 2);
  EXPECT_EQ(storedWhenFired, 0.3f);

  options.ChangeLanguage(11);
  EXPECT_EQ(localization().currentLanguage(), "Turkish");
  EXPECT_EQ(settingsStore().getInt("language"), 11);
  // An index outside the table selects English but is stored as given.
  options.ChangeLanguage(-1);
  EXPECT_EQ(localization().currentLanguage(), "English");
  EXPECT_EQ(settingsStore().getInt("language"), -1);

  struct Volume {
    float v;
    float dB;
  };
  // With the natural logarithm each halving takes off another 13.8629436, so a quarter gives
  // -27.7258872.
  for (const Volume& c : {Volume{1, 0}, Volume{0.5f, -13.8629436f}, Volume{0.25f, -27.7258872f}}) {
    options.ChangeVolume(c.v);
    EXPECT_NEAR(masterVolume(), c.dB, 1e-5) << c.v;
    EXPECT_EQ(settingsStore().getFloat("volume"), c.v);
  }
  // The logarithm of 0 is minus infinity, and it reaches the mixer unclamped.
  options.ChangeVolume(0);
  EXPECT_TRUE(std::isinf(masterVolume()) && masterVolume() < 0);
  EXPECT_EQ(options.volume, 0.0f);

  // All four switches move away from their first-run values, so neither the store checks nor the
  // next run can pass on defaults.
  options.ChangeVibration(false);
  options.ChangeCameraShake(false);
  options.ChangeRelocation(true);
  options.ChangeLeftHandedMode(true);
  EXPECT_EQ(settingsStore().getInt("vibration", -1), 0);
  EXPECT_EQ(settingsStore().getInt("cameraShake", -1), 0);
  EXPECT_EQ(settingsStore().getInt("relocation", -1), 1);
  EXPECT_EQ(settingsStore().getInt("leftHandedMode", -1), 1);

  // The next run reads what this one wrote.
  Options nextRun;
  nextRun.mixer = &mixer;
  nextRun.Init();
  EXPECT_FALSE(nextRun.vibration);
  EXPECT_TRUE(nextRun.leftHandedMode);
  EXPECT_EQ(nextRun.opacity, 0.3f);
  // A stored -1 counts as a choice already made, so the language is not detected again.
  EXPECT_EQ(nextRun.language, -1);
}

TEST_F(OptionsTest, AnAssetWithoutItsMixerStillKeepsTheVolume) {
  options.mixer = nullptr;
  // Captures from before Init, since both Init and ChangeVolume apply the volume: the missing
  // mixer is reported once for the two calls together.
  engine::LogCapture log;
  options.Init();
  options.ChangeVolume(0.5f);
  EXPECT_EQ(settingsStore().getFloat("volume"), 0.5f);
  EXPECT_EQ(log.lines().size(), 1u);
}

// Loads the options from the game's real content instead of a hand-built object, so it fails if
// the asset loses its type, its mixer or the mixer's masterVolume parameter.
TEST(OptionsContent, TheGameAssetLoadsWithItsMixer) {
  TestRuntime rt;
  engine::ContentLoader content(TARVOK_SOURCE_CONTENT);
  auto* options = dynamic_cast<Options*>(content.asset("assets/options"));
  // The cast gives null for a missing asset or another type, and the test must stop here because
  // the pointer is used next.
  ASSERT_NE(options, nullptr);
  ASSERT_NE(options->mixer, nullptr);
  options->Init();
  options->ChangeVolume(0.5f);
  float db = 0;
  ASSERT_TRUE(options->mixer->getFloat("masterVolume", db));
  EXPECT_NEAR(db, -13.8629436f, 1e-5);
}

}  // namespace
}  // namespace tarvok::testing
