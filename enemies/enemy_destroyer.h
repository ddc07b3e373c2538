#pragma once
// A trigger area that removes the spawners it meets, with any enemy a spawner holds as its
// child: what the camera leaves behind goes, and scores nothing. Spawners have no body of their
// own, so the destroyer's object carries one (a dynamic body without gravity, moved by whatever
// it hangs from, the camera for instance).

#include "platform/host.h"
#include "platform/physics.h"
#include "platform/registry.h"

namespace tarvok {

class EnemyDestroyer : public Component {
 public:
  static void describe(TypeBuilder<EnemyDestroyer>&) {}

 protected:
  void onTriggerEnter(Collider& other) override;
};

}  // namespace tarvok
