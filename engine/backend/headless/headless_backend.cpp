/*
 * Turns the fingers queued since the last poll into pointer events, in arrival order, with ids
 * handed out by ids_. A finger given a negative id is dropped, though touchScreen is still set.
 */
#include "engine/backend/headless/headless_backend.h"

namespace tarvok::engine {

bool HeadlessBackend::poll(InputState& input) {
  for (const FingerEvent& f : fingers_) {
    input.touchScreen = true;
    int id = -1;
    switch (f.kind) {
      case PointerEvent::Kind::Down:
        id = ids_.down(0, f.finger);
        break;
      case PointerEvent::Kind::Move:
        id = ids_.find(0, f.finger);
        break;
      case PointerEvent::Kind::Up:
        id = ids_.up(0, f.finger);
        break;
    }
    if (id >= 0) input.pointerEvents.push_back({f.kind, f.position, id});
  }
  fingers_.clear();
  return true;
}

}  // namespace tarvok::engine
