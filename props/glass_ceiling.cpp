/*
 * Steps one index through a list of sprites, with shots and landings both ending in TakeDamage.
 * Creation fetches the box collider and draws the state `pointer` starts at.
 */
#include "props/glass_ceiling.h"

#include <cmath>

#include "core/audio_manager.h"
#include "player/bullet.h"
#include "player/cartridge.h"
#include "player/player_controller.h"
#include "props/prop_contacts.h"

namespace tarvok {

void GlassCeiling::describe(TypeBuilder<GlassCeiling>& t) {
  TARVOK_FIELDS(t, states, mySpriteRenderer, previousSound, breakSound, particles, pointer);
}

void GlassCeiling::onCreate() {
  myBoxCollider2D = getComponent<BoxCollider>();
  Show();
}

void GlassCeiling::Show() {
  // An empty list or an index outside it leaves the sprite unchanged.
  if (mySpriteRenderer && pointer >= 0 && static_cast<std::size_t>(pointer) < states.size())
    mySpriteRenderer->sprite = states[static_cast<std::size_t>(pointer)];
}

void GlassCeiling::TakeDamage() {
  ++pointer;
  AudioManager* audio = AudioManager::Instance();
  // With three states and pointer at 0, the first hit makes it 1 and plays previousSound; the
  // second makes it 2, equal to 3 - 1, and breaks the pane.
  if (pointer == static_cast<int>(states.size()) - 1) {
    if (particles) particles->play();
    if (myBoxCollider2D) myBoxCollider2D->setEnabled(false);
    if (audio && breakSound) audio->PlaySFX(breakSound);
  } else if (audio) {
    audio->PlaySFX(previousSound);
  }
  Show();
}

void GlassCeiling::onTriggerEnter(Collider& other) {
  if (other.object().getComponent<Bullet>()) TakeDamage();
}

void GlassCeiling::onCollisionBegin(const Collision& collision) {
  if (!LandedOnTop(collision)) return;
  if (collision.object().getComponent<PlayerController>()) TakeDamage();
  if (Cartridge* casing = collision.object().getComponent<Cartridge>()) casing->ChangeDestroyCollider(false);
}

}  // namespace tarvok
