/*
 * Holds one process-wide extra CA path behind a single mutex, so the setter and getter never race
 * across threads; the getter returns a copy taken under the lock.
 */
#include "update/http_client_test_hooks.h"

#include <mutex>

namespace lomis {
namespace {

std::mutex& hook_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<std::filesystem::path>& extra_ca_file() {
  static std::optional<std::filesystem::path> file;
  return file;
}

}  // namespace

void set_extra_ca_file_for_tests(std::optional<std::filesystem::path> file) {
  std::lock_guard lock(hook_mutex());
  extra_ca_file() = std::move(file);
}

std::optional<std::filesystem::path> extra_ca_file_for_tests() {
  std::lock_guard lock(hook_mutex());
  return extra_ca_file();
}

}  // namespace lomis
