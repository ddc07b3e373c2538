#pragma once
// The player's settings: seven persisted choices loaded once per run from the settings store,
// each change written back at once; two run-only values handed from scene to scene; and the
// callback lists through which the touch controls hear about the changes that concern them.

#include <set>
#include <string>
#include <string_view>

#include "platform/audio.h"
#include "platform/callback_list.h"
#include "platform/registry.h"

namespace tarvok {

class Options : public SharedAsset {
 public:
  bool vibration = true;
  bool cameraShake = true;
  AudioMixer* mixer = nullptr;
  float savedTime = 0;
  float volume = 1;
  int language = 0;
  bool leftHandedMode = false;
  bool relocation = false;
  float opacity = 1;
  bool skipToLevels = false;
  CallbackList leftHandedModeChanged;
  CallbackList opacityChanged;
  CallbackList relocateChanged;

  static void describe(TypeBuilder<Options>& t);

  // Loads the persisted settings; only the first call of a run does anything.
  void Init();
  void ChangeVibration(bool newValue);
  void ChangeLeftHandedMode(bool newValue);
  void ChangeRelocation(bool newValue);
  void ChangeOpacity(float newValue);
  void ChangeCameraShake(bool newValue);
  void ChangeVolume(float newValue);
  void ChangeLanguage(int newValue);
  void ResetTime() { savedTime = 0; }
  void SaveTime(float newTime) { savedTime = newTime; }

  // The language handed to the localization service for a stored index ("English" outside 0..11).
  static std::string_view LanguageName(int index);
  // The index detected for a device language name on first run.
  static int DetectLanguage(std::string_view deviceLanguage);

 private:
  // Writes a setting, unless Init found its stored value unreadable and keeps it as it is.
  void store(std::string_view key, int value);
  void store(std::string_view key, float value);

  bool init = false;
  bool warnedNoMixer_ = false;
  std::set<std::string, std::less<>> keepStored_;
};

}  // namespace tarvok
