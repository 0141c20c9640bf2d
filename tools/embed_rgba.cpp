// Build-time tool: decodes a PNG into raw RGBA (row by row from the top, 8 bits a
// channel) and writes it as a C++ constant array, so the program carries the pixels
// uncompressed and lends them without copying.
//
//   embed_rgba <input.png> <output.cpp> <symbol> <width> <height>
//
// The expected size is checked here because the program declares the array with a
// fixed length that no linker compares.

#include <png.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: embed_rgba <input.png> <output.cpp> <symbol> <width> <height>\n");
    return 2;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, argv[1])) {
    std::fprintf(stderr, "embed_rgba: %s: %s\n", argv[1], image.message);
    return 1;
  }
  if (image.width != std::stoul(argv[4]) || image.height != std::stoul(argv[5])) {
    std::fprintf(stderr, "embed_rgba: %s is %ux%u, expected %sx%s\n", argv[1], image.width, image.height, argv[4],
                 argv[5]);
    return 1;
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    std::fprintf(stderr, "embed_rgba: %s: %s\n", argv[1], image.message);
    return 1;
  }

  std::ofstream out(argv[2]);
  const std::string symbol = argv[3];
  out << "// Generated from " << argv[1] << " at build time; do not edit.\n"
      << "#include <cstdint>\n\n"
      << "namespace lomis::generated {\n"
      << "extern const uint32_t " << symbol << "Width = " << image.width << ";\n"
      << "extern const uint32_t " << symbol << "Height = " << image.height << ";\n"
      << "extern const uint8_t " << symbol << "[" << pixels.size() << "] = {";
  for (size_t i = 0; i < pixels.size(); ++i) {
    out << (i % 16 == 0 ? "\n  " : " ") << static_cast<unsigned>(pixels[i]) << ',';
  }
  out << "\n};\n}  // namespace lomis::generated\n";
  return out ? 0 : 1;
}
