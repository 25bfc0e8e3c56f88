// Fuzz target `mz`: an MZ file through the reader, the driver check, the
// loader (into an address space at the driver's segment and at the top of
// memory) and, when the file passes the check, a Host built from it on the
// native CPU (load, EntryQuery, Bind on the file's image).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/host.h"
#include "host/memory_map.h"
#include "machine/mz.h"

using namespace vga13;

namespace {

// The bytes as a file the Host can open by name.
class MemFile {
 public:
  explicit MemFile(const uint8_t* data, size_t size) : fd_(memfd_create("vga13-fuzz-mz", 0)) {
    if (fd_ < 0 || write(fd_, data, size) != ssize_t(size)) {
      std::perror("memfd");
      std::abort();
    }
  }
  ~MemFile() { close(fd_); }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static AddressSpace* mem = new AddressSpace;
  MzFile mz;
  try {
    mz = parseMz(std::span(data, size));
  } catch (const MzError&) {
    return 0;
  }
  for (uint16_t seg : {map::kDriverSegment, uint16_t(0xF000), uint16_t(0xFFFF)}) {
    try {
      loadMz(*mem, mz, seg);
    } catch (const MzError&) {
    }
  }
  try {
    validateDriver(mz);
  } catch (const DriverError&) {
    return 0;
  }
  MemFile file(data, size);
  HostOptions o;
  o.driverFile = file.path();
  o.bind = true;
  try {
    Host host(o);
  } catch (const DriverError&) {
  }
  return 0;
}
