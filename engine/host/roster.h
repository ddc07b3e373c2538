#pragma once
// A system's own list of the components of one kind it serves, so that it never searches the
// scene for them. A component joins when it is constructed (components are constructed in
// creation order, just before they are attached) and leaves in its destructor, which every way
// of tearing it down passes through. Walks see the members that are attached, not being
// destroyed and on an object active in the hierarchy, in creation order: what a search of the
// scene for that type would find.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/host/host_access.h"
#include "platform/host.h"

namespace tarvok::engine {

template <class T>
class Roster {
 public:
  void join(T& member) { members_.push_back(&member); }
  void leave(T& member) {
    auto it = std::find(members_.begin(), members_.end(), &member);
    if (it == members_.end()) return;
    if (walking_ > 0) {
      *it = nullptr;  // the walk in progress skips it; the hole goes when the walk ends
      holes_ = true;
    } else {
      members_.erase(it);
    }
  }

  // Whether a member counts: attached, not being destroyed, on an active object.
  static bool present(const T& member) {
    return HostAccess::attached(member) && !HostAccess::destroying(member) && member.object().activeInHierarchy();
  }

  // Calls f on every present member; members that join meanwhile wait for the next walk.
  template <class F>
  void forEach(F&& f) {
    ++walking_;
    struct Guard {
      Roster& roster;
      ~Guard() {
        if (--roster.walking_ == 0 && roster.holes_) {
          std::erase(roster.members_, nullptr);
          roster.holes_ = false;
        }
      }
    } guard{*this};
    const std::size_t n = members_.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (T* m = members_[i]; m && present(*m)) f(*m);
    }
  }
  // The first present member, or null.
  T* first() const {
    for (T* m : members_) {
      if (m && present(*m)) return m;
    }
    return nullptr;
  }
  // Every member, present or not.
  std::size_t size() const { return members_.size(); }

 private:
  std::vector<T*> members_;
  int walking_ = 0;
  bool holes_ = false;
};

}  // namespace tarvok::engine
