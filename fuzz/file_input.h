// The bytes of one fuzz input as a file the tool's readers open by path: an
// anonymous memory file, named through /proc/self/fd, closed when done.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vga13::fuzz {

class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) : fd_(memfd_create("vga13-fuzz", 0)) {
    if (fd_ < 0 || (size && write(fd_, data, size) != ssize_t(size))) std::abort();
  }
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

}  // namespace vga13::fuzz
