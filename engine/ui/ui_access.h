#pragma once
// The UI system's door into the widgets' private state, and the picture the canvases fill.

#include "platform/ui.h"

namespace tarvok::engine {

class UiAccess {
 public:
  static void applyPending(const RectTransform& r) { r.applyPending(); }
  static MoveDirection& heldDir(UIInputModule& m) { return m.heldDir_; }
  static float& heldTime(UIInputModule& m) { return m.heldTime_; }
  static int& repeats(UIInputModule& m) { return m.repeats_; }
};

// The picture size in pixels (1280x720 without a window).
Vec2 uiPictureSize();
void setUiPictureSize(Vec2 size);

// Every canvas root in drawing order, and the graphics below each in hierarchy order (active ones).
std::vector<Canvas*> canvasesInOrder();
void collectGraphics(const Canvas& canvas, std::vector<Graphic*>& out);
// Places a canvas over the picture (centre, scale) and applies loaded anchored positions.
void placeCanvas(Canvas& canvas);
// The topmost raycast target under a point (picture pixels, origin bottom left), or null.
SceneObject* raycastUi(Vec2 point);

}  // namespace tarvok::engine
