#pragma once
// The tween system: a pool of tweens and sequences, advanced in the animate stage of every frame.
//
// Each slot is split in three parallel arrays: the few fields every update reads (Hot, one cache
// line), the setter, and the rest (Cold: start getter, callbacks, life tokens, shake and punch
// shapes, sequence items). Arrays grow in fixed chunks, so a slot never moves while one of its
// callbacks runs, and once the pool has grown to its working size an update allocates nothing.

#include <array>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "engine/host/runtime.h"
#include "platform/tween.h"

namespace tarvok::engine {

class TweenSystem : public System {
 public:
  TweenSystem();
  ~TweenSystem() override;
  TweenSystem(const TweenSystem&) = delete;
  TweenSystem& operator=(const TweenSystem&) = delete;

  // The system that the tween functions of platform/tween.h use: the one made last (none once it
  // is gone; a process runs one runtime at a time).
  static TweenSystem* instance();

  void animate(float deltaTime, float unscaledDeltaTime) override;
  const char* dumpName() const override { return "tweens"; }
  Json dump() const override;

  // Seeds the shakes' randomness (each shake draws its own seed from this at its creation).
  void reseed(std::uint32_t seed) { shakeSeed_ = seed; }
  int activeCount() const;
  void killAll(bool complete);

  // --- Used by the handles (engine/tween/handles.cpp). ---------------------------------------------
  static constexpr std::uint32_t kNoSlot = 0xffffffffu;
  enum class State : std::uint8_t { Free, Pending, Running, Dead };
  enum class Shape : std::uint8_t { Plain, Shake, Punch };
  // Hot flags.
  static constexpr std::uint8_t kStarted = 1, kUnscaled = 2, kNested = 4, kSequence = 8, kHasUpdate = 16;
  // A started one-loop float tween with no update callback and no binding: the lean update path.
  static constexpr std::uint8_t kFast = 32;
  using Getter = std::variant<std::monostate, std::function<float()>, std::function<Vec2()>, std::function<Vec3()>,
                              std::function<Color()>>;
  using Setter = std::variant<std::monostate, std::function<void(float)>, std::function<void(Vec2)>,
                              std::function<void(Vec3)>, std::function<void(Color)>>;
  using Value = std::array<float, 4>;

  // Everything the update of a running float tween reads, in one cache line.
  struct alignas(64) Hot {
    double elapsed = 0;         // seconds since the first update, delay included
    float inverseDuration = 0;  // 1 / Cold::duration, 0 for a zero duration
    float delay = 0;
    std::int16_t loops = 1;  // -1: endless
    State state = State::Free;
    Ease ease = Ease::OutQuad;
    std::uint8_t flags = 0;
    LoopType loopType = LoopType::Restart;
    Shape shape = Shape::Plain;
    std::uint8_t lifeCount = 0;
    float from0 = 0, change0 = 0;         // Cold::from[0] and Cold::change[0], once started
    std::function<void(float)> setFloat;  // a float tween's setter (the others are in Cold)
    bool has(std::uint8_t f) const { return (flags & f) != 0; }
    void set(std::uint8_t f, bool on) { flags = on ? (flags | f) : (flags & ~f); }
  };
  static constexpr int kMaxLoops = 32767;

  struct Item {
    enum class Kind : std::uint8_t { Child, Callback, Interval } kind = Kind::Child;
    bool appended = true;  // placed at the end of what came before, else at `at`
    float at = 0;          // start on the timeline, once laid out
    float length = 0;      // child span or interval
    std::uint32_t slot = kNoSlot;
    TweenCallback callback;
  };

  struct Cold {
    std::uint32_t generation = 1;
    float duration = 0;     // one loop
    std::uint8_t kind = 0;  // the setter's value type: 0 none, 1 float, 2 Vec2, 3 Vec3, 4 colour
    Value from{}, change{}, to{};
    bool hasFrom = false;
    bool relative = false;
    bool rotation = false;      // Euler angles: each takes the short way round
    bool unscaledOnly = false;  // the time scale's own tween: scaled time would stop it at 0
    bool keepChange = false;    // an incremental loop of a parent: the same change from a new start
    bool laidOut = false;
    Getter get;
    Setter set;  // all but float setters
    TweenCallback onUpdate;
    TweenCallback onComplete;
    std::array<std::weak_ptr<const void>, 2> life;
    // Shakes and punches.
    ShakeShape shake;
    PunchShape punch;
    std::uint32_t seed = 0;
    // Sequences.
    std::vector<Item> items;
    float length = 0;
    int currentLoop = 0;
    float lastTime = -1;  // the timeline position last rendered in this loop; -1 before the first
    // As a child of a sequence: the local time last rendered, -1 before the first in this loop.
    float lastLocal = -1;
  };

