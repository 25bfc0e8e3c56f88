// The real-mode address space: 1 MiB plus the 64 KiB that segment:offset
// addressing reaches above it, as one byte buffer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace vga13 {

constexpr uint32_t kAddressSpaceSize = 0x110000;

constexpr uint32_t linear(uint16_t seg, uint16_t off) { return (uint32_t(seg) << 4) + off; }

// A far pointer as it crosses the interface: offset word, then segment word.
struct FarPointer {
  uint16_t off = 0;
  uint16_t seg = 0;
  constexpr bool null() const { return off == 0 && seg == 0; }
  constexpr uint32_t linear() const { return vga13::linear(seg, off); }
  constexpr uint32_t packed() const { return (uint32_t(seg) << 16) | off; }
  static constexpr FarPointer fromPacked(uint32_t v) { return {uint16_t(v), uint16_t(v >> 16)}; }
  friend constexpr bool operator==(FarPointer, FarPointer) = default;
};

std::string toString(FarPointer p);  // "SSSS:OOOO"

struct MemoryError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class AddressSpace {
 public:
  AddressSpace();
  ~AddressSpace();
  AddressSpace(const AddressSpace&) = delete;
  AddressSpace& operator=(const AddressSpace&) = delete;

  uint8_t* data() { return bytes_; }
  const uint8_t* data() const { return bytes_; }
  static constexpr uint32_t size() { return kAddressSpaceSize; }

  // Segment-relative access; the offset wraps within the segment.
  uint8_t rd8(uint16_t seg, uint16_t off) const { return bytes_[linear(seg, off)]; }
  void wr8(uint16_t seg, uint16_t off, uint8_t v) { bytes_[linear(seg, off)] = v; }
  // Words are little-endian; the word at offset 0xFFFF takes its high byte
  // from offset 0.
  // Away from that end a word is one load or store on a little-endian host.
  uint16_t rd16(uint16_t seg, uint16_t off) const {
    const uint8_t* b = bytes_;
    if (kLittle && off != 0xFFFF) {
      uint16_t v;
      __builtin_memcpy(&v, b + linear(seg, off), 2);
      return v;
    }
    return uint16_t(b[linear(seg, off)] | b[linear(seg, uint16_t(off + 1))] << 8);
  }
  void wr16(uint16_t seg, uint16_t off, uint16_t v) {
    uint8_t* b = bytes_;
    if (kLittle && off != 0xFFFF) {
      __builtin_memcpy(b + linear(seg, off), &v, 2);
      return;
    }
    b[linear(seg, off)] = uint8_t(v);
    b[linear(seg, uint16_t(off + 1))] = uint8_t(v >> 8);
  }
  FarPointer rdFar(uint16_t seg, uint16_t off) const { return {rd16(seg, off), rd16(seg, uint16_t(off + 2))}; }
  void wrFar(uint16_t seg, uint16_t off, FarPointer p) {
    wr16(seg, off, p.off);
    wr16(seg, uint16_t(off + 2), p.seg);
  }

  // Linear ranges, checked against the end of the address space.
  std::span<uint8_t> range(uint32_t at, uint32_t count);
  std::span<const uint8_t> range(uint32_t at, uint32_t count) const;
  void write(uint32_t at, std::span<const uint8_t> bytes);
  void fill(uint32_t at, uint32_t count, uint8_t value);

 private:
  static constexpr bool kLittle = std::endian::native == std::endian::little;
  uint8_t* bytes_;
};

}  // namespace vga13
