#include "engine/tween/tween_system.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace tarvok::engine {

namespace {

TweenSystem* gInstance = nullptr;
std::uint32_t gNextSerial = 1;

int componentCount(const TweenSystem::Setter& set) {
  switch (set.index()) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    default: return 0;
  }
}

// Where a position falls among the loops: the loop, the progress in it, and whether it is past
// the last one. `atEnd` pins the very end, which float sums may miss by an ulp.
struct Place {
  int loop = 0;
  float local = 0;
  bool finished = false;
};

Place locate(double pos, float duration, int loops, bool atEnd) {
  Place p;
  if (atEnd && loops >= 0) return {loops - 1, 1, true};
  if (duration <= 0) {
    if (loops < 0) return {0, 1, false};
    return {loops - 1, 1, true};
  }
  const double q = pos / duration;
  if (loops >= 0 && q >= loops) return {loops - 1, 1, true};
  const double whole = std::floor(q);
  p.loop = static_cast<int>(whole);
  p.local = static_cast<float>(q - whole);
  return p;
}

}  // namespace

TweenSystem::TweenSystem() : serial_(gNextSerial++) { gInstance = this; }

TweenSystem::~TweenSystem() {
  if (gInstance == this) gInstance = nullptr;
}

TweenSystem* TweenSystem::instance() { return gInstance; }

std::uint32_t TweenSystem::nextShakeSeed() {
  // A step of a 32-bit LCG: repeatable from run to run, independent of the game's generator.
  shakeSeed_ = shakeSeed_ * 1664525u + 1013904223u;
  return shakeSeed_;
}

// --- Slots ----------------------------------------------------------------------------------------

std::pair<std::uint32_t, TweenSystem::Slot*> TweenSystem::create(bool isSequence) {
  if (free_.empty()) {
    const auto base = static_cast<std::uint32_t>(chunks_.size() * kChunkSize);
    chunks_.push_back(std::make_unique<Slot[]>(kChunkSize));
    free_.reserve(chunks_.size() * kChunkSize);
    active_.reserve(chunks_.size() * kChunkSize);
    for (std::uint32_t i = kChunkSize; i-- > 0;) free_.push_back(base + i);
  }
  const std::uint32_t index = free_.back();
  free_.pop_back();
  Slot& s = slot(index);
  s.state = State::Pending;
  s.isSequence = isSequence;
  s.ease = isSequence ? Ease::Linear : defaultEase();
  active_.push_back(index);
  return {index, &s};
}

TweenSystem::Slot* TweenSystem::resolve(std::uint32_t index, std::uint32_t generation) {
  if (index >= chunks_.size() * kChunkSize) return nullptr;
  Slot& s = slot(index);
  if (s.generation != generation || (s.state != State::Pending && s.state != State::Running)) return nullptr;
  return &s;
}

void TweenSystem::freeSlot(std::uint32_t index) {
  Slot& s = slot(index);
  for (const Item& item : s.items) {
    if (item.kind == Item::Kind::Child) freeSlot(item.slot);
  }
  std::uint32_t generation = s.generation + 1;
  if (generation == 0) generation = 1;
  s = Slot{};
  s.generation = generation;
  free_.push_back(index);
}

void TweenSystem::collect() {
  std::size_t out = 0;
  for (std::size_t i = 0; i < active_.size(); ++i) {
    const std::uint32_t index = active_[i];
    Slot& s = slot(index);
    if (s.nested) continue;  // a sequence owns it now
    if (s.state == State::Dead) {
      freeSlot(index);
      continue;
    }
    active_[out++] = index;
  }
  active_.resize(out);
}

int TweenSystem::activeCount() const {
  int n = 0;
  for (std::uint32_t index : active_) {
    const Slot& s = slot(index);
    if (!s.nested && (s.state == State::Pending || s.state == State::Running)) ++n;
  }
  return n;
}

void TweenSystem::killAll(bool complete) {
  ++busy_;
  const std::size_t n = active_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Slot& s = slot(active_[i]);
    if (!s.nested) kill(s, complete);
  }
  --busy_;
  if (busy_ == 0) collect();
}

