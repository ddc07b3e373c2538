// Shortcuts for what the game animates, all on the generic getter/setter tween. Each is bound to
// the object of its transform, so it dies with it.
#include "engine/host/runtime.h"
#include "engine/tween/tween_system.h"
#include "platform/audio.h"
#include "platform/host.h"
#include "platform/log.h"

namespace tarvok {

namespace {

// The getters and setters capture a raw Transform pointer, so the binding must not be dropped: the
// system tests it before it renders and ends the tween instead of calling them. A bound tween also
// stays off the system's lean float path.
Tween bound(Tween t, Transform& target) { return t.bindTo(target.object()); }

// Sets the flag that startTween reads when the start value is fetched, so it has to be set before
// the tween first moves. An empty handle is passed through unchanged.
Tween rotation(Tween t) {
  if (auto [system, e] = engine::TweenAccess::resolve(t); e) e.cold->rotation = true;
  return t;
}

// Tweens one component by rewriting the whole position. The other two are read again at each
// write, so an X tween and a Y tween can run on the same transform without undoing each other.
Tween moveAxis(Transform& t, int axis, float to, float duration, bool local) {
  Transform* p = &t;
  // Called when the tween starts, after its delay, so the start is where the object stands then
  // and not where it stood at creation.
  auto get = [p, axis, local] { return (local ? p->localPosition() : p->position())[axis]; };
  auto set = [p, axis, local](float v) {
    Vec3 pos = local ? p->localPosition() : p->position();
    pos[axis] = v;
    local ? p->setLocalPosition(pos) : p->setPosition(pos);
  };
  return bound(tween(std::function<float()>(get), std::function<void(float)>(set), to, duration), t);
}

// Values are passed on unchecked; the shake curve itself clamps vibrato to zero or more and
// randomness to 0 to 180.
ShakeShape shakeShape(Vec3 strength, float vibrato, float randomness, bool snapping, bool fadeOut) {
  ShakeShape s;
  s.strength = strength;
  s.vibrato = vibrato;
  s.randomness = randomness;
  s.snapping = snapping;
  s.fadeOut = fadeOut;
  return s;
}

}  // namespace

// Writes all three components on each update, so a single-axis move on the same transform is
// overwritten by whichever tween updates later.
Tween tweenMove(Transform& t, Vec3 to, float duration) {
  Transform* p = &t;
  return bound(tween(std::function<Vec3()>([p] { return p->position(); }),
                     std::function<void(Vec3)>([p](Vec3 v) { p->setPosition(v); }), to, duration),
               t);
}
Tween tweenMoveX(Transform& t, float to, float duration) { return moveAxis(t, 0, to, duration, false); }
Tween tweenMoveY(Transform& t, float to, float duration) { return moveAxis(t, 1, to, duration, false); }
Tween tweenMoveZ(Transform& t, float to, float duration) { return moveAxis(t, 2, to, duration, false); }

Tween tweenLocalMove(Transform& t, Vec3 to, float duration) {
  Transform* p = &t;
  return bound(tween(std::function<Vec3()>([p] { return p->localPosition(); }),
                     std::function<void(Vec3)>([p](Vec3 v) { p->setLocalPosition(v); }), to, duration),
               t);
}
Tween tweenLocalMoveX(Transform& t, float to, float duration) { return moveAxis(t, 0, to, duration, true); }
Tween tweenLocalMoveY(Transform& t, float to, float duration) { return moveAxis(t, 1, to, duration, true); }
Tween tweenLocalMoveZ(Transform& t, float to, float duration) { return moveAxis(t, 2, to, duration, true); }

Tween tweenScale(Transform& t, Vec3 to, float duration) {
  Transform* p = &t;
  return bound(tween(std::function<Vec3()>([p] { return p->localScale(); }),
                     std::function<void(Vec3)>([p](Vec3 v) { p->setLocalScale(v); }), to, duration),
               t);
}
Tween tweenScale(Transform& t, float to, float duration) { return tweenScale(t, Vec3(to), duration); }

// Each angle takes the short way on its own: from 350 to 10 it turns by +20, not -340. From 0 a
// target of 360 is therefore no turn at all; a relative tween keeps its full change.
Tween tweenRotate(Transform& t, Vec3 eulerDegrees, float duration) {
  Transform* p = &t;
  return rotation(bound(tween(std::function<Vec3()>([p] { return p->eulerAngles(); }),
                              std::function<void(Vec3)>([p](Vec3 v) { p->setEulerAngles(v); }), eulerDegrees, duration),
                        t));
}

Tween tweenLocalRotate(Transform& t, Vec3 eulerDegrees, float duration) {
  Transform* p = &t;
  return rotation(
      bound(tween(std::function<Vec3()>([p] { return p->localEulerAngles(); }),
                  std::function<void(Vec3)>([p](Vec3 v) { p->setLocalEulerAngles(v); }), eulerDegrees, duration),
            t));
}

// Bound to the source itself, since that is the object the captured pointer refers to.
Tween tweenVolume(AudioSource& source, float to, float duration) {
  AudioSource* p = &source;
  return tween(std::function<float()>([p] { return p->volume(); }),
               std::function<void(float)>([p](float v) { p->setVolume(v); }), to, duration)
      .bindTo(source);
}

// Has no object to bind to, so both closures look the runtime up at each call: without one the
// scale reads as 1 and writes are dropped.
Tween tweenTimeScale(float to, float duration) {
  auto get = [] { return engine::Runtime::exists() ? engine::Runtime::current().app().timeScale() : 1.f; };
  auto set = [](float v) {
    if (engine::Runtime::exists()) engine::Runtime::current().app().setTimeScale(v);
  };
  Tween t = tween(std::function<float()>(get), std::function<void(float)>(set), to, duration);
  // On scaled time the tween would slow itself down: on the way to 0 its own steps shrink with the
  // scale, and at 0 it would stand still.
  t.setUnscaled();
  if (auto [system, e] = engine::TweenAccess::resolve(t); e) e.cold->unscaledOnly = true;
  return t;
}

// Equal strength on X and Y with none on Z keeps the shake in the XY plane, with waypoints on a
// circle of that radius before fading and snapping.
Tween shakePosition(Transform& t, float duration, float strength, float vibrato, float randomness, bool snapping,
                    bool fadeOut) {
  return shakePosition(t, duration, Vec3(strength, strength, 0), vibrato, randomness, snapping, fadeOut);
}

Tween shakePosition(Transform& t, float duration, Vec3 strength, float vibrato, float randomness, bool snapping,
                    bool fadeOut) {
  Transform* p = &t;
  return bound(shake([p] { return p->position(); }, [p](Vec3 v) { p->setPosition(v); }, duration,
                     shakeShape(strength, vibrato, randomness, snapping, fadeOut)),
               t);
}

Tween shakeScale(Transform& t, float duration, float strength, float vibrato, float randomness, bool fadeOut) {
  return shakeScale(t, duration, Vec3(strength), vibrato, randomness, fadeOut);
}

// Snapping is off because offsets below half a unit would round to zero, and a small scale shake
// would vanish.
Tween shakeScale(Transform& t, float duration, Vec3 strength, float vibrato, float randomness, bool fadeOut) {
  Transform* p = &t;
  return bound(shake([p] { return p->localScale(); }, [p](Vec3 v) { p->setLocalScale(v); }, duration,
                     shakeShape(strength, vibrato, randomness, false, fadeOut)),
               t);
}

Tween shakeRotation(Transform& t, float duration, float strength, float vibrato, float randomness, bool fadeOut) {
  return shakeRotation(t, duration, Vec3(0, 0, strength), vibrato, randomness, fadeOut);
}

// The rotation flag is not needed here: a shake adds offsets to its start and has no change to
// bring to the short way round.
Tween shakeRotation(Transform& t, float duration, Vec3 strength, float vibrato, float randomness, bool fadeOut) {
  Transform* p = &t;
  // Shaken in Euler angles read once at the start, so the rotation ends exactly where it began.
  return bound(shake([p] { return p->localEulerAngles(); }, [p](Vec3 v) { p->setLocalEulerAngles(v); }, duration,
                     shakeShape(strength, vibrato, randomness, false, fadeOut)),
               t);
}

Tween punchPosition(Transform& t, Vec3 punchVector, float duration, float vibrato, float elasticity) {
  Transform* p = &t;
  return bound(punch([p] { return p->position(); }, [p](Vec3 v) { p->setPosition(v); }, duration,
                     PunchShape{punchVector, vibrato, elasticity}),
               t);
}

// The vector is added to the scale, not multiplied with it: 0.5 on a scale of 2 peaks just under
// 2.5.
Tween punchScale(Transform& t, Vec3 punchVector, float duration, float vibrato, float elasticity) {
  Transform* p = &t;
  return bound(punch([p] { return p->localScale(); }, [p](Vec3 v) { p->setLocalScale(v); }, duration,
                     PunchShape{punchVector, vibrato, elasticity}),
               t);
}

}  // namespace tarvok
