/*
 * Runs the settings factory on a thread of its own with an 8 MiB stack and blocks until it ends.
 * SettingsJob is the only link between the two threads: the caller fills in the factory pointer,
 * the thread fills in the settings or a failure text, and pthread_join makes those writes visible
 * before the caller reads them.
 */
#include "app/settings_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "shell/panic.h"

namespace lomis {
namespace {

// Linux limits a thread name to 15 bytes.
constexpr size_t kThreadNameLimit = 15;

struct SettingsJob {
  const std::function<AppSettings()>* make_settings;
  std::optional<AppSettings> settings;
  std::string failure;
};

void* create_settings(void* argument) {
  auto* job = static_cast<SettingsJob*>(argument);
  // Cut to at most 15 bytes; here that leaves "generated shell".
  std::string name(kSettingsThreadName, std::min(kThreadNameLimit, std::strlen(kSettingsThreadName)));
  pthread_setname_np(pthread_self(), name.c_str());
  try {
    job->settings.emplace((*job->make_settings)());
  } catch (const std::exception& error) {
    job->failure = error.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

}  // namespace

AppSettings create_settings_on_thread(const std::function<AppSettings()>& make_settings) {
  SettingsJob job{.make_settings = &make_settings, .settings = std::nullopt, .failure = {}};

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kSettingsThreadStackSize);
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, create_settings, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) panic(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  pthread_join(thread, nullptr);

  // The settings are empty only when the factory threw; failure then holds its message.
  if (!job.settings) {
    panic("the generated settings object panicked during creation: " + job.failure);
  }
  return std::move(*job.settings);
}

}  // namespace lomis
