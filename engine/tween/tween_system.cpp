/*
 * Advances tweens and sequences held in pooled slots, once per frame from animate. A top-level
 * tween goes through renderTween, which reads its start value on first use, finds its loop and
 * progress and calls the setter; a sequence goes through renderSequence and renderTimeline, which
 * hand local times to its children by the same two render methods. Callbacks may create or kill
 * tweens at nearly any point, so ending one just marks it dead, and collect frees slots once busy_
 * is back to 0. Code that calls out therefore checks the state again afterwards.
 */
#include "engine/tween/tween_system.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace tarvok::engine {

namespace {

TweenSystem* gInstance = nullptr;
// Handles carry this number, which tells slots of one system from equally numbered slots of
// another.
std::uint32_t gNextSerial = 1;

// Where a position falls among the loops: the loop, the progress in it, and whether it is past
// the last one. `atEnd` pins the very end, which float sums may miss by an ulp.
struct Place {
  // Loop counts from 0 and local runs from 0 to 1 within it.
  int loop = 0;
  float local = 0;
  int finished = 0;  // an int, not a bool: a packed bool return stalls store forwarding
};

// Inlined: it runs for every tween on every frame.
[[gnu::always_inline]] inline Place locate(double pos, float duration, int loops, bool atEnd) {
  if (atEnd && loops >= 0) return {loops - 1, 1, 1};
  // Nothing to divide by: a finite tween is over at once, an endless one rests at the end of loop
  // 0 and does not finish.
  if (duration <= 0) {
    if (loops < 0) return {0, 1, 0};
    return {loops - 1, 1, 1};
  }
  const double q = pos / duration;
  // Three loops of 2 s at 6.5 s give q = 3.25, which is held at the end of loop 2.
  if (loops >= 0 && q >= loops) return {loops - 1, 1, 1};
  if (q < 1) return {0, static_cast<float>(q), 0};
  const double whole = std::floor(q);
  return {static_cast<int>(whole), static_cast<float>(q - whole), 0};
}

}  // namespace

TweenSystem::TweenSystem() : serial_(gNextSerial++) { gInstance = this; }

TweenSystem::~TweenSystem() {
  // A newer system may have registered since; its entry must stay.
  if (gInstance == this) gInstance = nullptr;
}

TweenSystem* TweenSystem::instance() { return gInstance; }

// Seeds depend on the order in which shakes are created, so a repeatable run has to create them in
// the same order.
std::uint32_t TweenSystem::nextShakeSeed() {
  // A step of a 32-bit LCG: repeatable from run to run, independent of the game's generator.
  shakeSeed_ = shakeSeed_ * 1664525u + 1013904223u;
  return shakeSeed_;
}

// --- Slots ----------------------------------------------------------------------------------------

TweenSystem::Entry TweenSystem::create(bool isSequence) {
  if (free_.empty()) {
    const auto base = static_cast<std::uint32_t>(hotChunks_.size() * kChunkSize);
    hotChunks_.push_back(std::make_unique<Chunk<Hot>>());
    coldChunks_.push_back(std::make_unique<Chunk<Cold>>());
    // Room for every slot is reserved now, so later pushes to these lists do not allocate.
    free_.reserve(hotChunks_.size() * kChunkSize);
    active_.reserve(hotChunks_.size() * kChunkSize);
    activeHot_.reserve(hotChunks_.size() * kChunkSize);
    // Pushed from high to low, so that pop_back hands out the chunk's lowest index first.
    for (std::uint32_t i = kChunkSize; i-- > 0;) free_.push_back(base + i);
  }
  const std::uint32_t index = free_.back();
  free_.pop_back();
  Hot& h = hot(index);
  h.state = State::Pending;
  h.set(kSequence, isSequence);
  h.ease = isSequence ? Ease::Linear : defaultEase();
  // These two lists must stay in step: animate takes the state from one and the index from the
  // other at the same position.
  active_.push_back(index);
  activeHot_.push_back(&h);
  return {index, &h, &cold(index)};
}

// Does not refresh kFast, which depends on the inverse; the caller does that with refreshFast.
void TweenSystem::setDuration(std::uint32_t i, float seconds) {
  cold(i).duration = seconds;
  hot(i).inverseDuration = seconds > 0 ? 1 / seconds : 0;
}

