#pragma once
// The runtime's bookkeeping: components in creation order, delayed calls, routines and the
// destruction queue. Private to engine/host.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/host/motion.h"
#include "engine/host/runtime.h"

namespace tarvok {

struct RoutineHandle::State {
  Component* owner = nullptr;
  std::weak_ptr<const void> ownerLife;
  RoutineStep step;
  bool stopped = false;
};

namespace engine {

struct DelayedCall {
  Component* owner = nullptr;
  std::weak_ptr<const void> ownerLife;
  const MethodInfo* method = nullptr;  // found once, when the call was made
  double due = 0;                      // scaled time
  float period = -1;                   // < 0: once
  bool cancelled = false;
};

struct PendingDestroy {
  Ref<SceneObject> object;
  Ref<Component> component;
  double due = 0;  // scaled time; 0 = this frame's end
};

// The components that get one kind of tick, in creation order. A component leaves by leaving a
// hole (the holes go once they are many and nobody walks the list) and comes back into its own
// place, also during a walk: a walk calls exactly the components that are in the list when the
// walk reaches their place, as a walk over every component checking a flag would.
class TickList {
 public:
  void insert(Component& c, std::uint64_t serial);
  void remove(std::uint64_t serial);
  template <class F>
  void walk(F&& f) {
    struct Guard {
      TickList& list;
      ~Guard() {
        list.walking_ = false;
        list.compactIfSparse();
      }
    } guard{*this};
    walking_ = true;
    for (cursor_ = 0; cursor_ < entries_.size(); ++cursor_) {
      if (Component* c = entries_[cursor_].component) f(*c);
    }
  }
  // Components in the list (holes not counted).
  std::size_t size() const { return entries_.size() - holes_; }

 private:
  struct Entry {
    Component* component;  // null: a hole
    std::uint64_t serial;
  };
  void compactIfSparse();
  std::vector<Entry> entries_;
  std::size_t holes_ = 0;
  std::size_t cursor_ = 0;
  bool walking_ = false;
};

struct Runtime::Impl {
  // Every attached component in creation order; null where one was destroyed (compacted at the
  // end of a frame once the holes are a quarter of the list, so a destruction costs no walk).
  std::vector<Component*> components;
  std::size_t componentHoles = 0;
  std::uint64_t nextSerial = 1;
  // The live, started components whose type overrides frameTick / physicsTick.
  TickList frameTicks;
  TickList physicsTicks;
  std::vector<Ref<Component>> pendingStart;
  std::vector<DelayedCall> delayedCalls;
  std::vector<std::shared_ptr<RoutineHandle::State>> routines;
  std::vector<PendingDestroy> pendingDestroy;
  std::vector<PendingDestroy> dueDestroy;  // kept for its capacity
  int buildDepth = 0;
  // Unknown method names already logged, so each is said once.
  std::set<std::string> reportedMethods;
  // What the fixed steps moved, for smooth drawing.
  MotionSmoothing motion;
  // Watched transforms changed since their watcher last looked (see HostAccess::watch).
  std::vector<Transform*> changedTransforms;

  void addComponent(Component& c, std::size_t& slot, std::uint64_t& serial) {
    slot = components.size();
    serial = nextSerial++;
    components.push_back(&c);
  }
  void removeComponent(std::size_t slot) {
    if (slot < components.size() && components[slot]) {
      components[slot] = nullptr;
      ++componentHoles;
    }
  }
  // At the end of a frame: drops the holes once they are many.
  void compact();
};

}  // namespace engine
}  // namespace tarvok
