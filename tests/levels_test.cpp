// Every instruction-set level draws random sprites, lines and text exactly
// as the portable level does. Sprites: records of both encodings, well-formed and malformed (also
// wrapping at their segment's end), every effect and pass count, mirrored
// or not, recoloured or not, cut at every edge of the page and of random
// clip windows, on random pages. After each draw the whole address space
// and the DAC must be the portable level's.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace vga13::test {
namespace {

constexpr FarPointer kTable{0x0000, 0xB000};
constexpr FarPointer kColors{0x0100, 0xB000};

// A random sprite record of either encoding. Well-formed RunSprite rows are
// built from random pixels with stretches of transparency; malformed ones
// are random bytes, as are PackedSprite rows (every byte is a valid pair).
std::vector<uint8_t> randomRecord(std::mt19937& rng, bool run) {
  const uint8_t units = uint8_t(1 + rng() % 12), height = uint8_t(1 + rng() % 40);
  std::vector<uint8_t> r{uint8_t(run ? 0 : 1 + rng() % 255), height, units, height};
  const unsigned width = units * 8u;
  if (!run) {
    for (unsigned i = 0; i < 16 + width / 2 * height; ++i) r.push_back(uint8_t(rng() % 4 ? rng() : 0));
    return r;
  }
  if (rng() % 8 == 0) {  // malformed: random codes, zero counts among them
    for (unsigned i = 0, n = 1 + rng() % (2 * width * height); i < n; ++i) r.push_back(uint8_t(rng() % 3 ? rng() : 0));
    return r;
  }
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width;) {
      if (rng() % 3) {
        unsigned n = std::min<unsigned>(1 + rng() % 70, width - x);
        for (unsigned i = 0; i < n; ++i) r.push_back(uint8_t(1 + rng() % 255));
        x += n;
      } else {
        unsigned n = std::min<unsigned>(1 + rng() % 40, width - x);
        r.insert(r.end(), {0, uint8_t(n)});
        x += n;
      }
    }
  return r;
}

struct LevelHost {
  CpuVariant cpu;
  std::unique_ptr<Host> host;
};

std::vector<LevelHost> hostsAtEveryLevel() {
  std::vector<LevelHost> out;
  std::string skipped;
  for (const CpuVariant& v : allCpus()) {
    if (v.cpu != CpuKind::Native) continue;
    if (!v.runs()) {
      skipped += std::string(skipped.empty() ? "" : ", ") + isaName(v.isa);
      continue;
    }
    HostOptions o;
    o.isa = v.isa;
    out.push_back({v, std::make_unique<Host>(o)});
  }
  // The portable level, the reference, first.
  std::reverse(out.begin(), out.end());
  if (!skipped.empty()) std::printf("levels this CPU lacks, not compared: %s\n", skipped.c_str());
  return out;
}

// Fills the page with random bytes, a quarter of them 0.
void randomPage(std::span<uint8_t> page, uint64_t seed) {
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = 0; i < page.size(); ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    page[i] = (x >> 40) % 4 ? uint8_t(x >> 48) : 0;
  }
}

