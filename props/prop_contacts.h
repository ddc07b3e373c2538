#pragma once
// What the props ask of a contact.

#include <cmath>

#include "platform/physics.h"

namespace tarvok {

// The other body came down onto this one from above: the normal reported to this side points
// straight down.
inline bool LandedOnTop(const Collision& c) { return std::fabs(c.normal.y + 1) <= 0.0001f; }

}  // namespace tarvok
