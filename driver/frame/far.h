// The far-memory layer: the only way the driver reaches memory.
//
// Memory is a segment plus a 16-bit offset; offset arithmetic wraps within
// the segment, so nothing built from one segment can reach outside its 64 KiB.
//
//   Self    the driver's own segment (state, tables, working space); DS in
//           the 16-bit build
//   Source  a host segment that is read from: a sprite, a font, a string, a
//           palette, the page being grabbed or copied, the host's tables
//           that lead to pages and fonts; GS in the 16-bit build
//   Target  a host segment that is written to, and may be read as well: the
//           page being drawn on, a block or record being filled, a copy's
//           destination, the host's slot table during Bind; FS in the
//           16-bit build
//
// In the 16-bit build constructing a view loads its register, so at most one
// Source and one Target may be live at a time, and helpers that look segments
// up (pages.h, font.h: Source views) must run before the views that use their
// answers are made. The host build keeps the same discipline.
//
// Hot loops may take a pointer to a run with at(), once the caller has made
// sure the run does not pass offset 0xFFFF.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/frame/glue_layout.h"
#include "driver/frame/isa.h"

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the driver's host build assumes a little-endian host"
#endif

namespace vga13::drv {

// What a segment view is for; in the 16-bit build this also picks its
// segment register.
enum class Role : uint8_t { Source, Target, Own };

#if defined(VGA13_REAL16)

struct Env {};
template <Role R>
struct SegSpace;
template <>
struct SegSpace<Role::Source> {
  using Byte = uint8_t __attribute__((address_space(256)));  // GS
};
template <>
struct SegSpace<Role::Target> {
  using Byte = uint8_t __attribute__((address_space(257)));  // FS
};
template <>
struct SegSpace<Role::Own> {
  using Byte = uint8_t;  // DS
};

inline uint16_t driverSegment(Env&) {
  uint16_t cs;
  asm volatile("movw %%cs, %0" : "=r"(cs));
  return cs;
}

#else

struct RunCache;  // driver/sprites/run_cache.h

// What the host build of the driver is given for one call. The driver keeps
// no pointer to it beyond the call.
struct Env {
  uint8_t* mem;  // the whole real-mode address space
  uint16_t cs;   // the driver's own segment (the segment it was called in)
  void* host;    // opaque to the driver, handed back to the hooks below
  // Writes one byte to an I/O port (the VGA DAC).
  void (*out)(void* host, uint16_t port, uint8_t value);
  // Far-calls seg:off with the given argument words (first argument first);
  // ds is the data segment the callee sees. Returns DX:AX.
  uint32_t (*farCall)(void* host, uint16_t seg, uint16_t off, const uint16_t* args, unsigned count, uint16_t ds);
  uint16_t callerDs;  // the caller's DS at entry
  // The instruction-set level whose routines the hot loops may use
  // (driver/frame/isa.h); the host has checked that the CPU has it.
  Isa isa = Isa::Portable;
  // The host's cache of decoded RunSprite records, used above the portable
  // level; null for none.
  RunCache* runCache = nullptr;
};
template <Role R>
struct SegSpace {
  using Byte = uint8_t;
};

inline uint16_t driverSegment(Env& e) { return e.cs; }

#endif

// A view of one segment in the role R.
template <Role R>
class Seg {
 public:
  using Byte = typename SegSpace<R>::Byte;
  using Ptr = Byte*;

#if defined(VGA13_REAL16)
  Seg(Env&, uint16_t seg) : seg_(seg) {
    if constexpr (R == Role::Source) asm volatile("movw %0, %%gs" ::"r"(seg) : "memory");
    if constexpr (R == Role::Target) asm volatile("movw %0, %%fs" ::"r"(seg) : "memory");
  }
  Ptr at(uint16_t off) const { return reinterpret_cast<Ptr>(static_cast<uintptr_t>(off)); }
#else
  Seg(Env& e, uint16_t seg) : base_(e.mem + (uint32_t(seg) << 4)), seg_(seg) {}
  Ptr at(uint16_t off) const { return base_ + off; }
#endif

  uint16_t seg() const { return seg_; }
  uint8_t rd8(uint16_t off) const { return *at(off); }
  void wr8(uint16_t off, uint8_t v) const { *at(off) = v; }
  // Word access wraps within the segment: the word at 0xFFFF is made of the
  // bytes at 0xFFFF and 0x0000.
  uint16_t rd16(uint16_t off) const { return uint16_t(rd8(off) | (rd8(uint16_t(off + 1)) << 8)); }
  void wr16(uint16_t off, uint16_t v) const {
    wr8(off, uint8_t(v));
    wr8(uint16_t(off + 1), uint8_t(v >> 8));
  }

