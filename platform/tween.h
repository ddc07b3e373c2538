#pragma once
// Tweens, sequences, eases, shakes, punches and delayed callbacks.
//
//   Tween t = tweenMoveX(transform(), 3.f, 0.5f).setEase(Ease::OutBack).setDelay(.2f).onComplete([this] { ... });
//   Sequence s = sequence();
//   s.append(tweenScale(label, 1.2f, 0.2f)).append(tweenScale(label, 1.f, 0.2f)).appendInterval(3);
//   s.setLoops(-1).setUnscaled();
//
// Every tween and sequence lives in the engine's tween system and is advanced once per frame, after
// the timed routines, on scaled time unless told otherwise. A tween made in a frame first moves on
// the next update. Handles are weak: once a tween has completed or been killed its handle reads as
// empty, and every call on an empty handle does nothing. docs/tweening.md describes the exact
// semantics (loops, delays, sequences, shakes and punches).

#include <cstdint>
#include <functional>

#include "platform/math.h"
#include "platform/ref.h"

namespace tarvok {

class Transform;
class AudioSource;
namespace engine {
class TweenAccess;
}
using TweenCallback = std::function<void()>;

// ---------------------------------------------------------------------------------------------
// Eases: maps of progress in [0, 1]. Every ease gives exactly 0 at 0 and exactly 1 at 1.
enum class Ease : std::uint8_t {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InOutElastic,
  InBounce,
  OutBounce,
  InOutBounce,
};
inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

float evaluateEase(Ease ease, float t);
// The ease of every tween that is not given one. Out-quad unless changed.
Ease defaultEase();
void setDefaultEase(Ease ease);

// How a tween with more than one loop goes on at the end of a loop.
enum class LoopType : std::uint8_t {
  Restart,      // jump back to the start value
  Yoyo,         // run back to the start; each leg lasts one duration
  Incremental,  // each loop adds the change again
};

// ---------------------------------------------------------------------------------------------
// Shakes and punches: oscillations around a start value that end exactly where they started.
// These are the pure curves (offsets from the start value at a progress in [0, 1]); the tweens
// below apply them to a value. docs/tweening.md defines both.
struct ShakeShape {
  Vec3 strength{1, 1, 1};  // largest offset on each axis
  float vibrato = 10;      // turns per second
  float randomness = 90;   // degrees, 0..180: how far each turn may stray from straight back
  bool snapping = false;   // offsets rounded to whole units
  bool fadeOut = true;     // the swings shrink linearly to nothing
};
Vec3 shakeOffset(const ShakeShape& shape, float duration, std::uint32_t seed, float progress);

struct PunchShape {
  Vec3 punch{0, 0, 0};   // the first swing: direction and size
  float vibrato = 10;    // swings (half waves) per second
  float elasticity = 1;  // 0..1: how far the swings back past the start go
};
Vec3 punchOffset(const PunchShape& shape, float duration, float progress);

// ---------------------------------------------------------------------------------------------
// A handle of a running tween, sequence or delayed callback. Cheap to copy.
class Tween {
 public:
  Tween() = default;

  // True while the tween is waiting or running; false once it has completed or been killed.
  bool active() const;
  explicit operator bool() const { return active(); }
  bool isTween() const { return active() && !isSequence_; }

  // Stops it. With complete, it first jumps to its end value and runs its completion callback
  // (an endless tween jumps to the end of its current loop). Safe from inside any callback.
  void kill(bool complete = false);

  // Settings; they take effect on the next update. Each returns the handle for chaining.
  Tween& setEase(Ease ease);
  Tween& setDelay(float seconds);                                 // before the first loop only
  Tween& setLoops(int count, LoopType type = LoopType::Restart);  // -1: endless
  Tween& setUnscaled(bool unscaled = true);                       // run on unscaled time
  // Starts from this value instead of the value read at the start. Ignored when the type differs
  // from the tween's value type.
  Tween& from(float value);
  Tween& from(Vec2 value);
  Tween& from(Vec3 value);
  Tween& from(Color value);
  // The target is read as a change relative to the start value.
  Tween& setRelative(bool relative = true);
  // Killed silently (no callbacks) once the object is gone. Tweens made by the shortcuts are
  // bound to their target already; bind the owner of your callbacks too.
  Tween& bindTo(const Tracked& owner);
  // Called after every update that wrote a value; after the last write, before onComplete.
  Tween& onUpdate(TweenCallback callback);
  Tween& onComplete(TweenCallback callback);

  float duration() const;  // one loop, without the delay (a sequence: its length)
  float elapsed() const;   // seconds since the first update, delay included
  int completedLoops() const;

  friend bool operator==(const Tween& a, const Tween& b) {
    return a.slot_ == b.slot_ && a.generation_ == b.generation_ && a.system_ == b.system_;
  }

 protected:
  friend class engine::TweenAccess;
  std::uint32_t slot_ = 0;
  std::uint32_t generation_ = 0;  // 0 never names a live tween
  std::uint32_t system_ = 0;
  bool isSequence_ = false;
};

// A chain of tweens, intervals and callbacks laid out on one timeline. Build it before its first
// update; a tween put into a sequence must not have started yet and belongs to the sequence from
// then on (its own unscaled flag is ignored; its delay and finite loops are part of its span).
class Sequence : public Tween {
 public:
  Sequence() = default;

