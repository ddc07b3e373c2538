#pragma once
// Weak handles. Scene objects, components and shared assets carry a life token; a Ref to one of
// them reads as empty once its target has been destroyed, so "is it set?" is always safe to ask.

#include <cstddef>
#include <memory>
#include <type_traits>

namespace tarvok {

// Base of everything a Ref can point at. The token dies with the object.
class Tracked {
 public:
  Tracked() : life_(std::make_shared<char>(0)) {}
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  std::weak_ptr<const void> lifeToken() const { return life_; }

 protected:
  ~Tracked() = default;

 private:
  std::shared_ptr<char> life_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) {  // NOLINT: implicit on purpose, like a pointer
    if (target) {
      ptr_ = target;
      life_ = target->lifeToken();
    }
  }
  Ref(T& target) : Ref(&target) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& other) : ptr_(other.get()), life_(other.life_) {}

  T* get() const { return ptr_ && !life_.expired() ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { *this = Ref(); }

  // A checked downcast: empty when the target is gone or of another type.
  template <class U>
  Ref<U> as() const {
    return Ref<U>(dynamic_cast<U*>(get()));
  }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

 private:
  template <class U>
  friend class Ref;
  T* ptr_ = nullptr;
  std::weak_ptr<const void> life_;
};

}  // namespace tarvok
