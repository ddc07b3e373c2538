/*
 * Fades tint materials in and out through their "_Alpha" shader property. A set-on call picks the
 * material through type, counts the request, enables the component and fades to 1; a fading
 * set-off goes to 0 and disables the component at the end. canRun, settled once in onCreate, turns
 * the fading calls into no-ops when tinting is impossible.
 */
#include "gameplay_ui/tint_image_effect_script.h"

#include "platform/tween.h"

namespace tarvok {

// Shared by all instances; a negative value means the property id has not been looked up yet.
int TintImageEffectScript::alpha = -1;

void TintImageEffectScript::describe(TypeBuilder<TintImageEffectScript>& t) {
  TARVOK_FIELDS(t, material, dieMaterial, endMaterial, newLevelMaterial);
  TARVOK_STATE(t, canRun, type);
  TARVOK_METHODS(t, SetOffDie);
}

void TintImageEffectScript::onCreate() {
  if (alpha < 0) alpha = shaderPropertyId("_Alpha");
  // An alpha left over from an earlier fade would otherwise show as soon as the pass is enabled.
  for (Material* m : {material, dieMaterial, endMaterial, newLevelMaterial}) {
    if (m) m->setFloat(alpha, 0);
  }
  // Only the dialogue material decides: without it nothing tints, and the lose screen shows its
  // own background instead.
  if (!material || material->shader().empty() || !material->shaderSupported()) canRun = false;
  setEnabled(false);
}

Material* TintImageEffectScript::materialOf(Type t) const {
  switch (t) {
    case Type::Dialog:
      return material;
    case Type::Die:
      return dieMaterial;
    case Type::Win:
      return endMaterial;
    case Type::NewLevelUnlocked:
      return newLevelMaterial;
  }
  return nullptr;
}

const Material* TintImageEffectScript::passMaterial() const { return materialOf(type); }

void TintImageEffectScript::fade(Type t, float target, float fadeTime, bool disableWhenDone) {
  Material* m = materialOf(t);
  if (!m) return;
  // The tween starts from the material's current alpha, so reversing a half-done fade does not
  // jump. It is unscaled because tints also fade while the game is paused.
  Tween tw = tween([m] { return m->getFloat(alpha); }, [m](float v) { m->setFloat(alpha, v); }, target, fadeTime)
                 .setUnscaled()
                 .bindTo(object());
  // A fade-off ends the pass only if no tint was asked for since it began: pausing again while the
  // resume's fade-off still runs keeps the tint under the pause screen.
  if (disableWhenDone) {
    // If a fade-off starts at count 1 and a new set-on raises it to 2, the completion finds 2
    // against 1 and leaves the pass enabled.
    tw.onComplete([this, asked = onRequests_] {
      if (onRequests_ == asked) setEnabled(false);
    });
  }
}

void TintImageEffectScript::SetOn(float fadeTime) {
  if (!canRun) return;
  ++onRequests_;
  type = Type::Dialog;
  setEnabled(true);
  fade(Type::Dialog, 1, fadeTime, false);
}

void TintImageEffectScript::SetOff(float fadeTime) {
  if (!canRun) return;
  type = Type::Dialog;
  fade(Type::Dialog, 0, fadeTime, true);
}

bool TintImageEffectScript::SetOnDie(float fadeTime) {
  if (!canRun) return false;
  ++onRequests_;
  type = Type::Die;
  setEnabled(true);
  fade(Type::Die, 1, fadeTime, false);
  return true;
}

// Ends the pass at once, with no fade.
void TintImageEffectScript::SetOffDie() { setEnabled(false); }

void TintImageEffectScript::SetOnEnd(float fadeTime) {
  if (!canRun) return;
  ++onRequests_;
  type = Type::Win;
  setEnabled(true);
  fade(Type::Win, 1, fadeTime, false);
}

void TintImageEffectScript::SetOnNewLevel(float fadeTime) {
  if (!canRun) return;
  ++onRequests_;
  type = Type::NewLevelUnlocked;
  setEnabled(true);
  fade(Type::NewLevelUnlocked, 1, fadeTime, false);
}

void TintImageEffectScript::SetOffNewLevel(float fadeTime) {
  if (!canRun) return;
  // Chosen again so that the pass uses the material being faded even if another tint took over
  // meanwhile.
  type = Type::NewLevelUnlocked;
  fade(Type::NewLevelUnlocked, 0, fadeTime, true);
}

}  // namespace tarvok
