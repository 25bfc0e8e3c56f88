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

using Bytes = std::vector<uint8_t>;

constexpr unsigned kSlotCount = 54;
constexpr unsigned kImportCount = 7;
constexpr uint16_t kWorkSpace = 528;  // bytes behind the image: 256 + 256 + 16

// Memory the driver claims for an image of this size: image and working space
// in paragraphs, rounded down, plus one paragraph always.
constexpr uint16_t paragraphsFor(uint32_t imageSize) { return uint16_t(((imageSize + kWorkSpace) >> 4) + 1); }
static_assert(paragraphsFor(9482) == 626);
static_assert(paragraphsFor(10016 - kWorkSpace) == 627);  // a whole number still gains one

bool isDataSlot(unsigned slot) { return slot == 16 || slot == 40 || slot == 53; }

// --- Registers ---------------------------------------------------------------

struct RegField {
  const char* name;
  uint16_t Regs::*reg;
};
constexpr RegField kRegFields[] = {
    {"AX", &Regs::ax}, {"BX", &Regs::bx}, {"CX", &Regs::cx}, {"DX", &Regs::dx}, {"SI", &Regs::si},
    {"DI", &Regs::di}, {"BP", &Regs::bp}, {"DS", &Regs::ds}, {"ES", &Regs::es}, {"SS", &Regs::ss},
    {"SP", &Regs::sp}, {"CS", &Regs::cs}, {"IP", &Regs::ip},
};

bool carriesResult(ResultKind kind, uint16_t Regs::*reg) {
  switch (kind) {
    case ResultKind::Ax:
    case ResultKind::AxClobbered: return reg == &Regs::ax;
    case ResultKind::DxAx: return reg == &Regs::ax || reg == &Regs::dx;
    case ResultKind::EntryQuery: return reg == &Regs::ax || reg == &Regs::bx;
    case ResultKind::None:
    case ResultKind::Carry: return false;
  }
  return false;
}

// Every register but the result registers comes back as it went in (CS:IP and
// SS:SP included: the entry returned to its caller with the stack balanced),
// and the direction flag is clear.
void expectPreserved(const Regs& in, const Regs& out, ResultKind kind) {
  for (const RegField& f : kRegFields) {
    if (carriesResult(kind, f.reg)) continue;
    EXPECT_EQ(out.*f.reg, in.*f.reg) << f.name << " changed";
  }
  EXPECT_FALSE(out.direction()) << "direction flag left set";
}

Regs garbageIn(Host& h, bool carry = false) {
  Regs r = garbageRegs(h.callRegs());
  if (carry) r.flags |= kFlagCarry;
  return r;
}

// --- Memory ------------------------------------------------------------------

Bytes snapshot(Host& h) {
  auto all = h.mem().range(0, AddressSpace::size());
  return Bytes(all.begin(), all.end());
}

void putFar(Bytes& m, FarPointer at, FarPointer value) {
  uint32_t a = at.linear();
  m[a] = uint8_t(value.off);
  m[a + 1] = uint8_t(value.off >> 8);
  m[a + 2] = uint8_t(value.seg);
  m[a + 3] = uint8_t(value.seg >> 8);
}

FarPointer hostSlotAt(FarPointer table, unsigned slot) { return {uint16_t(table.off + 4 * slot), table.seg}; }
FarPointer driverSlotAt(const Host& h, unsigned slot) { return {uint16_t(3 + 4 * slot), h.driverSegment()}; }

// Compares the whole address space with the expected one, apart from the
// stack below the caller's SP (return addresses, arguments, frames) and the
// part of the image behind the slot table, where entries keep their working
// values. The driver's head and its working-space tables are compared.
void expectMemory(Host& h, const Bytes& expected) {
  const Regs& r = h.callRegs();
  uint32_t stackFrom = linear(r.ss, 0), stackTo = linear(r.ss, r.sp);
  uint32_t innerFrom = linear(h.driverSegment(), 221), innerTo = linear(h.driverSegment(), h.imageSize());
  auto now = h.mem().range(0, AddressSpace::size());
  unsigned diffs = 0;
  std::string first;
  for (uint32_t a = 0; a < now.size(); ++a) {
    if (a >= stackFrom && a < stackTo) continue;
    if (a >= innerFrom && a < innerTo) continue;
    if (now[a] == expected[a]) continue;
    if (++diffs <= 6) {
      char buf[80];
      std::snprintf(buf, sizeof buf, "\n  linear %05X: expected %02X, found %02X", a, expected[a], now[a]);
      first += buf;
    }
  }
  EXPECT_EQ(diffs, 0u) << "bytes differ from the expected memory:" << first;
}