void TweenSystem::setSetter(std::uint32_t i, Setter s) {
  // The variant index is the number that write switches on, so the order of types in Setter must
  // not change on its own.
  cold(i).kind = static_cast<std::uint8_t>(s.index());
  if (auto* f = std::get_if<1>(&s)) {
    hot(i).setFloat = std::move(*f);
  } else {
    cold(i).set = std::move(s);
  }
}

TweenSystem::Entry TweenSystem::resolve(std::uint32_t index, std::uint32_t generation) {
  // Also turns away kNoSlot, which lies beyond any real slot.
  if (index >= hotChunks_.size() * kChunkSize) return {};
  Hot& h = hot(index);
  if (cold(index).generation != generation || (h.state != State::Pending && h.state != State::Running)) return {};
  return {index, &h, &cold(index)};
}

// Children go first, because resetting the slot destroys the item list that names them. The
// generation survives the reset, one higher, so old handles stop resolving; on overflow it skips
// 0.
void TweenSystem::freeSlot(std::uint32_t i) {
  for (const Item& item : cold(i).items) {
    if (item.kind == Item::Kind::Child) freeSlot(item.slot);
  }
  std::uint32_t generation = cold(i).generation + 1;
  if (generation == 0) generation = 1;
  hot(i) = Hot{};
  cold(i) = Cold{};
  cold(i).generation = generation;
  free_.push_back(i);
}

// Leaves the update lists alone, since animate may be walking them; collect drops the slot later.
void TweenSystem::markNested(std::uint32_t i) {
  hot(i).set(kNested, true);
  collectDue_ = true;
}

// Compacts both lists in place and keeps their order: out never passes k, so an entry is
// overwritten only after it was read. Call it only with busy_ at 0.
void TweenSystem::collect() {
  if (!collectDue_) return;
  collectDue_ = false;
  std::size_t out = 0;
  for (std::size_t k = 0; k < active_.size(); ++k) {
    const std::uint32_t i = active_[k];
    const Hot& h = hot(i);
    if (h.has(kNested)) continue;  // a sequence owns it now
    // Freed already, with the sequence it had joined since the last collection: a part of a
    // sequence killed before its first update is still listed here, after (or before) it.
    if (h.state == State::Free) continue;
    if (h.state == State::Dead) {
      freeSlot(i);
      continue;
    }
    activeHot_[out] = &hot(i);
    active_[out++] = i;
  }
  active_.resize(out);
  activeHot_.resize(out);
}

int TweenSystem::activeCount() const {
  int n = 0;
  for (std::uint32_t i : active_) {
    const Hot& h = hot(i);
    if (!h.has(kNested) && (h.state == State::Pending || h.state == State::Running)) ++n;
  }
  return n;
}

// Parts of sequences are left to their owner. The count is taken beforehand, so tweens made by
// completion callbacks survive, and the raised busy_ keeps the list from being compacted during
// the walk.
void TweenSystem::killAll(bool complete) {
  ++busy_;
  const std::size_t n = active_.size();
  for (std::size_t k = 0; k < n; ++k) {
    if (!hot(active_[k]).has(kNested)) kill(active_[k], complete);
  }
  --busy_;
  if (busy_ == 0) collect();
}

// One expired token is enough to end the tween. The count sits in Hot, so unbound tweens need no
// look at Cold.
bool TweenSystem::alive(std::uint32_t i) {
  const std::uint8_t n = hot(i).lifeCount;
  if (n == 0) return true;
  const Cold& c = cold(i);
  for (std::uint8_t k = 0; k < n; ++k) {
    if (c.life[k].expired()) return false;
  }
  return true;
}

// --- Frames ---------------------------------------------------------------------------------------