bool TweenSystem::alive(const Slot& s) const {
  for (std::uint8_t i = 0; i < s.lifeCount; ++i) {
    if (s.life[i].expired()) return false;
  }
  return true;
}

// --- Frames ---------------------------------------------------------------------------------------

void TweenSystem::animate(float deltaTime, float unscaledDeltaTime) {
  ++busy_;
  // Tweens made during this update (by callbacks) first move on the next one.
  const std::size_t n = active_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Slot& s = slot(active_[i]);
    if (s.nested || (s.state != State::Pending && s.state != State::Running)) continue;
    advance(s, s.unscaled ? unscaledDeltaTime : deltaTime);
  }
  --busy_;
  if (busy_ == 0) collect();
}

void TweenSystem::advance(Slot& s, float step) {
  s.state = State::Running;
  if (step > 0) s.elapsed += step;
  const bool finished = s.isSequence ? renderSequence(s, s.elapsed, false) : renderTween(s, s.elapsed, false);
  if (s.state == State::Dead) return;
  if (finished) complete(s);
}

void TweenSystem::complete(Slot& s) {
  s.state = State::Dead;
  if (s.onComplete && alive(s)) {
    TweenCallback callback = std::move(s.onComplete);
    callback();
  }
}

void TweenSystem::kill(Slot& s, bool complete) {
  if (s.state != State::Pending && s.state != State::Running) return;
  ++busy_;
  if (!complete || !alive(s)) {
    s.state = State::Dead;
  } else {
    finish(s);
  }
  --busy_;
  // Freed at once when no callback of ours is running, so the handles of its parts read empty.
  if (busy_ == 0) collect();
}

void TweenSystem::finish(Slot& s) {
  s.state = State::Running;
  if (s.loops < 0) {
    // An endless one ends at the end of its current loop.
    const float d = s.isSequence ? (s.laidOut ? s.length : 0) : s.duration;
    const double pos = std::max(0.0, s.elapsed - s.delay);
    const int loop = d > 0 ? static_cast<int>(std::floor(pos / d)) : 0;
    s.loops = loop + 1;
  }
  if (s.isSequence) {
    if (!s.laidOut) layOut(s);
    if (!s.started) s.elapsed = s.delay;
    renderSequence(s, s.elapsed, true);
  } else {
    if (!s.started) s.elapsed = s.delay;
    renderTween(s, s.elapsed, true);
  }
  if (s.state == State::Dead) return;
  this->complete(s);
}

// --- Tweens ---------------------------------------------------------------------------------------

void TweenSystem::startTween(Slot& s) {
  s.started = true;
  const int n = componentCount(s.set);
  if (!s.hasFrom) {
    Value v{};
    std::visit(
        [&](auto& get) {
          using G = std::decay_t<decltype(get)>;
          if constexpr (!std::is_same_v<G, std::monostate>) {
            if (!get) return;
            const auto value = get();
            if constexpr (std::is_same_v<decltype(value), const float>) {
              v[0] = value;
            } else if constexpr (std::is_same_v<decltype(value), const Color>) {
              v = {value.r, value.g, value.b, value.a};
            } else {
              for (int i = 0; i < value.length(); ++i) v[static_cast<std::size_t>(i)] = value[i];
            }
          }
        },
        s.get);
    s.from = v;
  }
  if (s.shape != Shape::Plain) {
    s.to = s.from;
    s.change = {};
    return;
  }
  if (s.keepChange) {
    for (std::size_t i = 0; i < 4; ++i) s.to[i] = s.from[i] + s.change[i];
    return;
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    if (s.relative) {
      s.change[i] = s.to[i];
    } else {
      s.change[i] = s.to[i] - s.from[i];
      if (s.rotation) s.change[i] = std::remainder(s.change[i], 360.f);
    }
    if (s.relative || s.rotation) s.to[i] = s.from[i] + s.change[i];
  }
}

