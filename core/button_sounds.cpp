/*
 * Hooks PlaySound to the Button on the same object at creation; each click then looks up the live
 * audio service and does nothing when there is none.
 */
#include "core/button_sounds.h"

#include "core/audio_manager.h"
#include "platform/ui.h"

namespace tarvok {

namespace {
template <class C>
void listenToButton(C& c) {
  if (Button* b = c.template getComponent<Button>())
    b->onClick.add([ref = Ref<C>(&c)] {
      // The Ref is tested at each click, so a click after the component is gone does nothing.
      if (ref) ref->PlaySound();
    });
}
}  // namespace

void SoundOnButton::onCreate() { listenToButton(*this); }
void SoundOnButton::PlaySound() {
  if (AudioManager* a = AudioManager::Instance()) a->PlaySFX(buttonSound);
}
void SoundOnButton::describe(TypeBuilder<SoundOnButton>& t) {
  TARVOK_FIELDS(t, buttonSound);
  TARVOK_METHODS(t, PlaySound);
}

void ButtonChangeMusic::onCreate() { listenToButton(*this); }
void ButtonChangeMusic::PlaySound() {
  if (AudioManager* a = AudioManager::Instance()) a->ChangeMusic(newMusic, true, 0.5f);
}
void ButtonChangeMusic::describe(TypeBuilder<ButtonChangeMusic>& t) {
  TARVOK_FIELDS(t, newMusic);
  TARVOK_METHODS(t, PlaySound);
}

}  // namespace tarvok