TEST(Levels, RandomSpritesDrawAsThePortableLevelDoes) {
  std::vector<LevelHost> hosts = hostsAtEveryLevel();
  std::mt19937 rng(2024);
  uint8_t table[256], colors[16];
  for (int k = 0; k < 10000; ++k) {
    const bool run = rng() % 2;
    const std::vector<uint8_t> record = randomRecord(rng, run);
    // Mostly whole records; some end past offset FFFFh and wrap.
    const uint16_t off = rng() % 4 ? uint16_t(rng() % 0x8000) : uint16_t(0x10000 - 1 - rng() % record.size());
    const FarPointer sprite{off, 0xA000};
    for (uint8_t& t : table) t = uint8_t(rng());
    for (uint8_t& c : colors) c = uint8_t(rng() % 3 ? rng() : 0);
    const uint16_t passes = uint16_t(rng() % 4), shadow = uint16_t(rng() % 2);
    int16_t l = int16_t(rng() % 46) - 3, r = int16_t(rng() % 46) - 3, t = int16_t(rng() % 216) - 8,
            b = int16_t(rng() % 216) - 8;
    if (rng() % 3 == 0) l = 0, r = 40, t = 0, b = 200;  // the whole page
    int16_t x = int16_t(int(rng() % 420) - 70), y = int16_t(int(rng() % 280) - 50);
    if (rng() % 8 == 0) {  // over the page's last bytes, where the ripple samples itself
      l = 0, r = 40, t = 0, b = 200;
      x = int16_t(320 - record[2] * 8 + int(rng() % 12));
      y = int16_t(200 - record[1] + int(rng() % 3));
    }
    const unsigned how = rng() % 4;
    const bool freshPage = k % 16 == 0;
    SCOPED_TRACE("draw " + std::to_string(k) + (run ? ": RunSprite" : ": PackedSprite") + " at " + std::to_string(x) +
                 "," + std::to_string(y) + " offset " + std::to_string(off) + " passes " + std::to_string(passes) +
                 " shadow " + std::to_string(shadow) + " call " + std::to_string(how));
    for (LevelHost& lh : hosts) {
      Host& h = *lh.host;
      if (freshPage) randomPage(h.pageBytes(0), uint64_t(k));
      for (size_t i = 0; i < record.size(); ++i) h.mem().wr8(sprite.seg, uint16_t(off + i), record[i]);
      h.mem().write(kTable.linear(), table);
      h.mem().write(kColors.linear(), colors);
      h.setRemapTable(kTable);
      h.setSpriteColors(kColors);
      h.setRemapPasses(passes);
      h.setShadowMode(shadow);
      h.setSpriteClip(l, r, t, b);
      switch (how) {
        case 0: h.drawSprite(0, sprite, x, y); break;
        case 1: h.drawSpriteMirrored(0, sprite, x, y); break;
        case 2: h.drawPackedSpriteRecolored(0, sprite, x, y); break;
        default: h.drawPackedSpriteRecoloredMirrored(0, sprite, x, y); break;
      }
    }
    const MachineState portable = snapshot(*hosts[0].host);
    for (size_t i = 1; i < hosts.size(); ++i)
      ASSERT_TRUE(sameMachine(portable, *hosts[i].host)) << hosts[i].cpu.name << " differs from native_portable";
  }
}

// Text in random fonts up to 24 pixels wide (glyphs one byte wide take the
// levels' own rows), with either colour 0 or neither, anywhere on the page:
// near its last bytes a glyph's rows stop short of the page's end.
TEST(Levels, RandomTextDrawsAsThePortableLevelDoes) {
  std::vector<LevelHost> hosts = hostsAtEveryLevel();
  std::mt19937 rng(99);
  constexpr uint16_t kFontSeg = 0xB000, kTextSeg = 0xC000;
  for (int k = 0; k < 2000; ++k) {
    const uint8_t width = uint8_t(rng() % 3 ? 1 + rng() % 8 : 1 + rng() % 26), height = uint8_t(rng() % 17);
    const unsigned rowBytes = (width + 7u) / 8u;
    std::vector<uint8_t> font(0x104 + 128 * rowBytes * height);
    for (unsigned c = 0; c < 128; ++c) {
      const unsigned rel = 0x104 + c * rowBytes * height;
      font[2 + 2 * c] = uint8_t(rel), font[3 + 2 * c] = uint8_t(rel >> 8);
    }
    for (size_t i = 0x104; i < font.size(); ++i) font[i] = uint8_t(rng() & rng());
    font[0x102] = height, font[0x103] = width;
    std::string text;
    for (unsigned i = 0, n = 1 + rng() % 30; i < n; ++i) text += char(rng() % 8 ? 32 + rng() % 96 : 13);
    int16_t x = int16_t(int(rng() % 360) - 20), y = int16_t(int(rng() % 240) - 20);
    if (rng() % 4 == 0) x = int16_t(320 - width - rng() % 3), y = int16_t(200 - height);
    const uint16_t fg = uint16_t(rng() % 3 ? rng() % 256 : 0), bg = uint16_t(rng() % 3 ? rng() % 256 : 0);
    for (LevelHost& lh : hosts) {
      Host& h = *lh.host;
      if (k % 50 == 0) randomPage(h.pageBytes(0), uint64_t(k));
      h.mem().write(linear(kFontSeg, 0), font);
      h.mem().write(linear(kTextSeg, 0), std::vector<uint8_t>(text.begin(), text.end() + 1));
      h.setFont({0, kFontSeg});
      h.setCurrentPage(0);
      h.drawText({0, kTextSeg}, x, y, fg, bg);
    }
    const MachineState portable = snapshot(*hosts[0].host);
    for (size_t i = 1; i < hosts.size(); ++i)
      ASSERT_TRUE(sameMachine(portable, *hosts[i].host)) << "text " << k << " (" << int(width) << "x" << int(height)
                                                         << " at " << x << "," << y << "): " << hosts[i].cpu.name;
  }
}

