// Installing an update over a bundle laid out in a scratch directory: the
// direct and the elevated path, every failure leaving the installed bundle
// whole, concurrent installations and a process killed mid-way.

#include "update/install.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "install_test_support.h"
#include "update/bundle_path.h"
#include "update/install_elevation.h"

namespace lomis {
namespace {

using testing::ScratchDirectory;
using testing::TreeEntry;

// The tree every test starts from. only-in-v1.txt appears in no new bundle, so matching `expected`
// after an install proves the old tree was replaced, not merged into. The Current link points at
// A, which is never created. The link dangles, and snapshot still records it because it uses
// lstat.
const std::vector<TreeEntry> kInstalledBundle = {
    {"Contents/MacOS/lomis", "file", "#!/bin/sh\necho v1\n", 0755},
    {"Contents/Resources/only-in-v1.txt", "file", "old", 0644},
    {"Contents/Frameworks/Current", "link", "A", 0777},
};

// The version is baked into every file, so the v2 and v3 trees snapshot differently. Modes 0700
// and 0755 and the new directory B check that permissions and new subdirectories come through the
// install.
std::vector<TreeEntry> new_bundle(const std::string& version) {
  return {
      {"Contents/MacOS/lomis", "file", "#!/bin/sh\necho " + version + "\n", 0755},
      {"Contents/MacOS/helper", "file", "helper " + version, 0700},
      {"Contents/Resources/settings.json", "file", "{\"v\":\"" + version + "\"}", 0644},
      {"Contents/Frameworks/B/lib.so", "file", "lib " + version, 0755},
      {"Contents/Frameworks/Current", "link", "B", 0777},
  };
}

// Each test gets its own ScratchDirectory. temp() is the temporary directory handed to
// install_update, and the tests require it to be empty again afterwards.
class InstallTest : public ::testing::Test {
 protected:
  // tmp must exist up front. list_directory throws on a missing directory, so without it the
  // emptiness checks would fail.
  void SetUp() override { std::filesystem::create_directories(temp()); }

  std::string temp() const { return scratch / "tmp"; }

  // Lays out the installed bundle and the source of the update, whose
  // top-level directory is named differently on purpose.
  void prepare(const std::string& bundle, const std::string& version = "v2") {
    // Loops call prepare repeatedly, and each call overwrites bundle_path, installed, expected and
    // archive for the next case.
    bundle_path = bundle;
    testing::build_tree(bundle_path, kInstalledBundle);
    installed = testing::snapshot(bundle_path);
    // The counter keeps each source tree separate. Two v2 calls build under source-v2-0 and
    // source-v2-1, never over an earlier tree.
    const std::string source_parent = scratch / ("source-" + version + "-" + std::to_string(prepared++));
    testing::build_tree(source_parent + "/Release Build.app", new_bundle(version));
    // The expected snapshot includes the fixed times and modes, so comparing against it also
    // checks that the install keeps them.
    expected = testing::snapshot(source_parent + "/Release Build.app");
    // The archive's only top-level entry is "Release Build.app". Whatever the install creates must
    // still end up under the bundle's own name.
    archive = testing::tar_gz_of(source_parent, "Release Build.app");
  }

  InstallContext context() const {
    // No elevation and no hook by default. Tests that need them set them on their own copy.
    return {.bundle_path = bundle_path, .temp_directory = temp(), .run_elevated = {}, .before_step = {}};
  }

  // What a successful pkexec would do: run the command as given.
  static Status run_as_shell(const std::string& command, int* calls = nullptr) {
    if (calls != nullptr) ++*calls;
    const auto result = testing::run_shell(command);
    // A non-zero exit becomes a failure carrying the command's stderr, so a misquoted command
    // shows its shell error.
    if (result.exit_code != 0) return fail("shell: " + result.err);
    return {};
  }

  // Builds a before_step hook that returns the errno mapped to a step and 0 for every other step.
  // fail_at({{exchange, EACCES}}) yields EACCES only at exchange. The map is captured by value, so
  // the hook keeps working after the argument is gone.
  static std::function<int(InstallStep)> fail_at(std::map<InstallStep, int> errors) {
    return [errors](InstallStep step) {
      const auto found = errors.find(step);
      return found == errors.end() ? 0 : found->second;
    };
  }

  void expect_working_directories_removed() const { EXPECT_TRUE(testing::list_directory(temp()).empty()); }

