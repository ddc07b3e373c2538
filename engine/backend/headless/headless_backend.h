#pragma once
// No window, no GL context, no audio device: a fixed frame time, so that a run is reproducible.

#include <vector>

#include "engine/backend/backend.h"

namespace tarvok::engine {

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(float frameTime = 1.0f / 60.0f) : frameTime_(frameTime) {}
  bool headless() const override { return true; }
  // Injected fingers become pointer events, one pointer per finger, as on a touch screen.
  bool poll(InputState& input) override;
  void injectFinger(const FingerEvent& event) override { fingers_.push_back(event); }
  float frameTime() override { return frameTime_; }

 private:
  float frameTime_;
  std::vector<FingerEvent> fingers_;
  FingerIds ids_;
};

}  // namespace tarvok::engine
