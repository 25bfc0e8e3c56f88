// A random world for the driver's entries, made from a fuzz input: page
// contents and PageTable words, sprite records (well-formed and malformed),
// fonts, strings, palettes and blocks anywhere in free memory (also across
// segment ends), the answers of AllocBlock, and a sequence of calls with
// their registers and arguments. The same scenario applies to any Host, so
// the driver target checks one CPU against the "may write" rule of each call
// and the differential target runs it on every CPU.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/frame/layout.h"
#include "driver/sprites/sprite_record.h"
#include "driver/text/font.h"
#include "fuzz/memory_watch.h"
#include "host/host.h"
#include "host/memory_map.h"

namespace vga13::fuzz {

// Memory plan. Below kFree lie the host's structures (slot table, PageTable,
// current page, font pointer, AllocBlock, return address), the driver's image
// and working space, and the stack zone: the 64 KiB of the callers' stack
// segment. Pages, objects and blocks lie at kFree and above, up to the end
// of segment FFFF, so nothing the driver may write can overlap the host's
// own data or the stack.
constexpr uint16_t kStackSegment = 0x0A00;  // linear 0xA000 .. 0x19FFF
constexpr uint32_t kFree = 0x1A000;
constexpr uint16_t kFreeSegment = kFree >> 4;
constexpr uint32_t kTop = 0x10FFF0;  // FFFF:FFFF + 1

[[noreturn]] inline void finding(const char* what) {
  std::fprintf(stderr, "FINDING: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

// count bytes from seg:off, the offsets wrapping within the segment.
inline void addWrapped(std::vector<Range>& out, uint16_t seg, uint16_t off, uint32_t count) {
  const uint32_t base = linear(seg, 0);
  if (count == 0) return;
  if (count >= 0x10000) {
    out.push_back({base, base + 0x10000});
    return;
  }
  const uint32_t end = uint32_t(off) + count;
  if (end <= 0x10000) {
    out.push_back({base + off, base + end});
  } else {
    out.push_back({base + off, base + 0x10000});
    out.push_back({base, base + (end - 0x10000)});
  }
}

// One answer of the host's AllocBlock: a null pointer or a block at seg:off.
struct AllocAnswer {
  FarPointer at;
};

// What one AllocBlock call asked for and got.
struct AllocRecord {
  uint16_t size, second, third, ds;
  FarPointer got;
  friend bool operator==(const AllocRecord&, const AllocRecord&) = default;
};

struct Call {
  const EntryDesc* entry;
  std::vector<uint16_t> args;  // never empty in storage: see argSpan()
  Regs regs;                   // SS is kStackSegment
  std::span<const uint16_t> argSpan() const { return {args.data(), entry->words}; }
};

struct PageFill {
  uint16_t seg;
  uint8_t style;
  uint32_t seed;
};

struct Placed {
  uint16_t seg, off;
  bool wrap;  // bytes wrap within the segment (as the driver reads them) or run on linearly
  std::vector<uint8_t> bytes;
};

struct Scenario {
  uint16_t pageTable[32] = {};
  uint16_t current = 0;
  FarPointer font;
  std::vector<PageFill> pages;
  std::vector<Placed> objects;
  std::vector<FarPointer> pointers;  // where objects and pages start: arguments aim at them
  std::vector<AllocAnswer> allocs;
  std::vector<Call> calls;
};

// --- Building a scenario from the input -------------------------------------

class Builder {
 public:
  // forFile86: the calls also suit the 8086 file, which runs on the
  // caller's stack and loads far-pointer arguments whole (below, at SP).
  Builder(FuzzedDataProvider& in, unsigned maxCalls, bool forFile86 = false)
      : in_(in), maxCalls_(maxCalls), forFile86_(forFile86) {}

  Scenario build() {
    Scenario s;
    s.pages.reserve(32);
    s.pointers.reserve(32 + 8);
    s.objects.reserve(8);
    s.allocs.reserve(4);
    s.calls.reserve(maxCalls_);
    pageTable(s);
    for (unsigned n = in_.ConsumeIntegralInRange<unsigned>(0, 8); n; --n) object(s);
    s.font = pointer(s, false);
    if (!s.pointers.empty() && in_.ConsumeBool()) s.font = s.pointers.back();
    for (unsigned n = in_.ConsumeIntegralInRange<unsigned>(0, 4); n; --n) s.allocs.push_back({allocAnswer()});
    for (unsigned n = in_.ConsumeIntegralInRange<unsigned>(1, maxCalls_); n && in_.remaining_bytes(); --n)
      s.calls.push_back(call(s));
    return s;
  }

 private:
  uint16_t freeSegment() { return in_.ConsumeIntegralInRange<uint16_t>(kFreeSegment, 0xFFFF); }

  // Offsets near the interesting places: 0, the segment's end, anywhere.
  uint16_t offset() {
    switch (in_.ConsumeIntegralInRange(0, 3)) {
      case 0: return in_.ConsumeIntegralInRange<uint16_t>(0, 64);
      case 1: return uint16_t(0xFFFF - in_.ConsumeIntegralInRange<uint16_t>(0, 600));
      case 2: return uint16_t(64000 - 32 + in_.ConsumeIntegralInRange<uint16_t>(0, 64));
      default: return in_.ConsumeIntegral<uint16_t>();
    }
  }

  void pageTable(Scenario& s) {
    for (unsigned k = 0; k < map::kPagesMapped; ++k) s.pageTable[k] = uint16_t(map::kFirstPageSegment + 0x1000 * k);
    for (unsigned n = in_.ConsumeIntegralInRange<unsigned>(0, 6); n; --n) {
      unsigned k = in_.ConsumeIntegralInRange<unsigned>(0, 31);
      switch (in_.ConsumeIntegralInRange(0, 3)) {
        case 0: s.pageTable[k] = 0; break;
        case 1: s.pageTable[k] = s.pageTable[in_.ConsumeIntegralInRange<unsigned>(0, 31)]; break;
        case 2: s.pageTable[k] = uint16_t(0xFFFF - in_.ConsumeIntegralInRange<uint16_t>(0, 0x1100)); break;
        default: s.pageTable[k] = freeSegment(); break;
      }
    }
    s.current = in_.ConsumeBool() ? in_.ConsumeIntegral<uint16_t>() : in_.ConsumeIntegralInRange<uint16_t>(0, 7);
    for (uint16_t seg : s.pageTable) {
      if (seg == 0) continue;
      bool seen = false;
      for (const PageFill& p : s.pages) seen |= p.seg == seg;
      if (seen) continue;
      s.pages.push_back({seg, in_.ConsumeIntegralInRange<uint8_t>(0, 6), in_.ConsumeIntegral<uint32_t>()});
      s.pointers.push_back({0, seg});
    }
  }

  // A sprite record, a font, a string, a palette or plain bytes.
  void object(Scenario& s) {
    Placed p;
    p.seg = freeSegment();
    p.off = offset();
    p.wrap = in_.ConsumeIntegralInRange(0, 7) != 0;
    std::vector<uint8_t>& b = p.bytes;
    switch (in_.ConsumeIntegralInRange(0, 5)) {
      case 0: {  // RunSprite, well-formed unless the bytes below say otherwise
        uint8_t h = in_.ConsumeIntegralInRange<uint8_t>(0, 40), w = in_.ConsumeIntegralInRange<uint8_t>(0, 12);
        // At most two bytes a pixel, and rows start below 12,000 bytes.
        b.reserve(4 + std::min(16u * w * h, 12000u + 16u * w));
        b = {0, h, w, h};
        for (unsigned r = 0; r < h && b.size() < 12000; ++r)
          for (unsigned left = 8u * w; left;) {
            if (in_.ConsumeBool()) {
              uint8_t n = uint8_t(std::min<unsigned>(left, in_.ConsumeIntegralInRange<unsigned>(0, 255)));
              b.push_back(0);
              b.push_back(n);
              left -= n;
              if (n == 0 && in_.ConsumeBool()) left = 0;  // an empty run: malformed
            } else {
              b.push_back(uint8_t(in_.ConsumeIntegralInRange<unsigned>(1, 255)));
              --left;
            }
            if (!in_.remaining_bytes()) break;
          }
        break;
      }
      case 1: {  // PackedSprite
        uint8_t h = in_.ConsumeIntegralInRange<uint8_t>(0, 60), w = in_.ConsumeIntegralInRange<uint8_t>(0, 16);
        b.reserve(20 + 4u * w * h);
        b = {uint8_t(in_.ConsumeIntegralInRange(1, 255)), h, w, h};
        std::vector<uint8_t> table = in_.ConsumeBytes<uint8_t>(16);
        table.resize(16);
        b.insert(b.end(), table.begin(), table.end());
        appendNoise(b, 4u * w * h, in_.ConsumeIntegral<uint32_t>(), 0xFF);
        break;
      }
      case 2: {  // a font in the driver's layout, glyph offsets near the bitmaps
        uint8_t h = in_.ConsumeIntegralInRange<uint8_t>(0, 32), w = in_.ConsumeIntegralInRange<uint8_t>(0, 30);
        const unsigned glyph = drv::font::rowBytes(w ? w : 1) * h;
        b.reserve(drv::font::kHeaderSize + 16 * glyph);
        b.assign(drv::font::kHeaderSize, 0);
        b[drv::font::kHeight] = h;
        b[drv::font::kWidth] = w;
        uint32_t seed = in_.ConsumeIntegral<uint32_t>();
        glyphOffsets(b.data(), glyph, seed);
        appendNoise(b, 16 * glyph, seed, 0xFF);
        break;
      }
      case 3: {  // a string, with carriage returns, maybe unterminated
        b = in_.ConsumeBytes<uint8_t>(in_.ConsumeIntegralInRange<size_t>(0, 120));
        if (in_.ConsumeBool()) b.push_back(0);
        break;
      }
      case 4:  // a palette
        appendNoise(b, 768, in_.ConsumeIntegral<uint32_t>(), 0x3F);
        break;
      default: b = in_.ConsumeBytes<uint8_t>(in_.ConsumeIntegralInRange<size_t>(0, 300)); break;
    }
    // A few bytes of the record changed: a malformed one.
    for (unsigned n = in_.ConsumeIntegralInRange<unsigned>(0, 3); n && !b.empty(); --n)
      b[in_.ConsumeIntegralInRange<size_t>(0, b.size() - 1)] = in_.ConsumeIntegral<uint8_t>();
    s.pointers.push_back({p.off, p.seg});
    s.objects.push_back(std::move(p));
  }

  // The bytes of records, fonts and palettes that come from a seed: not
  // traced for coverage, which the seed's bits would only flood.
  VGA13_HARNESS_LOOP static uint32_t next(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  VGA13_HARNESS_LOOP static void fillNoise(uint8_t* d, size_t count, uint32_t& seed, uint8_t mask) {
    for (size_t i = 0; i < count; ++i) d[i] = uint8_t(next(seed)) & mask;
  }
  static void appendNoise(std::vector<uint8_t>& b, size_t count, uint32_t seed, uint8_t mask) {
    const size_t at = b.size();
    b.resize(at + count);
    fillNoise(b.data() + at, count, seed, mask);
  }
  // A font's 128 glyph offsets, near its 16 bitmaps or (one in 32) anywhere.
  VGA13_HARNESS_LOOP static void glyphOffsets(uint8_t* font, unsigned glyph, uint32_t& seed) {
    for (unsigned k = 0; k < 128; ++k) {
      uint16_t at = uint16_t(drv::font::kHeaderSize + glyph * (next(seed) % 16));
      if ((next(seed) & 31) == 0) at = uint16_t(next(seed));
      font[2 + 2 * k] = uint8_t(at);
      font[3 + 2 * k] = uint8_t(at >> 8);
    }
  }

  AllocAnswer allocAnswer() {
    if (in_.ConsumeIntegralInRange(0, 5) == 0) return {{0, 0}};
    return {{offset(), freeSegment()}};
  }

  // A far pointer argument: an object or a page, null where the entry gives
  // null a meaning, or anywhere in free memory. Nothing points below kFree:
  // what lies there (the driver's per-call working values, the stack) is
  // not the same from CPU to CPU, and nothing may be written there.
  FarPointer pointer(const Scenario& s, bool nullOk) {
    FarPointer p;
    switch (in_.ConsumeIntegralInRange(0, 4)) {
      case 0: p = {0, 0}; break;
      case 1: p = {in_.ConsumeIntegral<uint16_t>(), in_.ConsumeIntegral<uint16_t>()}; break;
      case 2: p = {offset(), freeSegment()}; break;
      default:
        if (s.pointers.empty()) {
          p = {offset(), freeSegment()};
        } else {
          p = s.pointers[in_.ConsumeIntegralInRange<size_t>(0, s.pointers.size() - 1)];
          if (in_.ConsumeBool()) p.off = uint16_t(p.off + in_.ConsumeIntegralInRange<int>(-8, 64));
        }
        break;
    }
    if (p.null() && nullOk) return p;
    if (p.seg < kFreeSegment) p.seg = uint16_t(kFreeSegment + p.seg % (0x10000 - kFreeSegment));
    return p;
  }

  // Coordinates and sizes: mostly near the page, sometimes anything.
  uint16_t coord(int lo, int hi) {
    switch (in_.ConsumeIntegralInRange(0, 7)) {
      case 0: return in_.ConsumeIntegral<uint16_t>();
      case 1: {
        static constexpr int16_t kEdges[] = {-32768, -16385, -16384, -1,  0,   1,     39,    40,   199,
                                             200,    255,    256,    319, 320, 16383, 16384, 32767};
        return uint16_t(kEdges[in_.ConsumeIntegralInRange<size_t>(0, std::size(kEdges) - 1)]);
      }
      default: return uint16_t(in_.ConsumeIntegralInRange(lo, hi));
    }
  }
  uint16_t pageNumber() {
    return in_.ConsumeIntegralInRange(0, 7) == 0 ? in_.ConsumeIntegral<uint16_t>()
                                                 : in_.ConsumeIntegralInRange<uint16_t>(0, 9);
  }
  void far(std::vector<uint16_t>& a, FarPointer p) {
    a.push_back(p.off);
    a.push_back(p.seg);
  }

  Call call(const Scenario& s) {
    const auto& table = entryTable();
    Call c;
    c.entry = &table[in_.ConsumeIntegralInRange<size_t>(0, table.size() - 1)];
    std::vector<uint16_t>& a = c.args;
    a.reserve(c.entry->words + 1u);
    const unsigned slot = c.entry->slot;
    switch (slot) {
      case 7:
      case 13:  // CopyRect, CopyBlock
        for (int i = 0; i < 6; ++i) a.push_back(coord(-20, slot == 7 ? 340 : 50));
        a.push_back(pageNumber());
        a.push_back(pageNumber());
        break;
      case 8:
      case 9:
      case 26:
      case 44:  // the block transfers
        a.push_back(coord(-2, 42));
        a.push_back(coord(-2, 202));
        a.push_back(coord(-1, 42));
        a.push_back(coord(-1, 202));
        far(a, pointer(s, false));
        break;
      case 10: a = {pageNumber(), pageNumber()}; break;
      case 11:
      case 47: far(a, pointer(s, true)); break;  // null: ignored / only the address
      case 12:  // BuildShadeTable: null palette builds nothing, a null copy is not written
        far(a, pointer(s, true));
        far(a, pointer(s, true));
        a.push_back(coord(0, 260));
        a.push_back(coord(0, 255));
        break;
      case 15:
      case 18:
      case 38:
      case 39:  // the sprite drawers
        a.push_back(pageNumber());
        far(a, pointer(s, false));
        a.push_back(coord(-300, 330));
        a.push_back(coord(-300, 210));
        break;
      case 17:
      case 22:  // DrawLine, FillRect
        for (int i = 0; i < 4; ++i) a.push_back(coord(-400, 500));
        a.push_back(in_.ConsumeIntegral<uint16_t>());
        break;
      case 23:
      case 36:  // GetPixel, PutPixel
        a.push_back(coord(-2, 322));
        a.push_back(coord(-2, 202));
        if (slot == 36) a.push_back(in_.ConsumeIntegral<uint16_t>());
        break;
      case 27:
      case 28:  // the grabs
        a.push_back(coord(-1, 41));
        a.push_back(coord(-1, 201));
        a.push_back(coord(0, 41));
        a.push_back(coord(0, 201));
        break;
      case 43:  // ShrinkPackedSprite
        far(a, pointer(s, false));
        far(a, pointer(s, false));
        break;
      case 45:
      case 46:  // the clip windows
        for (int i = 0; i < 4; ++i) a.push_back(coord(-10, 330));
        break;
      case 48:  // SetPalette
        far(a, pointer(s, false));
        a.push_back(coord(0, 260));
        a.push_back(coord(0, 260));
        break;
      case 52:  // DrawText
        far(a, pointer(s, false));
        a.push_back(coord(-10, 330));
        a.push_back(coord(-10, 210));
        a.push_back(in_.ConsumeIntegralInRange(0, 3) == 0 ? 0 : in_.ConsumeIntegral<uint16_t>());
        a.push_back(in_.ConsumeIntegralInRange(0, 3) == 0 ? 0 : in_.ConsumeIntegral<uint16_t>());
        break;
      default:
        while (a.size() < c.entry->words) a.push_back(coord(-10, 330));
        break;
    }
    if (a.size() != c.entry->words) finding("the builder made a wrong argument count");
    a.push_back(0);  // storage never empty: the span handed to the host is never null
    Regs& r = c.regs;
    r.ss = kStackSegment;
    static constexpr uint16_t kSp[] = {0x0A00, 0xFFFE, 0xFFFF, 0x0000, 0x0001, 0x0003, 0x0010, 0x0011, 0x8001};
    r.sp = in_.ConsumeBool() ? kSp[in_.ConsumeIntegralInRange<size_t>(0, std::size(kSp) - 1)]
                             : in_.ConsumeIntegral<uint16_t>();
    // The call pushes the arguments, the return address and (the 16-bit
    // build's stub and glue, before they switch to the driver's stack) three
    // words more; the 8086 file, which keeps no stack of its own, takes up to
    // 32 bytes below the arguments, the return address included. With an odd
    // SP those pushes must not wrap, or a word would straddle offset FFFFh,
    // where a 386 faults whatever the callee does (and the 8086 mode refuses
    // it). Nor may the return address straddle it with an even SP: the
    // emulated CPU's far return does not wrap, and the host refuses such a call.
    // The 8086 file loads a far-pointer argument with LDS or LES, a double
    // word that a 386 faults on across offset FFFFh, so for it the arguments
    // do not wrap around the segment's end at all.
    const unsigned below = forFile86_ ? 34 : 10;
    if ((r.sp & 1) && r.sp < 2 * c.entry->words + below) r.sp = uint16_t(r.sp + 0x100);
    if (forFile86_ && r.sp != 0 && r.sp < 2 * c.entry->words) r.sp = uint16_t(r.sp + 0x100);
    if (uint16_t(r.sp - 2 * c.entry->words - 4) > 0xFFFC) r.sp = uint16_t(r.sp + 0x100);
    r.ax = in_.ConsumeIntegral<uint16_t>();
    r.bx = in_.ConsumeIntegral<uint16_t>();
    r.cx = in_.ConsumeIntegral<uint16_t>();
    r.dx = in_.ConsumeIntegral<uint16_t>();
    r.si = in_.ConsumeIntegral<uint16_t>();
    r.di = in_.ConsumeIntegral<uint16_t>();
    r.bp = in_.ConsumeIntegral<uint16_t>();
    r.ds = in_.ConsumeIntegral<uint16_t>();
    r.es = in_.ConsumeIntegral<uint16_t>();
    r.cs = map::kReturnAddress.seg;
    r.ip = map::kReturnAddress.off;
    r.flags = uint16_t(0x0002 | (in_.ConsumeBool() ? kFlagCarry : 0));
    return c;
  }

  FuzzedDataProvider& in_;
  unsigned maxCalls_;
  bool forFile86_;
};

// --- Applying a scenario to a host -------------------------------------------

// Page contents come from a 64-bit xorshift generator, one state a byte.
// The generator is linear over GF(2): the state a quarter page ahead is a
// fixed linear map of the state, kept as one table of 256 values for each of
// its bytes. generatePage runs the four quarters of a page side by side from
// states that far apart, which gives the bytes one run through the page gives
// in about a quarter of the time.
VGA13_HARNESS_LOOP inline uint64_t nextPageRandom(uint64_t s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

constexpr uint32_t kPageBytes = 64000;
constexpr uint32_t kQuarter = kPageBytes / 4;

class QuarterJump {
 public:
  QuarterJump() {
    uint64_t column[64];  // the images of the 64 unit vectors
    for (unsigned b = 0; b < 64; ++b) {
      uint64_t s = uint64_t(1) << b;
      for (uint32_t i = 0; i < kQuarter; ++i) s = nextPageRandom(s);
      column[b] = s;
    }
    for (unsigned k = 0; k < 8; ++k) {
      table_[k][0] = 0;
      for (unsigned v = 1; v < 256; ++v) table_[k][v] = table_[k][v & (v - 1)] ^ column[8 * k + __builtin_ctz(v)];
    }
  }
  // The state kQuarter steps after s.
  VGA13_HARNESS_LOOP uint64_t operator()(uint64_t s) const {
    uint64_t r = 0;
    for (unsigned k = 0; k < 8; ++k) r ^= table_[k][(s >> 8 * k) & 255];
    return r;
  }

 private:
  uint64_t table_[8][256];
};

// Writes byte(r, q) for every byte of the page, r the generator's state for
// that byte and q the quarter it lies in; s is the state before byte 0.
template <class Byte>
VGA13_HARNESS_LOOP inline void generateQuarters(uint64_t s, uint8_t* d, Byte& byte) {
  static const QuarterJump jump;
  uint64_t a = s, b = jump(a), c = jump(b), e = jump(c);
  for (uint32_t i = 0; i < kQuarter; ++i) {
    a = nextPageRandom(a);
    b = nextPageRandom(b);
    c = nextPageRandom(c);
    e = nextPageRandom(e);
    d[i] = byte(a, 0);
    d[kQuarter + i] = byte(b, 1);
    d[2 * kQuarter + i] = byte(c, 2);
    d[3 * kQuarter + i] = byte(e, 3);
  }
}

// Page content styles: zeros, one colour, noise, noise with half zeros, up
// to sixteen colours with zeros, long zero runs between stretches of noise,
// single zeros every second to fourth pixel (the longest RunSprite codes).
// The same style and seed give the same page whatever the build.
VGA13_HARNESS_LOOP inline void generatePage(const PageFill& p, uint8_t* d) {
  if (p.style <= 1) {
    std::memset(d, p.style == 0 ? 0 : uint8_t(p.seed >> 8), kPageBytes);
    return;
  }
  uint64_t s = p.seed | 1;
  uint8_t colours[16];
  for (uint8_t& c : colours) c = uint8_t(s = nextPageRandom(s));
  switch (p.style) {
    case 2: {
      struct {
        VGA13_HARNESS_LOOP uint8_t operator()(uint64_t r, unsigned) const { return uint8_t(r); }
      } noise;
      generateQuarters(s, d, noise);
      break;
    }
    case 3: {
      struct {
        VGA13_HARNESS_LOOP uint8_t operator()(uint64_t r, unsigned) const {
          return uint8_t(r) & uint8_t(0 - ((r >> 8) & 1));  // (r & 0x100) ? r : 0, without a branch
        }
      } halfZeros;
      generateQuarters(s, d, halfZeros);
      break;
    }
    case 4: {
      struct {
        const uint8_t* colours;
        VGA13_HARNESS_LOOP uint8_t operator()(uint64_t r, unsigned) const {
          return colours[r & 15] & uint8_t(0 - uint8_t((r & 0x300) != 0));
        }
      } someColours{colours};
      generateQuarters(s, d, someColours);
      break;
    }
    case 6: {  // zero at every index that `every` divides
      struct {
        uint32_t every, phase[4];
        VGA13_HARNESS_LOOP uint8_t operator()(uint64_t r, unsigned q) {
          const uint8_t v = uint8_t(r | 1) & uint8_t(0 - uint8_t(phase[q] != 0));
          const uint32_t next = phase[q] + 1;
          phase[q] = next == every ? 0 : next;
          return v;
        }
      } sparseZeros{2 + p.seed % 3, {}};
      for (unsigned q = 0; q < 4; ++q) sparseZeros.phase[q] = q * kQuarter % sparseZeros.every;
      generateQuarters(s, d, sparseZeros);
      break;
    }
    default: {  // 5: runs of zeros and of noise, each as long as its first state says
      static uint64_t states[kPageBytes];
      struct {
        uint64_t* states;
        uint32_t at[4];
        VGA13_HARNESS_LOOP uint8_t operator()(uint64_t r, unsigned q) {
          states[at[q]++] = r;
          return uint8_t(r | 1);
        }
      } noise{states, {0, kQuarter, 2 * kQuarter, 3 * kQuarter}};
      generateQuarters(s, d, noise);
      bool zeros = true;
      for (uint32_t i = 0; i < kPageBytes; zeros = !zeros) {
        const uint32_t run = 1 + uint32_t((states[i] >> 8) % (zeros ? 600 : 40));
        if (zeros) std::memset(d + i, 0, std::min(run, kPageBytes - i));
        i += run;
      }
      break;
    }
  }
}

// Pages as generatePage makes them, kept: inputs that the fuzzer derives
// from one another mostly keep their pages. Two pages for each of 256 values
// of a hash of style and seed, the one used less recently making way for a
// new one. The bytes are mapped from the kernel rather than allocated, so
// that a new page neither sets off libFuzzer's leak check (which runs an
// input again whenever it allocated more than it freed) nor adds to what the
// leak check scans.
class PageCache {
 public:
  PageCache() {
    void* p = mmap(nullptr, size_t(kSets) * kWays * kPageBytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
      std::perror("page cache");
      std::abort();
    }
    bytes_ = static_cast<uint8_t*>(p);
  }
  PageCache(const PageCache&) = delete;
  PageCache& operator=(const PageCache&) = delete;

  const uint8_t* get(const PageFill& p) {
    const uint64_t key = uint64_t(p.style) << 32 | p.seed;
    Slot* ways = slots_[(key * 0x9E3779B97F4A7C15u) >> 56];
    ++clock_;
    for (unsigned w = 0; w < kWays; ++w)
      if (ways[w].used && ways[w].key == key) {
        ways[w].used = clock_;
        return ways[w].bytes;
      }
    Slot& slot = ways[0].used <= ways[1].used ? ways[0] : ways[1];
    if (!slot.bytes) slot.bytes = bytes_ + size_t(next_++) * kPageBytes;
    slot.key = key;
    slot.used = clock_;
    generatePage(p, slot.bytes);
    return slot.bytes;
  }

 private:
  static constexpr unsigned kSets = 256, kWays = 2;
  struct Slot {
    uint64_t key = 0;
    uint64_t used = 0;  // 0: empty
    uint8_t* bytes = nullptr;
  };
  Slot slots_[kSets][kWays];
  uint8_t* bytes_;
  unsigned next_ = 0;
  uint64_t clock_ = 0;
};

// A page's content as generatePage makes it.
inline const uint8_t* pageContent(const PageFill& p) {
  static PageCache cache;
  return cache.get(p);
}

// Where a page lies: 64,000 bytes from its segment, or up to FFFF:FFFF.
inline Range pageRange(uint16_t seg) {
  const uint32_t base = linear(seg, 0);
  return {base, std::min<uint32_t>(base + kPageBytes, kTop)};
}

// Whether size bytes at p (wrapping within its segment) touch a page.
inline bool overlapsPage(Host& host, FarPointer p, uint16_t size) {
  std::vector<Range> block;
  addWrapped(block, p.seg, p.off, size ? size : 1);
  for (unsigned k = 0; k < 32; ++k) {
    const uint32_t page = linear(host.page(k), 0);
    if (page == 0) continue;
    for (const Range& b : block)
      if (b.from < page + 64000 && page < b.to) return true;
  }
  return false;
}

// The host's AllocBlock for a scenario: hands out the scenario's answers in
// order (null once they run out) and records every request.
class Allocator {
 public:
  void reset(const Scenario& s) {
    answers_ = &s.allocs;
    next_ = 0;
    records.clear();
  }
  void install(Host& host) {
    host.routines().add(map::kAllocBlock, [this, &host](Regs& r) {
      AllocRecord rec{host.mem().rd16(r.ss, uint16_t(r.sp + 4)),
                      host.mem().rd16(r.ss, uint16_t(r.sp + 6)),
                      host.mem().rd16(r.ss, uint16_t(r.sp + 8)),
                      r.ds,
                      {0, 0}};
      if (answers_ && next_ < answers_->size()) rec.got = (*answers_)[next_++].at;
      // A host hands out memory that is free: a block over a page (the
      // grab's own source among them) becomes a null answer.
      if (!rec.got.null() && overlapsPage(host, rec.got, rec.size)) rec.got = {0, 0};
      r.ax = rec.got.off;
      r.dx = rec.got.seg;
      records.push_back(rec);
    });
  }
  std::vector<AllocRecord> records;

 private:
  const std::vector<AllocAnswer>* answers_ = nullptr;
  size_t next_ = 0;
};

// A host whose memory goes back to its state after Bind for every input,
// with the scenario on top. Memory is handled in 4 KiB blocks, each known to
// hold the state after Bind, that with one page of the scenario over it and
// nothing else, or anything else. A block that already holds what the next
// scenario puts there keeps it: consecutive inputs mostly share their pages.
// What the calls change, the fuzz target reports (changed), or it cannot say
// (forget: every block).
class Rig {
 public:
  explicit Rig(HostOptions o) : host(o) {
    allocator.install(host);
    auto all = host.mem().range(0, AddressSpace::size());
    pristine_.assign(all.begin(), all.end());
    // What Bind left on the host's default stack differs from CPU to CPU;
    // the scenario's calls use a stack of their own.
    std::fill(pristine_.begin() + linear(map::kStackSegment, 0),
              pristine_.begin() + linear(map::kStackSegment, map::kStackTop), 0);
    for (uint32_t b = 0; b < kBlocks; ++b) pristineZero_[b] = zeroBlock(pristine_.data() + b * kBlockSize);
    forget();
  }

  // Memory as after Bind, then the scenario's PageTable, current page, font,
  // pages and objects, in that order. Returns the blocks it wrote; the
  // others hold what they held before.
  const BlockSet& apply(const Scenario& s) {
    // What each block is to hold.
    Content want[kBlocks];
    std::fill(std::begin(want), std::end(want), kAfterBind);
    auto mixed = [&](uint32_t from, uint32_t to) {
      if (from < to)
        for (uint32_t b = from / kBlockSize; b * kBlockSize < to; ++b) want[b] = kMixed;
    };
    mixed(map::kPageTable.linear(), map::kPageTable.linear() + 2 * 32);
    mixed(map::kCurrentPage.linear(), map::kCurrentPage.linear() + 2);
    mixed(map::kFontPointer.linear(), map::kFontPointer.linear() + 4);
    for (const PageFill& p : s.pages) {
      const Range r = pageRange(p.seg);
      for (uint32_t b = r.from / kBlockSize; b * kBlockSize < r.to; ++b)
        want[b] = want[b] == kAfterBind ? contentOf(p) : kMixed;
    }
    for (const Placed& o : s.objects)
      for (const Piece& p : pieces(o)) mixed(p.at, p.at + p.count);

    // Blocks that hold something else go back to the state after Bind.
    uint8_t* mem = host.mem().data();
    written_.reset();
    for (uint32_t b = 0; b < kBlocks; ++b) {
      if (want[b] == held_[b] && want[b] != kMixed) continue;
      written_.set(b);
      if (held_[b] == kAfterBind) continue;
      if (pristineZero_[b]) std::memset(mem + b * kBlockSize, 0, kBlockSize);
      else std::memcpy(mem + b * kBlockSize, pristine_.data() + b * kBlockSize, kBlockSize);
    }
    std::copy(std::begin(want), std::end(want), held_);

    // The scenario, where it is written.
    host.dac().reset();
    allocator.reset(s);
    for (unsigned k = 0; k < 32; ++k) host.setPage(k, s.pageTable[k]);
    host.setCurrentPage(s.current);
    host.setFont(s.font);
    for (const PageFill& p : s.pages) {
      const Range r = pageRange(p.seg);
      const uint8_t* bytes = nullptr;
      for (uint32_t b = r.from / kBlockSize; b * kBlockSize < r.to; ++b) {
        if (!written_[b]) continue;
        if (!bytes) bytes = pageContent(p);
        const uint32_t from = std::max(r.from, b * kBlockSize), to = std::min(r.to, (b + 1) * kBlockSize);
        std::memcpy(mem + from, bytes + (from - r.from), to - from);
      }
    }
    for (const Placed& o : s.objects)
      for (const Piece& p : pieces(o)) host.mem().write(p.at, std::span(o.bytes).subspan(p.first, p.count));
    return written_;
  }

  // The calls since apply changed memory in these blocks only.
  void changed(std::span<const uint16_t> blocks) {
    for (uint16_t b : blocks) held_[b] = kMixed;
  }
  // The calls since apply may have changed memory anywhere.
  void forget() { std::fill(std::begin(held_), std::end(held_), kMixed); }

  Host host;
  Allocator allocator;

 private:
  // What a block holds: the state after Bind, that with one page over it
  // (the page's segment, style and seed), or anything else.
  using Content = uint64_t;
  static constexpr Content kAfterBind = 0, kMixed = ~Content(0);
  static Content contentOf(const PageFill& p) {
    return Content(1) << 62 | uint64_t(p.seg) << 40 | uint64_t(p.style) << 32 | p.seed;
  }

  // Where an object's bytes go: count bytes from byte `first` to linear
  // `at`, in one piece, or in two where they wrap within the segment.
  struct Piece {
    uint32_t at, count, first;
  };
  struct Pieces {
    Piece piece[2];
    unsigned n;
    const Piece* begin() const { return piece; }
    const Piece* end() const { return piece + n; }
  };
  static Pieces pieces(const Placed& o) {
    if (!o.wrap) {
      const uint32_t at = linear(o.seg, o.off);
      return {{{at, uint32_t(std::min<size_t>(o.bytes.size(), kTop - at)), 0}}, 1};
    }
    const uint32_t base = linear(o.seg, 0);
    const uint32_t count = uint32_t(std::min<size_t>(o.bytes.size(), 0x10000));
    const uint32_t head = std::min<uint32_t>(count, 0x10000 - o.off);
    return {{{base + o.off, head, 0}, {base, count - head, head}}, 2};
  }

  std::vector<uint8_t> pristine_;
  BlockSet pristineZero_;
  Content held_[kBlocks];
  BlockSet written_;  // blocks the last apply wrote
};

// --- What a call may write ------------------------------------------------------

// The 64,000 bytes of the page at PageTable word n, if it exists.
inline void addPage(std::vector<Range>& out, Host& host, unsigned n) {
  const uint16_t seg = host.page(n & 31);
  if (seg != 0) addWrapped(out, seg, 0, 64000);
}

// Every range of memory the call may change, read from the host's state
// before the call: the driver's image and working space, the stack below the
// caller's SP (and what the call's pushes wrap to), and per entry its pages
// or block. Grabs add the block AllocBlock hands out when it does (see
// grabRange).
inline std::vector<Range> mayWrite(Host& host, const Call& c) {
  std::vector<Range> out;
  out.reserve(8);
  const uint32_t drv = linear(host.driverSegment(), 0);
  out.push_back({drv, drv + host.imageSize() + layout::kWorkSize});
  const Regs& r = c.regs;
  out.push_back({linear(r.ss, 0), linear(r.ss, r.sp)});
  addWrapped(out, r.ss, uint16_t(r.sp - 0x400), 0x400);
  const auto& a = c.args;
  const uint16_t cur = host.currentPage();
  switch (c.entry->slot) {
    case 7:
    case 13: addPage(out, host, a[7] & 0x1E); break;  // CopyRect, CopyBlock: the destination
    case 8:
    case 14:
    case 17:
    case 22:
    case 36:
    case 52:  // the current pair's even page
      addPage(out, host, cur & 0x1E);
      break;
    case 9: addPage(out, host, 0); break;
    case 10: addPage(out, host, a[1] & 0x1E); break;
    case 12:  // BuildShadeTable: the copy of the table, if one is built
      if (!(a[0] == 0 && a[1] == 0) && a[4] <= 255 && !(a[2] == 0 && a[3] == 0)) addWrapped(out, a[3], a[2], 256);
      break;
    case 15:
    case 18:
    case 38:
    case 39: addPage(out, host, a[0] & 0x1E); break;
    case 26:
    case 44:  // GetBlock: the block from its offset to its segment's end
      addWrapped(out, a[5], a[4], 0x10000u - a[4]);
      break;
    case 43: {  // ShrinkPackedSprite: the reduced record, wrapping in its segment
      const uint8_t height = host.mem().rd8(a[1], uint16_t(a[0] + drv::sprite::kHeight));
      const uint8_t width = host.mem().rd8(a[1], uint16_t(a[0] + drv::sprite::kWidth));
      if (width == 0 || height == 255) break;
      const uint32_t rowBytes = 4u * width, groups = rowBytes / 3, rest = rowBytes % 3;
      const uint32_t perRow = 2 * groups + (rest == 1 ? 2 : rest == 2 ? 4 : 0);
      const uint32_t kept = height - height / 3;
      addWrapped(out, a[3], a[2], drv::sprite::kPackedData + kept * perRow);
      break;
    }
    default: break;  // settings, reads, the palette (the DAC), no-ops
  }
  return out;
}

// The bytes a grab may write: the record in the block AllocBlock handed out,
// as many bytes as it asked for, wrapping within the block's segment.
inline void grabRange(std::vector<Range>& out, const std::vector<AllocRecord>& allocs, size_t from) {
  for (size_t i = from; i < allocs.size(); ++i)
    if (!allocs[i].got.null()) addWrapped(out, allocs[i].got.seg, allocs[i].got.off, allocs[i].size);
}

// The registers the entry keeps: all but its result (and AX where it is
// clobbered); the direction flag comes back clear.
inline bool registersKept(const Regs& in, const Regs& out, ResultKind kind) {
  const bool ax = kind == ResultKind::Ax || kind == ResultKind::DxAx || kind == ResultKind::AxClobbered;
  const bool dx = kind == ResultKind::DxAx;
  return (ax || out.ax == in.ax) && (dx || out.dx == in.dx) && out.bx == in.bx && out.cx == in.cx && out.si == in.si &&
         out.di == in.di && out.bp == in.bp && out.sp == in.sp && out.ds == in.ds && out.es == in.es &&
         out.ss == in.ss && !out.direction();
}

// The registers before and after a call, a line each.
inline std::string describeRegisters(const Regs& in, const Regs& out) {
  char buf[400];
  auto line = [](const char* tag, const Regs& r, char* out, size_t n) {
    std::snprintf(out, n,
                  "%s ax=%04X bx=%04X cx=%04X dx=%04X si=%04X di=%04X bp=%04X sp=%04X ds=%04X es=%04X ss=%04X "
                  "cs=%04X ip=%04X fs=%04X gs=%04X flags=%04X\n",
                  tag, r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.sp, r.ds, r.es, r.ss, r.cs, r.ip, r.fs, r.gs,
                  r.flags);
  };
  line("in ", in, buf, 200);
  line("out", out, buf + std::strlen(buf), 200);
  return buf;
}

inline void describeCall(const Call& c) {
  std::fprintf(stderr, "call %.*s", int(c.entry->name.size()), c.entry->name.data());
  for (unsigned i = 0; i < c.entry->words; ++i) std::fprintf(stderr, " %04X", c.args[i]);
  std::fprintf(stderr, "  (SS:SP %04X:%04X DS %04X)\n", c.regs.ss, c.regs.sp, c.regs.ds);
}

inline void describeScenario(const Scenario& s) {
  std::fprintf(stderr, "current page %04X, font %04X:%04X\nPageTable:", s.current, s.font.seg, s.font.off);
  for (uint16_t w : s.pageTable) std::fprintf(stderr, " %04X", w);
  std::fprintf(stderr, "\n");
  for (const PageFill& p : s.pages) std::fprintf(stderr, "page %04X style %u\n", p.seg, p.style);
  for (const Placed& o : s.objects)
    std::fprintf(stderr, "object at %04X:%04X, %zu bytes%s\n", o.seg, o.off, o.bytes.size(), o.wrap ? "" : " (linear)");
  for (const AllocAnswer& a : s.allocs) std::fprintf(stderr, "AllocBlock answer %04X:%04X\n", a.at.seg, a.at.off);
}

}  // namespace vga13::fuzz