  ScratchDirectory scratch;
  int prepared = 0;
  std::string bundle_path;
  std::map<std::string, std::string> installed;
  std::map<std::string, std::string> expected;
  std::vector<uint8_t> archive;
};

TEST_F(InstallTest, ReplacesTheBundleInPlace) {
  prepare(scratch / "Applications/Lomis.app");
  ASSERT_TRUE(install_update(archive, context()));
  EXPECT_EQ(testing::snapshot(bundle_path), expected);
  EXPECT_EQ(testing::run_shell(shell_quote(bundle_path + "/Contents/MacOS/lomis")).out, "v2\n");
  EXPECT_EQ(testing::list_directory(scratch / "Applications"), std::vector<std::string>{"Lomis.app"});
  expect_working_directories_removed();
}

TEST_F(InstallTest, AnInstallOutsideAnyBundleReplacesTheExecutablesDirectory) {
  const auto bundle = bundle_path_for_executable(scratch / "opt/lomis/lomis");
  ASSERT_TRUE(bundle);
  prepare(*bundle);
  ASSERT_TRUE(install_update(archive, context()));
  EXPECT_EQ(testing::snapshot(scratch / "opt/lomis"), expected);
}

// Paths with quotes, blanks and shell syntax on the direct path, on the
// elevated path, and on the fallback path that ends in elevation.
TEST_F(InstallTest, UnusualBundlePathsInstallOnEveryPath) {
  struct Case {
    std::string name;
    std::map<InstallStep, int> errors;
    bool elevated;
  };
  // EINVAL on exchange is expected to fall back to two renames without elevating. EACCES elevates
  // at once. EXDEV on exchange followed by EPERM on move_aside also ends in exactly one elevation.
  const Case cases[] = {
      {"direct", {}, false},
      {"exchange refused, two renames", {{InstallStep::exchange, EINVAL}}, false},
      {"permission denied", {{InstallStep::exchange, EACCES}}, true},
      {"exchange refused, permission denied", {{InstallStep::exchange, EXDEV}, {InstallStep::move_aside, EPERM}}, true},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Quotes, $HOME, backticks and a backslash in the parent's name would expand or split if any
    // path reached the elevated shell badly quoted. The index keeps each case's parent distinct.
    const std::string parent = scratch / ("it's a \"folder\" $HOME `x` \\ " + std::to_string(index++));
    prepare(parent + "/Lomis ' Beta.app");
    int elevations = 0;
    std::string command;
    InstallContext install = context();
    install.before_step = fail_at(c.errors);
    // The command is captured so that an unexpected listing at the end prints the shell text that
    // produced it.
    install.run_elevated = [&](const std::string& shell_command) {
      command = shell_command;
      return run_as_shell(shell_command, &elevations);
    };
    ASSERT_TRUE(install_update(archive, install));
    EXPECT_EQ(elevations, c.elevated ? 1 : 0);
    EXPECT_EQ(testing::snapshot(bundle_path), expected);
    // Only the bundle may remain beside itself: no set-aside copy and no directory created from a
    // mangled path.
    EXPECT_EQ(testing::list_directory(parent), std::vector<std::string>{"Lomis ' Beta.app"}) << command;
    expect_working_directories_removed();
  }
}

TEST_F(InstallTest, ACancelledElevationLeavesTheBundleUnchanged) {
  prepare(scratch / "Applications/Lomis.app");
  // Whether elevation is refused or no elevation is set at all, the result must be the same
  // failure with the bundle unchanged.
  for (const bool has_elevation : {true, false}) {
    InstallContext install = context();
    install.before_step = fail_at({{InstallStep::exchange, EACCES}});
    if (has_elevation) {
      install.run_elevated = [](const std::string&) -> Status { return fail("The authentication was cancelled"); };
    }
    const auto result = install_update(archive, install);
    ASSERT_FALSE(result);
    // An exact match: the elevation's own text is not part of the message.
    EXPECT_EQ(result.error().message, "Failed to move the new app into place");
    EXPECT_EQ(testing::snapshot(bundle_path), installed);
    expect_working_directories_removed();
  }
}

TEST_F(InstallTest, FailuresBeforeTheSwapLeaveTheBundleUntouched) {
  // Prepared once for all cases. Each case must leave the bundle as `installed`, otherwise later
  // cases would start from a changed bundle.
  prepare(scratch / "Applications/Lomis.app");
  struct Case {
    std::string name;
    std::map<InstallStep, int> errors;
    // A prefix of the message. The rest carries OS text, the entry being unpacked, or a generated
    // directory suffix.
    std::string error;
  };
  const Case cases[] = {
      {"working directory",
       {{InstallStep::make_working_directories, ENOSPC}},
       "Failed to create a working directory in " + temp() + ": No space left on device"},
      {"unpacking", {{InstallStep::extract_entry, EIO}}, "Failed to unpack \"Release Build.app/"},
      {"other volume",
       {{InstallStep::exchange, EXDEV}, {InstallStep::move_aside, EXDEV}},
       "Failed to move " + bundle_path + " to " + temp() + "/shell_current_app"},
  };
  for (const auto& c : cases) {
    InstallContext install = context();
    install.before_step = fail_at(c.errors);
    const auto result = install_update(archive, install);
    ASSERT_FALSE(result) << c.name;
    EXPECT_TRUE(result.error().message.starts_with(c.error)) << c.name << ": " << result.error().message;
    EXPECT_EQ(testing::snapshot(bundle_path), installed) << c.name;
    expect_working_directories_removed();
  }
}

TEST_F(InstallTest, TheWorkingDirectoriesHaveTheirNamesAndAreRemoved) {
  prepare(scratch / "Applications/Lomis.app");
  std::vector<std::string> seen;
  InstallContext install = context();
  install.before_step = [&](InstallStep step) {
    // The listing is taken just before the swap, when both working directories should exist.
    if (step == InstallStep::exchange) seen = testing::list_directory(temp());
    return 0;
  };
  ASSERT_TRUE(install_update(archive, install));
  // list_directory sorts, so shell_current_app comes before shell_updated_app. Each name must end
  // in six letters or digits.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(std::regex_match(seen[0], std::regex("shell_current_app[A-Za-z0-9]{6}"))) << seen[0];
  EXPECT_TRUE(std::regex_match(seen[1], std::regex("shell_updated_app[A-Za-z0-9]{6}"))) << seen[1];
  expect_working_directories_removed();
}

TEST_F(InstallTest, AMissingBundleIsAnErrorAndNothingIsCreated) {
  prepare(scratch / "Applications/Lomis.app");
  std::filesystem::remove_all(bundle_path);
  const auto result = install_update(archive, context());
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("No such file or directory"), std::string::npos);
  // A failed install must not create the bundle path.
  EXPECT_FALSE(testing::exists(bundle_path));
  expect_working_directories_removed();
}

TEST_F(InstallTest, AFailedFinalMovePutsTheInstalledBundleBack) {
  prepare(scratch / "Applications/Lomis.app");
  InstallContext install = context();
  // EINVAL on exchange forces the two-rename path, and EIO then fails the move of the new bundle
  // into place. The message carries strerror's text for EIO.
  install.before_step = fail_at({{InstallStep::exchange, EINVAL}, {InstallStep::move_into_place, EIO}});
  const auto result = install_update(archive, install);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Failed to move the new app into place: Input/output error");
  EXPECT_EQ(testing::snapshot(bundle_path), installed);
  expect_working_directories_removed();
}

TEST_F(InstallTest, WhenThePreviousBundleCannotBePutBackItIsKept) {
  prepare(scratch / "Applications/Lomis.app");
  InstallContext install = context();
  // The restore fails as well. The test expects the message to say where the previous bundle was
  // kept, then compares the tree at that path with `installed`.
  install.before_step =
      fail_at({{InstallStep::exchange, EINVAL}, {InstallStep::move_into_place, EIO}, {InstallStep::restore, EIO}});
  const auto result = install_update(archive, install);
  ASSERT_FALSE(result);
  const std::string& message = result.error().message;
  const std::string marker = "and was kept at ";
  const size_t kept_at = message.find(marker);
  ASSERT_NE(kept_at, std::string::npos) << message;
  EXPECT_EQ(testing::snapshot(message.substr(kept_at + marker.size())), installed);
}

// A temporary directory on another volume (here the memory file system) must
// not stop an update: renames do not cross volumes. A user who may write the
// bundle's folder unpacks beside the bundle; one who may not goes through the
// elevated command, which copies across.
TEST_F(InstallTest, ATemporaryDirectoryOnAnotherVolumeStillInstalls) {
  struct stat shm {};
  struct stat here {};
  // st_dev equal to the scratch directory's means /dev/shm shares its volume, which would not test
  // a cross-volume rename.
  if (stat("/dev/shm", &shm) != 0 || stat(scratch.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev) {
    GTEST_SKIP() << "needs /dev/shm on a volume of its own";
  }
  // mkdtemp fills in the array itself, hence a writable char array rather than a literal.
  char pattern[] = "/dev/shm/lomis-install-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string other_volume = pattern;
  struct Case {
    std::string name;
    int folder_check_error;
    bool elevated;
  };
  const Case cases[] = {
      {"the user may write the bundle's folder", 0, false},
      {"the user may not write the bundle's folder", EACCES, true},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string parent = scratch / ("Applications " + std::to_string(index++));
    prepare(parent + "/Lomis.app");
    int elevations = 0;
    InstallContext install = context();
    install.temp_directory = other_volume;
    // The folder check decides the route: 0 lets the user unpack beside the bundle, EACCES sends
    // the install through the elevated command.
    install.before_step = fail_at({{InstallStep::check_bundle_folder, c.folder_check_error}});
    install.run_elevated = [&](const std::string& command) { return run_as_shell(command, &elevations); };
    const auto result = install_update(archive, install);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(elevations, c.elevated ? 1 : 0);
    EXPECT_EQ(testing::snapshot(bundle_path), expected);
    EXPECT_EQ(testing::list_directory(parent), std::vector<std::string>{"Lomis.app"});
    // Nothing may be left on the other volume once the install is done.
    EXPECT_TRUE(testing::list_directory(other_volume).empty());
  }
  // This directory is not a ScratchDirectory, so it is removed by hand.
  std::filesystem::remove_all(other_volume);
}

// An administrator's installation stays the administrator's: the new bundle,
// unpacked by the user, takes the installed bundle's owner before it moves in.
TEST_F(InstallTest, TheElevatedPathGivesTheNewBundleTheInstalledOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to another owner needs root";
  prepare(scratch / "opt/lomis");
  const uid_t owner = 4321;
  const gid_t group = 4322;
  // -h changes the owner of the symbolic links themselves, which the lstat checks below read.
  ASSERT_EQ(testing::run_shell("chown -R -h 4321:4322 " + shell_quote(bundle_path)).exit_code, 0);
  InstallContext install = context();
  install.before_step = fail_at({{InstallStep::exchange, EACCES}});
  install.run_elevated = [](const std::string& command) { return run_as_shell(command); };
  ASSERT_TRUE(install_update(archive, install));
  EXPECT_EQ(testing::snapshot(bundle_path), expected);
  // The recursive iterator skips the root, so the bundle directory's own owner is checked
  // separately after the loop.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(bundle_path)) {
    struct stat info {};
    ASSERT_EQ(lstat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, owner) << entry.path();
    EXPECT_EQ(info.st_gid, group) << entry.path();
  }
  struct stat top {};
  ASSERT_EQ(lstat(bundle_path.c_str(), &top), 0);
  EXPECT_EQ(top.st_uid, owner);
}

// The elevated command restores the installed bundle when the new one cannot
// take its place: here a stand-in `mv` fails its third call, which is that move.
TEST_F(InstallTest, TheElevatedCommandPutsTheBundleBackWhenTheFinalMoveFails) {
  prepare(scratch / "Applications/Lomis ' App.app");
  const std::string fake_bin = scratch / "bin";
  std::filesystem::create_directories(fake_bin);
  testing::write_file(
      fake_bin + "/mv",
      "#!/bin/sh\n"
      "count=$(cat \"$0.count\" 2>/dev/null || echo 0); count=$((count + 1)); echo $count > \"$0.count\"\n"
      "[ $count -eq 3 ] && exit 1\n"
      "exec /bin/mv \"$@\"\n",
      0755);
  InstallContext install = context();
  install.before_step = fail_at({{InstallStep::exchange, EACCES}});
  install.run_elevated = [&](const std::string& command) {
    // The PATH change is made inside the command line, so only the elevated shell looks up mv in
    // fake_bin first. The test's own process keeps its PATH.
    return run_as_shell("PATH=" + shell_quote(fake_bin) + ":\"$PATH\"; " + command);
  };
  const auto result = install_update(archive, install);
  ASSERT_FALSE(result);
  // The elevated route reports no OS text, unlike the failure of the direct move.
  EXPECT_EQ(result.error().message, "Failed to move the new app into place");
  EXPECT_EQ(testing::snapshot(bundle_path), installed);
  EXPECT_EQ(testing::list_directory(scratch / "Applications"), std::vector<std::string>{"Lomis ' App.app"});
  expect_working_directories_removed();
}

TEST_F(InstallTest, ConcurrentInstallationsDoNotOverlap) {
  prepare(scratch / "Applications/Lomis.app", "v2");
  const auto archive_v2 = archive;
  const auto expected_v2 = expected;
  testing::build_tree(scratch / "source-v3/Release Build.app", new_bundle("v3"));
  const auto archive_v3 = testing::tar_gz_of(scratch / "source-v3", "Release Build.app");
  const auto expected_v3 = testing::snapshot(scratch / "source-v3/Release Build.app");

  // inside counts installs between creating and removing their working directories. most_inside
  // keeps the highest count seen.
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  InstallContext install = context();
  install.before_step = [&](InstallStep step) {
    if (step == InstallStep::make_working_directories) {
      most_inside = std::max(most_inside.load(), ++inside);
      // The pause widens the window in which a second install would overlap. A most_inside of 1
      // means the two runs were serialized.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (step == InstallStep::remove_working_directories) --inside;
    return 0;
  };
  Status first, second;
  // Both threads share one InstallContext, so the counting hook sees both installs.
  std::thread a([&] { first = install_update(archive_v2, install); });
  std::thread b([&] { second = install_update(archive_v3, install); });
  a.join();
  b.join();
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_EQ(most_inside.load(), 1);
  const auto result = testing::snapshot(bundle_path);
  // Either install may finish last, so either version is accepted. A tree mixing the two matches
  // neither.
  EXPECT_TRUE(result == expected_v2 || result == expected_v3);
  expect_working_directories_removed();
}

// A process killed at any step leaves a whole bundle at the bundle path: the
// installed one until the swap, the new one from then on. The steps of the
// two-rename fallback are never reached where the swap is atomic.
TEST_F(InstallTest, AKilledInstallationLeavesAWholeBundle) {
  struct Case {
    InstallStep step;
    int occurrence;  // which call of the step is killed
    bool new_bundle_expected;
  };
  const Case cases[] = {
      {InstallStep::make_working_directories, 1, false},
      {InstallStep::extract_entry, 1, false},
      {InstallStep::extract_entry, 5, false},
      {InstallStep::exchange, 1, false},
      {InstallStep::move_aside, 1, true},
      {InstallStep::remove_leftover, 1, true},
      {InstallStep::move_into_place, 1, true},
      {InstallStep::restore, 1, true},
      {InstallStep::touch, 1, true},
      {InstallStep::remove_working_directories, 1, true},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(index);
    // Each case gets its own parent directory, because a killed run may leave entries behind.
    prepare(scratch / ("Applications " + std::to_string(index++) + "/Lomis.app"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int seen = 0;
      InstallContext install = context();
      install.before_step = [&](InstallStep step) {
        // SIGKILL ends the child on the spot, so no cleanup and no destructor runs.
        if (step == c.step && ++seen == c.occurrence) kill(getpid(), SIGKILL);
        return 0;
      };
      (void)install_update(archive, install);
      // Reached only if the step never came up. _exit skips the parent's atexit handlers and
      // flushes in the child.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Both a kill and a normal exit are valid. The bundle check below decides the case either way.
    ASSERT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    EXPECT_EQ(testing::snapshot(bundle_path), c.new_bundle_expected ? expected : installed);
  }
}

}  // namespace
}  // namespace lomis

namespace lomis {
namespace {

// The real program's elevation, with a stand-in pkexec first on PATH that
// behaves as the real one does once the user has answered.
TEST(ElevationWithPkexec, RunsTheCommandThroughTheShellAndReportsTheOutcome) {
  testing::ScratchDirectory dir;
  // The script writes its arguments one per line, exits 126 once a refuse file exists beside it,
  // and otherwise runs the arguments as the command.
  testing::write_file(dir / "pkexec",
                      "#!/bin/sh\n"
                      "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\n"
                      "[ -f \"$(dirname \"$0\")/refuse\" ] && exit 126\n"
                      "exec \"$@\"\n",
                      0755);
  const char* saved_path = std::getenv("PATH");
  const std::string original_path = saved_path == nullptr ? "" : saved_path;
  // The directory goes first on PATH, so a lookup of pkexec finds the script.
  setenv("PATH", (dir.path() + ":" + original_path).c_str(), 1);

  const std::string marker = dir / "it's done";
  EXPECT_TRUE(run_elevated_with_pkexec("touch " + shell_quote(marker)));
  EXPECT_TRUE(testing::exists(marker));
  // The command must reach pkexec as the three arguments /bin/sh, -c and the whole command line,
  // with the quoting intact.
  EXPECT_EQ(testing::read_file(dir / "arguments"), "/bin/sh\n-c\ntouch " + shell_quote(marker) + "\n");

  const auto failed = run_elevated_with_pkexec("exit 3");
  ASSERT_FALSE(failed);
  // A failing command that exits 3 is reported differently from the exit status 126 below.
  EXPECT_EQ(failed.error().message, "The elevated command failed");

  testing::write_file(dir / "refuse", "");
  const auto refused = run_elevated_with_pkexec("true");
  ASSERT_FALSE(refused);
  // Exit status 126 from pkexec is reported as a cancelled or refused authentication.
  EXPECT_EQ(refused.error().message, "The authentication was cancelled or refused");

  // Puts back the PATH that was saved before the test changed it.
  setenv("PATH", original_path.c_str(), 1);
}

}  // namespace
}  // namespace lomis