void TweenSystem::animate(float deltaTime, float unscaledDeltaTime) {
  ++busy_;
  // Tweens made during this update (by callbacks) first move on the next one.
  const std::size_t n = active_.size();
  for (std::size_t k = 0; k < n; ++k) {
    // Indexed afresh in each step, because a callback that creates tweens can make the list
    // reallocate; the Hot it points to stays in its chunk.
    Hot& h = *activeHot_[k];
    const float step = h.has(kUnscaled) ? unscaledDeltaTime : deltaTime;
    if (h.has(kFast)) [[likely]] {
      // The common case, kept lean: a running one-loop float tween short of its end.
      h.elapsed += step > 0 ? step : 0.f;
      const double q = (h.elapsed - h.delay) * h.inverseDuration;
      // At the end it falls through to renderTween below, with elapsed already advanced, so the
      // step is not added twice.
      if (q < 1) {
        h.setFloat(h.from0 + h.change0 * evaluateEase(h.ease, static_cast<float>(q)));
        continue;
      }
    } else {
      if (h.state == State::Dead || h.has(kNested)) continue;
      h.state = State::Running;
      if (step > 0) h.elapsed += step;
    }
    const std::uint32_t i = active_[k];
    const bool finished = h.has(kSequence) ? renderSequence(i, h.elapsed, false) : renderTween(i, h.elapsed, false);
    // A setter or callback may have killed it during the render; then it must not complete.
    if (finished && h.state != State::Dead) complete(i);
  }
  --busy_;
  if (busy_ == 0) collect();
}

// Marked dead before the callback runs, so a kill of the same tween from inside it does nothing.
void TweenSystem::complete(std::uint32_t i) {
  markDead(hot(i));
  Cold& c = cold(i);
  if (c.onComplete && alive(i)) {
    TweenCallback callback = std::move(c.onComplete);
    callback();
  }
}

// A killed child stays in its sequence as a dead item that renderTimeline skips, and is freed with
// the sequence. If the bound object is gone, a request to complete becomes a plain kill.
void TweenSystem::kill(std::uint32_t i, bool complete) {
  Hot& h = hot(i);
  if (h.state != State::Pending && h.state != State::Running) return;
  ++busy_;
  if (!complete || !alive(i)) {
    markDead(h);
  } else {
    finish(i);
  }
  --busy_;
  // Freed at once when no callback of ours is running, so the handles of its parts read empty.
  if (busy_ == 0) collect();
}

void TweenSystem::finish(std::uint32_t i) {
  Hot& h = hot(i);
  Cold& c = cold(i);
  h.state = State::Running;
  const bool sequence = h.has(kSequence);
  if (sequence && !c.laidOut) layOut(i);
  if (h.loops < 0) {
    // An endless one ends at the end of its current loop.
    const float d = sequence ? c.length : c.duration;
    const double pos = std::max(0.0, h.elapsed - h.delay);
    const double loop = d > 0 ? std::floor(pos / d) : 0;
    // With 2 s loops and 5 s played, loop index 2 is running, so the count becomes 3. The cap
    // keeps it within 16 bits.
    h.loops = static_cast<std::int16_t>(std::min<double>(loop + 1, kMaxLoops));
  }
  if (!h.has(kStarted)) h.elapsed = h.delay;
  // A sequence still plays the loops it has left here, firing the callbacks on the way.
  sequence ? renderSequence(i, h.elapsed, true) : renderTween(i, h.elapsed, true);
  if (h.state == State::Dead) return;
  complete(i);
}

// --- Tweens ---------------------------------------------------------------------------------------

void TweenSystem::startTween(std::uint32_t i) {
  Hot& h = hot(i);
  Cold& c = cold(i);
  // Must precede syncHot, whose refreshFast needs this flag.
  h.set(kStarted, true);
  if (!c.hasFrom) {
    Value v{};
    std::visit(
        [&](auto& get) {
          using G = std::decay_t<decltype(get)>;
          if constexpr (!std::is_same_v<G, std::monostate>) {
            // Without a getter the start stays at zero; calling an empty function would throw.
            if (!get) return;
            const auto value = get();
            if constexpr (std::is_same_v<decltype(value), const float>) {
              v[0] = value;
            } else if constexpr (std::is_same_v<decltype(value), const Color>) {
              v = {value.r, value.g, value.b, value.a};
            } else {
              for (int k = 0; k < value.length(); ++k) v[static_cast<std::size_t>(k)] = value[k];
            }
          }
        },
        c.get);
    c.from = v;
  }
  // Shakes and punches have no target: with no change, they end where they began.
  if (h.shape != Shape::Plain) {
    c.to = c.from;
    c.change = {};
    syncHot(i);
    return;
  }
  for (std::size_t k = 0; k < 4; ++k) {
    if (c.keepChange) {
      c.to[k] = c.from[k] + c.change[k];
      continue;
    }
    if (c.relative) {
      c.change[k] = c.to[k];
    } else {
      c.change[k] = c.to[k] - c.from[k];
      // From 170 to -170 the raw change is -340, which becomes +20.
      if (c.rotation) c.change[k] = std::remainder(c.change[k], 360.f);
    }
    // Restates the target to match the change, 190 in that case, so the final write does not jump
    // away from the last interpolated value.
    if (c.relative || c.rotation) c.to[k] = c.from[k] + c.change[k];
  }
  syncHot(i);
}

