// The host build's cache of decoded RunSprite records. RunSprite codes end a
// stretch of literals with a 0 byte, so a row is found only by reading its
// codes in order; decoded once, a record's stretches (where each starts in
// its row, how long it is, where its pixels are) let a draw go straight to
// its first visible row and stretch.
//
// The cache never trusts an address: an entry keeps a copy of the record's
// bytes (header and every code its rows use), and a draw uses the entry only
// when the bytes at the record's address are those bytes now; otherwise the
// record is decoded again (at every eighth draw only, once it has changed at
// three draws in a row: meanwhile it is walked). A record is cached only when its codes lie inside
// its segment (none wrap at 64 KiB), fit an entry and make fewer empty skip
// runs than a draw would stop at; any other record is walked as before.
// Draws whose page overlaps the record's segment never come here (they take
// the portable level).
//
// A sprite of up to 4,096 pixels is also kept as an image, 0 where it is
// transparent, from which rows are merged into the page 32 bytes at a time,
// mirrored rows read backwards (stretch_avx2.h); for the remap, also the
// image through the composed RemapTable last used with it, with a copy of
// that table to check it by.
//
// Below avx2 PackedSprite records are kept too, the same way: their bytes
// and their image through the colours of the draw that made it (the record's
// own or the SpriteColorTable), which a draw must match as well; their rows
// are merged 16 bytes at a time (stretch_sse2.h), or drawn stretch by
// stretch from the image's opaque runs.
//
// Size: kRunCacheEntries entries of sizeof(RunCacheEntry) bytes (about 19
// KiB each, 152 KiB in all), held by the Host and handed to the driver in
// its Env; the 16-bit build has none.
#pragma once

#if defined(VGA13_REAL16)
#error "the RunSprite cache belongs to the host build"
#endif

#include <stdint.h>

#include "driver/isa/sse2.h"
#include "driver/sprites/sprite_record.h"

namespace vga13::drv {

constexpr unsigned kRunCacheEntries = 8;
constexpr unsigned kRunCacheBytes = 4096;      // record bytes an entry can hold, header included
constexpr unsigned kRunCacheStretches = 1024;  // stretches of 1..64 literals an entry can hold
constexpr unsigned kRunCacheSlack = 64;        // read-ahead room after the copy
constexpr unsigned kRunCacheImage = 4096;      // pixels of a sprite whose image an entry holds
constexpr unsigned kRunCacheLead = 32;         // room before an image, which a mirrored row's reads reach

// Literals n pixels long (1..64) from column x of their row, the first of
// them at record offset src (from the record's first byte); in a
// PackedSprite's entry, at offset src of its image.
struct RunStretch {
  uint16_t x;
  uint16_t n;
  uint16_t src;
};

struct RunCacheEntry {
  uint16_t seg, off;
  uint16_t bytes;   // 0: the entry is empty
  bool failed;      // the record at seg:off was last found not cacheable
  uint8_t changes;  // draws in a row that found the record changed (or still not cacheable)
  // Row r's stretches are stretch[rowFirst[r] .. rowFirst[r + 1]).
  uint16_t rowFirst[256];
  RunStretch stretch[kRunCacheStretches];
  uint8_t copy[kRunCacheBytes + kRunCacheSlack];
  // The sprite as width x height bytes, 0 where it is transparent, for a
  // sprite of at most kRunCacheImage pixels (image is then true), from
  // pixelRoom + kRunCacheLead.
  bool image;
  uint8_t pixelRoom[kRunCacheLead + kRunCacheImage + kRunCacheSlack];
  // The image's pixels through the table `table` (valid when mapped), for
  // the remap: the table is compared with the one in use at every draw.
  bool mapped;
  uint8_t table[256];
  // A PackedSprite's entry: the colours its image was made with, and
  // whether its stretches (its image's opaque runs) fitted the entry.
  uint8_t colours[sprite::kColorTableSize];
  bool stretches;
  uint8_t mappedRoom[kRunCacheLead + kRunCacheImage + kRunCacheSlack];