TweenSystem::Value TweenSystem::endOfLoop(const Slot& s, int loop) const {
  if (s.shape != Shape::Plain) return s.from;
  switch (s.loopType) {
    case LoopType::Restart: return s.to;
    case LoopType::Yoyo: return loop % 2 == 0 ? s.to : s.from;
    case LoopType::Incremental: {
      if (loop == 0) return s.to;
      Value v;
      for (std::size_t i = 0; i < 4; ++i) v[i] = s.from[i] + s.change[i] * static_cast<float>(loop + 1);
      return v;
    }
  }
  return s.to;
}

TweenSystem::Value TweenSystem::valueAt(const Slot& s, int loop, float local) const {
  const bool backward = s.loopType == LoopType::Yoyo && loop % 2 == 1;
  const float eased = evaluateEase(s.ease, backward ? 1 - local : local);
  const float base = s.loopType == LoopType::Incremental ? static_cast<float>(loop) : 0.f;
  Value v;
  if (s.shape != Shape::Plain) {
    const Vec3 offset = s.shape == Shape::Shake ? shakeOffset(s.shake, s.duration, s.seed, eased)
                                                : punchOffset(s.punch, s.duration, eased);
    v = {s.from[0] + offset.x, s.from[1] + offset.y, s.from[2] + offset.z, s.from[3]};
    return v;
  }
  const float amount = base + eased;
  for (std::size_t i = 0; i < 4; ++i) v[i] = s.from[i] + s.change[i] * amount;
  return v;
}

void TweenSystem::write(Slot& s, const Value& v) {
  switch (s.set.index()) {
    case 1: {
      auto& f = *std::get_if<1>(&s.set);
      if (f) f(v[0]);
      break;
    }
    case 2: {
      auto& f = *std::get_if<2>(&s.set);
      if (f) f(Vec2(v[0], v[1]));
      break;
    }
    case 3: {
      auto& f = *std::get_if<3>(&s.set);
      if (f) f(Vec3(v[0], v[1], v[2]));
      break;
    }
    case 4: {
      auto& f = *std::get_if<4>(&s.set);
      if (f) f(Color{v[0], v[1], v[2], v[3]});
      break;
    }
    default: break;
  }
}

bool TweenSystem::renderTween(Slot& s, double time, bool atEnd) {
  if (s.lifeCount && !alive(s)) {
    s.state = State::Dead;
    return false;
  }
  double pos = time - s.delay;
  if (pos < 0 && !atEnd) {
    if (!s.started) return false;  // the start value is read only when the delay is over
    pos = 0;
  }
  if (!s.started) startTween(s);
  const Place p = locate(pos, s.duration, s.loops, atEnd);
  if (s.set.index() != 0) write(s, p.finished || (s.duration <= 0) ? endOfLoop(s, p.loop) : valueAt(s, p.loop, p.local));
  if (s.onUpdate && s.state != State::Dead && (!s.lifeCount || alive(s))) s.onUpdate();
  return p.finished;
}

// --- Sequences ------------------------------------------------------------------------------------

float TweenSystem::span(Slot& s) {
  if (s.loops < 0) logWarning("tween", "an endless tween inside a sequence runs one loop there");
  const float loops = static_cast<float>(std::max(1, s.loops));
  if (s.isSequence) {
    if (!s.laidOut) layOut(s);
    return s.delay + s.length * loops;
  }
  return s.delay + s.duration * loops;
}

void TweenSystem::layOut(Slot& s) {
  s.laidOut = true;
  float end = 0;
  for (Item& item : s.items) {
    if (item.kind == Item::Kind::Child) item.length = span(slot(item.slot));
    if (item.appended) item.at = end;
    end = std::max(end, item.at + item.length);
  }
  s.length = end;
  // Stable insertion sort by start time: no allocation, and the lists are short.
  for (std::size_t i = 1; i < s.items.size(); ++i) {
    for (std::size_t j = i; j > 0 && s.items[j - 1].at > s.items[j].at; --j) std::swap(s.items[j - 1], s.items[j]);
  }
}

