#pragma once
// Names shared between code, level data and the input map. They are contracts: a level, template
// or input map built for this game uses exactly these strings.

#include "platform/host.h"

namespace tarvok {

// Collision layers (content/layers.json) and tags, resolved to ids on first use:
// other.onLayer(Layers::Floor), object.compareTag(Tags::NoEnemy).
namespace Layers {
inline const LayerName Floor{"Floor"};
inline const LayerName Enemy{"Enemy"};
inline const LayerName Die{"Die"};
inline const LayerName Win{"Win"};
inline const LayerName Player{"Player"};
inline const LayerName Props{"Props"};
}  // namespace Layers

namespace Tags {
inline const TagName NoEnemy{"NoEnemy"};
inline const TagName MainCamera{"MainCamera"};
}  // namespace Tags

// Input player actions.
namespace Actions {
inline constexpr const char* MoveHorizontal = "Move Horizontal";
inline constexpr const char* MoveVertical = "Move Vertical";
inline constexpr const char* Jump = "Jump";
inline constexpr const char* Pause = "Pause";
inline constexpr const char* UIHorizontal = "UIHorizontal";
inline constexpr const char* UIVertical = "UIVertical";
inline constexpr const char* UISubmit = "UISubmit";
inline constexpr const char* UICancel = "UICancel";
}  // namespace Actions

// Touch input registry names fed by the on-screen controls.
namespace TouchNames {
inline constexpr const char* Horizontal = "TouchHorizontal";
inline constexpr const char* Vertical = "TouchVertical";
inline constexpr const char* Submit = "TouchSubmit";
inline constexpr const char* Cancel = "TouchCancel";
// A touch axis counts as pushed only beyond this, strictly.
inline constexpr float AxisThreshold = 0.5f;
}  // namespace TouchNames

}  // namespace tarvok