// Random lines in every direction and of every slope (flat ones whose rows
// hold many pixels among them), clipped to random windows or to the page,
// with endpoints near the page, far beyond it, or on its first and last rows
// and columns, where a row's neighbouring bytes lie at the page's ends; on a
// page of random bytes, which the lines' rows must leave as they were
// between their pixels.
TEST(Levels, RandomLinesDrawAsThePortableLevelDoes) {
  std::vector<LevelHost> hosts = hostsAtEveryLevel();
  std::mt19937 rng(1234);
  auto coordinate = [&](int lo, int hi) {
    switch (rng() % 8) {
      case 0: return int16_t(int(rng() % 65536) - 32768);
      case 1: return int16_t(rng() % 2 ? lo : hi);
      case 2: return int16_t(lo + int(rng() % 4));
      case 3: return int16_t(hi - int(rng() % 4));
      default: return int16_t(lo - 150 + int(rng() % unsigned(hi - lo + 301)));
    }
  };
  for (int k = 0; k < 6000; ++k) {
    int16_t x1 = coordinate(0, 319), y1 = coordinate(0, 199), x2 = coordinate(0, 319), y2 = coordinate(0, 199);
    if (rng() % 4 == 0) y2 = int16_t(y1 + int(rng() % 7) - 3);  // flat: long runs a row
    int16_t xmin = 0, ymin = 0, xmax = 319, ymax = 199;
    if (rng() % 3 == 0)
      xmin = int16_t(int(rng() % 340) - 10), xmax = int16_t(xmin + int(rng() % 340) - 10),
      ymin = int16_t(int(rng() % 220) - 10), ymax = int16_t(ymin + int(rng() % 220) - 10);
    const uint16_t colour = uint16_t(rng() % 256);
    SCOPED_TRACE("line " + std::to_string(k) + " from " + std::to_string(x1) + "," + std::to_string(y1) + " to " +
                 std::to_string(x2) + "," + std::to_string(y2) + " in " + std::to_string(xmin) + "," +
                 std::to_string(ymin) + ".." + std::to_string(xmax) + "," + std::to_string(ymax));
    for (LevelHost& lh : hosts) {
      Host& h = *lh.host;
      if (k % 64 == 0) randomPage(h.pageBytes(0), uint64_t(k));
      h.setCurrentPage(0);
      h.setLineClip(xmin, ymin, xmax, ymax);
      h.drawLine(x1, y1, x2, y2, colour);
    }
    const MachineState portable = snapshot(*hosts[0].host);
    for (size_t i = 1; i < hosts.size(); ++i)
      ASSERT_TRUE(sameMachine(portable, *hosts[i].host)) << hosts[i].cpu.name << " differs from native_portable";
  }
}

// A page that covers the RemapTable changes the table as the sprite is
// drawn; every level follows the change as the portable level does.
TEST(Levels, APageOverTheRemapTableDrawsAsThePortableLevelDoes) {
  std::vector<LevelHost> hosts = hostsAtEveryLevel();
  std::mt19937 rng(7);
  for (int k = 0; k < 200; ++k) {
    const bool run = rng() % 2;
    const std::vector<uint8_t> record = randomRecord(rng, run);
    const uint16_t passes = uint16_t(1 + rng() % 3), shadow = uint16_t(rng() % 2);
    const int16_t x = int16_t(rng() % 300), y = int16_t(rng() % 30);
    uint8_t table[256];
    for (uint8_t& t : table) t = uint8_t(rng());
    for (LevelHost& lh : hosts) {
      Host& h = *lh.host;
      h.mem().write(kTable.linear(), table);
      h.setRemapTable(kTable);
      // Page 2 starts 4,000 bytes before the table: rows 12 and 13 cover it.
      const uint32_t table = h.remapTable().linear();
      h.setPage(2, uint16_t((table - 4000) >> 4));
      h.mem().write(0xA0000, record);
      h.setRemapPasses(passes);
      h.setShadowMode(shadow);
      h.setSpriteClip(0, 40, 0, 200);
      h.drawSprite(2, {0, 0xA000}, x, y);
    }
    const MachineState portable = snapshot(*hosts[0].host);
    for (size_t i = 1; i < hosts.size(); ++i)
      ASSERT_TRUE(sameMachine(portable, *hosts[i].host)) << "draw " << k << ": " << hosts[i].cpu.name;
  }
}

