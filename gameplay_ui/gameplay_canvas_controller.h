#pragma once
// The in-level HUD: hearts for the lives, a portrait that follows them, the level time, the score,
// and the points that unlock the next level; it slides away around scripted sequences.

#include <functional>
#include <string>
#include <vector>

#include "core/int_variable.h"
#include "core/levels_info.h"
#include "core/options.h"
#include "platform/audio.h"
#include "platform/registry.h"
#include "platform/sprites.h"
#include "platform/text.h"
#include "platform/tween.h"
#include "platform/ui.h"

namespace tarvok {

class GameplayCanvasController : public Component {
 public:
  Ref<RectTransform> background;
  TemplateRef heart;
  IntVariable* lives = nullptr;
  IntVariable* maxLives = nullptr;
  std::vector<Ref<SceneObject>> hearts;
  int prevLives = 0;
  Ref<Label> textTime;
  Ref<Label> textPoints;
  Ref<Image> lockImage;
  Ref<Label> pointToUnlock;
  Options* options = nullptr;
  Ref<Image> character;
  SpriteRef tarvokHurt;
  std::vector<SpriteRef> tarvokSprites;
  Ref<RectTransform> leftPart;
  Ref<RectTransform> rightPart;
  Ref<RectTransform> fight;
  Ref<SceneObject> fightGO;
  AudioClipRef fightSound;
  IntVariable* score = nullptr;
  LevelsInfo* levelsInfo = nullptr;
  int savedScore = 0;
  Sequence textSequence;
  bool launchedNewLevel = false;

  void StartSecuence();
  void EndSecuence(std::function<void()> action, bool withShake, bool resetTime);
  void HurtImage();
  void SetCharacterImage();
  static std::string FormatTime(float time);
  // Seven digits at least, zero-padded: 42 -> "0000042".
  static std::string Padded(int value);

  static void describe(TypeBuilder<GameplayCanvasController>& t);

 protected:
  void onStart() override;
  void frameTick() override;

 private:
  bool onLastLevel() const;
  void closeSequence(const std::function<void()>& action);
};

}  // namespace tarvok