// --- Host tables ---------------------------------------------------------------

// Import pointers a host supplies. Slot 4 has offset 0 and slot 6 segment 0:
// both count as supplied.
const FarPointer kImports[kImportCount] = {
    map::kFontPointer, map::kPageTable,  map::kCurrentPage, map::kAllocBlock,
    {0x0000, 0x4321},  {0x1234, 0x5678}, {0x0001, 0x0000},
};

void clearHostTable(Host& h) {
  for (unsigned i = 0; i < kSlotCount; ++i) h.setHostSlot(i, {});
}
void supplyImports(Host& h) {
  for (unsigned i = 0; i < kImportCount; ++i) h.setHostSlot(i, kImports[i]);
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
  void SetUp() override { host = makeHost(false); }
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
  expectPreserved(in, before.regs, ResultKind::EntryQuery);

  // AX is where Bind lies: a call there binds.
  supplyImports(*host);
  CallResult bound =
      host->call({before.regs.ax, host->driverSegment()}, {map::kHostSlotTable.off, map::kHostSlotTable.seg});
  ASSERT_FALSE(bound.carry());
  EXPECT_EQ(host->hostSlot(18).seg, host->driverSegment());

  in = garbageIn(*host, true);
  host->callRegs() = in;
  CallResult after = host->call(entryQuery, {});
  EXPECT_EQ(after.regs.bx, paragraphs);
  EXPECT_EQ(after.regs.ax, before.regs.ax);
  expectPreserved(in, after.regs, ResultKind::EntryQuery);
}

// --- Bind --------------------------------------------------------------------------

