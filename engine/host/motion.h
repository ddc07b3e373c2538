#pragma once
// Smooth drawing of what the fixed steps move. Physics runs at 50 Hz and the picture at the
// display's rate, so an object placed only by the physics step or a physics tick would be drawn in
// uneven steps (and stand still one frame in six at 60 Hz). While the fixed steps run, the first
// change of each transform is recorded with the placement it had before; after each step the new
// placement is read. The drawing stage then shows each recorded transform between its last two
// placements by the share of a step that the clock has carried over, and puts the stepped
// placement back right after: game state, queries and dumps only ever see the stepped placements.

#include <cstddef>
#include <vector>

#include "platform/host.h"

namespace tarvok::engine {

class MotionSmoothing {
 public:
  // A move longer than this in one step is a jump (a respawn, a teleport): drawn at once.
  static constexpr float kJump = 2.0f;

  // Around each fixed step (its physics ticks, the physics step and its contacts).
  void beginStep();
  void endStep();
  // The first change of a transform while the steps run, before the change is made.
  void note(Transform& t);
  // A transform that goes away.
  void forget(Transform& t);

  // Puts every recorded transform at its drawn placement, `fraction` (0..1) of the way from its
  // previous step's placement to its last one. A transform changed since its last step (by a
  // frame tick, a tween, a routine) is drawn where it is. restoreStepped() undoes it exactly.
  void placeForDrawing(float fraction);
  void restoreStepped();

  std::size_t recorded() const { return records_.size(); }

 private:
  struct Pose {
    Vec3 position{0, 0, 0};
    Quat rotation{1, 0, 0, 0};
    Vec3 scale{1, 1, 1};
    const Transform* parent = nullptr;
    bool operator==(const Pose&) const = default;
  };
  struct Record {
    Transform* transform = nullptr;
    Pose previous;  // before the last step
    Pose last;      // after it
    Pose stepped;   // saved while drawn elsewhere
  };
  static Pose read(const Transform& t);
  static void write(Transform& t, const Pose& p);
  void drop(std::size_t i);

  std::vector<Record> records_;
  std::size_t placed_ = 0;  // records moved for drawing, restored in order
  bool inStep_ = false;
};

}  // namespace tarvok::engine
