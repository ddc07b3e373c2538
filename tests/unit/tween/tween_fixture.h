#pragma once
// A tween system of its own, advanced by hand: no runtime, no scene.

#include <gtest/gtest.h>

#include "engine/tween/tween_system.h"

namespace tarvok::testing {

class TweenTest : public ::testing::Test {
 protected:
  // One update of `seconds` at a time scale (scaled tweens see seconds × scale).
  void step(float seconds, int count = 1, float timeScale = 1) {
    for (int i = 0; i < count; ++i) system.animate(seconds * timeScale, seconds);
  }

  engine::TweenSystem system;
};

}  // namespace tarvok::testing
