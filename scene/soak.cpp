// The soak: many driver calls of every kind with seeded random arguments.
//
// Every random number is drawn into its own variable before the call that
// uses it, so that the order of the draws does not depend on the compiler's
// order of evaluating arguments.
#include "driver/frame/geometry.h"
#include "scene/fonts.h"
#include "scene/scene.h"

namespace vga13::scene {
namespace {

// Turns a seed into a repeatable run of driver calls and boils the answers and the final page
// bytes down to one number that two hosts can compare. soak() builds a Soak, whose constructor
// fills far memory with random records; each Soak::step(k) then seeds a fresh generator and hands
// it, with those records, to the free step(), which picks one of 24 cases. Pages, clips, remap
// settings and the block buffer carry over between operations. Checksums therefore compare only
// for the same seed and call count, and changing the order or number of draws changes them.
constexpr int kSprites = Soak::kSprites, kTables = Soak::kTables, kStrings = Soak::kStrings;
using Data = Soak::Data;

// The state must not be 0, since xorshift would then return 0 forever; both places that build an
// Rng put 1 in its stead.
struct Rng {
  uint32_t s;
  uint32_t next() {  // xorshift32
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  uint16_t below(uint16_t n) { return uint16_t(next() % n); }
  // Both ends are included: range(-2, 42) takes next() % 45, 0..44, and shifts it to -2..42. hi
  // must not be below lo.
  int16_t range(int lo, int hi) { return int16_t(lo + int(next() % uint32_t(hi - lo + 1))); }
  bool chance(uint16_t inN) { return below(inN) == 0; }
  // A page number of a mapped pair (0..7), with random bits above the five
  // that count.
  uint16_t page() {
    const uint16_t high = uint16_t(next() & 0xFFE0);
    return uint16_t(high | below(8));
  }
  uint16_t colour() { return uint16_t(next() & 0xFFFF); }  // the high byte is ignored
  // Mostly within half a page of the page: for size 320, -160..480, so that about half the values
  // lie outside and exercise clipping.
  int16_t coord(int size) {
    if (chance(16)) return int16_t(next());  // anywhere in 16 bits
    return range(-size / 2, size + size / 2);
  }
};

// Folds v in low byte first by shifting, so the result does not depend on the machine's byte
// order.
uint32_t mix(uint32_t h, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    h ^= uint8_t(v >> (8 * i));
    h *= 16777619u;
  }
  return h;
}

// Shared by the record makers below, which write without a bounds check; each copies its record
// out with place() before the next one starts. The largest is a RunSprite of 32 x 24 pixels coded
// wholly as runs of one: 4 + 32 * 24 * 2 = 1540 bytes.
uint8_t gRecord[2048];

// A well-formed RunSprite of random size and content.
Far randomRunSprite(Port& port, Rng& r) {
  const uint8_t units = uint8_t(1 + r.below(4)), rows = uint8_t(1 + r.below(24));
  uint16_t n = 0;
  auto put = [&](uint8_t b) { gRecord[n++] = b; };
  put(0);
  put(rows);
  put(units);
  put(rows);
  for (int y = 0; y < rows; ++y) {
    // Pixels still to code in this row. A run is drawn from 1..left, so every row decodes to
    // exactly units * 8 pixels.
    int left = units * 8;
    while (left > 0) {
      if (r.chance(3)) {
        const int run = 1 + r.below(uint16_t(left));
        put(0);
        put(uint8_t(run));
        left -= run;
      } else {
        // Never 0, because a 0 byte announces a run and the next byte would be taken for its
        // length.
        put(uint8_t(1 + r.below(255)));
        --left;
      }
    }
  }
  return port.place(gRecord, n);
}

// A PackedSprite of random size, colour table and pixels.
Far randomPackedSprite(Port& port, Rng& r) {
  const uint8_t units = uint8_t(1 + r.below(4)), rows = uint8_t(1 + r.below(24));
  uint16_t n = 0;
  gRecord[n++] = 1;
  gRecord[n++] = rows;
  gRecord[n++] = units;
  gRecord[n++] = rows;
  for (int i = 0; i < 16; ++i) gRecord[n++] = r.chance(5) ? 0 : uint8_t(r.next());
  // Two pixels share a byte, so a unit of 8 pixels takes 4 bytes per row.
  for (int i = 0; i < units * 4 * rows; ++i) gRecord[n++] = uint8_t(r.next());
  return port.place(gRecord, n);
}

Far randomBytes(Port& port, Rng& r, uint16_t n, uint8_t mask) {
  for (uint16_t i = 0; i < n; ++i) gRecord[i] = uint8_t(r.next()) & mask;
  return port.place(gRecord, n);
}

// Draws a sprite by one of the drawers that take its encoding: all four
// for a PackedSprite, the two plain ones for a RunSprite.
void drawAny(Port& p, Rng& r, Far sprite, bool packed) {
  // Cases 2 and 3 below read a PackedSprite's colour table, so a RunSprite must never reach them.
  const uint16_t how = r.below(packed ? 4 : 2), page = r.page();
  const int16_t x = r.coord(kPageWidth), y = r.coord(kPageHeight);
  switch (how) {
    case 0: p.DrawSprite(page, sprite, x, y); break;
    case 1: p.DrawSpriteMirrored(page, sprite, x, y); break;
    case 2: p.DrawPackedSpriteRecolored(page, sprite, x, y); break;
    default: p.DrawPackedSpriteRecoloredMirrored(page, sprite, x, y); break;
  }
}

// One random call (or a few that belong together); returns what to fold
// into the checksum.
uint32_t step(Port& p, Rng& r, const Data& d) {
  switch (r.below(24)) {
    case 0:
    case 1: {
      const int16_t x1 = r.coord(kPageWidth), y1 = r.coord(kPageHeight), x2 = r.coord(kPageWidth),
                    y2 = r.coord(kPageHeight);
      const uint16_t c = r.colour();
      p.FillRect(x1, y1, x2, y2, c);
      return 0;
    }
    case 2: {
      const int16_t x = r.coord(kPageWidth), y = r.coord(kPageHeight);
      const uint16_t c = r.colour();
      p.PutPixel(x, y, c);
      return 0;
    }
    case 3: {
      const int16_t x = r.coord(kPageWidth), y = r.coord(kPageHeight);
      return p.GetPixel(x, y);
    }
    case 4:
    case 5: {
      const int16_t x1 = r.coord(kPageWidth), y1 = r.coord(kPageHeight), x2 = r.coord(kPageWidth),
                    y2 = r.coord(kPageHeight);
      const uint16_t c = r.colour();
      p.DrawLine(x1, y1, x2, y2, c);
      return 0;
    }
    case 6: {
      // The corners are drawn independently, so reversed and empty windows occur too.
      const int16_t a = r.range(-20, 340), b = r.range(-20, 220), c = r.range(-20, 340), e = r.range(-20, 220);
      p.SetLineClip(a, b, c, e);
      return 0;
    }
    case 7: {
      const int16_t sx = r.coord(kPageWidth), sy = r.coord(kPageHeight), dx = r.coord(kPageWidth),
                    dy = r.coord(kPageHeight);
      const int16_t w = r.range(-10, 330), h = r.range(-10, 210);
      const uint16_t from = r.page(), to = r.page();
      p.CopyRect(sx, sy, dx, dy, w, h, from, to);
      return 0;
    }
    case 8: {
      // A whole page is overwritten in only 1/8 + 7/8 * 1/8, or 15 of 64, of these operations, so
      // earlier drawing mostly survives to be worked on.
      if (r.chance(8)) {
        const uint16_t from = r.page(), to = r.page();
        p.CopyPage(from, to);
      } else if (r.chance(8)) {
        p.ClearPage();
      }
      return 0;
    }
    case 9:
    case 10:
    case 11: {
      const uint16_t k = r.below(kSprites);
      // Odd indices are packed, as the constructor places them; the two must stay in step.
      drawAny(p, r, d.sprites[k], k % 2);
      return 0;
    }
    case 12: {
      const int16_t left = r.range(-4, 44), right = r.range(-4, 44), top = r.range(-10, 210),
                    bottom = r.range(-10, 210);
      const uint16_t which = r.below(4);
      if (which == 0) p.SaveSpriteClipFull();
      else if (which == 1) p.RestoreSpriteClip();
      else p.SetSpriteClip(left, right, top, bottom);
      return 0;
    }
    case 13: {
      const uint16_t passes = r.chance(50) ? 255 : r.below(4), mode = r.chance(2) ? 0 : r.colour();
      // Kept apart from the return expression, where the two calls could run in either order.
      const uint16_t was = p.SetRemapPasses(passes);
      return uint32_t(was) << 16 | p.SetShadowMode(mode);
    }
    case 14: {
      const Far table = d.tables[r.below(kTables)];
      p.SetRemapTable(r.chance(4) ? Far{} : table);
      p.SetSpriteColors(d.colours);
      return 0;
    }
    case 15: {
      // One in 24 * 60 = 1440 operations gets past this, about 8 in a run of 12000.
      if (!r.chance(60)) return 0;
      const uint16_t reference = r.below(300), factor = r.next() & 0xFFFF;
      const Far copy = r.chance(2) ? Far{} : d.tables[1];
      p.BuildShadeTable(d.palette, copy, reference, factor);
      return 0;
    }
    case 16: {
      const uint16_t first = r.below(300), last = r.below(300);
      p.SetPalette(d.palette, first, last);
      return 0;
    }
    case 17:
    case 18: {
      // The largest block, 40 columns of 8 pixels by 200 rows, is 64000 bytes, one full page,
      // which is what d.block holds. Raising w or h means enlarging it.
      const int16_t col = r.range(-2, 42), row = r.range(-10, 210), w = r.range(0, 40), h = r.range(0, 200);
      const uint16_t which = r.below(5);
      const int16_t col2 = r.range(-2, 42), row2 = r.range(-10, 210);
      const uint16_t from = r.page(), to = r.page();
      switch (which) {
        case 0: p.PutBlock(col, row, w, h, d.block); return 0;
        // What is fetched here stays in d.block for later PutBlock operations.
        case 1: return p.GetBlock(col, row, w, h, d.block);
        case 2: p.PutBlockPage0(col, row, w, h, d.block); return 0;
        case 3: return p.GetBlockPage0(col, row, w, h, d.block);
        default: p.CopyBlock(col, row, col2, row2, w, h, from, to); return p.BlockSize(w, h);
      }
    }
    case 19:
    case 20: {
      // x and w count columns of 8 pixels. The largest packed grab takes 20 + 8 * 4 * 40 = 1300
      // bytes, which bounds what d.shrunk (4096 bytes) must hold.
      const uint16_t x = r.below(44), y = r.below(210), w = r.below(9), h = r.below(41);
      const bool packed = r.chance(2);
      const Far grabbed = packed ? p.GrabPackedSprite(x, y, w, h) : p.GrabRunSprite(x, y, w, h);
      // A grab may yield null; that is folded in as 1, and there is nothing to draw or release.
      if (grabbed.null()) return 1;
      drawAny(p, r, grabbed, packed);
      if (packed) {
        p.ShrinkPackedSprite(grabbed, d.shrunk);
        drawAny(p, r, d.shrunk, true);
      }
      // Released only after the shrink has read it. Without this, thousands of grabs would use up
      // far memory.
      p.release(grabbed);
      return 2;
    }
    case 21: {
      const Far s = d.strings[r.below(kStrings)];
      const int16_t x = r.range(-30, 330), y = r.range(-30, 210);
      const uint16_t fg = r.chance(4) ? 0 : r.colour(), bg = r.chance(2) ? 0 : r.colour();
      p.setFont(d.fonts[r.below(2)]);
      p.DrawText(s, x, y, fg, bg);
      return 0;
    }
    case 22: {
      const uint16_t current = r.page();
      p.setCurrentPage(current);
      return 0;
    }
    default: {
      const Far zero = p.ZeroQuery();
      p.NoOp19();
      p.NoOp29();
      p.NoOp50();
      return uint32_t(zero.off) | uint32_t(zero.seg) << 16;
    }
  }
}

}  // namespace

// Steps over the odd page words, which name the same buffers as the even ones. Rows are read one
// at a time to keep the buffer small; the last starts at 199 * 320 = 63680, so offsets fit in 16
// bits.
uint32_t hashPages(Port& port, uint32_t hash) {
  uint8_t row[kPageWidth];
  for (unsigned w = 0; w < 8; w += 2) {
    const uint16_t seg = port.page(w);
    for (uint16_t y = 0; y < kPageHeight; ++y) {
      port.read(Far{uint16_t(y * kPageWidth), seg}, row, kPageWidth);
      for (uint8_t b : row) {
        hash ^= b;
        hash *= 16777619u;
      }
    }
  }
  return hash;
}

// The records are drawn from one generator in this order, so adding or moving one changes all that
// follow it.
Soak::Soak(Port& p, uint32_t seed) : port_(p), seed_(seed ? seed : 1) {
  Rng r{seed_};
  Data& d = data_;
  for (int i = 0; i < kSprites; ++i) {
    d.sprites[i] = i % 2 ? randomPackedSprite(p, r) : randomRunSprite(p, r);  // odd: packed
  }
  for (Far& t : d.tables) t = randomBytes(p, r, 256, 0xFF);
  d.colours = randomBytes(p, r, 16, 0xFF);
  // The mask keeps each component within the DAC's 6 bits, 0..63.
  d.palette = randomBytes(p, r, 768, 0x3F);
  // The last string is empty: only its terminating zero is placed, and DrawText gets a text with
  // no characters.
  const char* texts[kStrings] = {"Soak", "Hello,\rDOS!\r\rThree lines and a long one past the edge of the page", ""};
  for (int i = 0; i < kStrings; ++i) {
    uint16_t n = 0;
    while (texts[i][n]) ++n;
    d.strings[i] = p.place(texts[i], uint16_t(n + 1));
  }
  d.fonts[0] = p.place(kFontVga8x8, sizeof kFontVga8x8);
  d.fonts[1] = p.place(kFontTerminus8x16, sizeof kFontTerminus8x16);
  d.block = p.place(nullptr, kPageBytes);
  d.shrunk = p.place(nullptr, 4096);
  // The tables in the driver's working space have no content until loaded.
  p.SetRemapTable(d.tables[0]);
  p.SetSpriteColors(d.colours);
}

Soak::~Soak() {
  const Data& d = data_;
  // The host's font pointer is cleared first, so that it does not outlive the fonts released
  // below.
  port_.setFont(Far{});
  for (Far f : d.sprites) port_.release(f);
  for (Far f : d.tables) port_.release(f);
  for (Far f : d.strings) port_.release(f);
  const Far rest[] = {d.colours, d.palette, d.fonts[0], d.fonts[1], d.block, d.shrunk};
  for (Far f : rest) port_.release(f);
}

uint32_t Soak::step(uint32_t k) {
  // A generator seeded by the seed and k alone (a 32-bit mix of both).
  uint32_t s = seed_ ^ (k * 0x9E3779B9u);
  // Shifts and multiplications spread each bit of k over the whole word, so that neighbouring
  // operations start from unrelated states.
  s ^= s >> 16;
  s *= 0x85EBCA6Bu;
  s ^= s >> 13;
  s *= 0xC2B2AE35u;
  s ^= s >> 16;
  Rng r{s ? s : 1};
  // Qualified, because a plain step would find this member instead of the free function.
  return scene::step(port_, r, data_);
}

uint32_t soak(Port& p, uint32_t seed, uint16_t calls) {
  uint32_t h = 2166136261u;
  {
    // The inner block ends the Soak, releasing its records and clearing the font, before the pages
    // are hashed.
    Soak run(p, seed);
    for (uint16_t k = 0; k < calls; ++k) h = mix(h, run.step(k));
  }
  return hashPages(p, h);
}

}  // namespace vga13::scene
