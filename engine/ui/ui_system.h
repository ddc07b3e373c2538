#pragma once
// The UI system: canvases follow the picture, typewriters advance (frame step 6), the input module
// and pointer events reach the widgets (step 7), and the widgets draw in the UI pass.

#include <vector>

#include "engine/host/runtime.h"
#include "engine/input/input_state.h"
#include "platform/ui.h"

namespace tarvok::engine {

class UiDraw;

class UiSystem : public System {
 public:
  void readInput(const InputState& input, float unscaledDeltaTime) override;
  void animate(float deltaTime, float unscaledDeltaTime) override;
  void ui() override;
  void sceneUnloading() override;
  const char* dumpName() const override { return "ui"; }
  Json dump() const override;

  // Draws every canvas, then nothing else; world labels first, below the canvases.
  void drawUi(UiDraw& draw);
  // Pointer events as the backend gives them (picture pixels, origin top left), for tests.
  void pointer(PointerEvent::Kind kind, Vec2 topLeftPixels);

 private:
  void navigation(EventSystem& es);
  void handlePointer(const PointerEvent& e);
  std::vector<PointerEvent> pending_;
  std::vector<PointerEvent> handling_;
  // Kept for their capacity: a frame allocates nothing.
  std::vector<Canvas*> canvases_;
  std::vector<Graphic*> graphics_;
  float unscaledDt_ = 0;
  Ref<SceneObject> enterTarget_, pressTarget_, clickTarget_, dragTarget_;
  Vec2 pressPos_{0, 0}, lastPos_{0, 0};
  bool held_ = false;
};

}  // namespace tarvok::engine