// A record that lies in the page it is drawn on is overwritten as it is
// read; every level reads it as the portable level does.
TEST(Levels, ARecordInThePageItDrawsOnDrawsAsThePortableLevelDoes) {
  std::vector<LevelHost> hosts = hostsAtEveryLevel();
  std::mt19937 rng(11);
  for (int k = 0; k < 400; ++k) {
    const bool run = rng() % 2;
    const std::vector<uint8_t> record = randomRecord(rng, run);
    const int16_t x = int16_t(rng() % 200), y = int16_t(rng() % 60);
    const uint16_t off = uint16_t(y * 320 + x + int(rng() % 1400) - 700);
    const uint16_t passes = uint16_t(rng() % 2), shadow = uint16_t(rng() % 2);
    const bool mirrored = rng() % 2;
    for (LevelHost& lh : hosts) {
      Host& h = *lh.host;
      randomPage(h.pageBytes(0), uint64_t(k));
      const FarPointer sprite{off, h.page(0)};
      for (size_t i = 0; i < record.size(); ++i) h.mem().wr8(sprite.seg, uint16_t(off + i), record[i]);
      h.setRemapPasses(passes);
      h.setShadowMode(shadow);
      h.setSpriteClip(0, 40, 0, 200);
      if (mirrored) h.drawSpriteMirrored(0, sprite, x, y);
      else h.drawSprite(0, sprite, x, y);
    }
    const MachineState portable = snapshot(*hosts[0].host);
    for (size_t i = 1; i < hosts.size(); ++i)
      ASSERT_TRUE(sameMachine(portable, *hosts[i].host)) << "draw " << k << ": " << hosts[i].cpu.name;
  }
}

