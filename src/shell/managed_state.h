#pragma once
// Values stored once in the application and looked up by their type, from any thread.

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace lomis {

class ManagedState {
 public:
  // Stores `value` unless a value of the same type is already there; says which.
  template <class T>
  bool manage(T value) {
    std::lock_guard lock(mutex_);
    return values_.try_emplace(std::type_index(typeid(T)), std::make_shared<T>(std::move(value))).second;
  }

  // The stored value of type T, or nullptr. Values live as long as the application.
  template <class T>
  T* get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace lomis
