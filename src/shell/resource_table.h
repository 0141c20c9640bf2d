#pragma once
// Objects the shell keeps for one web view's page (update offers, downloaded bytes,
// images, menus), named by resource ids until the page closes them or goes away.

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/result.h"

namespace lomis {

std::string invalid_resource_text(uint32_t rid);

class ResourceTable {
 public:
  // Any thread.
  template <class T>
  uint32_t add(std::shared_ptr<T> resource) {
    std::lock_guard lock(mutex_);
    uint32_t rid = next_rid_++;
    entries_[rid] = std::move(resource);
    return rid;
  }

  // The resource under `rid` when it holds a T; "resource id N is invalid" otherwise.
  template <class T>
  Result<std::shared_ptr<T>> get(uint32_t rid) const {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(rid);
    if (found == entries_.end()) return fail(invalid_resource_text(rid));
    auto* typed = std::any_cast<std::shared_ptr<T>>(&found->second);
    if (typed == nullptr) return fail(invalid_resource_text(rid));
    return *typed;
  }

  // Removes and returns the resource, as get() does.
  template <class T>
  Result<std::shared_ptr<T>> take(uint32_t rid) {
    auto resource = get<T>(rid);
    if (resource) close(rid);
    return resource;
  }

  Status close(uint32_t rid);
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  uint32_t next_rid_ = 1;
  std::map<uint32_t, std::any> entries_;
};

}  // namespace lomis
