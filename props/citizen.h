#pragma once
// A citizen standing in the street in one of five looks (three women, two men). The hero touching
// one captures it: its collider goes off, "Capture" plays, it leaves the hero's list of
// interactables (type 3) and cheers; the "Capture" animation then awards its points (ShowPoints)
// and removes it (Destroy).

#include <vector>

#include "core/int_variable.h"
#include "platform/audio.h"
#include "platform/host.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "props/elements_near.h"

namespace tarvok {

class Citizen : public Component {
 public:
  AudioClipRef commonSound;
  std::vector<AudioClipRef> maleSounds;
  std::vector<AudioClipRef> femaleSounds;
  int points = 0;
  Ref<Label> pointsText;
  IntVariable* score = nullptr;
  NearRecord near;
  bool male = false;

  static void describe(TypeBuilder<Citizen>& t);

  // The look for a draw in 0..499: its animator state, and whether it is a man.
  struct Look {
    const char* state;
    bool male;
  };
  static Look LookFor(int draw);

  // Bound to the "Capture" animation: the points, then the removal at its end.
  void ShowPoints();
  void Destroy();

 protected:
  void onStart() override;
  void onTriggerEnter(Collider& other) override;
  void onDestroy() override { near.remove(); }
};

}  // namespace tarvok
