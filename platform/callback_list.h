#pragma once
// An ordered list of parameterless callbacks. Adding or removing while the list is being invoked is
// safe and takes effect from the next invoke.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tarvok {

using Callback = std::function<void()>;

class CallbackList {
 public:
  using Id = std::uint64_t;

  Id add(Callback callback) {
    const Id id = nextId_++;
    entries_.emplace_back(id, std::move(callback));
    return id;
  }
  void remove(Id id) {
    std::erase_if(entries_, [id](const auto& e) { return e.first == id; });
  }
  void clear() { entries_.clear(); }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  void invoke() const {
    if (entries_.empty()) return;
    const auto snapshot = entries_;  // callbacks may change the list
    for (const auto& [id, callback] : snapshot) {
      if (callback) callback();
    }
  }

 private:
  std::vector<std::pair<Id, Callback>> entries_;
  Id nextId_ = 1;
};

}  // namespace tarvok
