// The hand-written 8086 driver file (driver86/): its container as
// documented, and a comparison harness that drives it on the emulated CPU
// and the C++ driver on the native one through the binary interface with
// the same random calls, comparing the whole address space, the DAC, the
// driver state both builds share and the registers after every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "driver/frame/layout.h"
#include "driver/frame/slots.h"
#include "driver86/file.h"
#include "host/host.h"
#include "host/memory_map.h"
#include "machine/mz.h"
#include "machine/unicorn_cpu.h"
#include "tests/fixture.h"
#include "tests/sprite_builder.h"

namespace vga13::test {
namespace {

Bytes driver86File() {
  std::ifstream in(VGA13_DRIVER86, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

uint16_t word(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// The emulated CPU running the 8086 file: as a 386 in strict mode, where
// Bind finds a 386 and the file takes its 386 paths, or as an 8086, where
// every instruction is checked against the 8086's and Bind finds an 8086.
std::unique_ptr<Host> host86(bool wide = true) {
  HostOptions o;
  o.cpu = CpuKind::Real16;
  o.driverFile = VGA13_DRIVER86;
  o.strict = true;
  o.model = wide ? CpuModel::I386 : CpuModel::I8086;
  auto h = std::make_unique<Host>(o);
  dynamic_cast<UnicornCpu&>(h->cpu()).setTimeBudget(std::chrono::microseconds(0));
  if (h->mem().rd8(h->driverSegment(), file86::kCpuPath) != (wide ? 1 : 0))
    throw std::runtime_error("Bind took the other CPU's paths");
  return h;
}

TEST(Driver86File, IsTheDocumentedContainer) {
  const Bytes f = driver86File();
  ASSERT_EQ(f.size(), 9994u) << VGA13_DRIVER86;
  EXPECT_EQ(f[0], 'M');
  EXPECT_EQ(f[1], 'Z');
  const struct {
    size_t at;
    uint16_t value;
    const char* field;
  } fields[] = {
      {2, 266, "bytes in the last page"},
      {4, 20, "512-byte pages"},
      {6, 48, "relocations"},
      {8, 32, "header paragraphs"},
      {10, 33, "minimum extra paragraphs"},
      {12, 0xFFFF, "maximum extra paragraphs"},
      {14, 0, "SS"},
      {16, 0, "SP"},
      {20, 0, "IP"},
      {22, 0, "CS"},
      {24, 62, "relocation table"},
  };
  for (const auto& fd : fields) EXPECT_EQ(word(f, fd.at), fd.value) << fd.field;

  const MzFile mz = parseMz(f);
  ASSERT_EQ(mz.image.size(), 9482u);
  EXPECT_TRUE(std::equal(mz.image.begin(), mz.image.end(), f.begin() + 512));
  ASSERT_EQ(mz.relocations.size(), 48u);
  for (unsigned i = 0; i < 48; ++i) EXPECT_EQ(word(f, 62 + 4 * i + 2), 0) << "relocation " << i << "'s segment";
  for (unsigned slot = layout::kFirstExportSlot; slot < layout::kSlots; ++slot)
    EXPECT_EQ(mz.relocations[slot - layout::kFirstExportSlot], layout::slotOffset(slot) + 2u) << "slot " << slot;
  const uint32_t own = mz.relocations[47];
  EXPECT_GE(own, file86::kCodeStart) << "the 48th relocation lies in the code";
  EXPECT_LT(own + 2, mz.image.size());

  // The head: a near jump, the slot table (imports null, exports with an
  // offset and segment 0), the slot count.
  EXPECT_EQ(mz.image[0], 0xE9);
  for (unsigned slot = 0; slot < layout::kSlots; ++slot) {
    const uint16_t off = word(mz.image, layout::slotOffset(slot));
    EXPECT_EQ(word(mz.image, layout::slotOffset(slot) + 2u), 0) << "slot " << slot;
    if (slot < layout::kFirstExportSlot) EXPECT_EQ(off, 0) << "slot " << slot;
    else EXPECT_NE(off, 0) << "slot " << slot;
  }
  EXPECT_EQ(word(mz.image, layout::kSlotCount), 54);
  EXPECT_EQ(word(mz.image, layout::slotOffset(Slot::SpriteColorTable)), 9482 + layout::kSpriteColorTableRel);

  // Loaded: EntryQuery, Bind, and the segment BuildShadeTable answers with
  // is the word the 48th relocation fixes up.
  auto h = host86();
  const EntryQueryAnswer q = h->entryQuery();
  EXPECT_EQ(q.paragraphs, 626);
  EXPECT_EQ(q.paragraphs, file86::kMemoryParagraphs);
  EXPECT_NE(q.bindOffset, 0);
  EXPECT_EQ(h->mem().rd16(h->driverSegment(), uint16_t(own)), h->driverSegment());
  EXPECT_EQ(h->buildShadeTable({}, {}, 0, 0), (FarPointer{9482, h->driverSegment()}));
  h->mem().wr16(h->driverSegment(), uint16_t(own), 0x1234);
  h->cpu().driverLoaded(h->driverSegment());  // the code changed
  EXPECT_EQ(h->buildShadeTable({}, {}, 0, 0).seg, 0x1234);
}

// Bind's rule on the 8086 file: exchanges in both directions, stops at a
// null host slot the driver has nothing for, keeps the host's own pointers.
TEST(Driver86File, BindsByTheSlotRule) {
  HostOptions o;
  o.cpu = CpuKind::Real16;
  o.driverFile = VGA13_DRIVER86;
  o.strict = true;
  o.bind = false;
  Host h(o);
  const MachineState before = snapshot(h);
  EXPECT_TRUE(h.callBind(map::kHostSlotTable).carry()) << "a null table fails at slot 0";
  // Nothing changed but the stack below SP and the byte where Bind notes
  // the CPU.
  const uint32_t cpuByte = linear(h.driverSegment(), file86::kCpuPath);
  EXPECT_TRUE(sameMachine(
      before, h, {{linear(h.callRegs().ss, 0), linear(h.callRegs().ss, h.callRegs().sp)}, {cpuByte, cpuByte + 1}}));

  for (unsigned s = 0; s < 7; ++s)
    if (s != 5) h.setHostSlot(s, {uint16_t(0x10 * s + 1), 0x0056});
  EXPECT_TRUE(h.callBind(map::kHostSlotTable).carry()) << "slot 5 left null";
  for (unsigned s = 0; s < 5; ++s) EXPECT_EQ(h.driverSlot(s), (FarPointer{uint16_t(0x10 * s + 1), 0x0056}));
  EXPECT_TRUE(h.driverSlot(5).null());
  EXPECT_TRUE(h.driverSlot(6).null());
  for (unsigned s = 7; s < layout::kSlots; ++s) EXPECT_TRUE(h.hostSlot(s).null()) << s;

  h.setHostSlot(slotIndex(Slot::DrawSprite), {0x4321, 0x8765});
  ASSERT_TRUE(h.bind());
  EXPECT_EQ(h.hostSlot(slotIndex(Slot::DrawSprite)), (FarPointer{0x4321, 0x8765}));
  EXPECT_EQ(h.hostSlot(slotIndex(Slot::RowOffsetTable)), (FarPointer{layout::kRowOffsetTable, h.driverSegment()}));
  EXPECT_EQ(h.driverSlot(slotIndex(Slot::PageTable)), map::kPageTable);
  // Bind notes the CPU: the emulated one passes the 386 test.
  EXPECT_EQ(h.mem().rd8(h.driverSegment(), file86::kCpuPath), 1);
  // As an 8086, it finds an 8086.
  o.bind = true;
  o.model = CpuModel::I8086;
  Host as8086(o);
  EXPECT_EQ(as8086.mem().rd8(as8086.driverSegment(), file86::kCpuPath), 0);
}

// --- The comparison harness ----------------------------------------------------

// What a random argument word stands for.
enum class Arg : uint8_t {
  X,
  Y,
  Width,
  Height,
  Column,
  Row,
  Columns,
  Rows,
  Page,
  Colour,
  Index,
  Passes,
  Mode,
  Any,
  Off,     // a far pointer's offset (its segment follows as Seg)
  Sprite,  // a sprite record's offset (its segment follows as Seg)
  Text,    // a string's offset (its segment follows as Seg)
  Seg,
};

struct EntryArgs {
  Slot slot;
  std::vector<Arg> args;
  unsigned weight;            // calls per 100 draws
  bool nullPointers = false;  // whether a null pointer is allowed (blocks are trusted)
};

const std::vector<EntryArgs>& entryArgs() {
  using A = Arg;
  static const std::vector<EntryArgs> all = {
      {Slot::CopyRect, {A::X, A::Y, A::X, A::Y, A::Width, A::Height, A::Page, A::Page}, 8},
      {Slot::PutBlock, {A::Column, A::Row, A::Columns, A::Rows, A::Off, A::Seg}, 6},
      {Slot::PutBlockPage0, {A::Column, A::Row, A::Columns, A::Rows, A::Off, A::Seg}, 3},
      {Slot::CopyPage, {A::Page, A::Page}, 2},
      {Slot::SetSpriteColors, {A::Off, A::Seg}, 2, true},
      {Slot::BuildShadeTable, {A::Off, A::Seg, A::Off, A::Seg, A::Index, A::Any}, 0},
      {Slot::CopyBlock, {A::Column, A::Row, A::Column, A::Row, A::Columns, A::Rows, A::Page, A::Page}, 6},
      {Slot::ClearPage, {}, 1},
      {Slot::DrawLine, {A::X, A::Y, A::X, A::Y, A::Colour}, 12},
      {Slot::SetLineClip, {A::X, A::Y, A::X, A::Y}, 2},
      {Slot::SetRemapPasses, {A::Passes}, 2},
      {Slot::DrawSprite, {A::Page, A::Sprite, A::Seg, A::X, A::Y}, 14},
      {Slot::DrawPackedSpriteRecolored, {A::Page, A::Sprite, A::Seg, A::X, A::Y}, 6},
      {Slot::DrawSpriteMirrored, {A::Page, A::Sprite, A::Seg, A::X, A::Y}, 12},
      {Slot::DrawText, {A::Text, A::Seg, A::X, A::Y, A::Colour, A::Colour}, 5},
      {Slot::GrabPackedSprite, {A::Column, A::Row, A::Columns, A::Rows}, 4},
      {Slot::GrabRunSprite, {A::Column, A::Row, A::Columns, A::Rows}, 4},
      {Slot::ShrinkPackedSprite, {A::Sprite, A::Seg, A::Off, A::Seg}, 4},
      {Slot::DrawPackedSpriteRecoloredMirrored, {A::Page, A::Sprite, A::Seg, A::X, A::Y}, 6},
      {Slot::FillRect, {A::X, A::Y, A::X, A::Y, A::Colour}, 8},
      {Slot::GetPixel, {A::X, A::Y}, 6},
      {Slot::GetBlock, {A::Column, A::Row, A::Columns, A::Rows, A::Off, A::Seg}, 6},
      {Slot::SetShadowMode, {A::Mode}, 2},
      {Slot::PutPixel, {A::X, A::Y, A::Colour}, 6},
      {Slot::RestoreSpriteClip, {}, 2},
      {Slot::SaveSpriteClipFull, {}, 2},
      {Slot::GetBlockPage0, {A::Column, A::Row, A::Columns, A::Rows, A::Off, A::Seg}, 3},
      {Slot::SetSpriteClip, {A::Column, A::Column, A::Row, A::Row}, 2},
      {Slot::SetRemapTable, {A::Off, A::Seg}, 2, true},
      {Slot::SetPalette, {A::Off, A::Seg, A::Index, A::Index}, 3},
      {Slot::ZeroQuery, {}, 1},
      {Slot::BlockSize, {A::Columns, A::Rows}, 3},
      {Slot::NoOp19, {}, 1},
      {Slot::NoOp29, {}, 1},
      {Slot::NoOp50, {}, 1},
  };
  return all;
}

// The implemented entries, from the one list.
std::set<Slot> implemented() {
  return {
#define VGA13_86_SLOT(name) Slot::name,
      VGA13_86_ENTRIES(VGA13_86_SLOT)
#undef VGA13_86_SLOT
  };
}

TEST(Driver86Harness, DrawsEveryImplementedEntry) {
  // Every implemented entry the harness has arguments for; the no-ops not
  // named there share one body.
  std::set<Slot> drawn;
  for (const EntryArgs& e : entryArgs()) {
    drawn.insert(e.slot);
    EXPECT_EQ(e.args.size(), argWords(e.slot)) << "slot " << slotIndex(e.slot);
  }
  for (Slot s : implemented()) {
    bool noOp = false;
#define VGA13_86_NOOP(n) noOp = noOp || s == Slot::NoOp##n;
    VGA13_NOOP_SLOTS(VGA13_86_NOOP)
#undef VGA13_86_NOOP
    if (!noOp) EXPECT_TRUE(drawn.count(s)) << "slot " << slotIndex(s) << " has no arguments in the harness";
  }
  for (Slot s : drawn) EXPECT_TRUE(implemented().count(s)) << "slot " << slotIndex(s) << " is not implemented";
}

// Two machines, the reference and the file under test, fed alike.
class Twin {
 public:
  explicit Twin(bool wide, uint32_t seed) : rng_(seed) {
    HostOptions o;
    ref_ = std::make_unique<Host>(o);
    dut_ = host86(wide);
    // The same pages, host data and registers on both.
    std::vector<uint8_t> bytes(0x30000);
    for (uint8_t& b : bytes) b = uint8_t(rng_());
    for (Host* h : {ref_.get(), dut_.get()}) {
      for (unsigned k = 0; k < map::kPagesMapped; ++k)
        std::copy_n(bytes.begin() + 8000 * k, 64000, h->mem().data() + linear(h->page(k), 0));
      std::copy(bytes.begin(), bytes.end(), h->mem().data() + linear(0xA000, 0));
      h->setCurrentPage(0);
    }
    in_ = garbageRegs(dut_->callRegs());
    makeGallery();
    makeFonts();
    const FarPointer font = fonts_[0];
    for (Host* h : {ref_.get(), dut_.get()}) h->setFont(font);
  }

  Host& ref() { return *ref_; }
  Host& dut() { return *dut_; }
  std::mt19937& rng() { return rng_; }
  const std::vector<FarPointer>& fonts() const { return fonts_; }

  // Changes the host's data alike on both: a PageTable word to 0, to another
  // page's segment or back; the current page number.
  void shuffleWorld() {
    const unsigned n = rng_() % 32;
    uint16_t seg = 0;
    switch (rng_() % 3) {
      case 0: seg = 0; break;
      case 1: seg = uint16_t(map::kFirstPageSegment + 0x1000 * (rng_() % map::kPagesMapped)); break;
      default: seg = n < map::kPagesMapped ? uint16_t(map::kFirstPageSegment + 0x1000 * n) : 0; break;
    }
    const uint16_t current = rng_() % 4 ? uint16_t(rng_() % 16) : uint16_t(rng_());
    const FarPointer font = fonts_[rng_() % fonts_.size()];
    for (Host* h : {ref_.get(), dut_.get()}) {
      h->setPage(n, seg);
      h->setCurrentPage(current);
      h->setFont(font);
    }
  }

  // A word of the kind: half the time one of the values at the page's
  // edges and the ends of the 16-bit range, else one near the page.
  uint16_t draw(Arg kind) {
    static const std::vector<int> kX = {-32768, -321, -320, -1, 0, 1, 2, 159, 160, 318, 319, 320, 321, 32767};
    static const std::vector<int> kY = {-32768, -201, -200, -1, 0, 1, 2, 198, 199, 200, 201, 32767};
    static const std::vector<int> kColumns = {-32768, -1, 0, 1, 38, 39, 40, 41, 32767};
    static const std::vector<int> kRows = {-32768, -1, 0, 1, 100, 150, 198, 199, 200, 201, 32767};
    static const std::vector<int> kPages = {0, 1, 2, 3, 7, 8, 15, 16, 31, 32, 33, 0xFFFE, 0xFFFF};
    static const std::vector<int> kIndices = {0, 1, 254, 255, 256, 0xFFFF};
    static constexpr uint16_t kPasses[] = {255, 0x100, 0x102, 7};
    auto in = [&](int lo, int hi) { return uint16_t(lo + int(rng_() % unsigned(hi - lo + 1))); };
    auto edgeOr = [&](const std::vector<int>& edges, int lo, int hi) {
      return rng_() % 2 ? uint16_t(edges[rng_() % edges.size()]) : in(lo, hi);
    };
    switch (kind) {
      case Arg::X: return edgeOr(kX, -60, 380);
      case Arg::Y: return edgeOr(kY, -40, 240);
      case Arg::Width: return edgeOr(kX, -10, 330);
      case Arg::Height: return edgeOr(kY, -10, 210);
      case Arg::Column: return edgeOr(kColumns, -5, 45);
      case Arg::Row: return edgeOr(kRows, -30, 230);
      case Arg::Columns: return edgeOr(kColumns, -3, 44);
      case Arg::Rows: return edgeOr(kRows, -5, 210);
      case Arg::Page: return edgeOr(kPages, 0, 15);
      case Arg::Index: return edgeOr(kIndices, 0, 255);
      case Arg::Passes: return rng_() % 8 ? in(0, 3) : uint16_t(kPasses[rng_() % std::size(kPasses)]);
      case Arg::Mode: return rng_() % 2 ? 0 : uint16_t(rng_() % 2 ? 1 : rng_());
      case Arg::Colour:
      case Arg::Any: return uint16_t(rng_());
      case Arg::Off:
      case Arg::Sprite:
      case Arg::Text:
      case Arg::Seg: break;
    }
    return 0;
  }

  // A far pointer: null where the entry allows it, into the host data (near
  // a segment's end at times, so that reads and writes wrap or stop there),
  // or into a page.
  std::pair<uint16_t, uint16_t> drawPointer(bool mayBeNull) {
    switch (rng_() % 6) {
      case 0:
        if (mayBeNull) return {0, 0};
        [[fallthrough]];
      case 1: return {uint16_t(0xFFFF - rng_() % 800), uint16_t(0xA000 + rng_() % 0x1000)};
      case 2: return {uint16_t(rng_() % 64000), uint16_t(map::kFirstPageSegment + 0x1000 * (rng_() % 8))};
      default: return {uint16_t(rng_()), uint16_t(0xA000 + rng_() % 0x1000)};
    }
  }

  std::vector<uint16_t> drawArgs(const EntryArgs& e) {
    std::vector<uint16_t> words;
    for (Arg a : e.args) {
      if (a == Arg::Seg) continue;
      if (a == Arg::Sprite) {
        // One of the gallery's records, now and then whatever the host data
        // holds.
        FarPointer p = rng_() % 16 ? gallery_[rng_() % gallery_.size()]
                                   : FarPointer{uint16_t(rng_()), uint16_t(0xA000 + rng_() % 0x1000)};
        words.push_back(p.off);
        words.push_back(p.seg);
      } else if (a == Arg::Text) {
        FarPointer p = rng_() % 8 ? strings_[rng_() % strings_.size()]
                                  : FarPointer{uint16_t(rng_()), uint16_t(0xA000 + rng_() % 0x1000)};
        words.push_back(p.off);
        words.push_back(p.seg);
      } else if (a == Arg::Off) {
        auto [off, seg] = drawPointer(e.nullPointers);
        words.push_back(off);
        words.push_back(seg);
      } else {
        words.push_back(draw(a));
      }
    }
    return words;
  }

  // Calls the entry on both and compares everything; answers the stack
  // bytes the file used below the argument words (return address
  // included).
  unsigned callBoth(Slot slot, std::span<const uint16_t> args) {
    constexpr uint8_t kFill = 0xA5;
    constexpr unsigned kWatched = 512;
    const uint32_t top = linear(in_.ss, in_.sp);
    std::fill_n(dut_->mem().data() + top - kWatched, kWatched, kFill);
    std::fill_n(ref_->mem().data() + top - kWatched, kWatched, kFill);

    ref_->callRegs() = in_;
    const CallResult want = ref_->callSlot(slotIndex(slot), args);
    const CallResult got = callChecked(*dut_, in_, slot, args);

    unsigned used = 0;
    for (unsigned k = kWatched; k > 2 * args.size(); --k)
      if (dut_->mem().data()[top - k] != kFill) {
        used = k - unsigned(2 * args.size());
        break;
      }
    // The stack bytes the reference's calls leave are its own business.
    std::fill_n(dut_->mem().data() + top - kWatched, kWatched, kFill);
    std::fill_n(ref_->mem().data() + top - kWatched, kWatched, kFill);

    expectSameResult(slot, want, got);
    expectSameMemory();
    return used;
  }

 private:
  void expectSameResult(Slot slot, const CallResult& want, const CallResult& got) {
    switch (resultKind(slot)) {
      case ResultKind::Ax: EXPECT_EQ(got.ax(), want.ax()) << "AX"; break;
      case ResultKind::DxAx:
        EXPECT_EQ(got.dx(), want.dx()) << "DX";
        // A pointer into the driver's working space lies behind each's image.
        if (want.dx() == ref_->driverSegment())
          EXPECT_EQ(got.ax() - dut_->imageSize(), want.ax() - ref_->imageSize()) << "AX (working-space offset)";
        else EXPECT_EQ(got.ax(), want.ax()) << "AX";
        break;
      default: break;
    }
  }

  // The address space outside the driver's segment, the host's slot table
  // (which holds each driver's own offsets) and the stack below SP; then
  // the state the two builds share and the working space, and the DAC.
  void expectSameMemory() {
    const uint8_t* a = ref_->mem().data();
    const uint8_t* b = dut_->mem().data();
    const uint32_t drv = linear(ref_->driverSegment(), 0);
    const uint32_t slots = map::kHostSlotTable.linear();
    const std::vector<LinearRange> skip = {
        {slots, slots + 4 * layout::kSlots}, {linear(in_.ss, 0), linear(in_.ss, in_.sp)}, {drv, drv + 0x10000}};
    uint32_t from = 0;
    auto compare = [&](uint32_t to) {
      if (to > from && std::memcmp(a + from, b + from, to - from) != 0)
        for (uint32_t i = from; i < to; ++i)
          if (a[i] != b[i]) {
            ADD_FAILURE() << "memory differs first at linear " << std::hex << i << ": expected " << unsigned(a[i])
                          << ", found " << unsigned(b[i]);
            break;
          }
    };
    std::vector<LinearRange> sorted = skip;
    std::sort(sorted.begin(), sorted.end(), [](const LinearRange& x, const LinearRange& y) { return x.from < y.from; });
    for (const LinearRange& r : sorted) {
      compare(r.from);
      from = std::max(from, r.to);
    }
    compare(AddressSpace::size());

    const uint16_t seg = ref_->driverSegment();
    for (uint16_t off = layout::kLineClip; off < layout::kBindOffset; ++off)
      EXPECT_EQ(dut_->mem().rd8(seg, off), ref_->mem().rd8(seg, off)) << "driver state at offset " << off;
    EXPECT_EQ(0, std::memcmp(a + drv + ref_->imageSize(), b + drv + dut_->imageSize(), layout::kWorkSize))
        << "working space";
    EXPECT_EQ(dut_->dac().state(), ref_->dac().state()) << "DAC";
  }

  // Sprite records in the host data from D000:0000 on, the same on both:
  // well-formed ones of both encodings, and ones the readers must survive
  // (skip runs past a row's end, runs of no pixels up to the cap, a record
  // across its segment's end, a type byte of 2).
  void placeSprite(const Bytes& record, FarPointer at) {
    for (Host* h : {ref_.get(), dut_.get()})
      for (size_t i = 0; i < record.size(); ++i) h->mem().wr8(at.seg, uint16_t(at.off + i), record[i]);
    gallery_.push_back(at);
  }
  void makeGallery() {
    uint16_t seg = 0xD000;
    auto next = [&](const Bytes& record) {
      placeSprite(record, {0, seg});
      seg = uint16_t(seg + (record.size() + 15) / 16 + 1);
    };
    for (int k = 0; k < 10; ++k) {
      Pixels p(8 * int(1 + rng_() % 5), int(1 + rng_() % 40));
      const unsigned clear = rng_() % 100;
      for (uint8_t& c : p.c) c = rng_() % 100 < clear ? 0 : uint8_t(1 + rng_() % 255);
      next(runRecord(p));
      Nibbles n(int(1 + rng_() % 5), int(1 + rng_() % 40));
      for (uint8_t& v : n.v) v = uint8_t(rng_() % 16);
      for (uint8_t& t : n.table) t = rng_() % 4 ? uint8_t(rng_()) : 0;
      n.type = k == 3 ? 2 : 1;
      next(packedRecord(n));
    }
    next(runRecord(3, 1, {5, 0, 20, 6, 7, 0, 0, 0, 3, 1, 2, 3, 4, 5, 6, 7, 8, 0, 9, 0, 255}));
    next(Bytes(36000, 0));  // runs of no pixels only: the cap stops it
    next(runRecord(2, 40, {0, 255, 0, 65, 1, 0, 255, 0, 64}));
    Pixels wide(320, 3);
    for (uint8_t& c : wide.c) c = uint8_t(rng_() % 3 ? 0 : 1 + rng_() % 200);
    const Bytes wrapped = runRecord(wide);
    placeSprite(wrapped, {uint16_t(0x10000 - wrapped.size() / 2), uint16_t(seg + 0x1000)});
  }

  // Fonts from C000:0000 on (widths and heights at and beyond the drawn
  // ones, glyph offsets just before and across their segment's end) and
  // strings (line breaks, codes above 127, one without a terminator in a
  // segment of its own).
  void place(const Bytes& bytes, FarPointer at) {
    for (Host* h : {ref_.get(), dut_.get()})
      for (size_t i = 0; i < bytes.size(); ++i) h->mem().wr8(at.seg, uint16_t(at.off + i), bytes[i]);
  }
  void makeFonts() {
    const struct {
      uint8_t width, height;
      uint16_t off;
    } shapes[] = {{8, 8, 0}, {8, 16, 0}, {5, 7, 0},  {12, 10, 0}, {24, 16, 0}, {9, 1, 0xFF80}, {6, 9, 0xFEFD},
                  {1, 3, 0}, {0, 8, 0},  {25, 8, 0}, {8, 0, 0},   {17, 40, 0}, {8, 5, 0xFEFD}, {8, 4, 0xFF01}};
    uint16_t seg = 0xC000;
    for (const auto& f : shapes) {
      const unsigned glyph = unsigned((f.width + 7) / 8) * f.height;
      Bytes font(0x104 + 128 * glyph);
      for (unsigned k = 0; k < 128; ++k) {
        const uint16_t at = uint16_t(0x104 + k * glyph);
        font[2 + 2 * k] = uint8_t(at);
        font[3 + 2 * k] = uint8_t(at >> 8);
      }
      font[0x102] = f.height;
      font[0x103] = f.width;
      for (size_t i = 0x104; i < font.size(); ++i) font[i] = uint8_t(rng_() % 3 ? rng_() : 0);
      place(font, {f.off, seg});
      fonts_.push_back({f.off, seg});
      seg = uint16_t(seg + (font.size() + 15) / 16 + 0x20);
    }
    for (int k = 0; k < 6; ++k) {
      Bytes text(1 + rng_() % 60);
      for (uint8_t& b : text) b = rng_() % 8 ? uint8_t(32 + rng_() % 224) : 13;
      text.back() = 0;
      place(text, {0, seg});
      strings_.push_back({0, seg});
      seg = uint16_t(seg + 8);
    }
    Bytes endless(0x10000, 'A');
    for (size_t i = 0; i < endless.size(); i += 37) endless[i] = 13;
    place(endless, {0, 0xB000});
    strings_.push_back({0x1234, 0xB000});
  }

  std::mt19937 rng_;
  std::unique_ptr<Host> ref_, dut_;
  Regs in_;
  std::vector<FarPointer> gallery_, fonts_, strings_;
};

class Driver86Compare : public ::testing::TestWithParam<bool> {};

TEST_P(Driver86Compare, RandomCallsMatchTheReference) {
  Twin twin(GetParam(), 86 + GetParam());
  std::vector<const EntryArgs*> deck;
  for (const EntryArgs& e : entryArgs())
    for (unsigned k = 0; k < e.weight; ++k) deck.push_back(&e);
  std::map<unsigned, unsigned> deepest;  // slot: stack bytes
  constexpr unsigned kCalls = 8000;
  for (unsigned i = 0; i < kCalls && !HasFailure(); ++i) {
    if (twin.rng()() % 16 == 0) twin.shuffleWorld();
    const EntryArgs& e = *deck[twin.rng()() % deck.size()];
    const std::vector<uint16_t> args = twin.drawArgs(e);
    std::string call = "call " + std::to_string(i) + ": slot " + std::to_string(slotIndex(e.slot)) + " (";
    for (uint16_t w : args) call += " " + std::to_string(int16_t(w));
    SCOPED_TRACE(call + " )");
    unsigned& d = deepest[slotIndex(e.slot)];
    try {
      d = std::max(d, twin.callBoth(e.slot, args));
    } catch (const std::exception& ex) {
      ADD_FAILURE() << ex.what();
    }
  }
  unsigned most = 0;
  for (auto [slot, bytes] : deepest) most = std::max(most, bytes);
  RecordProperty("deepest_stack_bytes", std::to_string(most));
  EXPECT_LE(most, 32u) << "stack bytes used below the arguments";
}

// BuildShadeTable, a million instructions a call, with its edge cases: the
// reference 0 and 255, factors 0, 1, 254, 255, a palette across its
// segment's end, a copy and none, a palette of equal colours (ties).
TEST_P(Driver86Compare, ShadeTablesMatchTheReference) {
  Twin twin(GetParam(), 13);
  const struct {
    uint16_t off, seg, copyOff, copySeg, reference, factor;
  } cases[] = {
      {0x0000, 0xA000, 0x0000, 0xB000, 0, 0},       {0x0100, 0xA000, 0, 0, 255, 255},
      {0xFF00, 0xA100, 0xFFF0, 0xB000, 7, 254},     {0x0000, 0xA000, 0x0000, 0xB000, 300, 128},
      {0x0000, 0xA800, 0x1000, 0xB000, 3, 1},       {0x0000, 0, 0x1000, 0xB000, 3, 1},
      {0x0010, 0xA000, 0x2000, 0xB000, 128, 0x17F},
  };
  // A palette of four colours repeated: distances tie everywhere.
  for (Host* h : {&twin.ref(), &twin.dut()})
    for (unsigned i = 0; i < 768; ++i) h->mem().wr8(0xA800, uint16_t(i), uint8_t((i / 3) % 4 * 9 + i % 3));
  for (const auto& c : cases) {
    SCOPED_TRACE("palette " + std::to_string(c.seg) + ":" + std::to_string(c.off) + " reference " +
                 std::to_string(c.reference) + " factor " + std::to_string(c.factor));
    const uint16_t args[] = {c.off, c.seg, c.copyOff, c.copySeg, c.reference, c.factor};
    twin.callBoth(Slot::BuildShadeTable, args);
  }
}

// DrawText in the 8x8 and 8x16 fonts from every x of a line's last glyphs
// and the rows where the last line fits or not, in one colour, the other,
// and both: lines that wrap at the right edge, carriage returns, a line
// that does not fit below.
TEST_P(Driver86Compare, TextLinesMatchTheReferenceAtThePageEdges) {
  Twin twin(GetParam(), 17);
  const std::string text =
      "ab\rcd\x01"
      "efghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNO\r\rPQ";
  for (Host* h : {&twin.ref(), &twin.dut()})
    for (size_t i = 0; i <= text.size(); ++i) h->mem().wr8(0xB000, uint16_t(i), i < text.size() ? uint8_t(text[i]) : 0);
  const struct { uint8_t fg, bg; } colours[] = {{15, 0}, {0, 9}, {15, 9}};
  for (unsigned f = 0; f < 2; ++f) {
    for (Host* h : {&twin.ref(), &twin.dut()}) h->setFont(twin.fonts()[f]);
    for (int x : {0, 1, 7, 296, 303, 304, 305, 311, 312, 313, 319})
      for (int y : {0, 167, 168, 176, 183, 184, 185, 191, 192, 193, 199})
        for (const auto& c : colours) {
          SCOPED_TRACE("font " + std::to_string(f) + " x " + std::to_string(x) + " y " + std::to_string(y) +
                       " colours " + std::to_string(c.fg) + ", " + std::to_string(c.bg));
          const uint16_t args[] = {0, 0xB000, uint16_t(x), uint16_t(y), c.fg, c.bg};
          twin.callBoth(Slot::DrawText, args);
        }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, Driver86Compare, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "p386" : "p8086"; });

}  // namespace
}  // namespace vga13::test
