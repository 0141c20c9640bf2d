// Unpacking update archives: what a well-formed bundle archive restores, and
// a corpus of hostile archives that must write nothing outside the
// extraction directory.

#include "update/archive_extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

#include "install_test_support.h"
#include "update/install_files.h"

namespace lomis {
namespace {

using testing::ScratchDirectory;
using testing::TreeEntry;

// One entry as libarchive's writer takes it; lets a test write archives that
// no well-behaved tool would.
struct RawEntry {
  std::string path;
  mode_t type = AE_IFREG;
  std::string contents_or_target;  // file contents, or a symbolic link's target
  // A hard link carries no data; write_archive gives it neither size nor contents.
  std::string hardlink;            // set: a hard link to this path
  mode_t mode = 0644;
};

// The libarchive write callback: appends each block to the vector passed as client data and
// reports the whole block as written.
la_ssize_t append_to_vector(archive*, void* client, const void* buffer, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(client);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  out->insert(out->end(), bytes, bytes + length);
  return static_cast<la_ssize_t>(length);
}

// Writes entries exactly in the order and form given, with duplicates, absolute paths and ".."
// included, as a gzip-compressed pax archive held in memory.
std::vector<uint8_t> write_archive(const std::vector<RawEntry>& entries) {
  std::vector<uint8_t> out;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  archive_write_open(writer, &out, nullptr, append_to_vector, nullptr);
  for (const auto& raw : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, raw.path.c_str());
    archive_entry_set_filetype(entry, raw.type);
    archive_entry_set_perm(entry, raw.mode);
    archive_entry_set_mtime(entry, 1'600'000'000, 0);
    if (!raw.hardlink.empty()) archive_entry_set_hardlink(entry, raw.hardlink.c_str());
    if (raw.type == AE_IFLNK) archive_entry_set_symlink(entry, raw.contents_or_target.c_str());
    // A character device entry needs a device number to be written.
    if (raw.type == AE_IFCHR) archive_entry_set_rdev(entry, makedev(1, 3));
    // Only regular entries with data get a size; giving one to a hard link would make the writer
    // expect data that is never written.
    if (raw.type == AE_IFREG && raw.hardlink.empty()) archive_entry_set_size(entry, raw.contents_or_target.size());
    // A refused header is reported with the entry's path, and the loop goes on to the next entry.
    EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << raw.path;
    if (raw.type == AE_IFREG && raw.hardlink.empty()) {
      archive_write_data(writer, raw.contents_or_target.data(), raw.contents_or_target.size());
    }
    archive_entry_free(entry);
  }
  // Closing flushes the compressor's remaining output into the vector; returning before it would
  // hand back a truncated archive.
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

class ArchiveExtractTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(target()); }
  // The extraction directory sits at work/extract, so anything created next to it appears in
  // work's listing.
  std::string target() const { return scratch / "work/extract"; }
  ScratchDirectory scratch;
};

// The source bundle's top directory is named "Other Name.app"; its contents must land directly in
// the target whatever that name is.
TEST_F(ArchiveExtractTest, RestoresABundleMadeByGnuTarUnderItsNewName) {
  // 300 KiB of repeated bytes, enough to take several reads of the compressed input.
  const std::string big(300 * 1024, 'z');  // spans several reads of the compressed input
  testing::build_tree(scratch / "src/Other Name.app",
                      {
                          {"Contents", "dir", "", 0755},
                          {"Contents/MacOS/lomis", "file", "#!/bin/sh\necho v2\n", 0755},
                          {"Contents/Resources/private.key", "file", "secret", 0600},
                          {"Contents/Resources/read-only", "dir", "", 0555},
                          {"Contents/Resources/read-only/data.bin", "file", big, 0444},
                          {"Contents/Resources/Résumé ünïcode.txt", "file", "é", 0644},
                          {"Contents/Resources/empty", "file", "", 0640},
                          {"Contents/Frameworks/Current", "link", "A", 0777},
                          {"Contents/Frameworks/A/lib.so", "file", "elf", 0755},
                          {"Contents/Frameworks/lib.so", "link", "Current/lib.so", 0777},
                          {"Contents/absolute-link", "link", "/usr/share/doc", 0777},
                          {"Contents/Resources/twin", "hardlink", "Contents/MacOS/lomis", 0755},
                      });
  const auto archive = testing::tar_gz_of(scratch / "src", "Other Name.app");

  ASSERT_TRUE(extract_update_archive(archive, target()));
  EXPECT_EQ(testing::snapshot(target()), testing::snapshot(scratch / "src/Other Name.app"));
  // The hard link must come out as a hard link: both paths share one inode rather than holding two
  // copies.
  struct stat twin {
  }, original{};
  ASSERT_EQ(stat((target() + "/Contents/Resources/twin").c_str(), &twin), 0);
  ASSERT_EQ(stat((target() + "/Contents/MacOS/lomis").c_str(), &original), 0);
  EXPECT_EQ(twin.st_ino, original.st_ino);
}

TEST_F(ArchiveExtractTest, ArchivesOfTheBundlesContentsWithDotPathsUnpackTheSame) {
  testing::build_tree(scratch / "src/Lomis.app", {{"Contents/MacOS/lomis", "file", "v2", 0755}});
  // Archiving "." makes every path start with "./", so the top-level directory is "." itself and
  // must unpack like a named one.
  const auto made = testing::run_shell("tar czf " + scratch / "dot.tar.gz" + " -C " + scratch / "src/Lomis.app" + " .");
  ASSERT_EQ(made.exit_code, 0) << made.err;

  ASSERT_TRUE(extract_update_archive(testing::read_bytes(scratch / "dot.tar.gz"), target()));
  EXPECT_EQ(testing::snapshot(target()), testing::snapshot(scratch / "src/Lomis.app"));
}

TEST_F(ArchiveExtractTest, OverwritesWhatIsThereWithoutFollowingLinks) {
  testing::write_file(scratch / "work/outside.txt", "keep me");
  // The target already holds a file, a directory and a symbolic link that the archive replaces
  // with other kinds, plus a file the archive does not mention.
  testing::build_tree(target(), {
                                    {"Contents/file-then-link", "file", "old", 0644},
                                    {"Contents/dir-then-file/deep/x", "file", "old", 0644},
                                    {"Contents/link-then-file", "link", scratch / "work/outside.txt", 0777},
                                    {"Contents/stale", "file", "stays", 0644},
                                });
  const auto archive = write_archive({
      {"B.app", AE_IFDIR, "", "", 0755},
      {"B.app/Contents/file-then-link", AE_IFLNK, "elsewhere"},
      {"B.app/Contents/dir-then-file", AE_IFREG, "now a file"},
      {"B.app/Contents/link-then-file", AE_IFREG, "new contents"},
  });

  const auto result = extract_update_archive(archive, target());
  ASSERT_TRUE(result) << result.error().message;
  // The link that pointed outside was replaced, not written through, so the file beyond it is
  // unchanged.
  EXPECT_EQ(testing::read_file(scratch / "work/outside.txt"), "keep me");
  const auto tree = testing::snapshot(target());
  EXPECT_EQ(tree.at("Contents/file-then-link").substr(0, 17), "link -> elsewhere");
  EXPECT_EQ(testing::read_file(target() + "/Contents/dir-then-file"), "now a file");
  EXPECT_EQ(testing::read_file(target() + "/Contents/link-then-file"), "new contents");
  // Files absent from the archive are left in place; extraction does not empty the target.
  EXPECT_EQ(testing::read_file(target() + "/Contents/stale"), "stays");
}

// Hostile archives: whatever the outcome, nothing beside the extraction
// directory changes; most must fail with a clear reason.
TEST_F(ArchiveExtractTest, HostileArchivesWriteNothingOutside) {
  const std::string outside = scratch / "work/outside";
  const std::string secret = outside + "/secret";
  struct Case {
    std::string name;
    std::vector<RawEntry> entries;
    // Matched as a substring of the returned message.
    std::string error;  // empty: the archive may unpack, harmlessly
  };
  const std::vector<Case> cases = {
      {"absolute path", {{secret + "-new", AE_IFREG, "pwned"}}, "has an absolute path"},
      {"dot-dot", {{"B.app/../outside/pwned", AE_IFREG, "pwned"}}, "contains \"..\""},
      {"dot-dot below the top", {{"B.app/Contents/../../outside/pwned", AE_IFREG, "x"}}, "contains \"..\""},
      {"file through a symlink to outside",
       {{"B.app/link", AE_IFLNK, outside}, {"B.app/link/pwned", AE_IFREG, "x"}},
       "would be written through the symbolic link \"link\""},
      {"file through a relative symlink",
       {{"B.app/link", AE_IFLNK, "../outside"}, {"B.app/link/pwned", AE_IFREG, "x"}},
       "would be written through the symbolic link"},
      {"overwrite through a symlinked directory",
       {{"B.app/Contents", AE_IFLNK, outside}, {"B.app/Contents/secret", AE_IFREG, "x"}},
       "would be written through the symbolic link \"Contents\""},
      {"directory through a symlink",
       {{"B.app/link", AE_IFLNK, outside}, {"B.app/link/sub", AE_IFDIR, "", "", 0777}},
       "would be written through the symbolic link"},
      {"symlink through a symlink",
       {{"B.app/link", AE_IFLNK, outside}, {"B.app/link/evil", AE_IFLNK, "/"}},
       "would be written through the symbolic link"},
      {"hard link to an absolute path", {{"B.app/h", AE_IFREG, "", secret}}, "is a hard link to a path outside"},
      {"hard link with dot-dot",
       {{"B.app/h", AE_IFREG, "", "B.app/../outside/secret"}},
       "is a hard link to a path outside"},
      {"hard link through a symlink",
       {{"B.app/link", AE_IFLNK, outside}, {"B.app/h", AE_IFREG, "", "B.app/link/secret"}},
       "would be written through the symbolic link"},
      {"hard link to a symlink, then written",
       {{"B.app/l", AE_IFLNK, secret}, {"B.app/h", AE_IFREG, "", "B.app/l"}, {"B.app/h", AE_IFREG, "x"}},
       ""},
      {"symlink replaced by a file", {{"B.app/l", AE_IFLNK, secret}, {"B.app/l", AE_IFREG, "x"}}, ""},
      {"character device", {{"B.app/null", AE_IFCHR}}, "is a device, pipe or socket"},
      {"fifo", {{"B.app/pipe", AE_IFIFO}}, "is a device, pipe or socket"},
      {"top-level symlink", {{"B.app", AE_IFLNK, outside}}, "is not inside the archive's top-level directory"},
  };
  // Each case starts from a fresh target and a fresh outside directory holding one known file, so
  // one case's writes cannot hide another's.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)remove_tree(target());
    (void)remove_tree(outside);
    testing::build_tree(outside, {{"secret", "file", "original", 0644}});
    std::filesystem::create_directories(target());
    const auto before = testing::snapshot(outside);

    const auto result = extract_update_archive(write_archive(c.entries), target());
    if (!c.error.empty()) {
      ASSERT_FALSE(result);
      EXPECT_NE(result.error().message.find(c.error), std::string::npos) << result.error().message;
    }
    // The snapshot catches changes inside the outside directory, and the listing catches anything
    // created directly in work, such as a new sibling of extract.
    EXPECT_EQ(testing::snapshot(outside), before);
    EXPECT_EQ(testing::list_directory(scratch / "work"), (std::vector<std::string>{"extract", "outside"}));
  }
}

