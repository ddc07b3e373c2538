// The handles and factory functions of platform/tween.h, on top of the tween system.
#include <cmath>

#include "engine/tween/tween_system.h"
#include "platform/log.h"

namespace tarvok {

using engine::TweenAccess;
using engine::TweenSystem;

namespace engine {

std::pair<TweenSystem*, TweenSystem::Slot*> TweenAccess::resolve(const Tween& h) {
  TweenSystem* system = TweenSystem::instance();
  if (!system || h.generation_ == 0 || system->serial() != h.system_) return {nullptr, nullptr};
  TweenSystem::Slot* s = system->resolve(h.slot_, h.generation_);
  return s ? std::pair{system, s} : std::pair<TweenSystem*, TweenSystem::Slot*>{nullptr, nullptr};
}

}  // namespace engine

namespace {

float sanitizeSeconds(float seconds) { return seconds > 0 && std::isfinite(seconds) ? seconds : 0.f; }

TweenSystem* requireSystem() {
  TweenSystem* system = TweenSystem::instance();
  if (!system) {
    static bool warned = false;
    if (!warned) logError("tween", "no tween system is running; tweens are ignored");
    warned = true;
  }
  return system;
}

TweenSystem::Value valueOf(float v) { return {v, 0, 0, 0}; }
TweenSystem::Value valueOf(Vec2 v) { return {v.x, v.y, 0, 0}; }
TweenSystem::Value valueOf(Vec3 v) { return {v.x, v.y, v.z, 0}; }
TweenSystem::Value valueOf(Color c) { return {c.r, c.g, c.b, c.a}; }

template <class T>
constexpr std::size_t kindOf() {
  if constexpr (std::is_same_v<T, float>) return 1;
  if constexpr (std::is_same_v<T, Vec2>) return 2;
  if constexpr (std::is_same_v<T, Vec3>) return 3;
  if constexpr (std::is_same_v<T, Color>) return 4;
}

template <class T>
Tween makeTween(std::function<T()> get, std::function<void(T)> set, T to, float duration) {
  TweenSystem* system = requireSystem();
  if (!system) return {};
  auto [index, s] = system->create(false);
  s->get = std::move(get);
  s->set = std::move(set);
  s->to = valueOf(to);
  s->duration = sanitizeSeconds(duration);
  return TweenAccess::make<Tween>(*system, index, s->generation);
}

template <class T>
Tween makeTweenFrom(T from, T to, float duration, std::function<void(T)> set) {
  Tween t = makeTween<T>(nullptr, std::move(set), to, duration);
  t.from(from);
  return t;
}

template <class T>
void setFrom(const Tween& h, T value) {
  auto [system, s] = TweenAccess::resolve(h);
  if (!s || s->isSequence) return;
  if (s->set.index() != kindOf<T>()) {
    logWarning("tween", "a start value of another type than the tween's is ignored");
    return;
  }
  s->from = valueOf(value);
  s->hasFrom = true;
  if (s->started) {
    logWarning("tween", "a start value given after the tween started is ignored");
    s->hasFrom = false;
  }
}

}  // namespace

// --- Tween ----------------------------------------------------------------------------------------

bool Tween::active() const { return TweenAccess::resolve(*this).second != nullptr; }

void Tween::kill(bool complete) {
  auto [system, s] = TweenAccess::resolve(*this);
  if (s) system->kill(*s, complete);
}

Tween& Tween::setEase(Ease ease) {
  auto [system, s] = TweenAccess::resolve(*this);
  if (s && !s->isSequence) s->ease = ease;
  return *this;
}

Tween& Tween::setDelay(float seconds) {
  auto [system, s] = TweenAccess::resolve(*this);
  if (s) s->delay = sanitizeSeconds(seconds);
  return *this;
}

Tween& Tween::setLoops(int count, LoopType type) {
  auto [system, s] = TweenAccess::resolve(*this);
  if (s) {
    s->loops = count < 0 ? -1 : std::max(1, count);
    s->loopType = type;
  }
  return *this;
}

Tween& Tween::setUnscaled(bool unscaled) {
  auto [system, s] = TweenAccess::resolve(*this);
  if (!s) return *this;
  if (s->unscaledOnly && !unscaled) {
    logWarning("tween", "a tween of the time scale always runs on unscaled time");
    return *this;
  }
  s->unscaled = unscaled;
  return *this;
}

Tween& Tween::from(float value) { setFrom(*this, value); return *this; }
Tween& Tween::from(Vec2 value) { setFrom(*this, value); return *this; }
Tween& Tween::from(Vec3 value) { setFrom(*this, value); return *this; }
Tween& Tween::from(Color value) { setFrom(*this, value); return *this; }

Tween& Tween::setRelative(bool relative) {
  auto [system, s] = TweenAccess::resolve(*this);
  if (s && !s->started) s->relative = relative;
  return *this;
}

Tween& Tween::bindTo(const Tracked& owner) {
  auto [system, s] = TweenAccess::resolve(*this);
  if (!s) return *this;
  if (s->lifeCount == s->life.size()) {
    logWarning("tween", "a tween is bound to {} objects at most; the last binding is replaced", s->life.size());
    s->lifeCount = static_cast<std::uint8_t>(s->life.size() - 1);
  }
  s->life[s->lifeCount++] = owner.lifeToken();
  return *this;
}

Tween& Tween::onUpdate(TweenCallback callback) {
  auto [system, s] = TweenAccess::resolve(*this);
  if (s) s->onUpdate = std::move(callback);
  return *this;
}

Tween& Tween::onComplete(TweenCallback callback) {
  auto [system, s] = TweenAccess::resolve(*this);
  if (s) s->onComplete = std::move(callback);
  return *this;
}

float Tween::duration() const {
  auto [system, s] = TweenAccess::resolve(*this);
  if (!s) return 0;
  if (s->isSequence && !s->laidOut && !s->started) {
    // Measure without freezing the layout: the sequence may still grow.
    float end = 0;
    for (const auto& item : s->items) {
      const float length = item.kind == TweenSystem::Item::Kind::Child ? system->span(system->slot(item.slot))
                                                                       : item.length;
      end = std::max(end, (item.appended ? end : item.at) + length);
    }
    return end;
  }
  return s->isSequence ? s->length : s->duration;
}

float Tween::elapsed() const {
  auto [system, s] = TweenAccess::resolve(*this);
  return s ? static_cast<float>(s->elapsed) : 0.f;
}

int Tween::completedLoops() const {
  auto [system, s] = TweenAccess::resolve(*this);
  if (!s) return 0;
  const float d = s->isSequence ? s->length : s->duration;
  const double pos = s->elapsed - s->delay;
  if (d <= 0 || pos <= 0) return 0;
  const int loops = static_cast<int>(std::floor(pos / d));
  return s->loops < 0 ? loops : std::min(loops, s->loops);
}

// --- Sequence -------------------------------------------------------------------------------------

namespace {

TweenSystem::Slot* buildable(const Sequence& seq, TweenSystem*& system) {
  auto [sys, s] = TweenAccess::resolve(seq);
  system = sys;
  if (!s) return nullptr;
  if (s->started || s->laidOut) {
    logWarning("tween", "a sequence cannot change once it has started");
    return nullptr;
  }
  return s;
}

void addChild(const Sequence& seq, const Tween& child, bool appended, float at) {
  TweenSystem* system = nullptr;
  TweenSystem::Slot* s = buildable(seq, system);
  if (!s) return;
  auto [childSystem, c] = TweenAccess::resolve(child);
  if (!c) return;
  if (c == s || c->nested || c->started || c->state != TweenSystem::State::Pending) {
    logWarning("tween", "only a tween that has not started and is in no sequence can join one");
    return;
  }
  c->nested = true;
  TweenSystem::Item item;
  item.kind = TweenSystem::Item::Kind::Child;
  item.appended = appended;
  item.at = sanitizeSeconds(at);
  item.slot = TweenAccess::slotIndex(child);
  s->items.push_back(std::move(item));
}

void addCallback(const Sequence& seq, TweenCallback callback, bool appended, float at) {
  TweenSystem* system = nullptr;
  TweenSystem::Slot* s = buildable(seq, system);
  if (!s) return;
  TweenSystem::Item item;
  item.kind = TweenSystem::Item::Kind::Callback;
  item.appended = appended;
  item.at = sanitizeSeconds(at);
  item.callback = std::move(callback);
  s->items.push_back(std::move(item));
}

}  // namespace

Sequence& Sequence::append(const Tween& tween) {
  addChild(*this, tween, true, 0);
  return *this;
}

Sequence& Sequence::insert(float atTime, const Tween& tween) {
  addChild(*this, tween, false, atTime);
  return *this;
}

Sequence& Sequence::appendInterval(float seconds) {
  TweenSystem* system = nullptr;
  if (TweenSystem::Slot* s = buildable(*this, system)) {
    TweenSystem::Item item;
    item.kind = TweenSystem::Item::Kind::Interval;
    item.length = sanitizeSeconds(seconds);
    s->items.push_back(std::move(item));
  }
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

Tween shake(std::function<Vec3()> get, std::function<void(Vec3)> set, float duration, const ShakeShape& shape) {
  Tween t = makeTween<Vec3>(std::move(get), std::move(set), Vec3(0), duration);
  if (auto [system, s] = TweenAccess::resolve(t); s) {
    s->shape = TweenSystem::Shape::Shake;
    s->shake = shape;
    s->seed = system->nextShakeSeed();
  }
  return t;
}

Tween punch(std::function<Vec3()> get, std::function<void(Vec3)> set, float duration, const PunchShape& shape) {
  Tween t = makeTween<Vec3>(std::move(get), std::move(set), Vec3(0), duration);
  if (auto [system, s] = TweenAccess::resolve(t); s) {
    s->shape = TweenSystem::Shape::Punch;
    s->punch = shape;
  }
  return t;
}

Sequence sequence() {
  TweenSystem* system = requireSystem();
  if (!system) return {};
  auto [index, s] = system->create(true);
  return TweenAccess::make<Sequence>(*system, index, s->generation);
}

Tween delayedCall(float delay, TweenCallback callback) {
  TweenSystem* system = requireSystem();
  if (!system) return {};
  auto [index, s] = system->create(false);
  s->duration = sanitizeSeconds(delay);
  s->ease = Ease::Linear;
  s->onComplete = std::move(callback);
  return TweenAccess::make<Tween>(*system, index, s->generation);
}

void killAllTweens(bool complete) {
  if (TweenSystem* system = TweenSystem::instance()) system->killAll(complete);
}

int activeTweenCount() {
  TweenSystem* system = TweenSystem::instance();
  return system ? system->activeCount() : 0;
}

}  // namespace tarvok
