/*
 * Writes a synthetic application bundle onto disk from one xorshift generator with a fixed seed,
 * so every call produces the same bytes. Three kinds of content are used: pseudo-random bytes
 * standing for media, code built from slices of a random vocabulary with short random operands,
 * and text made of script words. generate_bundle draws from the generator in a fixed order, so
 * changing any size or count changes every byte after it. It creates symlinks with create_symlink,
 * which throws if the link already exists, so the target must not already hold a bundle.
 */
#include "realistic_bundle.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace lomis::bench {
namespace {

// Small and fast; the content only has to look like a real bundle to gzip.
struct Random {
  // A state of zero stays zero under these shifts, so the seed must be nonzero.
  uint64_t state;
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};


// Incompressible, like PNG or JPEG images and compressed fonts.
std::string media_bytes(Random& random, size_t size) {
  std::string bytes(size, '\0');
  // Only whole 8-byte words are filled; for size 20, bytes 16 to 19 stay zero.
  for (size_t i = 0; i + 8 <= size; i += 8) {
    const uint64_t value = random.next();
    std::memcpy(bytes.data() + i, &value, 8);
  }
  return bytes;
}

// Machine code: recurring instruction sequences with varying operands.
std::string code_bytes(Random& random, size_t size, const std::string& vocabulary) {
  std::string bytes;
  bytes.reserve(size + 512);
  while (bytes.size() < size) {
    // Slices are 16 to 215 bytes long, so the vocabulary must be longer than 215 bytes for the
    // modulo below to be valid. Here it is 16 KiB.
    const size_t length = 16 + random.next() % 200;
    const size_t from = random.next() % (vocabulary.size() - length);
    bytes.append(vocabulary, from, length);
    const uint64_t operand = random.next();
    // This appends the first 1 to 3 bytes of the operand's memory after each slice.
    bytes.append(reinterpret_cast<const char*>(&operand), 1 + random.next() % 3);
  }
  // The last slice overshoots by at most 218 bytes, which the 512 reserved bytes cover, and it is
  // cut back to exactly `size`.
  bytes.resize(size);
  return bytes;
}

// Script, style and markup text of the hosted pages' offline copies.
std::string text_bytes(Random& random, size_t size) {
  static const char* const kWords[] = {"function", "return",  "const",   "let",   "if",     "else",   "for",
                                       "while",    "this",    "await",   "async", "import", "export", "default",
                                       "class",    "extends", "new",     "null",  "true",   "false",  "undefined",
                                       "document", "window",  "element", "value", "length", "push",   "map",
                                       "filter",   "reduce",  "props",   "state"};
  std::string text;
  text.reserve(size + 64);
  while (text.size() < size) {
    text += kWords[random.next() % std::size(kWords)];
    const uint64_t r = random.next();
    // The separator is chosen by the first divisor of 7, 5, 3 that divides r; if none does, it is
    // a space.
    text += (r % 7 == 0) ? ";\n  " : (r % 5 == 0) ? "(" : (r % 3 == 0) ? "." : " ";
    if (r % 11 == 0) text += "v" + std::to_string(r % 1000);
  }
  // The cut may split the last word.
  text.resize(size);
  return text;
}

}  // namespace

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  // Missing parent directories are created first, so callers can write to any depth.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// About 210 MB in some 6,500 files in the shape of an application bundle:
// executables, libraries with version symlinks, images, scripts, locales.
void generate_bundle(const std::filesystem::path& bundle) {
  namespace fs = std::filesystem;
  Random random{0x9E3779B97F4A7C15ull};
  // This draws the 16 KiB of random bytes that every code file takes its slices from.
  const std::string vocabulary = media_bytes(random, 16 * 1024);
  write_bytes(bundle / "Contents/MacOS/lomis", code_bytes(random, 48 << 20, vocabulary));
  fs::permissions(bundle / "Contents/MacOS/lomis", fs::perms(0755));
  for (int i = 0; i < 12; ++i) {
    const std::string name = "libpart" + std::to_string(i) + ".so";
    const fs::path library = bundle / "Contents/Frameworks/A" / (name + ".1");
    write_bytes(library, code_bytes(random, 5 << 20, vocabulary));
    fs::permissions(library, fs::perms(0755));
    // The link is relative, libpartN.so pointing to libpartN.so.1 in the same directory, so it
    // still resolves after the bundle is moved or unpacked elsewhere.
    fs::create_symlink(name + ".1", bundle / "Contents/Frameworks/A" / name);
  }
  fs::create_directory_symlink("A", bundle / "Contents/Frameworks/Current");
  // 1,400 images are spread over 12 folders, each 20 KiB plus up to 60 KiB minus one byte.
  for (int i = 0; i < 1400; ++i) {
    write_bytes(bundle / "Contents/Resources/images" / std::to_string(i % 12) / ("image" + std::to_string(i) + ".png"),
                media_bytes(random, 20 * 1024 + random.next() % (60 * 1024)));
  }
  // 5,000 chunks are spread over 50 modules, each 2 KiB to just under 16 KiB. With the rest, the
  // bundle holds 6,455 regular files and 13 symlinks.
  for (int i = 0; i < 5000; ++i) {
    write_bytes(
        bundle / "Contents/Resources/web" / ("module" + std::to_string(i % 50)) / ("chunk" + std::to_string(i) + ".js"),
        text_bytes(random, 2 * 1024 + random.next() % (14 * 1024)));
  }
  for (int i = 0; i < 40; ++i) {
    write_bytes(bundle / "Contents/Resources/locales" / ("lang" + std::to_string(i) + ".json"),
                text_bytes(random, 40 * 1024));
  }
  write_bytes(bundle / "Contents/Resources/helper.sh", "#!/bin/sh\nexec \"$(dirname \"$0\")/../MacOS/lomis\" \"$@\"\n");
  fs::permissions(bundle / "Contents/Resources/helper.sh", fs::perms(0755));
  write_bytes(bundle / "Contents/Info.plist", "<plist><dict><key>CFBundleExecutable</key></dict></plist>\n");
}

}  // namespace lomis::bench