  // A live slot as the handles see it.
  struct Entry {
    std::uint32_t index = kNoSlot;
    Hot* hot = nullptr;
    Cold* cold = nullptr;
    explicit operator bool() const { return hot != nullptr; }
  };

  std::uint32_t serial() const { return serial_; }
  // A new slot in Pending state with the library's default ease; appended to the update order.
  Entry create(bool isSequence);
  Hot& hot(std::uint32_t i) { return hotChunks_[i >> kChunkBits]->slots[i & kChunkMask]; }
  const Hot& hot(std::uint32_t i) const { return hotChunks_[i >> kChunkBits]->slots[i & kChunkMask]; }
  Cold& cold(std::uint32_t i) { return coldChunks_[i >> kChunkBits]->slots[i & kChunkMask]; }
  void setSetter(std::uint32_t i, Setter s);
  void setDuration(std::uint32_t i, float seconds);
  // The live (Pending or Running) slot a handle names, or an empty entry.
  Entry resolve(std::uint32_t index, std::uint32_t generation);
  std::uint32_t nextShakeSeed();

  void kill(std::uint32_t i, bool complete);
  // Call after changing anything kFast depends on.
  static void refreshFast(Hot& h) {
    h.set(kFast, (h.flags & (kStarted | kSequence | kHasUpdate | kNested)) == kStarted && h.loops == 1 &&
                     h.lifeCount == 0 && h.shape == Shape::Plain && h.inverseDuration > 0 && h.setFloat);
  }
  void markNested(std::uint32_t i);  // it joined a sequence: out of the update order
  // Places the items of a sequence on its timeline (once, before its first update).
  void layOut(std::uint32_t i);
  float span(std::uint32_t i);  // delay + loops x duration, an endless one counting once

 private:
  static constexpr std::uint32_t kChunkBits = 8;
  static constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
  static constexpr std::uint32_t kChunkMask = kChunkSize - 1;
  template <class T>
  struct Chunk {
    T slots[kChunkSize];
  };

  bool alive(std::uint32_t i);
  bool renderTween(std::uint32_t i, double time, bool atEnd);
  bool renderSequence(std::uint32_t i, double time, bool atEnd);
  void renderTimeline(std::uint32_t i, float time, bool fireCallbacks);
  void nextLoop(std::uint32_t i);
  void rearm(std::uint32_t i);    // callbacks fire again in a restarted loop
  void shiftBy(std::uint32_t i);  // an incremental loop of a parent: start where this child ended
  void startTween(std::uint32_t i);
  void syncHot(std::uint32_t i);  // copies the float's start and change into Hot
  void write(std::uint32_t i, const Value& v);
  Value valueAt(std::uint32_t i, int loop, float local);
  Value endOfLoop(std::uint32_t i, int loop);
  static Value incremented(const Cold& c, double loops);
  void complete(std::uint32_t i);
  void finish(std::uint32_t i);  // jumps to the end and completes
  void markDead(Hot& h) {
    h.state = State::Dead;
    h.set(kFast, false);  // kFast implies Running
    collectDue_ = true;
  }
  void collect();  // frees dead slots and drops nested ones from the update order
  void freeSlot(std::uint32_t i);

  std::uint32_t serial_;
  // Hot slots apart from the cold ones, so that an update streams through them alone.
  std::vector<std::unique_ptr<Chunk<Hot>>> hotChunks_;
  std::vector<std::unique_ptr<Chunk<Cold>>> coldChunks_;
  std::vector<std::uint32_t> free_;
  std::vector<std::uint32_t> active_;  // top-level slots in update order
  std::vector<Hot*> activeHot_;        // their hot parts, side by side
  bool collectDue_ = false;
  int busy_ = 0;  // depth of updates and kills in progress: slots are freed only at 0
  std::uint32_t shakeSeed_ = 0x5eed;
};

// The door between the handles of platform/tween.h and the system.
static_assert(sizeof(TweenSystem::Hot) == 64);

class TweenAccess {
 public:
  template <class H>
  static H make(const TweenSystem& system, const TweenSystem::Entry& e) {
    H h;
    h.slot_ = e.index;
    h.generation_ = e.cold->generation;
    h.system_ = system.serial();
    h.isSequence_ = std::is_same_v<H, Sequence>;
    return h;
  }
  // The system and live slot of a handle; a null system when the handle is empty.
  static std::pair<TweenSystem*, TweenSystem::Entry> resolve(const Tween& h);
};

}  // namespace tarvok::engine
