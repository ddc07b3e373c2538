#pragma once
// No window, no GL context, no audio device: a fixed frame time, so that a run is reproducible.

#include "engine/backend/backend.h"

namespace tarvok::engine {

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(float frameTime = 1.0f / 60.0f) : frameTime_(frameTime) {}
  bool headless() const override { return true; }
  bool poll(InputState&) override { return true; }
  float frameTime() override { return frameTime_; }

 private:
  float frameTime_;
};

}  // namespace tarvok::engine
