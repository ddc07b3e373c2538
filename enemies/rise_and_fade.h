#pragma once
// The floating "+N" of a defeated enemy: each time its label is switched on it rises a little
// and fades out.

#include "platform/host.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/tween.h"

namespace tarvok {

class RiseAndFade : public Component {
 public:
  float rise = 0.5f;      // units upward
  float duration = 0.7f;  // seconds, scaled time
  float fadeDelay = 0.3f;

  static void describe(TypeBuilder<RiseAndFade>& t) { TARVOK_FIELDS(t, rise, duration, fadeDelay); }

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  Tween move_, fade_;
  Vec3 start_{0, 0, 0};
  bool moved_ = false;
};

}  // namespace tarvok
