// The driver frame through its binary interface: EntryQuery, Bind and the
// slot exchange, the calling convention of every entry, the no-op and zero
// entries, the exported constant tables, and the page lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/entry_table.h"
#include "host/memory_map.h"
#include "tests/fixture.h"

namespace vga13::test {
namespace {

// Memory the driver claims for an image of this size: image and working space
// in paragraphs, rounded down, plus one paragraph always.
constexpr uint16_t paragraphsFor(uint32_t imageSize) { return uint16_t(((imageSize + layout::kWorkSize) >> 4) + 1); }
static_assert(paragraphsFor(9482) == 626);
static_assert(paragraphsFor(10016 - layout::kWorkSize) == 627);  // a whole number still gains one

bool isDataSlot(Slot slot) {
  return slot == Slot::SpriteColorTable || slot == Slot::NibbleSwapTable || slot == Slot::RowOffsetTable;
}

// The entries that do nothing.
constexpr Slot kNoOps[] = {
#define VGA13_NOOP_NAME(slot) Slot::NoOp##slot,
    VGA13_NOOP_SLOTS(VGA13_NOOP_NAME)
#undef VGA13_NOOP_NAME
};

// --- Registers ---------------------------------------------------------------

Regs garbageIn(Host& h, bool carry = false) {
  Regs r = garbageRegs(h.callRegs());
  if (carry) r.flags |= kFlagCarry;
  return r;
}

// --- Memory ------------------------------------------------------------------

void putFar(MachineState& m, FarPointer at, FarPointer value) {
  uint32_t a = at.linear();
  m[a] = uint8_t(value.off);
  m[a + 1] = uint8_t(value.off >> 8);
  m[a + 2] = uint8_t(value.seg);
  m[a + 3] = uint8_t(value.seg >> 8);
}

FarPointer hostSlotAt(FarPointer table, unsigned slot) { return {uint16_t(table.off + 4 * slot), table.seg}; }
FarPointer driverSlotAt(const Host& h, unsigned slot) { return {layout::slotOffset(slot), h.driverSegment()}; }

// Compares the whole address space and the DAC with the expected ones, apart
// from the stack below the caller's SP (return addresses, arguments, frames)
// and the part of the image behind the slot table and its count, where
// entries keep their working values. The driver's head and its working-space
// tables are compared.
void expectMachine(Host& h, const MachineState& expected) {
  const Regs& r = h.callRegs();
  const uint16_t seg = h.driverSegment();
  const std::vector<LinearRange> skip = {{linear(r.ss, 0), linear(r.ss, r.sp)},
                                         {linear(seg, layout::kSlotCount + 2), linear(seg, h.imageSize())}};
  EXPECT_TRUE(sameMachine(expected, h, skip));
}

// --- Host tables ---------------------------------------------------------------

// Import pointers a host supplies. Slot 4 has offset 0 and slot 6 segment 0:
// both count as supplied.
const FarPointer kImports[kImportSlots] = {
    map::kFontPointer, map::kPageTable,  map::kCurrentPage, map::kAllocBlock,
    {0x0000, 0x4321},  {0x1234, 0x5678}, {0x0001, 0x0000},
};

void clearHostTable(Host& h) {
  for (unsigned i = 0; i < kAllSlots; ++i) h.setHostSlot(i, {});
}
void supplyImports(Host& h) {
  for (unsigned i = 0; i < kImportSlots; ++i) h.setHostSlot(i, kImports[i]);
}

// A packed sprite of 8 x 1 pixels, all transparent, in free host memory.
constexpr FarPointer kSprite{0x0000, 0xA400};
void writeEmptySprite(Host& h) {
  std::vector<uint8_t> sprite(24, 0);
  sprite[0] = 1;  // packed
  sprite[1] = sprite[2] = sprite[3] = 1;
  h.mem().write(kSprite.linear(), sprite);
}

// --- Fixtures ------------------------------------------------------------------

class Frame : public DriverTest {};
VGA13_ALL_CPUS(Frame);

// A driver freshly loaded, not yet bound; the host's slot table is null.
class Unbound : public DriverTest {
 protected:
  void SetUp() override {
    if (!GetParam().runs()) GTEST_SKIP() << "this CPU lacks the " << isaName(GetParam().isa) << " level";
    useHost(makeHost(false));
  }
};
VGA13_ALL_CPUS(Unbound);

// --- EntryQuery --------------------------------------------------------------------

TEST_P(Unbound, EntryQueryAnswersMemoryAndBindOffsetBeforeAndAfterBinding) {
  const FarPointer entryQuery{0, host->driverSegment()};
  const uint16_t paragraphs = paragraphsFor(host->imageSize());

  Regs in = garbageIn(*host);
  host->callRegs() = in;
  CallResult before = host->call(entryQuery, {});
  EXPECT_EQ(before.regs.bx, paragraphs);
  EXPECT_NE(before.regs.ax, 0);
  expectRegistersKept(in, before.regs, ResultKind::EntryQuery);

  // AX is where Bind lies: a call there binds.
  supplyImports(*host);
  CallResult bound =
      host->call({before.regs.ax, host->driverSegment()}, {map::kHostSlotTable.off, map::kHostSlotTable.seg});
  ASSERT_FALSE(bound.carry());
  EXPECT_EQ(host->hostSlot(slotIndex(Slot::DrawSprite)).seg, host->driverSegment());

  in = garbageIn(*host, true);
  host->callRegs() = in;
  CallResult after = host->call(entryQuery, {});
  EXPECT_EQ(after.regs.bx, paragraphs);
  EXPECT_EQ(after.regs.ax, before.regs.ax);
  expectRegistersKept(in, after.regs, ResultKind::EntryQuery);
}

// --- Bind --------------------------------------------------------------------------

TEST_P(Unbound, LoadedImageHoldsNullImportsAndFixedUpExports) {
  for (unsigned i = 0; i < kAllSlots; ++i) {
    SCOPED_TRACE(std::string(slotName(i)));
    FarPointer p = host->driverSlot(i);
    if (i < kImportSlots) {
      EXPECT_TRUE(p.null());
    } else {
      EXPECT_NE(p.off, 0);
      EXPECT_EQ(p.seg, host->driverSegment());
    }
  }
}

TEST_P(Unbound, BindExchangesEverySlot) {
  supplyImports(*host);
  std::vector<FarPointer> own;
  for (unsigned i = 0; i < kAllSlots; ++i) own.push_back(host->driverSlot(i));

  MachineState expected = snapshot();
  for (unsigned i = 0; i < kImportSlots; ++i) putFar(expected, driverSlotAt(*host, i), kImports[i]);
  for (unsigned i = kImportSlots; i < kAllSlots; ++i)
    putFar(expected, hostSlotAt(map::kHostSlotTable, i), {own[i].off, host->driverSegment()});

  Regs in = garbageIn(*host, true);  // carry set on entry: success must clear it
  host->callRegs() = in;
  CallResult r = host->callBind(map::kHostSlotTable);
  EXPECT_FALSE(r.carry());
  expectRegistersKept(in, r.regs, ResultKind::Carry);

  for (unsigned i = 0; i < kAllSlots; ++i) {
    SCOPED_TRACE(std::string(slotName(i)));
    if (i < kImportSlots) {
      EXPECT_EQ(host->hostSlot(i), kImports[i]);
      EXPECT_EQ(host->driverSlot(i), kImports[i]);
    } else {
      EXPECT_EQ(host->hostSlot(i), (FarPointer{own[i].off, host->driverSegment()}));
      EXPECT_EQ(host->driverSlot(i), own[i]);
    }
  }
  expectMachine(*host, expected);
}

TEST_P(Unbound, BindReadsTheTableWhereverThePointerSays) {
  const FarPointer table{0x0006, 0xA380};  // not paragraph-aligned, away from the default
  for (unsigned i = 0; i < kImportSlots; ++i) host->mem().wrFar(table.seg, uint16_t(table.off + 4 * i), kImports[i]);
  MachineState defaultTable = snapshot();

  ASSERT_FALSE(host->callBind(table).carry());
  for (unsigned i = 0; i < kAllSlots; ++i) {
    SCOPED_TRACE(std::string(slotName(i)));
    FarPointer got = host->mem().rdFar(table.seg, uint16_t(table.off + 4 * i));
    if (i < kImportSlots) EXPECT_EQ(host->driverSlot(i), kImports[i]);
    else EXPECT_EQ(got, (FarPointer{host->driverSlot(i).off, host->driverSegment()}));
    EXPECT_TRUE(host->hostSlot(i).null()) << "the default table was written";
  }
}

TEST_P(Unbound, AllNullTableFailsAtSlotZeroAndChangesNothing) {
  MachineState expected = snapshot();
  Regs in = garbageIn(*host);
  host->callRegs() = in;
  CallResult r = host->callBind(map::kHostSlotTable);
  EXPECT_TRUE(r.carry());
  expectRegistersKept(in, r.regs, ResultKind::Carry);
  expectMachine(*host, expected);
}

// With import k left null, the slots before k are exchanged (the driver takes
// the host's pointers), slot k and everything after it stay as they were on
// both sides. Supplying slot k afterwards binds.
TEST_P(Frame, BindFailsAtTheFirstNullImportAfterExchangingTheSlotsBeforeIt) {
  for (unsigned k = 0; k < kImportSlots; ++k) {
    SCOPED_TRACE("import " + std::string(slotName(k)) + " left null");
    useHost(makeHost(false));
    supplyImports(*host);
    host->setHostSlot(k, {});

    MachineState expected = snapshot();
    for (unsigned i = 0; i < k; ++i) putFar(expected, driverSlotAt(*host, i), kImports[i]);

    Regs in = garbageIn(*host);
    host->callRegs() = in;
    CallResult r = host->callBind(map::kHostSlotTable);
    EXPECT_TRUE(r.carry());
    expectRegistersKept(in, r.regs, ResultKind::Carry);
    expectMachine(*host, expected);

    host->setHostSlot(k, kImports[k]);
    host->callRegs() = in;
    CallResult again = host->callBind(map::kHostSlotTable);
    EXPECT_FALSE(again.carry());
    for (unsigned i = 0; i < kImportSlots; ++i) EXPECT_EQ(host->driverSlot(i), kImports[i]);
    EXPECT_EQ(host->hostSlot(slotIndex(Slot::DrawSprite)).seg, host->driverSegment());
  }
}

// A slot is supplied when either of its words is non-zero. A supplied export
// slot stays the host's and is copied into the driver's table.
TEST_P(Unbound, HostSuppliedSlotsAreKeptAndCopied) {
  const std::map<Slot, FarPointer> supplied = {
      {Slot::DrawSprite, {0x1234, 0x5678}},
      {Slot::NoOp30, {0x0000, 0x4321}},         // offset 0, segment non-zero
      {Slot::SetRemapTable, {0x0010, 0x0000}},  // segment 0, offset non-zero
      {Slot::RowOffsetTable, {0xFFFF, 0xFFFF}},
  };
  supplyImports(*host);
  std::vector<FarPointer> own;
  for (unsigned i = 0; i < kAllSlots; ++i) own.push_back(host->driverSlot(i));
  for (auto [slot, p] : supplied) host->setHostSlot(slotIndex(slot), p);

  ASSERT_FALSE(host->callBind(map::kHostSlotTable).carry());
  for (unsigned i = kImportSlots; i < kAllSlots; ++i) {
    SCOPED_TRACE(std::string(slotName(i)));
    if (auto it = supplied.find(Slot(i)); it != supplied.end()) {
      EXPECT_EQ(host->hostSlot(i), it->second);
      EXPECT_EQ(host->driverSlot(i), it->second);
    } else {
      EXPECT_EQ(host->hostSlot(i), (FarPointer{own[i].off, host->driverSegment()}));
    }
  }

  // The driver never goes through its own export slots: DrawSprite still runs
  // at its own address, and the other entries at theirs.
  Regs in = garbageIn(*host);
  host->callRegs() = in;
  writeEmptySprite(*host);
  CallResult r = host->call(own[slotIndex(Slot::DrawSprite)], {0, kSprite.off, kSprite.seg, 0, 0});
  expectRegistersKept(in, r.regs, resultKind(Slot::DrawSprite));
  host->putPixel(3, 4, 0x77);
  EXPECT_EQ(host->getPixel(3, 4), 0x77);
}

// The offset handed out for a null host slot is the one in the driver's table;
// the segment is always the one Bind was called in, whatever segment word the
// driver's slot holds.
TEST_P(Unbound, RebindHandsOutTheDriversOffsetWithTheCallingSegment) {
  supplyImports(*host);
  host->setHostSlot(slotIndex(Slot::DrawSprite), {0x1234, 0x5678});
  ASSERT_FALSE(host->callBind(map::kHostSlotTable).carry());
  ASSERT_EQ(host->driverSlot(slotIndex(Slot::DrawSprite)), (FarPointer{0x1234, 0x5678}));

  clearHostTable(*host);
  supplyImports(*host);
  ASSERT_FALSE(host->callBind(map::kHostSlotTable).carry());
  EXPECT_EQ(host->hostSlot(slotIndex(Slot::DrawSprite)), (FarPointer{0x1234, host->driverSegment()}));
  EXPECT_EQ(host->driverSlot(slotIndex(Slot::DrawSprite)), (FarPointer{0x1234, 0x5678}));
}

// --- Calling convention --------------------------------------------------------------

// Harmless objects in free host memory for the entries that take pointers.
constexpr uint16_t kScratch = kSprite.seg;
constexpr FarPointer kPalette{0x0100, kScratch};  // 256 black entries
constexpr FarPointer kBuffer{0x0400, kScratch};   // room for results
constexpr FarPointer kText{0x1400, kScratch};     // an empty string

std::map<Slot, std::vector<uint16_t>> harmlessArguments() {
  auto fp = [](FarPointer p) { return std::vector<uint16_t>{p.off, p.seg}; };
  auto cat = [](std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  using V = std::vector<uint16_t>;
  std::map<Slot, V> a = {
      {Slot::CopyRect, {0, 0, 8, 8, 16, 16, 0, 2}},
      {Slot::PutBlock, cat({0, 0, 1, 1}, fp(kBuffer))},
      {Slot::PutBlockPage0, cat({0, 0, 1, 1}, fp(kBuffer))},
      {Slot::CopyPage, {1, 2}},
      {Slot::SetSpriteColors, fp(kBuffer)},
      {Slot::BuildShadeTable, cat(cat(fp(kPalette), fp(kBuffer)), {0, 0})},
      {Slot::CopyBlock, {0, 0, 1, 1, 1, 1, 0, 2}},
      {Slot::ClearPage, {}},
      {Slot::DrawPackedSpriteRecolored, cat(cat({0}, fp(kSprite)), {0, 0})},
      {Slot::DrawLine, {0, 0, 10, 10, 5}},
      {Slot::DrawSprite, cat(cat({0}, fp(kSprite)), {0, 0})},
      {Slot::SetRemapPasses, {0}},
      {Slot::FillRect, {1, 1, 5, 5, 7}},
      {Slot::GetPixel, {1, 1}},
      {Slot::GetBlock, cat({0, 0, 1, 1}, fp(kBuffer))},
      {Slot::GrabPackedSprite, {0, 0, 1, 1}},
      {Slot::GrabRunSprite, {0, 0, 1, 1}},
      {Slot::SetShadowMode, {0}},
      {Slot::PutPixel, {2, 2, 9}},
      {Slot::RestoreSpriteClip, {}},
      {Slot::DrawPackedSpriteRecoloredMirrored, cat(cat({0}, fp(kSprite)), {0, 0})},
      {Slot::DrawSpriteMirrored, cat(cat({0}, fp(kSprite)), {0, 0})},
      {Slot::SaveSpriteClipFull, {}},
      {Slot::ShrinkPackedSprite, cat(fp(kSprite), fp(kBuffer))},
      {Slot::GetBlockPage0, cat({0, 0, 1, 1}, fp(kBuffer))},
      {Slot::SetLineClip, {0, 0, 319, 199}},
      {Slot::SetSpriteClip, {0, 0, 0, 0}},
      {Slot::SetRemapTable, {0, 0}},
      {Slot::SetPalette, cat(fp(kPalette), {0, 0})},
      {Slot::BlockSize, {1, 1}},
      {Slot::DrawText, cat(fp(kText), {0, 0, 15, 0})},
  };
  for (Slot s : kNoOps) a[s] = {};
  a[Slot::ZeroQuery] = {};
  return a;
}

TEST_P(Frame, EveryEntryPreservesRegistersAndLeavesDirectionClear) {
  writeEmptySprite(*host);
  const auto args = harmlessArguments();
  unsigned called = 0;
  for (unsigned i = kImportSlots; i < kAllSlots; ++i) {
    const Slot slot = Slot(i);
    if (isDataSlot(slot)) continue;
    const EntryDesc* d = entryAtSlot(i);
    ASSERT_NE(d, nullptr) << "slot " << i;
    SCOPED_TRACE(std::string(d->name));
    auto it = args.find(slot);
    ASSERT_NE(it, args.end());
    ASSERT_EQ(it->second.size(), d->words);
    EXPECT_EQ(d->kind, resultKind(slot));

    in_ = garbageIn(*host, i % 2 == 0);
    call(slot, it->second);
    ++called;
  }
  EXPECT_EQ(called, 44u) << "entry slots";

  Regs in = garbageIn(*host);
  host->callRegs() = in;
  CallResult q = host->call({0, host->driverSegment()}, {});
  expectRegistersKept(in, q.regs, ResultKind::EntryQuery);
  host->callRegs() = in;
  CallResult b = host->call({q.regs.ax, host->driverSegment()}, {map::kHostSlotTable.off, map::kHostSlotTable.seg});
  EXPECT_FALSE(b.carry());
  expectRegistersKept(in, b.regs, ResultKind::Carry);
}

// The caller's stack may lie anywhere in its segment, SP odd and close to the
// segment's end included: the entry takes its arguments from there (reading
// nothing past FFFFh, where a 386 faults) and returns with the stack balanced.
TEST_P(Frame, ArgumentsAreTakenFromAnOddStackNearItsSegmentEnd) {
  host->setCurrentPage(0);
  struct Case {
    uint16_t sp;  // before the five argument words are pushed
    uint8_t colour;
  };
  for (const Case& c : {Case{0xFFFB, 3}, Case{0xFFFF, 4}, Case{0x0A01, 5}}) {
    SCOPED_TRACE(c.sp);
    in_ = garbageIn(*host);
    in_.ss = 0xB000;
    in_.sp = c.sp;
    call<Slot::FillRect>({10, 20, 12, 21, c.colour});
    EXPECT_EQ(host->getPixel(10, 20), c.colour);
    EXPECT_EQ(host->getPixel(12, 21), c.colour);
    EXPECT_EQ(host->getPixel(13, 21), 0);
  }
}

// The no-op entries take any arguments, change no register and no memory;
// ZeroQuery answers 0 in DX:AX and changes nothing else.
TEST_P(Frame, NoOpEntriesAndZeroQueryChangeNothing) {
  const std::vector<uint16_t> junk = {0xFFFF, 0x8000, 0x0001, 0x7FFF, 0x1234, 0xABCD, 0, 0x5555};
  std::vector<Slot> slots(std::begin(kNoOps), std::end(kNoOps));
  slots.push_back(Slot::ZeroQuery);
  for (Slot slot : slots) {
    SCOPED_TRACE(std::string(slotName(slotIndex(slot))));
    MachineState expected = snapshot();
    // Called past the checked call, which holds every entry to its count.
    Regs in = garbageIn(*host, slotIndex(slot) % 2 == 1);
    host->callRegs() = in;
    CallResult r = host->callSlot(slotIndex(slot), junk);
    expectRegistersKept(in, r.regs, resultKind(slot));
    if (slot == Slot::ZeroQuery) {
      EXPECT_EQ(r.regs.ax, 0);
      EXPECT_EQ(r.regs.dx, 0);
    }
    expectMachine(*host, expected);
  }
}

// --- Exported tables -----------------------------------------------------------------

TEST_P(Frame, ExportedTablesAreReachedThroughTheBoundPointers) {
  const FarPointer rows = host->hostSlot(slotIndex(Slot::RowOffsetTable));
  const FarPointer nibbles = host->hostSlot(slotIndex(Slot::NibbleSwapTable));
  EXPECT_EQ(rows.seg, host->driverSegment());
  EXPECT_EQ(nibbles.seg, host->driverSegment());
  // Constant tables live in the image; the SpriteColorTable is the last 16
  // bytes of the working space behind it.
  EXPECT_LE(rows.off + 402u, host->imageSize());
  EXPECT_LE(nibbles.off + 256u, host->imageSize());
  EXPECT_EQ(host->hostSlot(slotIndex(Slot::SpriteColorTable)),
            (FarPointer{uint16_t(host->imageSize() + layout::kSpriteColorTableRel), host->driverSegment()}));

  for (unsigned y = 0; y <= 200; ++y)
    EXPECT_EQ(host->mem().rd16(rows.seg, uint16_t(rows.off + 2 * y)), 320 * y) << "row " << y;
  for (unsigned b = 0; b < 256; ++b)
    EXPECT_EQ(host->mem().rd8(nibbles.seg, uint16_t(nibbles.off + b)), ((b << 4) | (b >> 4)) & 0xFF) << "byte " << b;
  EXPECT_EQ(host->mem().rd16(rows.seg, uint16_t(rows.off + 2 * 199)), 63680);
  EXPECT_EQ(host->mem().rd16(rows.seg, uint16_t(rows.off + 2 * 200)), 64000);
  EXPECT_EQ(host->mem().rd8(nibbles.seg, uint16_t(nibbles.off + 0x1F)), 0xF1);
}

// --- Page lookups -----------------------------------------------------------------------

// PageTable word k names the segment kBase + k, so the pages overlap like a
// staircase: byte 0 of page k is linear 16·(kBase + k), its own cell of 16
// bytes, and a single store or load on a page tells which word was used.
class PageLookup : public DriverTest {
 protected:
  static constexpr uint16_t kBase = 0x1000;  // pages reach to linear 0x1FBF0, below page 0

  void SetUp() override {
    DriverTest::SetUp();
    if (IsSkipped()) return;
    useTable(map::kPageTable, map::kCurrentPage);
  }

  // Fills the page table at `table` with the staircase and marks each cell.
  void useTable(FarPointer table, FarPointer current) {
    table_ = table;
    current_ = current;
    for (unsigned k = 0; k < 32; ++k) {
      host->mem().wr16(table.seg, uint16_t(table.off + 2 * k), uint16_t(kBase + k));
      host->mem().fill(cell(k), 16, uint8_t(0x40 + k));
    }
  }
  void setCurrent(uint16_t n) { host->mem().wr16(current_.seg, current_.off, n); }
  static uint32_t cell(unsigned k) { return linear(uint16_t(kBase + k), 0); }

  // Runs one drawing entry on the current page and checks it reached the
  // page of word `word` and nothing else.
  void expectDrawingPage(uint16_t current, unsigned word) {
    setCurrent(current);
    {
      SCOPED_TRACE("PutPixel");
      MachineState expected = snapshot();
      expected[cell(word)] = 0xA5;
      host->putPixel(0, 0, 0xA5);
      expectMachine(*host, expected);
    }
    {
      SCOPED_TRACE("FillRect");
      MachineState expected = snapshot();
      expected[cell(word) + 1] = 0x5A;
      host->fillRect(1, 0, 1, 0, 0x5A);
      expectMachine(*host, expected);
    }
    EXPECT_EQ(host->getPixel(2, 0), 0x40 + word) << "GetPixel";
    {
      SCOPED_TRACE("ClearPage");
      MachineState expected = snapshot();
      std::fill_n(expected.mem.begin() + cell(word), 64000, 0);
      host->clearPage();
      expectMachine(*host, expected);
    }
    useTable(table_, current_);
  }

  FarPointer table_, current_;
};
VGA13_ALL_CPUS(PageLookup);

struct CurrentCase {
  uint16_t current;
  unsigned word;
};
constexpr CurrentCase kCurrentCases[] = {
    {0, 0}, {1, 0}, {2, 2}, {3, 2}, {7, 6}, {33, 0}, {0x25, 4}, {0x1F, 30}, {0xFFFF, 30}, {0x0102, 2}, {0xFFE0, 0},
};

TEST_P(PageLookup, DrawingPageIsTheEvenPageOfTheCurrentPair) {
  for (const CurrentCase& c : kCurrentCases) {
    SCOPED_TRACE("current page " + std::to_string(c.current));
    expectDrawingPage(c.current, c.word);
  }
}

// CopyRect draws on the even page of each argument's pair; CopyPage reads the
// odd page of the source pair and writes the even page of the destination's.
TEST_P(PageLookup, PageArgumentsNameThePagesOfTheirPair) {
  struct Case {
    uint16_t a, b;
    unsigned evenA, oddA, evenB;
  };
  const Case cases[] = {
      {3, 4, 2, 3, 4},         {2, 5, 2, 3, 4},    {33, 0xFFFF, 0, 1, 30},
      {0xFFFF, 33, 30, 31, 0}, {0x25, 1, 4, 5, 0}, {0x8006, 0x0013, 6, 7, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("pages " + std::to_string(c.a) + ", " + std::to_string(c.b));
    {
      SCOPED_TRACE("CopyRect");
      MachineState expected = snapshot();
      expected[cell(c.evenB)] = uint8_t(0x40 + c.evenA);
      host->copyRect(0, 0, 0, 0, 1, 1, c.a, c.b);
      expectMachine(*host, expected);
    }
    {
      SCOPED_TRACE("CopyPage");
      MachineState expected = snapshot();
      uint32_t src = cell(c.oddA), dst = cell(c.evenB);
      for (uint32_t i = 0; i < 64000; ++i) expected[dst + i] = expected[src + i];  // ascending
      host->copyPage(c.a, c.b);
      expectMachine(*host, expected);
    }
    useTable(table_, current_);
  }
}

// The driver keeps the host's PageTable and CurrentPageRef pointers as bound
// and follows them, offsets included, afresh at every call.
TEST_P(PageLookup, ImportsAreFollowedAfreshAtEveryCall) {
  const FarPointer table{0x0016, 0xA380}, current{0x0063, 0xA380};
  clearHostTable(*host);
  supplyImports(*host);
  host->setHostSlot(slotIndex(Slot::PageTable), table);
  host->setHostSlot(slotIndex(Slot::CurrentPageRef), current);
  ASSERT_FALSE(host->callBind(map::kHostSlotTable).carry());
  useTable(table, current);
  // The default locations now mean nothing to the driver: point them at the
  // host's usual pages, where a stray store would show.
  for (unsigned k = 0; k < 32; ++k) host->setPage(k, k < 8 ? uint16_t(0x2000 + 0x1000 * k) : 0);
  host->setCurrentPage(0);

  expectDrawingPage(0x0024, 4);
  expectDrawingPage(0x0009, 8);

  // A changed table word takes effect at the next call.
  setCurrent(9);
  host->mem().wr16(table.seg, uint16_t(table.off + 2 * 8), uint16_t(kBase + 20));
  MachineState expected = snapshot();
  expected[cell(20)] = 0x3C;
  host->putPixel(0, 0, 0x3C);
  expectMachine(*host, expected);
}

}  // namespace
}  // namespace vga13::test