  uint8_t* pixels() { return pixelRoom + kRunCacheLead; }
  const uint8_t* pixels() const { return pixelRoom + kRunCacheLead; }
  uint8_t* mappedPixels() { return mappedRoom + kRunCacheLead; }
  // Where the stretches' src offsets point: the record's copy, or a
  // PackedSprite's image.
  const uint8_t* literals() const { return sprite::isRunSprite(copy[sprite::kType]) ? copy : pixels(); }
};

struct RunCache {
  RunCacheEntry entry[kRunCacheEntries];
  uint32_t next;  // the entry a new record replaces (in turn)
};

namespace runcache {

// Decodes the record at rec (its segment's offset off; rec[0 .. 0x10000 -
// off) readable) into e. Returns false for a record that is not cached,
// leaving e marked as failed for seg:off.
// The start of a decode into e: the entry empty and marked as failed for
// seg:off until the decode succeeds.
inline void beginDecode(RunCacheEntry& e, uint16_t seg, uint16_t off) {
  if (e.seg != seg || e.off != off || (e.bytes == 0 && !e.failed)) e.changes = 0;
  e.bytes = 0;
  e.failed = true;
  e.seg = seg;
  e.off = off;
  e.mapped = false;
}

inline bool decode(RunCacheEntry& e, const uint8_t* rec, uint16_t seg, uint16_t off) {
  beginDecode(e, seg, off);
  const uint32_t room = 0x10000u - off;  // bytes from the record to its segment's end
  const uint32_t limit = room < kRunCacheBytes ? room : kRunCacheBytes;
  if (limit < sprite::kHeaderSize) return false;
  const uint32_t height = rec[sprite::kHeight], width = uint32_t(rec[sprite::kWidth]) * 8;
  uint32_t o = sprite::kRunCodes, count = 0, empty = 0;
  for (uint32_t r = 0; r < height; ++r) {
    e.rowFirst[r] = uint16_t(count);
    uint32_t x = 0;
    while (x < width) {
      if (o >= limit) return false;
      if (rec[o] == 0) {
        if (o + 1 >= limit) return false;
        const uint32_t run = rec[o + 1];
        o += 2;
        if (run == 0 && ++empty >= sprite::kMaxEmptyRuns) return false;
        x += run;
        continue;
      }
      // The stretch ends at the next 0 byte, at the row's end or after 64.
      uint32_t cap = width - x;
      if (cap > 64) cap = 64;
      if (cap > limit - o) cap = limit - o;
      uint32_t k = 1;
      while (k < cap) {
#if defined(VGA13_ISA_X86)
        if (o + k + 32 <= limit) {
          const uint32_t z = sse2::zeroMask32(rec + o + k);
          if (z) {
            k += uint32_t(__builtin_ctz(z));
            break;
          }
          k += 32;
          continue;
        }
#endif
        if (rec[o + k] == 0) break;
        ++k;
      }
      if (k > cap) k = cap;
      if (count == kRunCacheStretches) return false;
      e.stretch[count++] = RunStretch{uint16_t(x), uint16_t(k), uint16_t(o)};
      o += k;
      x += k;
    }
  }
  e.rowFirst[height] = uint16_t(count);
  e.stretches = true;
  __builtin_memcpy(e.copy, rec, o);
  e.image = width * height <= kRunCacheImage;
  if (e.image) {
    __builtin_memset(e.pixelRoom, 0, sizeof e.pixelRoom);
    for (uint32_t r = 0; r < height; ++r)
      for (uint32_t i = e.rowFirst[r]; i < e.rowFirst[r + 1]; ++i)
        __builtin_memcpy(e.pixels() + r * width + e.stretch[i].x, rec + e.stretch[i].src, e.stretch[i].n);
  }
  e.failed = false;
  e.bytes = uint16_t(o);
  return true;
}

// The image's pixels through the composed table (256 bytes): the entry's
// mapped image, made again when the table differs from the one it was made
// with.
inline const uint8_t* mappedImage(RunCacheEntry& e, const uint8_t* table) {
  if (!e.mapped || __builtin_memcmp(e.table, table, 256) != 0) {
    __builtin_memcpy(e.table, table, 256);
    uint8_t* const mapped = e.mappedPixels();
    const uint8_t* const pixels = e.pixels();
    for (uint32_t i = 0, n = uint32_t(e.copy[sprite::kWidth]) * 8 * e.copy[sprite::kHeight]; i < n; ++i)
      mapped[i] = e.table[pixels[i]];
    e.mapped = true;
  }
  return e.mappedPixels();
}

// Decodes the PackedSprite record at rec (as in decode) into e: its bytes,
// and its image through colors (the record's own colour table or the one
// that replaces it). Returns false for a record that is not cached: one
// whose rows pass its segment's end, that fits no entry or whose image is
// larger than kRunCacheImage.
inline bool decodePacked(RunCacheEntry& e, const uint8_t* rec, uint16_t seg, uint16_t off, const uint8_t* colors) {
  beginDecode(e, seg, off);
  const uint32_t height = rec[sprite::kHeight], units = rec[sprite::kWidth], width = units * 8;
  const uint32_t rowBytes = sprite::packedRowBytes(uint8_t(units));
  const uint32_t bytes = sprite::kPackedData + height * rowBytes;
  if (bytes > 0x10000u - off || bytes > kRunCacheBytes || width * height > kRunCacheImage) return false;
  __builtin_memcpy(e.copy, rec, bytes);
  __builtin_memcpy(e.colours, colors, sprite::kColorTableSize);
  __builtin_memset(e.pixelRoom, 0, sizeof e.pixelRoom);
  uint8_t* p = e.pixels();
  for (uint32_t r = 0; r < height; ++r) {
    const uint8_t* row = rec + sprite::kPackedData + r * rowBytes;
    for (uint32_t x = 0; x < width; x += 2, p += 2) {
      p[0] = colors[row[x / 2] >> 4];
      p[1] = colors[row[x / 2] & 15];
    }
  }
  // The image's opaque runs as stretches, for the effects drawn stretch by
  // stretch; a sprite with more than the entry holds keeps its image alone.
  uint32_t count = 0;
  e.stretches = true;
  for (uint32_t r = 0; r < height && e.stretches; ++r) {
    e.rowFirst[r] = uint16_t(count);
    const uint8_t* row = e.pixels() + r * width;
    for (uint32_t x = 0; x < width;) {
      if (!row[x]) {
        ++x;
        continue;
      }
      uint32_t n = 1;
      while (x + n < width && n < 64 && row[x + n]) ++n;
      if (count == kRunCacheStretches) {
        e.stretches = false;
        break;
      }
      e.stretch[count++] = RunStretch{uint16_t(x), uint16_t(n), uint16_t(r * width + x)};
      x += n;
    }
  }
  e.rowFirst[height] = uint16_t(count);
  e.image = true;
  e.failed = false;
  e.bytes = uint16_t(bytes);
  return true;
}

// The entry holding the record at seg:off (rec, as in decode) as its bytes
// stand (and, where matches says, as the draw needs it), made now by
// decodeInto(entry) if need be; null for a record that is not cached.
template <class Matches, class DecodeInto>
inline RunCacheEntry* findWith(RunCache& cache, const uint8_t* rec, uint16_t seg, uint16_t off, Matches matches,
                               DecodeInto decodeInto) {
  RunCacheEntry* slot = nullptr;
  for (RunCacheEntry& e : cache.entry) {
    if ((e.bytes == 0 && !e.failed) || e.seg != seg || e.off != off) continue;
    if (e.bytes && __builtin_memcmp(e.copy, rec, e.bytes) == 0 && matches(e)) {
      e.changes = 0;
      return &e;
    }
    // The record changed (or could not be cached): decode it again in its
    // place; one that keeps changing is decoded at every eighth draw only,
    // and walked meanwhile.
    e.changes = uint8_t(e.changes == 255 ? 8 : e.changes + 1);
    if (e.changes > 2 && e.changes % 8 != 0) return nullptr;
    slot = &e;
    break;
  }
  if (!slot) slot = &cache.entry[cache.next++ % kRunCacheEntries];
  return decodeInto(*slot) ? slot : nullptr;
}

// A RunSprite's entry.
inline RunCacheEntry* find(RunCache& cache, const uint8_t* rec, uint16_t seg, uint16_t off) {
  return findWith(
      cache, rec, seg, off, [](const RunCacheEntry&) { return true; },
      [&](RunCacheEntry& e) { return decode(e, rec, seg, off); });
}

// A PackedSprite's entry, its image through colors.
inline RunCacheEntry* findPacked(RunCache& cache, const uint8_t* rec, uint16_t seg, uint16_t off,
                                 const uint8_t* colors) {
  return findWith(
      cache, rec, seg, off,
      [&](const RunCacheEntry& e) { return __builtin_memcmp(e.colours, colors, sprite::kColorTableSize) == 0; },
      [&](RunCacheEntry& e) { return decodePacked(e, rec, seg, off, colors); });
}

}  // namespace runcache
}  // namespace vga13::drv
