#pragma once
// Removes its object a fixed time after it started: one-shot effects such as the dust burst of
// the hero's landing.

#include "platform/host.h"
#include "platform/registry.h"

namespace tarvok {

class TimedDestroy : public Component {
 public:
  float delay = 1;  // scaled seconds

  static void describe(TypeBuilder<TimedDestroy>& t) { TARVOK_FIELDS(t, delay); }

 protected:
  void onStart() override { destroy(object(), delay); }
};

}  // namespace tarvok
