#pragma once
// Scripted dialogue: a shared asset of entries (a line's term key, a voice, a portrait, a side) and
// the component that plays one in a dialogue box with typewriter text, stopping the hero and
// sending the HUD away, then reminding the player of the points the next level needs.

#include <functional>
#include <string>
#include <vector>

#include "core/levels_info.h"
#include "gameplay_ui/gameplay_canvas_controller.h"
#include "gameplay_ui/tint_image_effect_script.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/sprites.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "player/player_controller.h"

namespace tarvok {

class NarrativeSecuence : public SharedAsset {
 public:
  struct NarrativeInfo {
    std::string text;  // a localization term key
    AudioClipRef audio;
    SpriteRef image;
    bool left = true;
    static void describe(RecordBuilder<NarrativeInfo>& r) { TARVOK_FIELDS(r, text, audio, image, left); }
  };
  std::vector<NarrativeInfo> info;
  static void describe(TypeBuilder<NarrativeSecuence>& t) { TARVOK_FIELDS(t, info); }
};

class NarrativeHandler : public Component {
 public:
  NarrativeSecuence* secuence = nullptr;
  bool startOnAwake = false;
  Ref<RectTransform> boxTransform;
  Ref<Label> text;
  Ref<Typewriter> textTypewriter;
  Ref<RectTransform> textTransform;
  Ref<Image> image;
  Ref<SceneObject> button;
  Ref<RectTransform> buttonRectTransform;
  Ref<PlayerController> playerController;
  Ref<GameplayCanvasController> gameplayCanvasController;
  float delay = 1;
  bool resetTime = true;
  Ref<TintImageEffectScript> tint;
  LevelsInfo* levelsInfo = nullptr;
  Ref<SceneObject> pointsPopup;
  AudioClipRef pointsSound;
  Ref<Label> txtPoints;
  bool started = false;
  int pointer = 0;
  int playerID = 0;
  InputPlayer* player = nullptr;
  std::function<void()> myAction;
  bool textFinished = false;

  void StartSecuence(std::function<void()> action);
  void NextSecuence();
  void EndSecuence();

  static void describe(TypeBuilder<NarrativeHandler>& t);

 protected:
  void onStart() override;
  void frameTick() override;

 private:
  bool pressed(const char* action, const char* touch) const;
  void closePopup();
  void release();
};

}  // namespace tarvok