void TweenSystem::syncHot(std::uint32_t i) {
  hot(i).from0 = cold(i).from[0];
  hot(i).change0 = cold(i).change[0];
  refreshFast(hot(i));
}

// start + loops x change, in double; angles are kept within one turn, so that a rotation that turns
// for hours keeps its precision.
TweenSystem::Value TweenSystem::incremented(const Cold& c, double loops) {
  Value v;
  for (std::size_t k = 0; k < 4; ++k) {
    double x = c.from[k] + static_cast<double>(c.change[k]) * loops;
    // From 0 with a change of 90, five loops give 450, written as 90.
    if (c.rotation) x = std::fmod(x, 360.0);
    v[k] = static_cast<float>(x);
  }
  return v;
}

// The value is taken from the stored ends where possible, so it is exact. A yoyo ends even loops
// at the target and odd ones at the start; an incremental loop 2 ends three changes from the
// start.
TweenSystem::Value TweenSystem::endOfLoop(std::uint32_t i, int loop) {
  const Hot& h = hot(i);
  const Cold& c = cold(i);
  if (h.shape != Shape::Plain) return c.from;
  switch (h.loopType) {
    case LoopType::Restart:
      return c.to;
    case LoopType::Yoyo:
      return loop % 2 == 0 ? c.to : c.from;
    case LoopType::Incremental: {
      if (loop == 0) return c.to;
      return incremented(c, loop + 1);
    }
  }
  return c.to;
}

TweenSystem::Value TweenSystem::valueAt(std::uint32_t i, int loop, float local) {
  const Hot& h = hot(i);
  const Cold& c = cold(i);
  const bool backward = h.loopType == LoopType::Yoyo && loop % 2 == 1;
  // Time is mirrored before easing, so the way back retraces the same curve.
  const float eased = evaluateEase(h.ease, backward ? 1 - local : local);
  Value v;
  if (h.shape != Shape::Plain) {
    const Vec3 offset = h.shape == Shape::Shake ? shakeOffset(c.shake, c.duration, c.seed, eased)
                                                : punchOffset(c.punch, c.duration, eased);
    v = {c.from[0] + offset.x, c.from[1] + offset.y, c.from[2] + offset.z, c.from[3]};
    return v;
  }
  if (h.loopType == LoopType::Incremental && loop > 0) return incremented(c, static_cast<double>(loop) + eased);
  for (std::size_t k = 0; k < 4; ++k) v[k] = c.from[k] + c.change[k] * eased;
  return v;
}

// The unchecked get_if calls rely on setSetter having stored kind and setter together.
void TweenSystem::write(std::uint32_t i, const Value& v) {
  Setter& set = cold(i).set;
  switch (cold(i).kind) {
    case 1:
      if (auto& f = hot(i).setFloat) f(v[0]);
      break;
    case 2:
      if (auto& f = *std::get_if<2>(&set)) f(Vec2(v[0], v[1]));
      break;
    case 3:
      if (auto& f = *std::get_if<3>(&set)) f(Vec3(v[0], v[1], v[2]));
      break;
    case 4:
      if (auto& f = *std::get_if<4>(&set)) f(Color{v[0], v[1], v[2], v[3]});
      break;
    default:
      break;
  }
}

