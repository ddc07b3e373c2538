#pragma once
// The prizes of a box: a heart (one more life) and a shield. Each shows itself on the hero's list
// of interactables once it is out (heart type 1, shield type 2) and is taken only by a hero who
// can use it; a refused pickup stays where it is and reacts again on the hero's next entry.

#include "platform/audio.h"
#include "platform/host.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "props/elements_near.h"

namespace tarvok {

class PlayerController;

class Pickup : public Component {
 public:
  AudioClipRef sound;
  NearRecord near;

 protected:
  explicit Pickup(int type) : type_(type) {}
  // Whether the hero took it.
  virtual bool Give(PlayerController& hero) = 0;
  void onStart() override { near.add(transform(), type_); }
  void onTriggerEnter(Collider& other) override;
  void onDestroy() override { near.remove(); }

 private:
  int type_;
};

class Heart : public Pickup {
 public:
  Heart() : Pickup(1) {}
  static void describe(TypeBuilder<Heart>& t) { t.field("sound", static_cast<AudioClipRef Heart::*>(&Heart::sound)); }

 protected:
  bool Give(PlayerController& hero) override;
};

class Shield : public Pickup {
 public:
  Shield() : Pickup(2) {}
  static void describe(TypeBuilder<Shield>& t) {
    t.field("sound", static_cast<AudioClipRef Shield::*>(&Shield::sound));
  }

 protected:
  bool Give(PlayerController& hero) override;
};

}  // namespace tarvok
