#pragma once
// The full-screen tint of a level's main camera: while a dialogue, the pause, lose or win screen or
// the new-level popup is up, the picture goes through one of four materials whose "_Alpha" fades
// between 0 (no tint) and 1 (full tint) on unscaled time.

#include <cstdint>

#include "platform/image_effect.h"
#include "platform/registry.h"
#include "platform/sprites.h"

namespace tarvok {

class TintImageEffectScript : public ImageEffect {
 public:
  enum class Type : std::int32_t { Dialog = 0, Die = 1, Win = 2, NewLevelUnlocked = 3 };

  Material* material = nullptr;  // Dialog; its shader also decides whether the tint can run
  Material* dieMaterial = nullptr;
  Material* endMaterial = nullptr;
  Material* newLevelMaterial = nullptr;
  static int alpha;  // the "_Alpha" parameter's id
  bool canRun = true;
  Type type = Type::Dialog;

  void SetOn(float fadeTime);
  void SetOff(float fadeTime);
  bool SetOnDie(float fadeTime);
  void SetOffDie();
  void SetOnEnd(float fadeTime);
  void SetOnNewLevel(float fadeTime);
  void SetOffNewLevel(float fadeTime);

  const Material* passMaterial() const override;
  static void describe(TypeBuilder<TintImageEffectScript>& t);

 protected:
  void onCreate() override;

 private:
  Material* materialOf(Type t) const;
  // Fades the material's "_Alpha" to the target on unscaled time; off fades switch the pass off.
  void fade(Type t, float target, float fadeTime, bool disableWhenDone);
  int onRequests_ = 0;  // tints asked for so far
};

template <>
struct EnumNames<TintImageEffectScript::Type> {
  using T = TintImageEffectScript::Type;
  static constexpr std::pair<const char*, T> table[] = {
      {"Dialog", T::Dialog}, {"Die", T::Die}, {"Win", T::Win}, {"NewLevelUnlocked", T::NewLevelUnlocked}};
};

}  // namespace tarvok