bool TweenSystem::renderTween(std::uint32_t i, double time, bool atEnd) {
  Hot& h = hot(i);
  if (h.lifeCount && !alive(i)) {
    markDead(h);
    return false;
  }
  double pos = time - h.delay;
  if (pos < 0 && !atEnd) {
    if (!h.has(kStarted)) return false;  // the start value is read only when the delay is over
    // A parent running backwards can ask for a time inside the delay of a started child, which
    // then shows its start value.
    pos = 0;
  }
  if (!h.has(kStarted)) startTween(i);
  const float duration = cold(i).duration;
  const Place p = locate(pos, duration, h.loops, atEnd);
  // The end is written from stored values, whatever the ease gives at 1.
  if (p.finished || duration <= 0) {
    write(i, endOfLoop(i, p.loop));
  } else if (h.setFloat && h.shape == Shape::Plain) {
    // The common case, kept lean: one float.
    const bool backward = h.loopType == LoopType::Yoyo && (p.loop & 1);
    const float eased = evaluateEase(h.ease, backward ? 1 - p.local : p.local);
    const float amount = (h.loopType == LoopType::Incremental ? static_cast<float>(p.loop) : 0.f) + eased;
    h.setFloat(h.from0 + h.change0 * amount);
  } else if (cold(i).kind != 0) {
    write(i, valueAt(i, p.loop, p.local));
  }
  // The setter may just have killed the tween or destroyed its bound object.
  if (h.has(kHasUpdate) && h.state != State::Dead && alive(i)) {
    if (auto& update = cold(i).onUpdate) update();
  }
  return p.finished != 0;
}

// --- Sequences ------------------------------------------------------------------------------------

float TweenSystem::span(std::uint32_t i) {
  Hot& h = hot(i);
  if (h.loops < 0) logWarning("tween", "an endless tween inside a sequence runs one loop there");
  const float loops = static_cast<float>(std::max<int>(1, h.loops));
  if (h.has(kSequence)) {
    // A nested sequence is laid out first, as its length is needed here. A delay of 0.5 and three
    // loops of 2 s make 6.5.
    if (!cold(i).laidOut) layOut(i);
    return h.delay + cold(i).length * loops;
  }
  return h.delay + cold(i).duration * loops;
}

void TweenSystem::layOut(std::uint32_t i) {
  Cold& c = cold(i);
  c.laidOut = true;
  float end = 0;
  for (Item& item : c.items) {
    if (item.kind == Item::Kind::Child) item.length = span(item.slot);
    // Relies on insertion order, so it has to run before the sort: after a 2 s part and a 3 s part
    // placed at 1, the next appended one starts at 4.
    if (item.appended) item.at = end;
    end = std::max(end, item.at + item.length);
  }
  c.length = end;
  // Stable insertion sort by start time: no allocation, and the lists are short.
  for (std::size_t a = 1; a < c.items.size(); ++a) {
    // The strict comparison leaves items with equal starts in the order they were added.
    for (std::size_t b = a; b > 0 && c.items[b - 1].at > c.items[b].at; --b) std::swap(c.items[b - 1], c.items[b]);
  }
}

bool TweenSystem::renderSequence(std::uint32_t i, double time, bool atEnd) {
  Hot& h = hot(i);
  Cold& c = cold(i);
  if (h.lifeCount && !alive(i)) {
    markDead(h);
    return false;
  }
  if (!c.laidOut) layOut(i);
  double pos = time - h.delay;
  if (pos < 0 && !atEnd) {
    if (!h.has(kStarted)) return false;
    pos = 0;
  }
  h.set(kStarted, true);
  const float length = c.length;
  const Place p = locate(pos, length, h.loops, atEnd);
  const bool yoyo = h.loopType == LoopType::Yoyo;
  // A long frame may skip whole loops; each is played to its end, so its callbacks fire and its
  // children reach their last values.
  while (c.currentLoop < p.loop) {
    renderTimeline(i, yoyo && c.currentLoop % 2 == 1 ? 0.f : length, true);
    if (h.state == State::Dead) return false;
    nextLoop(i);
  }
  if (p.loop < c.currentLoop) c.currentLoop = p.loop;  // a parent yoyo runs this one backwards
  float t = p.local * length;
  // In a length of 4, a quarter into an odd loop is 3, counted from the end.
  if (yoyo && p.loop % 2 == 1) t = length - t;
  renderTimeline(i, t, true);
  if (h.state == State::Dead) return false;
  if (h.has(kHasUpdate) && alive(i) && c.onUpdate) c.onUpdate();
  return p.finished != 0;
}

