#include "tools/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vga13 {

std::string cannotWrite(const std::filesystem::path& path, const std::string& why) {
  return "cannot write '" + path.string() + "' (" + why + ")";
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