TEST_F(ArchiveExtractTest, BrokenArchivesFailWithTheReadersMessage) {
  testing::build_tree(scratch / "src/B.app", {{"f", "file", std::string(100000, 'q'), 0644}});
  auto truncated = testing::tar_gz_of(scratch / "src", "B.app");
  // Half of the gzip stream, so reading fails partway through.
  truncated.resize(truncated.size() / 2);
  const std::vector<uint8_t> garbage(1000, 0x5a);
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string error;
  };
  const Case cases[] = {
      {"truncated", truncated, "Failed to read the update archive"},
      {"not an archive", garbage, "Failed to read the update archive"},
      {"no entries", write_archive({}), "The update archive contains no files"},
  };
  for (const auto& c : cases) {
    const auto result = extract_update_archive(c.bytes, target());
    ASSERT_FALSE(result) << c.name;
    // Checked by prefix, since the reader's own message follows it.
    EXPECT_TRUE(result.error().message.starts_with(c.error)) << c.name << ": " << result.error().message;
  }
}

TEST_F(ArchiveExtractTest, AFailingEntryStopsTheExtractionWithTheFileSystemError) {
  const auto archive = write_archive({{"B.app", AE_IFDIR, "", "", 0755}, {"B.app/a", AE_IFREG, "x"}});
  int entries = 0;
  // The third argument is called as entries are written and returns an error number; the test
  // counts calls and makes the second return ENOSPC, which the expected message ties to the entry
  // "B.app/a".
  const auto result = extract_update_archive(archive, target(), [&] { return ++entries == 2 ? ENOSPC : 0; });
  ASSERT_FALSE(result);
  // The error names the failing entry and gives the system's text for the error number.
  EXPECT_EQ(result.error().message, "Failed to unpack \"B.app/a\": No space left on device");
}

}  // namespace
}  // namespace lomis
