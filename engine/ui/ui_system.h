#pragma once
// The UI system: pointer events reach the widgets in the input step (frame step 1, from the input
// system), typewriters advance (step 6), canvases follow the picture and the input module's
// navigation reaches the widgets (step 7), and the widgets draw in the UI pass.
//
// Every pointer is followed on its own: the mouse (pointer 0) and each finger, so one finger can
// hold a widget while another drags a second one.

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
  void pointer(PointerEvent::Kind kind, Vec2 topLeftPixels, int pointerId = kMousePointer);
  // A frame's pointer events, in order (the input system calls this in frame step 1).
  void routePointers(const std::vector<PointerEvent>& events);
  // The pointers that are down now.
  std::vector<int> pointersDown() const;
  // From now on pointer events come through routePointers, not readInput.
  void takePointersFromInput() { routed_ = true; }

 private:
  // What one pointer is over and what its press went to.
  struct Pointer {
    int id = kMousePointer;
    Ref<SceneObject> enter, press, click, drag;
    Vec2 pressPos{0, 0}, lastPos{0, 0};
    bool held = false;
  };
  void navigation(EventSystem& es);
  void handlePointer(const PointerEvent& e);
  Pointer& pointerState(int id);
  std::vector<PointerEvent> pending_;  // without an input system: handled at step 7
  std::vector<Pointer> pointers_;      // the mouse and the fingers down, few
  float unscaledDt_ = 0;
  bool routed_ = false;
};

}  // namespace tarvok::engine
