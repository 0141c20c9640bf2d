#include "update/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>

#include "update/archive_extract.h"
#include "update/install_elevation.h"
#include "update/install_files.h"

namespace lomis {
namespace {

// Two updates reaching the bundle at once would interleave their moves.
std::mutex& installation_mutex() {
  static std::mutex mutex;
  return mutex;
}

int injected_error(const InstallContext& context, InstallStep step) {
  return context.before_step ? context.before_step(step) : 0;
}

// Runs one file-system step: 0 on success, else the errno value.
template <class Action>
int run_step(const InstallContext& context, InstallStep step, Action action) {
  if (const int error_number = injected_error(context, step); error_number != 0) return error_number;
  return action() == 0 ? 0 : errno;
}

bool is_permission_denied(int error_number) { return error_number == EACCES || error_number == EPERM; }

// The folder that holds the bundle, and the bundle's name in it.
struct BundlePlace {
  std::string folder;
  std::string name;
};

BundlePlace place_of(const std::string& bundle_path) {
  std::filesystem::path bundle = std::filesystem::path(bundle_path).lexically_normal();
  if (!bundle.has_filename()) bundle = bundle.parent_path();  // written with a final "/"
  const std::filesystem::path parent = bundle.parent_path();
  return {.folder = parent.empty() ? "." : parent.native(), .name = bundle.filename().native()};
}

bool on_same_volume(const std::string& first, const std::string& second) {
  struct stat first_info {};
  struct stat second_info {};
  if (stat(first.c_str(), &first_info) != 0 || stat(second.c_str(), &second_info) != 0) return true;
  return first_info.st_dev == second_info.st_dev;
}

int exchange_paths(const std::string& first, const std::string& second) {
#if defined(RENAME_EXCHANGE)
  return renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE);
#elif defined(SYS_renameat2)
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), 1U << 1));
#else
  errno = ENOSYS;
  return -1;
#endif
}

bool path_exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// "UID:GID" of a path, or empty when it cannot be told.
std::string owner_of(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return {};
  return std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid);
}

std::string random_suffix() {
  static constexpr std::string_view kCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  std::uniform_int_distribution<size_t> pick(0, kCharacters.size() - 1);
  std::string suffix;
  for (int i = 0; i < 6; ++i) suffix += kCharacters[pick(device)];
  return suffix;
}

struct WorkingDirectories {
  std::string backup;
  std::string extraction;
  // Cleared when the backup directory holds the only copy of the previous
  // bundle, which must then outlive the installation.
  bool remove_backup = true;
};

class Installation {
 public:
  Installation(std::span<const uint8_t> archive, const InstallContext& context)
      : archive_(archive), context_(context) {}

  Status run();

 private:
  Status make_working_directories();
  Status replace_bundle();
  Status replace_by_renames();
  Status replace_elevated();
  void remove_working_directories();

  // The kernel reports a move across volumes before it checks permissions,
  // so a refused move says nothing about the rights; the bundle's folder does.
  bool needs_elevation(int error_number) const {
    return is_permission_denied(error_number) || (error_number == EXDEV && !bundle_folder_writable_);
  }

  std::span<const uint8_t> archive_;
  const InstallContext& context_;
  WorkingDirectories directories_;
  bool bundle_folder_writable_ = true;
};

Status Installation::make_working_directories() {
  const std::string bundle_folder = place_of(context_.bundle_path).folder;
  bundle_folder_writable_ =
      run_step(context_, InstallStep::check_bundle_folder, [&] { return access(bundle_folder.c_str(), W_OK); }) == 0;
  if (const int error_number = injected_error(context_, InstallStep::make_working_directories); error_number != 0) {
    return fail("Failed to create a working directory in " + context_.temp_directory + ": " + errno_text(error_number));
  }
  // Renames do not cross volumes: with the temporary directory elsewhere, a
  // user who may write the bundle's folder unpacks beside the bundle. Without
  // that right the elevated command copies across instead.
  std::string base = context_.temp_directory;
  std::string hidden;
  if (bundle_folder_writable_ && !on_same_volume(base, bundle_folder)) {
    base = bundle_folder;
    hidden = ".";
  }
  auto backup = make_working_directory(base, hidden + "shell_current_app");
  if (!backup) return std::unexpected(backup.error());
  directories_.backup = *backup;
  auto extraction = make_working_directory(base, hidden + "shell_updated_app");
  if (!extraction) {
    (void)remove_tree(directories_.backup);
    directories_.backup.clear();
    return std::unexpected(extraction.error());
  }
  directories_.extraction = *extraction;
  return {};
}