// The levels above portable keep decoded records between calls (RunSprites,
// and below avx2 PackedSprites with the colours they were drawn in). A few
// addresses are drawn from again and again (more of them than the cache
// holds, two naming the same bytes by other segments, some ending at or
// wrapping past their segment's end) while their records change between
// draws: a pixel's colour, a count, a literal turned into a skip or back, a
// colour of a PackedSprite's table, the header, a whole new record of
// either encoding, well-formed or not; now and then the page drawn on
// covers the record, so the draw itself changes it, and the RemapTable and
// the SpriteColorTable change between draws of the same record. Every
// effect, mirrored or not, recoloured or not, in random clip windows. After
// each draw the whole address space must be the portable level's.
TEST(Levels, SpritesDrawnAgainAfterTheirBytesChangeDrawAsThePortableLevelDoes) {
  std::vector<LevelHost> hosts = hostsAtEveryLevel();
  std::mt19937 rng(31);
  struct Place {
    FarPointer at;
    std::vector<uint8_t> record;
  };
  std::vector<Place> places;
  for (uint16_t i = 0; i < 10; ++i) places.push_back({{uint16_t(0x1000 + i * 0x0C00), 0xA000}, {}});
  places.push_back({{0x0100, 0xA010}, {}});  // the bytes of A000:0200
  places[0].at = {0x0200, 0xA000};
  places.push_back({{0, 0xA000}, {}});  // at its segment's end (offset chosen per record)
  places.push_back({{0, 0xA000}, {}});  // wrapping past it
  auto placeRecord = [&](size_t i, std::vector<uint8_t> record) {
    Place& p = places[i];
    if (i == places.size() - 2) p.at.off = uint16_t(0x10000 - record.size());
    if (i == places.size() - 1) p.at.off = uint16_t(0x10000 - 1 - rng() % record.size());
    p.record = std::move(record);
  };
  auto anyRecord = [&] { return randomRecord(rng, rng() % 3 != 0); };
  for (size_t i = 0; i < places.size(); ++i) placeRecord(i, anyRecord());
  for (LevelHost& lh : hosts) randomPage(lh.host->pageBytes(0), 5);
  uint8_t table[256];
  for (uint8_t& t : table) t = uint8_t(rng());
  uint8_t colours[16];
  for (uint8_t& c : colours) c = uint8_t(rng());
  for (int k = 0; k < 4000; ++k) {
    const size_t which = rng() % places.size();
    Place& p = places[which];
    std::vector<uint8_t>& r = p.record;
    const unsigned change = rng() % 10;
    std::string what = "unchanged";
    if (change == 0) {
      placeRecord(which, anyRecord());
      what = "a new record";
    } else if (change <= 3 && r.size() > 4) {
      const size_t i = 4 + rng() % (r.size() - 4);
      const uint8_t v = change == 1 ? uint8_t(1 + rng() % 255) : change == 2 ? 0 : uint8_t(rng());
      what = "byte " + std::to_string(i) + " to " + std::to_string(v);
      r[i] = v;
    } else if (change == 4) {
      const size_t i = 1 + rng() % 2;
      r[i] = uint8_t(1 + rng() % 40);
      what = "header byte " + std::to_string(i);
    }
    if (rng() % 8 == 0) {
      table[rng() % 256] = uint8_t(rng());
      what += ", the RemapTable changed";
    }
    if (rng() % 8 == 0) {
      colours[rng() % 16] = uint8_t(rng() % 2 ? rng() : 0);
      what += ", the SpriteColorTable changed";
    }
    const bool recoloured = r[0] != 0 && rng() % 3 == 0;
    const bool overRecord = rng() % 16 == 0 && which < 10;
    const uint16_t passes = uint16_t(rng() % 3), shadow = uint16_t(rng() % 2);
    int16_t l = 0, right = 40, t = 0, b = 200;
    if (rng() % 2)
      l = int16_t(rng() % 20), right = int16_t(l + 1 + rng() % 25), t = int16_t(rng() % 60),
      b = int16_t(t + 1 + rng() % 150);
    const int16_t x = int16_t(int(rng() % 380) - 60), y = int16_t(int(rng() % 240) - 40);
    const bool mirrored = rng() % 3 == 0;
    SCOPED_TRACE("draw " + std::to_string(k) + " of the record at " + toString(p.at) + ", " + what +
                 (overRecord ? ", on a page over it" : "") + " at " + std::to_string(x) + "," + std::to_string(y) +
                 " passes " + std::to_string(passes) + " shadow " + std::to_string(shadow) +
                 (mirrored ? " mirrored" : "") + (recoloured ? " recoloured" : ""));
    for (LevelHost& lh : hosts) {
      Host& h = *lh.host;
      for (size_t i = 0; i < r.size(); ++i) h.mem().wr8(p.at.seg, uint16_t(p.at.off + i), r[i]);
      h.mem().write(kTable.linear(), table);
      h.setRemapTable(kTable);
      h.setRemapPasses(passes);
      h.setShadowMode(shadow);
      h.setSpriteClip(l, right, t, b);
      // Page 2 starts 3,000 bytes before the record: the draw may write over it.
      const uint16_t page = overRecord ? 2 : 0;
      if (overRecord) h.setPage(2, uint16_t((p.at.linear() - 3000) >> 4));
      h.mem().write(kColors.linear(), colours);
      h.setSpriteColors(kColors);
      if (recoloured && mirrored) h.drawPackedSpriteRecoloredMirrored(page, p.at, x, y);
      else if (recoloured) h.drawPackedSpriteRecolored(page, p.at, x, y);
      else if (mirrored) h.drawSpriteMirrored(page, p.at, x, y);
      else h.drawSprite(page, p.at, x, y);
    }
    // What the draw left in the record is what the next draw finds.
    for (size_t i = 0; i < r.size(); ++i) r[i] = hosts[0].host->mem().rd8(p.at.seg, uint16_t(p.at.off + i));
    const MachineState portable = snapshot(*hosts[0].host);
    for (size_t i = 1; i < hosts.size(); ++i)
      ASSERT_TRUE(sameMachine(portable, *hosts[i].host)) << hosts[i].cpu.name << " differs from native_portable";
  }
}

}  // namespace
}  // namespace vga13::test
