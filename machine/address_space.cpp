#include "machine/address_space.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vga13 {

std::string toString(FarPointer p) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X:%04X", p.seg, p.off);
  return buf;
}

// The bytes come straight from the kernel: page-aligned (the emulator maps
// them as guest pages), zero without being written, and given a page only
// where something is stored, so that a Host costs little until it draws. A
// page after the end is left inaccessible: a stray access past the space
// faults at once.
namespace {
constexpr size_t kGuard = 4096;
}

AddressSpace::AddressSpace() {
  void* p = mmap(nullptr, kAddressSpaceSize + kGuard, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  bytes_ = static_cast<uint8_t*>(p);
  if (mprotect(bytes_ + kAddressSpaceSize, kGuard, PROT_NONE) != 0) {
    munmap(p, kAddressSpaceSize + kGuard);
    throw std::bad_alloc();
  }
}

AddressSpace::~AddressSpace() { munmap(bytes_, kAddressSpaceSize + kGuard); }

static void check(uint32_t at, uint32_t count) {
  if (at > kAddressSpaceSize || count > kAddressSpaceSize - at) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "range of %u bytes at linear 0x%X leaves the address space (ends at 0x%X)", count,
                  at, kAddressSpaceSize);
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