// One atomic swap where the file system offers it: a process killed at any
// moment leaves either bundle, whole, at the bundle path.
Status Installation::replace_bundle() {
  const int error_number = run_step(context_, InstallStep::exchange,
                                    [&] { return exchange_paths(directories_.extraction, context_.bundle_path); });
  if (error_number == 0) return {};  // the previous bundle now sits at the extraction path
  if (needs_elevation(error_number)) return replace_elevated();
  return replace_by_renames();
}

Status Installation::replace_by_renames() {
  const std::string previous = directories_.backup + "/current_app";
  const int aside = run_step(context_, InstallStep::move_aside,
                             [&] { return std::rename(context_.bundle_path.c_str(), previous.c_str()); });
  if (needs_elevation(aside)) return replace_elevated();
  if (aside != 0) {
    return fail("Failed to move " + context_.bundle_path + " to " + previous + ": " + errno_text(aside));
  }

  // Only a racing writer could have put something there. If it cannot be
  // removed, the move below fails and says why.
  int into_place = run_step(context_, InstallStep::remove_leftover, [&] {
    if (path_exists(context_.bundle_path)) (void)remove_tree(context_.bundle_path);
    return 0;
  });
  if (into_place == 0) {
    into_place = run_step(context_, InstallStep::move_into_place,
                          [&] { return std::rename(directories_.extraction.c_str(), context_.bundle_path.c_str()); });
  }
  if (into_place == 0) return {};

  std::string message = std::string(kMoveIntoPlaceFailed) + ": " + errno_text(into_place);
  const int restored = run_step(context_, InstallStep::restore,
                                [&] { return std::rename(previous.c_str(), context_.bundle_path.c_str()); });
  if (restored != 0) {
    directories_.remove_backup = false;
    message += "; the previous app could not be put back (" + errno_text(restored) + ") and was kept at " + previous;
  }
  return fail(message);
}

Status Installation::replace_elevated() {
  if (!context_.run_elevated) return fail(std::string(kMoveIntoPlaceFailed));
  const BundlePlace place = place_of(context_.bundle_path);
  const std::string parent = place.folder;
  const std::string hidden_name = "." + place.name;
  const std::string suffix = random_suffix();
  const ElevatedReplacement paths{
      .new_bundle = directories_.extraction,
      .bundle_path = context_.bundle_path,
      .staged_path = parent + "/" + hidden_name + ".new-" + suffix,
      .previous_path = parent + "/" + hidden_name + ".old-" + suffix,
      .owner = owner_of(context_.bundle_path),
  };
  if (!context_.run_elevated(elevated_replacement_command(paths))) return fail(std::string(kMoveIntoPlaceFailed));
  return {};
}

void Installation::remove_working_directories() {
  // Leftovers in the temporary directory do not make a finished installation fail.
  if (injected_error(context_, InstallStep::remove_working_directories) != 0) return;
  if (!directories_.extraction.empty()) (void)remove_tree(directories_.extraction);
  if (!directories_.backup.empty() && directories_.remove_backup) (void)remove_tree(directories_.backup);
}

Status Installation::run() {
  if (auto made = make_working_directories(); !made) return made;

  auto extracted = extract_update_archive(archive_, directories_.extraction,
                                          [&] { return injected_error(context_, InstallStep::extract_entry); });
  Status result = extracted ? replace_bundle() : extracted;
  if (result) {
    // Marks the bundle as changed for the desktop; nothing depends on it.
    if (injected_error(context_, InstallStep::touch) == 0) {
      utimensat(AT_FDCWD, context_.bundle_path.c_str(), nullptr, 0);
    }
  }
  remove_working_directories();
  return result;
}

}  // namespace

Status install_update(std::span<const uint8_t> archive, const InstallContext& context) {
  std::lock_guard lock(installation_mutex());
  Installation installation(archive, context);
  return installation.run();
}

std::string user_temp_directory() {
  const char* from_environment = std::getenv("TMPDIR");
  if (from_environment != nullptr && *from_environment != '\0') return from_environment;
  return "/tmp";
}

}  // namespace lomis
