#pragma once
// The UI system's door into the widgets' private state, and the picture the canvases fill.

#include "engine/host/roster.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace tarvok::engine {

class UiAccess {
 public:
  static void applyPending(const RectTransform& r) { r.applyPending(); }
  static bool pending(const RectTransform& r) { return r.pending_; }
  static bool& listedPending(RectTransform& r) { return r.listedPending_; }
  static MoveDirection& heldDir(UIInputModule& m) { return m.heldDir_; }
  static float& heldTime(UIInputModule& m) { return m.heldTime_; }
  static int& repeats(UIInputModule& m) { return m.repeats_; }
};

class LeaderboardsScreen;

// The components the UI system serves, each kind in creation order (see engine/host/roster.h).
struct UiRosters {
  Roster<Canvas> canvases;
  Roster<EventSystem> eventSystems;
  Roster<UIInputModule> inputModules;
  Roster<Typewriter> typewriters;
  Roster<Label> labels;
  Roster<LeaderboardsScreen> leaderboardsScreens;
  Roster<HorizontalLayoutGroup> layoutGroups;
  // Rects with an anchored position loaded but not applied yet (see placeCanvas).
  std::vector<RectTransform*> pendingRects;
};
UiRosters& uiRosters();

// The picture size in pixels (1280x720 without a window).
Vec2 uiPictureSize();
void setUiPictureSize(Vec2 size);

// Every canvas root in drawing order, and the graphics below each in hierarchy order (active ones).
// The list is the caller's, refilled (kept for its capacity across frames).
void canvasesInOrder(std::vector<Canvas*>& out);
void collectGraphics(const Canvas& canvas, std::vector<Graphic*>& out);
// Places a canvas over the picture (centre, scale) and applies loaded anchored positions.
void placeCanvas(Canvas& canvas);
// The topmost raycast target under a point (picture pixels, origin bottom left), or null.
SceneObject* raycastUi(Vec2 point);

}  // namespace tarvok::engine
