// The handles and factory functions of platform/tween.h, on top of the tween system.
#include <cmath>

#include "engine/tween/tween_system.h"
#include "platform/log.h"

namespace tarvok {

using engine::TweenAccess;
using engine::TweenSystem;

namespace engine {

// A handle counts only while a system runs, its serial matches and the slot still resolves with
// that generation. The serial keeps a handle from an earlier system from reaching a slot of the
// present one. On failure both halves are null, so callers need test only the entry.
std::pair<TweenSystem*, TweenSystem::Entry> TweenAccess::resolve(const Tween& h) {
  TweenSystem* system = TweenSystem::instance();
  if (!system || h.generation_ == 0 || system->serial() != h.system_) return {nullptr, {}};
  const TweenSystem::Entry e = system->resolve(h.slot_, h.generation_);
  return e ? std::pair{system, e} : std::pair<TweenSystem*, TweenSystem::Entry>{nullptr, {}};
}

}  // namespace engine

namespace {

// Negative, NaN and infinite times become 0, so -2 acts as no time at all.
float sanitizeSeconds(float seconds) { return seconds > 0 && std::isfinite(seconds) ? seconds : 0.f; }

// Logs once per process, not once per call. Factories that get null return an empty handle.
TweenSystem* requireSystem() {
  TweenSystem* system = TweenSystem::instance();
  if (!system) {
    static bool warned = false;
    if (!warned) logError("tween", "no tween system is running; tweens are ignored");
    warned = true;
  }
  return system;
}

// Each value type is stored in the same four floats, with the unused ones at 0, so one tween
// record serves them all.
TweenSystem::Value valueOf(float v) { return {v, 0, 0, 0}; }
TweenSystem::Value valueOf(Vec2 v) { return {v.x, v.y, 0, 0}; }
TweenSystem::Value valueOf(Vec3 v) { return {v.x, v.y, v.z, 0}; }
TweenSystem::Value valueOf(Color c) { return {c.r, c.g, c.b, c.a}; }

// The number is the component count and has to agree with the kind kept in the tween, which
// setFrom() compares it with.
template <class T>
constexpr std::size_t kindOf() {
  if constexpr (std::is_same_v<T, float>) return 1;
  if constexpr (std::is_same_v<T, Vec2>) return 2;
  if constexpr (std::is_same_v<T, Vec3>) return 3;
  if constexpr (std::is_same_v<T, Color>) return 4;
}

// Creates the tween and fills in its getter, setter, end value and duration. The false passed to
// create() asks for a plain tween; sequence() passes true.
template <class T>
Tween makeTween(std::function<T()> get, std::function<void(T)> set, T to, float duration) {
  TweenSystem* system = requireSystem();
  if (!system) return {};
  const TweenSystem::Entry e = system->create(false);
  e.cold->get = std::move(get);
  system->setSetter(e.index, TweenSystem::Setter(std::move(set)));
  e.cold->to = valueOf(to);
  system->setDuration(e.index, sanitizeSeconds(duration));
  return TweenAccess::make<Tween>(*system, e);
}

template <class T>
Tween makeTweenFrom(T from, T to, float duration, std::function<void(T)> set) {
  // There is no getter to read a start from, so it is set right away, while the tween has not
  // started and from() still accepts it.
  Tween t = makeTween<T>(nullptr, std::move(set), to, duration);
  t.from(from);
  return t;
}

// Sequences are skipped silently, as they have no value of their own. A mismatched type is
// refused: a Vec2 start is kind 2, a float tween kind 1.
template <class T>
void setFrom(const Tween& h, T value) {
  auto [system, e] = TweenAccess::resolve(h);
  if (!e || e.hot->has(TweenSystem::kSequence)) return;
  if (e.cold->kind != kindOf<T>()) {
    logWarning("tween", "a start value of another type than the tween's is ignored");
    return;
  }
  if (e.hot->has(TweenSystem::kStarted)) {
    logWarning("tween", "a start value given after the tween started is ignored");
    return;
  }
  e.cold->from = valueOf(value);
  // Marks the start as given, since a stored zero would look the same as none.
  e.cold->hasFrom = true;
}

}  // namespace

// --- Tween ----------------------------------------------------------------------------------------

bool Tween::active() const { return static_cast<bool>(TweenAccess::resolve(*this).second); }

void Tween::kill(bool complete) {
  auto [system, e] = TweenAccess::resolve(*this);
  if (e) system->kill(e.index, complete);
}

// Like the other setters, does nothing on a dead handle but still returns it, so a chain of calls
// needs no checks. A sequence keeps its ease unchanged.
Tween& Tween::setEase(Ease ease) {
  auto [system, e] = TweenAccess::resolve(*this);
  if (e && !e.hot->has(TweenSystem::kSequence)) e.hot->ease = ease;
  return *this;
}

Tween& Tween::setDelay(float seconds) {
  auto [system, e] = TweenAccess::resolve(*this);
  if (e) e.hot->delay = sanitizeSeconds(seconds);
  return *this;
}

Tween& Tween::setLoops(int count, LoopType type) {
  auto [system, e] = TweenAccess::resolve(*this);
  if (e) {
    if (count > TweenSystem::kMaxLoops) {
      logWarning("tween", "{} loops are more than the {} a tween can count; use -1 for endless", count,
                 TweenSystem::kMaxLoops);
    }
    // The count is stored in 16 bits, so it is clamped before the cast: -5 becomes -1 (endless),
    // and 0 becomes 1.
    e.hot->loops = static_cast<std::int16_t>(count < 0 ? -1 : std::clamp(count, 1, TweenSystem::kMaxLoops));
    // refreshFast() is called after a change to the loops, the bindings or the update flag. It
    // takes the hot part, so it has to come after the assignment.
    TweenSystem::refreshFast(*e.hot);
    e.hot->loopType = type;
  }
  return *this;
}

Tween& Tween::setUnscaled(bool unscaled) {
  auto [system, e] = TweenAccess::resolve(*this);
  if (!e) return *this;
  // On scaled time, a tween of the time scale would slow itself down as it lowered the scale.
  // Turning unscaled time on is still accepted.
  if (e.cold->unscaledOnly && !unscaled) {
    logWarning("tween", "a tween of the time scale always runs on unscaled time");
    return *this;
  }
  e.hot->set(TweenSystem::kUnscaled, unscaled);
  return *this;
}

Tween& Tween::from(float value) {
  setFrom(*this, value);
  return *this;
}
Tween& Tween::from(Vec2 value) {
  setFrom(*this, value);
  return *this;
}
Tween& Tween::from(Vec3 value) {
  setFrom(*this, value);
  return *this;
}
Tween& Tween::from(Color value) {
  setFrom(*this, value);
  return *this;
}

Tween& Tween::setRelative(bool relative) {
  auto [system, e] = TweenAccess::resolve(*this);
  // Has no effect once the tween has started, and gives no warning.
  if (e && !e.hot->has(TweenSystem::kStarted)) e.cold->relative = relative;
  return *this;
}

Tween& Tween::bindTo(const Tracked& owner) {
  auto [system, e] = TweenAccess::resolve(*this);
  if (!e) return *this;
  auto& life = e.cold->life;
  // The tokens sit in a fixed array. When it is full the count steps back by one, so the new token
  // overwrites the last: with room for two, a third binding would replace the second.
  if (e.hot->lifeCount == life.size()) {
    logWarning("tween", "a tween is bound to {} objects at most; the last binding is replaced", life.size());
    e.hot->lifeCount = static_cast<std::uint8_t>(life.size() - 1);
  }
  life[e.hot->lifeCount++] = owner.lifeToken();
  TweenSystem::refreshFast(*e.hot);
  return *this;
}

Tween& Tween::onUpdate(TweenCallback callback) {
  auto [system, e] = TweenAccess::resolve(*this);
  if (e) {
    // The flag is taken from the callback before the move below empties it. Passing an empty
    // callback clears the flag.
    e.hot->set(TweenSystem::kHasUpdate, static_cast<bool>(callback));
    TweenSystem::refreshFast(*e.hot);
    e.cold->onUpdate = std::move(callback);
  }
  return *this;
}

Tween& Tween::onComplete(TweenCallback callback) {
  auto [system, e] = TweenAccess::resolve(*this);
  // There is one completion callback, so a second call replaces the first.
  if (e) e.cold->onComplete = std::move(callback);
  return *this;
}

// The time of one pass, without this tween's own delay or loops. A sequence that is already laid
// out answers from its stored length.
float Tween::duration() const {
  auto [system, e] = TweenAccess::resolve(*this);
  if (!e) return 0;
  if (!e.hot->has(TweenSystem::kSequence)) return e.cold->duration;
  if (e.cold->laidOut) return e.cold->length;
  // Measured without freezing the layout: the sequence may still grow.
  float end = 0;
  for (const auto& item : e.cold->items) {
    const float length = item.kind == TweenSystem::Item::Kind::Child ? system->span(item.slot) : item.length;
    // An appended item starts at the end so far, an inserted one at its own time. A 2 s append, a
    // 3 s insert at 1 and a 1 s interval appended after them give 2, then 4, then 5.
    end = std::max(end, (item.appended ? end : item.at) + length);
  }
  return end;
}

float Tween::elapsed() const {
  auto [system, e] = TweenAccess::resolve(*this);
  return e ? static_cast<float>(e.hot->elapsed) : 0.f;
}

// Elapsed time includes the delay, which is taken off first: with a delay of 1 and a duration of
// 2, an elapsed time of 6 leaves 5, so 2 loops. A finite tween is capped at its loop count, and a
// duration of zero reports 0.
int Tween::completedLoops() const {
  auto [system, e] = TweenAccess::resolve(*this);
  if (!e) return 0;
  const float d = e.hot->has(TweenSystem::kSequence) ? e.cold->length : e.cold->duration;
  const double pos = e.hot->elapsed - e.hot->delay;
  if (d <= 0 || pos <= 0) return 0;
  const int loops = static_cast<int>(std::floor(pos / d));
  return e.hot->loops < 0 ? loops : std::min<int>(loops, e.hot->loops);
}

// --- Sequence -------------------------------------------------------------------------------------

namespace {

// Returns the sequence's entry only while items may still be added. The layout flag is checked as
// well as the start, because item times are fixed once laid out.
TweenSystem::Entry buildable(const Sequence& seq) {
  auto [system, e] = TweenAccess::resolve(seq);
  if (!e) return {};
  if (e.hot->has(TweenSystem::kStarted) || e.cold->laidOut) {
    logWarning("tween", "a sequence cannot change once it has started");
    return {};
  }
  return e;
}

void addItem(const Sequence& seq, TweenSystem::Item item) {
  if (const TweenSystem::Entry e = buildable(seq)) e.cold->items.push_back(std::move(item));
}

// The sequence is checked before the child is touched, so a refused call leaves the child free to
// run by itself.
void addChild(const Sequence& seq, const Tween& child, bool appended, float at) {
  const TweenSystem::Entry s = buildable(seq);
  if (!s) return;
  auto [system, c] = TweenAccess::resolve(child);
  if (!c) return;
  // The child must be another tween, still pending and in no sequence yet. Accepting one twice
  // would list the same slot under two items.
  if (c.index == s.index || c.hot->has(TweenSystem::kNested) || c.hot->has(TweenSystem::kStarted) ||
      c.hot->state != TweenSystem::State::Pending) {
    logWarning("tween", "only a tween that has not started and is in no sequence can join one");
    return;
  }
  // Marking the child is what makes the check above refuse it next time. The item keeps the bare
  // slot index, not a handle with a generation.
  system->markNested(c.index);
  TweenSystem::Item item;
  item.kind = TweenSystem::Item::Kind::Child;
  item.appended = appended;
  item.at = sanitizeSeconds(at);
  item.slot = c.index;
  s.cold->items.push_back(std::move(item));
}

void addCallback(const Sequence& seq, TweenCallback callback, bool appended, float at) {
  TweenSystem::Item item;
  item.kind = TweenSystem::Item::Kind::Callback;
  item.appended = appended;
  item.at = sanitizeSeconds(at);
  item.callback = std::move(callback);
  addItem(seq, std::move(item));
}

}  // namespace

// The time of 0 is a filler: duration() ignores the time of an appended item and uses the end so
// far.
Sequence& Sequence::append(const Tween& tween) {
  addChild(*this, tween, true, 0);
  return *this;
}

// A negative or non-finite time places the tween at the start. An insert that runs past the end
// lengthens the sequence, and later appends follow it.
Sequence& Sequence::insert(float atTime, const Tween& tween) {
  addChild(*this, tween, false, atTime);
  return *this;
}

Sequence& Sequence::appendInterval(float seconds) {
  TweenSystem::Item item;
  item.kind = TweenSystem::Item::Kind::Interval;
  // A negative interval becomes 0, so it cannot pull later items back.
  item.length = sanitizeSeconds(seconds);
  addItem(*this, std::move(item));
  return *this;
}

Sequence& Sequence::appendCallback(TweenCallback callback) {
  addCallback(*this, std::move(callback), true, 0);
  return *this;
}

Sequence& Sequence::insertCallback(float atTime, TweenCallback callback) {
  addCallback(*this, std::move(callback), false, atTime);
  return *this;
}

// --- Factories ------------------------------------------------------------------------------------

Tween tween(std::function<float()> get, std::function<void(float)> set, float to, float duration) {
  return makeTween<float>(std::move(get), std::move(set), to, duration);
}
Tween tween(std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 to, float duration) {
  return makeTween<Vec2>(std::move(get), std::move(set), to, duration);
}
Tween tween(std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 to, float duration) {
  return makeTween<Vec3>(std::move(get), std::move(set), to, duration);
}
Tween tween(std::function<Color()> get, std::function<void(Color)> set, Color to, float duration) {
  return makeTween<Color>(std::move(get), std::move(set), to, duration);
}

// For values that live nowhere but in the setter: the start is passed in and no getter is needed.
Tween tweenValue(float from, float to, float duration, std::function<void(float)> set) {
  return makeTweenFrom<float>(from, to, duration, std::move(set));
}
Tween tweenValue(Vec2 from, Vec2 to, float duration, std::function<void(Vec2)> set) {
  return makeTweenFrom<Vec2>(from, to, duration, std::move(set));
}
Tween tweenValue(Vec3 from, Vec3 to, float duration, std::function<void(Vec3)> set) {
  return makeTweenFrom<Vec3>(from, to, duration, std::move(set));
}
Tween tweenValue(Color from, Color to, float duration, std::function<void(Color)> set) {
  return makeTweenFrom<Color>(from, to, duration, std::move(set));
}

// Built as an ordinary Vec3 tween with a zero end value, then switched to the shake shape before
// it starts. If no system is running, the handle resolves to nothing and is returned empty.
Tween shake(std::function<Vec3()> get, std::function<void(Vec3)> set, float duration, const ShakeShape& shape) {
  Tween t = makeTween<Vec3>(std::move(get), std::move(set), Vec3(0), duration);
  if (auto [system, e] = TweenAccess::resolve(t); e) {
    e.hot->shape = TweenSystem::Shape::Shake;
    e.cold->shake = shape;
    // Each shake takes the system's next seed, separate from the settings in the shape.
    e.cold->seed = system->nextShakeSeed();
  }
  return t;
}

// Set up like shake() but without a seed, as its settings are all in the shape.
Tween punch(std::function<Vec3()> get, std::function<void(Vec3)> set, float duration, const PunchShape& shape) {
  Tween t = makeTween<Vec3>(std::move(get), std::move(set), Vec3(0), duration);
  if (auto [system, e] = TweenAccess::resolve(t); e) {
    e.hot->shape = TweenSystem::Shape::Punch;
    e.cold->punch = shape;
  }
  return t;
}

Sequence sequence() {
  TweenSystem* system = requireSystem();
  if (!system) return {};
  return TweenAccess::make<Sequence>(*system, system->create(true));
}

// The wait is the duration of a tween without a setter, and the callback is its completion
// callback. Calling onComplete() on the returned handle therefore replaces the delayed call
// itself.
Tween delayedCall(float delay, TweenCallback callback) {
  TweenSystem* system = requireSystem();
  if (!system) return {};
  const TweenSystem::Entry e = system->create(false);
  system->setDuration(e.index, sanitizeSeconds(delay));
  e.hot->ease = Ease::Linear;
  e.cold->onComplete = std::move(callback);
  return TweenAccess::make<Tween>(*system, e);
}

// Asks for the system directly and not through requireSystem(), so having nothing to kill logs no
// error.
void killAllTweens(bool complete) {
  if (TweenSystem* system = TweenSystem::instance()) system->killAll(complete);
}

int activeTweenCount() {
  TweenSystem* system = TweenSystem::instance();
  return system ? system->activeCount() : 0;
}

}  // namespace tarvok
