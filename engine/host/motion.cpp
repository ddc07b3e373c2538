/*
 * Keeps a list of transforms that moved during fixed steps and shows them between their last two
 * stepped poses. beginStep and endStep bracket a step and refresh the two poses, note adds a
 * transform at its first change, and endStep drops those that stood still. For drawing,
 * placeForDrawing moves the records to blended poses and restoreStepped puts the saved ones back;
 * the record list must not change between those two calls.
 */
#include "engine/host/motion.h"

#include <algorithm>

#include "engine/host/host_access.h"

namespace tarvok::engine {

MotionSmoothing::Pose MotionSmoothing::read(const Transform& t) {
  return {t.localPosition(), t.localRotation(), t.localScale(), t.parent()};
}

void MotionSmoothing::write(Transform& t, const Pose& p) {
  HostAccess::placeQuietly(t, p.position, p.rotation, p.scale);
}

void MotionSmoothing::beginStep() {
  inStep_ = true;
  for (Record& r : records_) r.previous = read(*r.transform);
  HostAccess::recordMoves(true);
}

void MotionSmoothing::endStep() {
  HostAccess::recordMoves(false);
  inStep_ = false;
  for (std::size_t i = 0; i < records_.size();) {
    Record& r = records_[i];
    r.last = read(*r.transform);
    if (r.last == r.previous) {
      // drop() moves the last record into slot i, so i stays put and that record is looked at
      // next.
      drop(i);  // it stood still through this step: drawn where it is until it moves again
      continue;
    }
    ++i;
  }
}

void MotionSmoothing::note(Transform& t) {
  // The moving flag on the transform stands for having a record, which spares a search of the list
  // and prevents duplicates.
  if (!inStep_ || HostAccess::moving(t)) return;
  HostAccess::setMoving(t, true);
  Record r;
  r.transform = &t;
  r.previous = read(t);
  r.last = r.previous;
  records_.push_back(r);
}

void MotionSmoothing::forget(Transform& t) {
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].transform != &t) continue;
    drop(i);
    return;
  }
}

// Swap and pop, so record order is not kept. The transform must still be alive, as its flag is
// cleared here.
void MotionSmoothing::drop(std::size_t i) {
  HostAccess::setMoving(*records_[i].transform, false);
  records_[i] = records_.back();
  records_.pop_back();
}

void MotionSmoothing::placeForDrawing(float fraction) {
  placed_ = 0;
  const float f = std::clamp(fraction, 0.0f, 1.0f);
  for (std::size_t i = 0; i < records_.size(); ++i) {
    Record& r = records_[i];
    Transform& t = *r.transform;
    const Pose now = read(t);
    // Changed since its last step (by a frame tick, a tween, a routine, a new parent): as it is.
    if (!(now == r.last) || r.previous.parent != r.last.parent) continue;
    Pose drawn = r.last;
    const Vec3 move = r.last.position - r.previous.position;
    // For example, x going from 1 to 1.5 with f = 0.4 is drawn at 1.2. A move of 3 exceeds kJump
    // and keeps the last position, while rotation and scale are still blended.
    if (glm::dot(move, move) <= kJump * kJump) drawn.position = r.previous.position + move * f;
    if (r.previous.rotation != r.last.rotation) {
      // The shorter way round.
      const Quat from = glm::dot(r.previous.rotation, r.last.rotation) < 0 ? -r.previous.rotation : r.previous.rotation;
      drawn.rotation = glm::normalize(glm::slerp(from, r.last.rotation, f));
    }
    if (r.previous.scale != r.last.scale) drawn.scale = r.previous.scale + (r.last.scale - r.previous.scale) * f;
    if (drawn == now) continue;
    r.stepped = now;
    write(t, drawn);
    // Placed records go first, so that restoring walks only those.
    std::swap(records_[i], records_[placed_]);
    ++placed_;
  }
}

void MotionSmoothing::restoreStepped() {
  for (std::size_t i = 0; i < placed_; ++i) write(*records_[i].transform, records_[i].stepped);
  placed_ = 0;
}

}  // namespace tarvok::engine
