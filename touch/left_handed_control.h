#pragma once
// Mirrors groups of touch controls left to right for left-handed play, following the setting.

#include <vector>

#include "core/options.h"
#include "platform/host.h"
#include "platform/registry.h"

namespace tarvok {

class LeftHandedControl : public Component {
 public:
  Options* options = nullptr;
  std::vector<Ref<Transform>> gosToFlip;

  // Turns every group half round about y with left-handed mode on, back to no turn with it off.
  void Flip();

  static void describe(TypeBuilder<LeftHandedControl>& t);

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  CallbackList::Id listener_ = 0;
  Options* listenedTo_ = nullptr;
};

}  // namespace tarvok
