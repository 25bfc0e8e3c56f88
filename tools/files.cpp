#include "tools/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/status.h"

namespace vga13 {

std::string cannotWrite(const std::filesystem::path& path, const std::string& why) {
  return "cannot write '" + path.string() + "' (" + why + ")";
}

std::vector<uint8_t> readInputFile(const std::filesystem::path& path) {
  requireInput(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw MissingInput("cannot read '" + path.string() + "'");
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) throw MissingInput("cannot read '" + path.string() + "'");
  return bytes;
}

void writeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw WriteError(cannotWrite(path, std::strerror(errno)), 73);
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    const int why = errno;
    std::fclose(f);
    throw WriteError(cannotWrite(path, std::strerror(why)));
  }
  if (std::fclose(f) != 0) throw WriteError(cannotWrite(path, std::strerror(errno)));
}

}  // namespace vga13
