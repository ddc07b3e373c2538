#pragma once
// Lists a frame's work fills and empties again, kept for their capacity so that a steady frame
// allocates nothing. A callback run from that work may start the same work again (an animation
// event that advances another animator): each nesting depth gets its own list.

#include <cstddef>
#include <deque>
#include <vector>

namespace tarvok::engine {

template <class T>
class ScratchLists {
 public:
  // An empty list for the caller's depth, given back when the lease ends.
  class Lease {
   public:
    explicit Lease(ScratchLists& owner) : owner_(owner) {
      if (owner_.depth_ == owner_.lists_.size()) owner_.lists_.emplace_back();  // a deque keeps the others in place
      list_ = &owner_.lists_[owner_.depth_++];
      list_->clear();
    }
    ~Lease() {
      list_->clear();
      --owner_.depth_;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    std::vector<T>& operator*() { return *list_; }
    std::vector<T>* operator->() { return list_; }

   private:
    ScratchLists& owner_;
    std::vector<T>* list_;
  };
  Lease lease() { return Lease(*this); }

 private:
  std::deque<std::vector<T>> lists_;
  std::size_t depth_ = 0;
};

}  // namespace tarvok::engine