void TweenSystem::nextLoop(std::uint32_t i) {
  Cold& c = cold(i);
  ++c.currentLoop;
  switch (hot(i).loopType) {
    case LoopType::Restart:
      // Going backwards visits the items in reverse, so when several children share a value the
      // earliest writes last and its start wins.
      renderTimeline(i, 0, false);  // rewind: every started child back to its start value
      rearm(i);
      break;
    case LoopType::Yoyo:
      break;  // the next leg runs the other way from where this one stopped
    case LoopType::Incremental:
      for (Item& item : c.items) {
        if (item.kind == Item::Kind::Child) shiftBy(item.slot);
      }
      c.lastTime = -1;
      break;
  }
}

void TweenSystem::rearm(std::uint32_t i) {
  Cold& c = cold(i);
  // Below zero, so that a callback placed at 0 counts as crossed again.
  c.lastTime = -1;
  for (Item& item : c.items) {
    if (item.kind == Item::Kind::Child && hot(item.slot).has(kSequence)) rearm(item.slot);
  }
}

void TweenSystem::shiftBy(std::uint32_t i) {
  Hot& h = hot(i);
  Cold& c = cold(i);
  c.lastLocal = -1;
  if (h.has(kSequence)) {
    c.currentLoop = 0;
    c.lastTime = -1;
    for (Item& item : c.items) {
      if (item.kind == Item::Kind::Child) shiftBy(item.slot);
    }
    return;
  }
  if (!h.has(kStarted)) return;
  if (!c.hasFrom) {
    // Reads its start again when the loop reaches it and makes the same change from there, so
    // parts that follow one another on the same value carry on where the last loop ended.
    h.set(kStarted, false);
    refreshFast(h);
    c.keepChange = true;
    return;
  }
  const Value end = endOfLoop(i, std::max<int>(1, h.loops) - 1);
  for (std::size_t k = 0; k < 4; ++k) {
    // Moves a fixed start by what the child gained over its loops: 0 to 5 becomes 5 to 10, while a
    // yoyo of two loops stays put.
    const float shift = end[k] - c.from[k];
    c.from[k] += shift;
    c.to[k] += shift;
  }
  syncHot(i);
}

void TweenSystem::renderTimeline(std::uint32_t i, float time, bool fireCallbacks) {
  Cold& c = cold(i);
  const Hot& h = hot(i);
  const bool forward = time >= c.lastTime;
  const std::size_t n = c.items.size();
  for (std::size_t step = 0; step < n; ++step) {
    Item& item = c.items[forward ? step : n - 1 - step];
    if (item.kind == Item::Kind::Interval) continue;
    if (item.kind == Item::Kind::Callback) {
      // The range is open on the side it comes from, so a callback at 1 fires on a step from 0.9
      // to 1 and not again on the next.
      const bool crossed =
          forward ? (c.lastTime < item.at && item.at <= time) : (time <= item.at && item.at < c.lastTime);
      if (crossed && fireCallbacks && item.callback) item.callback();
    } else {
      Hot& child = hot(item.slot);
      Cold& childCold = cold(item.slot);
      if (child.state == State::Dead) continue;
      // A child that has already moved is not skipped: its time is clamped to 0, which puts it
      // back to its start.
      if (time < item.at && childCold.lastLocal <= 0) continue;  // not reached in this loop
      const float local = std::clamp(time - item.at, 0.f, item.length);
      // A finished child is not written again, so it does not override a later child on the same
      // value.
      if (local == childCold.lastLocal) continue;
      const float previous = childCold.lastLocal;
      childCold.lastLocal = local;
      const bool atEnd = local >= item.length;
      const bool done =
          child.has(kSequence) ? renderSequence(item.slot, local, atEnd) : renderTween(item.slot, local, atEnd);
      // Fires once for each forward pass, when the child first arrives at its end. The callback is
      // kept, not moved out, because the sequence may loop.
      if (child.state != State::Dead && done && forward && previous < item.length && fireCallbacks &&
          childCold.onComplete && alive(item.slot)) {
        childCold.onComplete();
      }
    }
    if (h.state == State::Dead) return;
  }
  // Stored last, since the crossing tests above compare against the previous position.
  c.lastTime = time;
}

Json TweenSystem::dump() const { return Json{{"active", activeCount()}}; }

}  // namespace tarvok::engine