  Sequence& append(const Tween& tween);                // at the end of the timeline
  Sequence& insert(float atTime, const Tween& tween);  // at a time; may lengthen the sequence
  Sequence& appendInterval(float seconds);
  Sequence& appendCallback(TweenCallback callback);
  Sequence& insertCallback(float atTime, TweenCallback callback);

  Sequence& setEase(Ease) = delete;  // a sequence runs its timeline linearly
  Sequence& setDelay(float seconds) {
    Tween::setDelay(seconds);
    return *this;
  }
  Sequence& setLoops(int count, LoopType type = LoopType::Restart) {
    Tween::setLoops(count, type);
    return *this;
  }
  Sequence& setUnscaled(bool unscaled = true) {
    Tween::setUnscaled(unscaled);
    return *this;
  }
  Sequence& bindTo(const Tracked& owner) {
    Tween::bindTo(owner);
    return *this;
  }
  Sequence& onUpdate(TweenCallback cb) {
    Tween::onUpdate(std::move(cb));
    return *this;
  }
  Sequence& onComplete(TweenCallback cb) {
    Tween::onComplete(std::move(cb));
    return *this;
  }

 private:
  friend class engine::TweenAccess;
};

// ---------------------------------------------------------------------------------------------
// The generic tweens: any value reached through a getter (read when the tween starts) and a setter.
Tween tween(std::function<float()> get, std::function<void(float)> set, float to, float duration);
Tween tween(std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 to, float duration);
Tween tween(std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 to, float duration);
Tween tween(std::function<Color()> get, std::function<void(Color)> set, Color to, float duration);
// From a given value, with a setter only.
Tween tweenValue(float from, float to, float duration, std::function<void(float)> set);
Tween tweenValue(Vec2 from, Vec2 to, float duration, std::function<void(Vec2)> set);
Tween tweenValue(Vec3 from, Vec3 to, float duration, std::function<void(Vec3)> set);
Tween tweenValue(Color from, Color to, float duration, std::function<void(Color)> set);
// Shakes and punches of any 3D value.
Tween shake(std::function<Vec3()> get, std::function<void(Vec3)> set, float duration, const ShakeShape& shape);
Tween punch(std::function<Vec3()> get, std::function<void(Vec3)> set, float duration, const PunchShape& shape);

Sequence sequence();
// Runs the callback once after the delay (scaled time unless setUnscaled). Kill it to cancel.
Tween delayedCall(float delay, TweenCallback callback);

// Kills every tween and sequence (a test's clean slate).
void killAllTweens(bool complete = false);
// Waiting and running tweens and sequences at the top level.
int activeTweenCount();

// ---------------------------------------------------------------------------------------------
// Shortcuts. Each is bound to the transform's object.
Tween tweenMove(Transform& t, Vec3 to, float duration);  // world position
Tween tweenMoveX(Transform& t, float to, float duration);
Tween tweenMoveY(Transform& t, float to, float duration);
Tween tweenMoveZ(Transform& t, float to, float duration);
Tween tweenLocalMove(Transform& t, Vec3 to, float duration);
Tween tweenLocalMoveX(Transform& t, float to, float duration);
Tween tweenLocalMoveY(Transform& t, float to, float duration);
Tween tweenLocalMoveZ(Transform& t, float to, float duration);
Tween tweenScale(Transform& t, Vec3 to, float duration);  // local scale
Tween tweenScale(Transform& t, float to, float duration);
// Euler angles in degrees, interpolated angle by angle. Each angle takes the short way round
// (at most 180 degrees) from the start; with incremental loops a rotation keeps turning.
Tween tweenRotate(Transform& t, Vec3 eulerDegrees, float duration);  // world rotation
Tween tweenLocalRotate(Transform& t, Vec3 eulerDegrees, float duration);
// The volume of an audio source (0..1), bound to the source.
Tween tweenVolume(AudioSource& source, float to, float duration);
// The global time scale. It always runs on unscaled time (scaled time would stop it at 0).
Tween tweenTimeScale(float to, float duration);

// A float strength shakes x and y of a position, all axes of a scale and z of a rotation.
Tween shakePosition(Transform& t, float duration, float strength, float vibrato = 10, float randomness = 90,
                    bool snapping = false, bool fadeOut = true);
Tween shakePosition(Transform& t, float duration, Vec3 strength, float vibrato = 10, float randomness = 90,
                    bool snapping = false, bool fadeOut = true);
Tween shakeScale(Transform& t, float duration, float strength, float vibrato = 10, float randomness = 90,
                 bool fadeOut = true);
Tween shakeScale(Transform& t, float duration, Vec3 strength, float vibrato = 10, float randomness = 90,
                 bool fadeOut = true);
Tween shakeRotation(Transform& t, float duration, float strength, float vibrato = 10, float randomness = 90,
                    bool fadeOut = true);
Tween shakeRotation(Transform& t, float duration, Vec3 strength, float vibrato = 10, float randomness = 90,
                    bool fadeOut = true);
Tween punchPosition(Transform& t, Vec3 punch, float duration, float vibrato = 10, float elasticity = 1);
Tween punchScale(Transform& t, Vec3 punch, float duration, float vibrato = 10, float elasticity = 1);

}  // namespace tarvok
