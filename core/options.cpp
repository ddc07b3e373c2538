#include "core/options.h"

#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "platform/localization.h"
#include "platform/log.h"
#include "platform/parse.h"
#include "platform/store.h"

namespace tarvok {

namespace {

constexpr std::array<std::string_view, 12> kLanguageNames = {
    "English",    "Spanish", "Catalan",  "German",  "Italian", "French",
    "Portuguese", "Russian", "Japanese", "Chinese", "Korean",  "Turkish",
};

// Booleans are stored as 1 and 0 and read back as true only for 1.
int stored(bool v) { return v ? 1 : 0; }

// A stored value as a number, whatever kind it was stored as: 1, 0.3, "0.3", " 1 ".
std::optional<double> storedNumber(const SettingsStore::Value& v) {
  if (const int* i = std::get_if<int>(&v)) return *i;
  if (const float* f = std::get_if<float>(&v)) return *f;
  std::string_view text = std::get<std::string>(v);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return parseDecimal(text);
}

std::string shownValue(const SettingsStore::Value& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::string>)
          return "\"" + printable(x, 40) + "\"";
        else
          return fmt::format("{}", x);
      },
      v);
}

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
  SettingsStore& settings = settingsStore();
  // A stored value of another kind converts when it can (an int where a float belongs, the text
  // "0.3"); one that cannot gives the first-run value for this run, and the stored value is left
  // as it is rather than overwritten.
  auto refuse = [&](std::string_view key, const SettingsStore::Value& v, const char* wanted, auto firstRun) {
    logWarning("options", "the stored setting \"{}\" holds {}, not {}; using {} for this run and leaving it stored",
               key, shownValue(v), wanted, firstRun);
    keepStored_.emplace(key);
    return firstRun;
  };
  auto loadInt = [&](std::string_view key, int firstRun) {
    const auto it = settings.values().find(key);
    if (it == settings.values().end()) {
      settings.setInt(key, firstRun);
      return firstRun;
    }
    const std::optional<double> v = storedNumber(it->second);
    if (v && *v == std::floor(*v) && *v >= std::numeric_limits<int>::min() && *v <= std::numeric_limits<int>::max())
      return static_cast<int>(*v);
    return refuse(key, it->second, "a whole number", firstRun);
  };
  auto loadFloat = [&](std::string_view key, float firstRun) {
    const auto it = settings.values().find(key);
    if (it == settings.values().end()) {
      settings.setFloat(key, firstRun);
      return firstRun;
    }
    const std::optional<double> v = storedNumber(it->second);
    // Any number a float holds: values outside the sliders' ranges are kept, as the player's.
    if (v && std::abs(*v) <= std::numeric_limits<float>::max()) return static_cast<float>(*v);
    return refuse(key, it->second, "a number", firstRun);
  };
  keepStored_.clear();
  ChangeVibration(loadInt("vibration", 1) == 1);
  ChangeLeftHandedMode(loadInt("leftHandedMode", 0) == 1);
  ChangeRelocation(loadInt("relocation", 0) == 1);
  ChangeOpacity(loadFloat("opacity", 1.0f));
  ChangeCameraShake(loadInt("cameraShake", 1) == 1);
  ChangeVolume(loadFloat("volume", 1.0f));
  if (!settings.hasKey("language")) {
    settings.setInt("language", DetectLanguage(localization().deviceLanguage()));
    ChangeLanguage(settings.getInt("language"));
  } else {
    ChangeLanguage(loadInt("language", DetectLanguage(localization().deviceLanguage())));
  }
  keepStored_.clear();  // from now on every change is the player's, and is stored
  init = true;
}

void Options::store(std::string_view key, int value) {
  if (!keepStored_.contains(key)) settingsStore().setInt(key, value);
}

void Options::store(std::string_view key, float value) {
  if (!keepStored_.contains(key)) settingsStore().setFloat(key, value);
}

void Options::ChangeVibration(bool newValue) {
  vibration = newValue;
  store("vibration", stored(newValue));
}

void Options::ChangeLeftHandedMode(bool newValue) {
  leftHandedMode = newValue;
  store("leftHandedMode", stored(newValue));
  leftHandedModeChanged.invoke();
}

void Options::ChangeRelocation(bool newValue) {
  relocation = newValue;
  store("relocation", stored(newValue));
  relocateChanged.invoke();
}

void Options::ChangeOpacity(float newValue) {
  opacity = newValue;
  store("opacity", newValue);
  opacityChanged.invoke();
}

void Options::ChangeCameraShake(bool newValue) {
  cameraShake = newValue;
  store("cameraShake", stored(newValue));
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
  store("volume", newValue);
}

void Options::ChangeLanguage(int newValue) {
  language = newValue;
  localization().setCurrentLanguage(LanguageName(newValue));
  store("language", newValue);
}

}  // namespace tarvok
