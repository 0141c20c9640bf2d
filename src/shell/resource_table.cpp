/*
 * Holds the shared invalid-id message and the locked close and size operations of ResourceTable.
 */
#include "shell/resource_table.h"

namespace lomis {

std::string invalid_resource_text(uint32_t rid) { return "resource id " + std::to_string(rid) + " is invalid"; }

Status ResourceTable::close(uint32_t rid) {
  std::lock_guard lock(mutex_);
  // erase returns 0 for an id that was never issued or is already closed, so closing twice fails.
  if (entries_.erase(rid) == 0) return fail(invalid_resource_text(rid));
  return {};
}

size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace lomis
