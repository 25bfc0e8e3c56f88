#include "address_space.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vga13 {

std::string toString(FarPointer p) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X:%04X", p.seg, p.off);
  return buf;
}

AddressSpace::AddressSpace()
    : bytes_(static_cast<uint8_t*>(std::aligned_alloc(4096, kAddressSpaceSize))) {
  if (!bytes_) throw std::bad_alloc();
  std::memset(bytes_, 0, kAddressSpaceSize);
}

AddressSpace::~AddressSpace() { std::free(bytes_); }

static void check(uint32_t at, uint32_t count) {
  if (at > kAddressSpaceSize || count > kAddressSpaceSize - at) {
    char buf[128];
    std::snprintf(buf, sizeof buf,
                  "range of %u bytes at linear 0x%X leaves the address space (ends at 0x%X)",
                  count, at, kAddressSpaceSize);
    throw MemoryError(buf);
  }
}

std::span<uint8_t> AddressSpace::range(uint32_t at, uint32_t count) {
  check(at, count);
  return {bytes_ + at, count};
}

std::span<const uint8_t> AddressSpace::range(uint32_t at, uint32_t count) const {
  check(at, count);
  return {bytes_ + at, count};
}

void AddressSpace::write(uint32_t at, std::span<const uint8_t> bytes) {
  check(at, uint32_t(bytes.size()));
  if (!bytes.empty()) std::memcpy(bytes_ + at, bytes.data(), bytes.size());
}

void AddressSpace::fill(uint32_t at, uint32_t count, uint8_t value) {
  check(at, count);
  std::memset(bytes_ + at, value, count);
}

}  // namespace vga13
