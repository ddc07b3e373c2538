#include "core/options.h"

#include <array>
#include <cmath>

#include "platform/localization.h"
#include "platform/log.h"
#include "platform/store.h"

namespace tarvok {

namespace {

constexpr std::array<std::string_view, 12> kLanguageNames = {
    "English",    "Spanish", "Catalan",  "German",  "Italian", "French",
    "Portuguese", "Russian", "Japanese", "Chinese", "Korean",  "Turkish",
};

// Booleans are stored as 1 and 0 and read back as true only for 1.
int stored(bool v) { return v ? 1 : 0; }

}  // namespace

void Options::describe(TypeBuilder<Options>& t) {
  TARVOK_FIELDS(t, vibration, cameraShake, mixer, savedTime, volume, language, leftHandedMode, relocation, opacity,
                skipToLevels);
  TARVOK_METHODS(t, Init, ResetTime);
}

std::string_view Options::LanguageName(int index) {
  return index >= 0 && index < static_cast<int>(kLanguageNames.size()) ? kLanguageNames[static_cast<std::size_t>(index)]
                                                                       : kLanguageNames[0];
}

int Options::DetectLanguage(std::string_view deviceLanguage) {
  // Rows 1 to 10 in order; Turkish is only ever chosen on the settings screen.
  for (int i = 1; i <= 10; ++i) {
    if (deviceLanguage.find(kLanguageNames[static_cast<std::size_t>(i)]) != std::string_view::npos) return i;
  }
  return 0;
}

void Options::Init() {
  if (init) return;
  SettingsStore& store = settingsStore();
  auto loadInt = [&](std::string_view key, int firstRun) {
    if (!store.hasKey(key)) store.setInt(key, firstRun);
    return store.getInt(key);
  };
  auto loadFloat = [&](std::string_view key, float firstRun) {
    if (!store.hasKey(key)) store.setFloat(key, firstRun);
    return store.getFloat(key);
  };
  ChangeVibration(loadInt("vibration", 1) == 1);
  ChangeLeftHandedMode(loadInt("leftHandedMode", 0) == 1);
  ChangeRelocation(loadInt("relocation", 0) == 1);
  ChangeOpacity(loadFloat("opacity", 1.0f));
  ChangeCameraShake(loadInt("cameraShake", 1) == 1);
  ChangeVolume(loadFloat("volume", 1.0f));
  if (!store.hasKey("language")) store.setInt("language", DetectLanguage(localization().deviceLanguage()));
  ChangeLanguage(store.getInt("language"));
  init = true;
}

void Options::ChangeVibration(bool newValue) {
  vibration = newValue;
  settingsStore().setInt("vibration", stored(newValue));
}

void Options::ChangeLeftHandedMode(bool newValue) {
  leftHandedMode = newValue;
  settingsStore().setInt("leftHandedMode", stored(newValue));
  leftHandedModeChanged.invoke();
}

void Options::ChangeRelocation(bool newValue) {
  relocation = newValue;
  settingsStore().setInt("relocation", stored(newValue));
  relocateChanged.invoke();
}

void Options::ChangeOpacity(float newValue) {
  opacity = newValue;
  settingsStore().setFloat("opacity", newValue);
  opacityChanged.invoke();
}

void Options::ChangeCameraShake(bool newValue) {
  cameraShake = newValue;
  settingsStore().setInt("cameraShake", stored(newValue));
}

void Options::ChangeVolume(float newValue) {
  // Decibels: 1 is unchanged, 0 gives negative infinity (silence).
  if (mixer) {
    mixer->setFloat("masterVolume", 20.0f * std::log(newValue));
  } else if (!warnedNoMixer_) {
    // An asset without its mixer still keeps and stores the volume; only nothing is heard of it.
    logError("options", "the settings asset {} has no mixer; the master volume is stored but not applied",
             assetPath().empty() ? "Options" : assetPath());
    warnedNoMixer_ = true;
  }
  volume = newValue;
  settingsStore().setFloat("volume", newValue);
}

void Options::ChangeLanguage(int newValue) {
  language = newValue;
  localization().setCurrentLanguage(LanguageName(newValue));
  settingsStore().setInt("language", newValue);
}

}  // namespace tarvok