bool TweenSystem::renderSequence(Slot& s, double time, bool atEnd) {
  if (s.lifeCount && !alive(s)) {
    s.state = State::Dead;
    return false;
  }
  if (!s.laidOut) layOut(s);
  double pos = time - s.delay;
  if (pos < 0 && !atEnd) {
    if (!s.started) return false;
    pos = 0;
  }
  s.started = true;
  const float length = s.length;
  Place p = locate(pos, length, s.loops, atEnd);
  const bool yoyo = s.loopType == LoopType::Yoyo;
  while (s.currentLoop < p.loop) {
    renderTimeline(s, yoyo && s.currentLoop % 2 == 1 ? 0.f : length, true);
    if (s.state == State::Dead) return false;
    nextLoop(s);
  }
  if (p.loop < s.currentLoop) s.currentLoop = p.loop;  // a parent yoyo runs this one backwards
  float t = p.local * length;
  if (yoyo && p.loop % 2 == 1) t = length - t;
  renderTimeline(s, t, true);
  if (s.state == State::Dead) return false;
  if (s.onUpdate && (!s.lifeCount || alive(s))) s.onUpdate();
  return p.finished;
}

void TweenSystem::nextLoop(Slot& s) {
  ++s.currentLoop;
  switch (s.loopType) {
    case LoopType::Restart:
      renderTimeline(s, 0, false);  // rewind: every started child back to its start value
      rearm(s);
      break;
    case LoopType::Yoyo: break;  // the next leg runs the other way from where this one stopped
    case LoopType::Incremental:
      for (Item& item : s.items) {
        if (item.kind == Item::Kind::Child) shiftBy(slot(item.slot));
      }
      s.lastTime = -1;
      break;
  }
}

void TweenSystem::rearm(Slot& s) {
  s.lastTime = -1;
  for (Item& item : s.items) {
    if (item.kind == Item::Kind::Child && slot(item.slot).isSequence) rearm(slot(item.slot));
  }
}

void TweenSystem::shiftBy(Slot& s) {
  s.lastLocal = -1;
  if (s.isSequence) {
    s.currentLoop = 0;
    s.lastTime = -1;
    for (Item& item : s.items) {
      if (item.kind == Item::Kind::Child) shiftBy(slot(item.slot));
    }
    return;
  }
  if (!s.started) return;
  if (!s.hasFrom) {
    // Reads its start again when the loop reaches it and makes the same change from there, so
    // parts that follow one another on the same value carry on where the last loop ended.
    s.started = false;
    s.keepChange = true;
    return;
  }
  const Value end = endOfLoop(s, std::max(1, s.loops) - 1);
  for (std::size_t i = 0; i < 4; ++i) {
    const float shift = end[i] - s.from[i];
    s.from[i] += shift;
    s.to[i] += shift;
  }
}

void TweenSystem::renderTimeline(Slot& s, float time, bool fireCallbacks) {
  const bool forward = time >= s.lastTime;
  const std::size_t n = s.items.size();
  for (std::size_t step = 0; step < n; ++step) {
    Item& item = s.items[forward ? step : n - 1 - step];
    if (item.kind == Item::Kind::Interval) continue;
    if (item.kind == Item::Kind::Callback) {
      const bool crossed = forward ? (s.lastTime < item.at && item.at <= time) : (time <= item.at && item.at < s.lastTime);
      if (crossed && fireCallbacks && item.callback) item.callback();
    } else {
      Slot& child = slot(item.slot);
      if (child.state == State::Dead) continue;
      if (time < item.at && child.lastLocal <= 0) continue;  // not reached in this loop
      const float local = std::clamp(time - item.at, 0.f, item.length);
      if (local == child.lastLocal) continue;
      const float previous = child.lastLocal;
      child.lastLocal = local;
      const bool atEnd = local >= item.length;
      const bool done =
          child.isSequence ? renderSequence(child, local, atEnd) : renderTween(child, local, atEnd);
      if (child.state != State::Dead && done && forward && previous < item.length && fireCallbacks &&
          child.onComplete && alive(child)) {
        child.onComplete();
      }
    }
    if (s.state == State::Dead) return;
  }
  s.lastTime = time;
}

Json TweenSystem::dump() const { return Json{{"active", activeCount()}}; }

}  // namespace tarvok::engine