 private:
#if !defined(VGA13_REAL16)
  uint8_t* base_;
#endif
  uint16_t seg_;
};

using Source = Seg<Role::Source>;
using Target = Seg<Role::Target>;

// The driver's own segment.
class Self : public Seg<Role::Own> {
 public:
  explicit Self(Env& e) : Seg<Role::Own>(e, driverSegment(e)) {}
};

// A far pointer as it lies in memory: offset word, then segment word.
struct FarPtr {
  uint16_t off;
  uint16_t seg;
  bool null() const { return off == 0 && seg == 0; }
};

template <Role R>
inline FarPtr readFarPtr(const Seg<R>& s, uint16_t off) {
  return FarPtr{s.rd16(off), s.rd16(uint16_t(off + 2))};
}

// --- Runs -----------------------------------------------------------------
// The caller guarantees that every run stays below offset 0x10000 of its
// segment. The 16-bit build moves runs with the string instructions, which
// copy in ascending order exactly as the loops below do.

// Fills n bytes with v.
template <Role R>
inline void fillRun(const Seg<R>& s, uint16_t off, uint8_t v, uint16_t n) {
#if defined(VGA13_REAL16)
  // Bytes to reach an offset that is a multiple of 4, then 32-bit stores
  // (the file needs a 386), then the last bytes: the same bytes as a
  // byte-wise fill, in a quarter of the stores.
  uint16_t seg = s.seg();
  uint16_t lead = uint16_t(-off & 3);
  uint16_t head = lead < n ? lead : n;
  uint16_t quads = uint16_t((n - head) >> 2);
  uint16_t tail = uint16_t((n - head) & 3);
  uint32_t four = uint32_t(v) * 0x01010101u;
  asm volatile(
      "pushw %%es\n\tmovw %[seg], %%es\n\t"
      "movw %[head], %%cx\n\trep stosb\n\t"
      "movw %[quads], %%cx\n\trep stosl\n\t"
      "movw %[tail], %%cx\n\trep stosb\n\tpopw %%es"
      : "+D"(off)
      : "a"(four), [seg] "r"(seg), [head] "rm"(head), [quads] "rm"(quads), [tail] "rm"(tail)
      : "cx", "memory");
#else
  __builtin_memset(s.at(off), v, n);
#endif
}

// Copies n bytes one at a time in ascending order. Where the destination
// overlaps the source from above, bytes already written are read again.
template <Role D, Role S>
inline void copyRun8(const Seg<D>& d, uint16_t dOff, const Seg<S>& s, uint16_t sOff, uint16_t n) {
#if defined(VGA13_REAL16)
  uint16_t dseg = d.seg(), sseg = s.seg();
  asm volatile(
      "pushw %%ds\n\tpushw %%es\n\tmovw %[d], %%es\n\tmovw %[s], %%ds\n\t"
      "rep movsb\n\tpopw %%es\n\tpopw %%ds"
      : "+D"(dOff), "+S"(sOff), "+c"(n)
      : [d] "r"(dseg), [s] "r"(sseg)
      : "memory");
#else
  uint8_t* dst = d.at(dOff);
  const uint8_t* src = s.at(sOff);
  if (dst > src && dst < src + n) {
    for (uint16_t i = 0; i < n; ++i) dst[i] = src[i];
  } else {
    __builtin_memmove(dst, src, n);  // the same result as the ascending copy here
  }
#endif
}

// Copies n 16-bit words in ascending order, each word read whole and then
// written, with the same overlap rule at word granularity.
template <Role D, Role S>
inline void copyRun16(const Seg<D>& d, uint16_t dOff, const Seg<S>& s, uint16_t sOff, uint16_t words) {
#if defined(VGA13_REAL16)
  uint16_t dseg = d.seg(), sseg = s.seg();
  asm volatile(
      "pushw %%ds\n\tpushw %%es\n\tmovw %[d], %%es\n\tmovw %[s], %%ds\n\t"
      "rep movsw\n\tpopw %%es\n\tpopw %%ds"
      : "+D"(dOff), "+S"(sOff), "+c"(words)
      : [d] "r"(dseg), [s] "r"(sseg)
      : "memory");
#else
  uint8_t* dst = d.at(dOff);
  const uint8_t* src = s.at(sOff);
  uint32_t n = uint32_t(words) * 2;
  if (dst > src && dst < src + n) {
    for (uint32_t i = 0; i < n; i += 2) {
      uint8_t lo = src[i], hi = src[i + 1];
      dst[i] = lo;
      dst[i + 1] = hi;
    }
  } else {
    __builtin_memmove(dst, src, n);
  }
#endif
}

// Copies n 32-bit words in ascending order, each read whole and then
// written. Where source and destination lie a multiple of 16 bytes apart (two
// segments at the same offset), overlapping copies give the same bytes as
// copyRun8 and copyRun16.
template <Role D, Role S>
inline void copyRun32(const Seg<D>& d, uint16_t dOff, const Seg<S>& s, uint16_t sOff, uint16_t quads) {
#if defined(VGA13_REAL16)
  uint16_t dseg = d.seg(), sseg = s.seg();
  asm volatile(
      "pushw %%ds\n\tpushw %%es\n\tmovw %[d], %%es\n\tmovw %[s], %%ds\n\t"
      "rep movsl\n\tpopw %%es\n\tpopw %%ds"
      : "+D"(dOff), "+S"(sOff), "+c"(quads)
      : [d] "r"(dseg), [s] "r"(sseg)
      : "memory");
#else
  copyRun16(d, dOff, s, sOff, uint16_t(quads * 2));
#endif
}

// --- The outside world ---------------------------------------------------

// Writes one byte to an I/O port.
inline void portOut(Env& e, uint16_t port, uint8_t value) {
#if defined(VGA13_REAL16)
  (void)e;
  asm volatile("outb %%al, %%dx" : : "a"(value), "d"(port));
#else
  e.out(e.host, port, value);
#endif
}

#if defined(VGA13_REAL16)
extern "C" uint32_t vga13_far_call(uint16_t seg, uint16_t off, uint16_t a0, uint16_t a1, uint16_t a2, uint16_t ds);
#endif

// Far-calls a host routine with three argument words (pushed last to first,
// removed after the call), the host's DS as it was when the host called the
// current entry. Returns DX:AX.
inline uint32_t callHost(Env& e, FarPtr routine, uint16_t a0, uint16_t a1, uint16_t a2) {
#if defined(VGA13_REAL16)
  Self self(e);
  return vga13_far_call(routine.seg, routine.off, a0, a1, a2, self.rd16(VGA13_GLUE_DS));
#else
  const uint16_t args[3] = {a0, a1, a2};
  return e.farCall(e.host, routine.seg, routine.off, args, 3, e.callerDs);
#endif
}

}  // namespace vga13::drv
