#pragma once
// A shared asset holding one integer (score, lives, startLives, maxLives).

#include "platform/registry.h"

namespace tarvok {

class IntVariable : public SharedAsset {
 public:
  int value = 0;

  static void describe(TypeBuilder<IntVariable>& t) { TARVOK_FIELDS(t, value); }
};

}  // namespace tarvok
