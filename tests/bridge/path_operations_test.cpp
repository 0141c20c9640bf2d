/*
 * Checks the path helpers against tables of inputs and expected results: normalize_path,
 * join_paths, resolve_paths from a fixed current directory, parent_path, path_extension,
 * path_basename, and the two shape predicates. Each table loop streams its input into the
 * assertion, so a failure names its row. Helpers that return a Result are compared through one
 * string: the value when there is one, otherwise the error message. Refusals are therefore listed
 * as the error text constants.
 */
#include "bridge/path_operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lomis {
namespace {

TEST(NormalizePath, RebuildsThePathFromItsParts) {
  struct Case {
    const char* path;
    const char* normalized;
  };
  // A trailing separator survives normalization: "a/../" collapses to "." and keeps its "/",
  // giving "./". A ".." at the root is dropped ("/.." gives "/"). A lone ".." stays as it is.
  const Case cases[] = {
      {"/a/b/../c", "/a/c"},
      {"a//b///c", "a/b/c"},
      {"./a/./b", "a/b"},
      {".", "."},
      {"..", ".."},
      {"a/..", "."},
      {"", "."},
      {"a/b/", "a/b/"},
      {"a//", "a/"},
      {"a/../", "./"},
      {"a\\", "a\\/"},
      {"/", "/"},
      {"//", "/"},
      {"/..", "/"},
      {"/../a", "/a"},
      // A ".." with nothing before it removes nothing.
      {"../a", "a"},
      {"a/../../b", "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_path(c.path), c.normalized) << c.path;
}

TEST(JoinPaths, AddsOneSeparatorBetweenPartsAndNormalizes) {
  struct Case {
    std::vector<std::string> parts;
    const char* joined;
  };
  // Parts are joined and then normalized, so later ".." parts act on earlier ones: {"/x", "a",
  // "../b"} becomes "/x/a/../b" and then "/x/b". Empty parts add nothing, and an empty list gives
  // ".".
  const Case cases[] = {
      {{"a", "b"}, "a/b"},
      {{"a/", "b"}, "a/b"},
      {{"/a/", "/b/"}, "/a/b/"},
      {{"a", "", "b"}, "a/b"},
      {{"/x", "a", "../b"}, "/x/b"},
      {{"/", "a"}, "/a"},
      {{}, "."},
  };
  for (const Case& c : cases) EXPECT_EQ(join_paths(c.parts), c.joined) << testing::PrintToString(c.parts);
}

TEST(ResolvePaths, StartsFromTheCurrentDirectoryAndRestartsAtEachAbsolutePart) {
  struct Case {
    std::vector<std::string> parts;
    const char* resolved;
  };
  // An absolute part discards what came before it: {"a", "/b", "../c"} restarts at "/b" and ends
  // at "/c". Climbing four levels from "/work/dir" stops at "/".
  const Case cases[] = {
      {{}, "/work/dir"},
      {{"a"}, "/work/dir/a"},
      {{"a", "b/"}, "/work/dir/a/b/"},
      {{"/x", "y"}, "/x/y"},
      {{"a", "/b", "../c"}, "/c"},
      {{".."}, "/work"},
      {{"../../../.."}, "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_paths("/work/dir", c.parts), c.resolved) << testing::PrintToString(c.parts);
}

// `expected` is the answer or the error text.
struct TextCase {
  const char* path;
  const char* expected;
};

// Folds a Result into one string, the value if present and otherwise the error message, so one
// column can hold either kind of answer.
void expect_answers(Result<std::string> (*operation)(std::string_view), const TextCase& c) {
  Result<std::string> answer = operation(c.path);
  EXPECT_EQ(answer ? *answer : answer.error().message, c.expected) << c.path;
}

TEST(ParentPath, DropsTheLastPartAndRefusesARoot) {
  // The path is normalized before its last part is dropped: "a/./b" becomes "a/b" and gives "a". A
  // single relative part gives ".", while root and empty paths are refused.
  const TextCase cases[] = {
      {"/a/b", "/a"},
      {"/a", "/"},
      {"a/b/", "a"},
      {"a/./b", "a"},
      {"a", "."},
      {"./a", "."},
      {"/", kNoParentText},
      {"//", kNoParentText},
      {"", kNoParentText},
  };
  for (const TextCase& c : cases) expect_answers(parent_path, c);
}

TEST(PathExtension, IsTheTextAfterTheLastDotOfTheFinalPart) {
  // Only the final part counts, after any trailing slash. A name whose only dot leads it, or ends
  // it, has no extension.
  const TextCase cases[] = {
      {"a.txt", "txt"},
      {"/x/archive.tar.gz", "gz"},
      {"dir.d/file.txt/", "txt"},
      {"a", kNoExtensionText},
      {".bashrc", kNoExtensionText},
      {"a.", kNoExtensionText},
      {"dir.d/file", kNoExtensionText},
      {"..", kNoExtensionText},
      {"/", kNoExtensionText},
  };
  for (const TextCase& c : cases) expect_answers(path_extension, c);
}

TEST(PathBasename, IsTheFinalPartWithoutTheGivenSuffix) {
  struct Case {
    const char* path;
    const char* suffix;
    const char* expected;
  };
  // The suffix is removed only when it is a strict tail of the name: "b.txt" with suffix "b.txt"
  // is left whole, and "txt" leaves "b.". Names that normalize to ".." or to nothing have no
  // basename.
  const Case cases[] = {
      {"/a/b.txt", "", "b.txt"},
      {"/a/b.txt", ".txt", "b"},
      {"/a/b.txt", "txt", "b."},
      {"/a/b.txt", ".md", "b.txt"},
      {"/a/b.txt", "b.txt", "b.txt"},
      {"/a/b/", "", "b"},
      {"a/.", "", "a"},
      {"/", "", kNoBasenameText},
      {"..", "", kNoBasenameText},
      {"a/..", "", kNoBasenameText},
      {"", "", kNoBasenameText},
  };
  for (const Case& c : cases) {
    auto name = path_basename(c.path, c.suffix);
    EXPECT_EQ(name ? *name : name.error().message, c.expected) << c.path << " without " << c.suffix;
  }
}

// is_absolute_path looks for a leading slash. has_parent_traversal matches ".." only as a whole
// part, so "..a" and "b.." do not count.
TEST(PathShape, AbsolutePathsAndTraversal) {
  EXPECT_TRUE(is_absolute_path("/a"));
  EXPECT_TRUE(is_absolute_path("//a"));
  EXPECT_FALSE(is_absolute_path("a/b"));
  EXPECT_FALSE(is_absolute_path("./a"));
  EXPECT_FALSE(is_absolute_path(""));

  EXPECT_TRUE(has_parent_traversal(".."));
  EXPECT_TRUE(has_parent_traversal("a/../b"));
  EXPECT_TRUE(has_parent_traversal("a/.."));
  EXPECT_FALSE(has_parent_traversal("..a/b.."));
  EXPECT_FALSE(has_parent_traversal("./a/b"));
}

}  // namespace
}  // namespace lomis
