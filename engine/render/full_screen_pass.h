#pragma once
// A full-screen pass through one material set in content ("FullScreenPass"): for scenes and
// tests that want a fixed image pass without game code.

#include "platform/image_effect.h"

namespace tarvok::engine {

class FullScreenPass final : public ImageEffect {
 public:
  Material* material = nullptr;
  const Material* passMaterial() const override { return material; }
  static void describe(TypeBuilder<FullScreenPass>& t) { t.field("material", &FullScreenPass::material); }
};

}  // namespace tarvok::engine