TEST_P(Unbound, LoadedImageHoldsNullImportsAndFixedUpExports) {
  for (unsigned i = 0; i < kSlotCount; ++i) {
    SCOPED_TRACE(std::string(slotName(i)));
    FarPointer p = host->driverSlot(i);
    if (i < kImportCount) {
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
  for (unsigned i = 0; i < kSlotCount; ++i) own.push_back(host->driverSlot(i));

  Bytes expected = snapshot(*host);
  for (unsigned i = 0; i < kImportCount; ++i) putFar(expected, driverSlotAt(*host, i), kImports[i]);
  for (unsigned i = kImportCount; i < kSlotCount; ++i)
    putFar(expected, hostSlotAt(map::kHostSlotTable, i), {own[i].off, host->driverSegment()});

  Regs in = garbageIn(*host, true);  // carry set on entry: success must clear it
  host->callRegs() = in;
  CallResult r = host->callBind(map::kHostSlotTable);
  EXPECT_FALSE(r.carry());
  expectPreserved(in, r.regs, ResultKind::Carry);

  for (unsigned i = 0; i < kSlotCount; ++i) {
    SCOPED_TRACE(std::string(slotName(i)));
    if (i < kImportCount) {
      EXPECT_EQ(host->hostSlot(i), kImports[i]);
      EXPECT_EQ(host->driverSlot(i), kImports[i]);
    } else {
      EXPECT_EQ(host->hostSlot(i), (FarPointer{own[i].off, host->driverSegment()}));
      EXPECT_EQ(host->driverSlot(i), own[i]);
    }
  }
  expectMemory(*host, expected);
}

TEST_P(Unbound, BindReadsTheTableWhereverThePointerSays) {
  const FarPointer table{0x0006, 0xA380};  // not paragraph-aligned, away from the default
  for (unsigned i = 0; i < kImportCount; ++i) host->mem().wrFar(table.seg, uint16_t(table.off + 4 * i), kImports[i]);
  Bytes defaultTable = snapshot(*host);

  ASSERT_FALSE(host->callBind(table).carry());
  for (unsigned i = 0; i < kSlotCount; ++i) {
    SCOPED_TRACE(std::string(slotName(i)));
    FarPointer got = host->mem().rdFar(table.seg, uint16_t(table.off + 4 * i));
    if (i < kImportCount) EXPECT_EQ(host->driverSlot(i), kImports[i]);
    else EXPECT_EQ(got, (FarPointer{host->driverSlot(i).off, host->driverSegment()}));
    EXPECT_TRUE(host->hostSlot(i).null()) << "the default table was written";
  }
}

TEST_P(Unbound, AllNullTableFailsAtSlotZeroAndChangesNothing) {
  Bytes expected = snapshot(*host);
  Regs in = garbageIn(*host);
  host->callRegs() = in;
  CallResult r = host->callBind(map::kHostSlotTable);
  EXPECT_TRUE(r.carry());
  expectPreserved(in, r.regs, ResultKind::Carry);
  expectMemory(*host, expected);
}

// With import k left null, the slots before k are exchanged (the driver takes
// the host's pointers), slot k and everything after it stay as they were on
// both sides. Supplying slot k afterwards binds.
TEST_P(Frame, BindFailsAtTheFirstNullImportAfterExchangingTheSlotsBeforeIt) {
  for (unsigned k = 0; k < kImportCount; ++k) {
    SCOPED_TRACE("import " + std::string(slotName(k)) + " left null");
    host = makeHost(false);
    supplyImports(*host);
    host->setHostSlot(k, {});

    Bytes expected = snapshot(*host);
    for (unsigned i = 0; i < k; ++i) putFar(expected, driverSlotAt(*host, i), kImports[i]);

    Regs in = garbageIn(*host);
    host->callRegs() = in;
    CallResult r = host->callBind(map::kHostSlotTable);
    EXPECT_TRUE(r.carry());
    expectPreserved(in, r.regs, ResultKind::Carry);
    expectMemory(*host, expected);

    host->setHostSlot(k, kImports[k]);
    host->callRegs() = in;
    CallResult again = host->callBind(map::kHostSlotTable);
    EXPECT_FALSE(again.carry());
    for (unsigned i = 0; i < kImportCount; ++i) EXPECT_EQ(host->driverSlot(i), kImports[i]);
    EXPECT_EQ(host->hostSlot(18).seg, host->driverSegment());
  }
}

// A slot is supplied when either of its words is non-zero. A supplied export
// slot stays the host's and is copied into the driver's table.
TEST_P(Unbound, HostSuppliedSlotsAreKeptAndCopied) {
  const std::map<unsigned, FarPointer> supplied = {
      {18, {0x1234, 0x5678}},  // DrawSprite
      {30, {0x0000, 0x4321}},  // offset 0, segment non-zero
      {47, {0x0010, 0x0000}},  // segment 0, offset non-zero
      {53, {0xFFFF, 0xFFFF}},  // RowOffsetTable
  };
  supplyImports(*host);
  std::vector<FarPointer> own;
  for (unsigned i = 0; i < kSlotCount; ++i) own.push_back(host->driverSlot(i));
  for (auto [slot, p] : supplied) host->setHostSlot(slot, p);

  ASSERT_FALSE(host->callBind(map::kHostSlotTable).carry());
  for (unsigned i = kImportCount; i < kSlotCount; ++i) {
    SCOPED_TRACE(std::string(slotName(i)));
    if (auto it = supplied.find(i); it != supplied.end()) {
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
  CallResult r = host->call(own[18], {0, kSprite.off, kSprite.seg, 0, 0});
  expectPreserved(in, r.regs, ResultKind::None);
  host->putPixel(3, 4, 0x77);
  EXPECT_EQ(host->getPixel(3, 4), 0x77);
}

// The offset handed out for a null host slot is the one in the driver's table;
// the segment is always the one Bind was called in, whatever segment word the
// driver's slot holds.
TEST_P(Unbound, RebindHandsOutTheDriversOffsetWithTheCallingSegment) {
  supplyImports(*host);
  host->setHostSlot(18, {0x1234, 0x5678});
  ASSERT_FALSE(host->callBind(map::kHostSlotTable).carry());
  ASSERT_EQ(host->driverSlot(18), (FarPointer{0x1234, 0x5678}));

  clearHostTable(*host);
  supplyImports(*host);
  ASSERT_FALSE(host->callBind(map::kHostSlotTable).carry());
  EXPECT_EQ(host->hostSlot(18), (FarPointer{0x1234, host->driverSegment()}));
  EXPECT_EQ(host->driverSlot(18), (FarPointer{0x1234, 0x5678}));
}

// --- Calling convention --------------------------------------------------------------

// Harmless objects in free host memory for the entries that take pointers.
constexpr uint16_t kScratch = kSprite.seg;
constexpr FarPointer kPalette{0x0100, kScratch};  // 256 black entries
constexpr FarPointer kBuffer{0x0400, kScratch};   // room for results
constexpr FarPointer kText{0x1400, kScratch};     // an empty string

std::map<unsigned, std::vector<uint16_t>> harmlessArguments() {
  auto fp = [](FarPointer p) { return std::vector<uint16_t>{p.off, p.seg}; };
  auto cat = [](std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  using V = std::vector<uint16_t>;
  std::map<unsigned, V> a = {
      {7, {0, 0, 8, 8, 16, 16, 0, 2}},
      {8, cat({0, 0, 1, 1}, fp(kBuffer))},
      {9, cat({0, 0, 1, 1}, fp(kBuffer))},
      {10, {1, 2}},
      {11, fp(kBuffer)},
      {12, cat(cat(fp(kPalette), fp(kBuffer)), {0, 0})},
      {13, {0, 0, 1, 1, 1, 1, 0, 2}},
      {14, {}},
      {15, cat(cat({0}, fp(kSprite)), {0, 0})},
      {17, {0, 0, 10, 10, 5}},
      {18, cat(cat({0}, fp(kSprite)), {0, 0})},
      {21, {0}},
      {22, {1, 1, 5, 5, 7}},
      {23, {1, 1}},
      {26, cat({0, 0, 1, 1}, fp(kBuffer))},
      {27, {0, 0, 1, 1}},
      {28, {0, 0, 1, 1}},
      {31, {0}},
      {36, {2, 2, 9}},
      {37, {}},
      {38, cat(cat({0}, fp(kSprite)), {0, 0})},
      {39, cat(cat({0}, fp(kSprite)), {0, 0})},
      {41, {}},
      {43, cat(fp(kSprite), fp(kBuffer))},
      {44, cat({0, 0, 1, 1}, fp(kBuffer))},
      {45, {0, 0, 319, 199}},
      {46, {0, 0, 0, 0}},
      {47, {0, 0}},
      {48, cat(fp(kPalette), {0, 0})},
      {51, {1, 1}},
      {52, cat(fp(kText), {0, 0, 15, 0})},
  };
  for (unsigned s : {19u, 20u, 24u, 25u, 29u, 30u, 32u, 33u, 34u, 35u, 42u, 49u, 50u}) a[s] = {};
  return a;
}

TEST_P(Frame, EveryEntryPreservesRegistersAndLeavesDirectionClear) {
  writeEmptySprite(*host);
  const auto args = harmlessArguments();
  unsigned called = 0;
  for (unsigned slot = kImportCount; slot < kSlotCount; ++slot) {
    if (isDataSlot(slot)) continue;
    const EntryDesc* d = entryAtSlot(slot);
    ASSERT_NE(d, nullptr) << "slot " << slot;
    SCOPED_TRACE(std::string(d->name));
    auto it = args.find(slot);
    ASSERT_NE(it, args.end());
    ASSERT_EQ(it->second.size(), d->words);

    Regs in = garbageIn(*host, slot % 2 == 0);
    host->callRegs() = in;
    CallResult r = host->callSlot(slot, it->second);
    expectPreserved(in, r.regs, d->kind);
    ++called;
  }
  EXPECT_EQ(called, 44u) << "entry slots";

  Regs in = garbageIn(*host);
  host->callRegs() = in;
  CallResult q = host->call({0, host->driverSegment()}, {});
  expectPreserved(in, q.regs, ResultKind::EntryQuery);
  host->callRegs() = in;
  CallResult b = host->call({q.regs.ax, host->driverSegment()}, {map::kHostSlotTable.off, map::kHostSlotTable.seg});
  EXPECT_FALSE(b.carry());
  expectPreserved(in, b.regs, ResultKind::Carry);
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
    Regs in = garbageIn(*host);
    in.ss = 0xB000;
    in.sp = c.sp;
    host->callRegs() = in;
    CallResult r = host->callSlot(22, {10, 20, 12, 21, c.colour});  // FillRect
    expectPreserved(in, r.regs, ResultKind::None);
    EXPECT_EQ(host->getPixel(10, 20), c.colour);
    EXPECT_EQ(host->getPixel(12, 21), c.colour);
    EXPECT_EQ(host->getPixel(13, 21), 0);
  }
}

// The no-op entries take any arguments, change no register and no memory;
// ZeroQuery answers 0 in DX:AX and changes nothing else.
TEST_P(Frame, NoOpEntriesAndZeroQueryChangeNothing) {
  const std::vector<uint16_t> junk = {0xFFFF, 0x8000, 0x0001, 0x7FFF, 0x1234, 0xABCD, 0, 0x5555};
  for (unsigned slot : {19u, 20u, 24u, 25u, 29u, 30u, 32u, 33u, 34u, 35u, 42u, 50u, 49u}) {
    SCOPED_TRACE(std::string(slotName(slot)));
    Bytes expected = snapshot(*host);
    Regs in = garbageIn(*host, slot % 2 == 1);
    host->callRegs() = in;
    CallResult r = host->callSlot(slot, junk);
    if (slot == 49) {
      EXPECT_EQ(r.regs.ax, 0);
      EXPECT_EQ(r.regs.dx, 0);
      expectPreserved(in, r.regs, ResultKind::DxAx);
    } else {
      expectPreserved(in, r.regs, ResultKind::None);
    }
    expectMemory(*host, expected);
  }
}

// --- Exported tables -----------------------------------------------------------------

TEST_P(Frame, ExportedTablesAreReachedThroughTheBoundPointers) {
  const FarPointer rows = host->hostSlot(53);
  const FarPointer nibbles = host->hostSlot(40);
  EXPECT_EQ(rows.seg, host->driverSegment());
  EXPECT_EQ(nibbles.seg, host->driverSegment());
  // Constant tables live in the image; the SpriteColorTable is the last 16
  // bytes of the working space behind it.
  EXPECT_LE(rows.off + 402u, host->imageSize());
  EXPECT_LE(nibbles.off + 256u, host->imageSize());
  EXPECT_EQ(host->hostSlot(16), (FarPointer{uint16_t(host->imageSize() + 512), host->driverSegment()}));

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
      Bytes expected = snapshot(*host);
      expected[cell(word)] = 0xA5;
      host->putPixel(0, 0, 0xA5);
      expectMemory(*host, expected);
    }
    {
      SCOPED_TRACE("FillRect");
      Bytes expected = snapshot(*host);
      expected[cell(word) + 1] = 0x5A;
      host->fillRect(1, 0, 1, 0, 0x5A);
      expectMemory(*host, expected);
    }
    EXPECT_EQ(host->getPixel(2, 0), 0x40 + word) << "GetPixel";
    {
      SCOPED_TRACE("ClearPage");
      Bytes expected = snapshot(*host);
      std::fill_n(expected.begin() + cell(word), 64000, 0);
      host->clearPage();
      expectMemory(*host, expected);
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
      Bytes expected = snapshot(*host);
      expected[cell(c.evenB)] = uint8_t(0x40 + c.evenA);
      host->copyRect(0, 0, 0, 0, 1, 1, c.a, c.b);
      expectMemory(*host, expected);
    }
    {
      SCOPED_TRACE("CopyPage");
      Bytes expected = snapshot(*host);
      uint32_t src = cell(c.oddA), dst = cell(c.evenB);
      for (uint32_t i = 0; i < 64000; ++i) expected[dst + i] = expected[src + i];  // ascending
      host->copyPage(c.a, c.b);
      expectMemory(*host, expected);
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
  host->setHostSlot(1, table);
  host->setHostSlot(2, current);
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
  Bytes expected = snapshot(*host);
  expected[cell(20)] = 0x3C;
  host->putPixel(0, 0, 0x3C);
  expectMemory(*host, expected);
}

}  // namespace
}  // namespace vga13::test
