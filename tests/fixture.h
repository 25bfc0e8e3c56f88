// Shared fixture: every conformance test runs once for each CPU the project
// has (the native one at every instruction-set level; the emulated one
// running the driver file as an 8086, every instruction checked, and as a
// 386 in strict mode, where an access past offset FFFFh of a segment faults;
// and the emulated one running the 16-bit build of the C++ driver, the
// cross-check), against a freshly loaded and bound driver. A level this
// machine's CPU lacks is skipped, and the test says so. Entries are called
// through the one checked call here, and memory is compared by the one
// comparer.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/frame/layout.h"
#include "driver/frame/slots.h"
#include "driver86/file.h"
#include "host/host.h"
#include "host/isa.h"
#include "machine/unicorn_cpu.h"

namespace vga13::test {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t U(int v) { return uint16_t(v); }

// A CPU, for the native one the instruction-set level the driver runs at
// (the driver's hot loops have a path for each, and every one of them must
// give the same memory), for the emulated one the processor it stands for.
struct CpuVariant {
  CpuKind cpu;
  Isa isa;
  const char* name;
  CpuModel model = CpuModel::I386;
  // The emulated CPU runs the 16-bit build of the C++ driver
  // (vga13_cpp16.drv, 386 code) instead of the driver file.
  bool cpp16 = false;
  // Whether this machine can run it: false for a level the CPU lacks.
  bool runs() const { return cpu == CpuKind::Real16 || isa <= cpuIsa(); }
};

// The bytes of the 16-bit build of the C++ driver (vga13_cpp16.drv).
inline Bytes cpp16File() {
  std::FILE* f = std::fopen(VGA13_CPP16_DRIVER, "rb");
  if (!f) throw std::runtime_error(std::string("cannot read ") + VGA13_CPP16_DRIVER);
  Bytes out;
  for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(uint8_t(c));
  std::fclose(f);
  return out;
}

inline std::vector<CpuVariant> allCpus() {
  return {{CpuKind::Native, Isa::Avx512, "native_avx512"},
          {CpuKind::Native, Isa::Avx2, "native_avx2"},
          {CpuKind::Native, Isa::Ssse3, "native_ssse3"},
          {CpuKind::Native, Isa::Sse2, "native_sse2"},
          {CpuKind::Native, Isa::Portable, "native_portable"},
          {CpuKind::Real16, Isa::Portable, "real16"},
          {CpuKind::Real16, Isa::Portable, "real16_8086", CpuModel::I8086},
          {CpuKind::Real16, Isa::Portable, "cpp16", CpuModel::I386, true}};
}

// The variants this machine can run.
inline std::vector<CpuVariant> runnableCpus() {
  std::vector<CpuVariant> out;
  for (const CpuVariant& v : allCpus())
    if (v.runs()) out.push_back(v);
  return out;
}

inline std::string cpuName(const ::testing::TestParamInfo<CpuVariant>& info) { return info.param.name; }

// Registers filled with values no entry should keep or depend on.
inline Regs garbageRegs(const Regs& base) {
  Regs r = base;
  r.ax = 0x1357;
  r.bx = 0x2468;
  r.cx = 0x9ABC;
  r.dx = 0xDEF0;
  r.si = 0x0F1E;
  r.di = 0x2D3C;
  r.bp = 0x4B5A;
  r.ds = 0x6978;
  r.es = 0x8796;
  return r;
}

// --- The call ------------------------------------------------------------------

// Whether a register carries the result of an entry of this kind.
inline bool carriesResult(ResultKind kind, uint16_t Regs::*reg) {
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

// Every register but the result registers of the kind came back as it went in
// (CS:IP and SS:SP included: the entry returned to its caller with the stack
// balanced), and the direction flag is clear.
inline void expectRegistersKept(const Regs& in, const Regs& out, ResultKind kind) {
  struct Field {
    const char* name;
    uint16_t Regs::*reg;
  };
  static constexpr Field kFields[] = {
      {"AX", &Regs::ax}, {"BX", &Regs::bx}, {"CX", &Regs::cx}, {"DX", &Regs::dx}, {"SI", &Regs::si},
      {"DI", &Regs::di}, {"BP", &Regs::bp}, {"DS", &Regs::ds}, {"ES", &Regs::es}, {"SS", &Regs::ss},
      {"SP", &Regs::sp}, {"CS", &Regs::cs}, {"IP", &Regs::ip},
  };
  for (const Field& f : kFields)
    if (!carriesResult(kind, f.reg)) EXPECT_EQ(out.*f.reg, in.*f.reg) << f.name << " changed";
  EXPECT_FALSE(out.direction()) << "direction flag left set";
}

// Whether the slot holds a far entry (not an import nor a table).
constexpr bool isEntry(Slot s) {
  switch (s) {
#define VGA13_ENTRY_CASE(slot, name, ...) case Slot::name:
    VGA13_SLOT_ENTRIES(VGA13_ENTRY_CASE)
#undef VGA13_ENTRY_CASE
    return true;
    default: return false;
  }
}

// Calls the entry in `slot` through the host's slot table, starting from the
// registers `in`, and checks the calling convention: the argument count
// against argWords(slot) (a mismatch, or a slot that holds no entry, fails
// the test and makes no call) and every register the entry keeps by its
// resultKind(slot). Answers the registers after the call, where the result is.
inline CallResult callChecked(Host& host, const Regs& in, Slot slot, std::span<const uint16_t> args) {
  if (!isEntry(slot)) {
    ADD_FAILURE() << "slot " << slotIndex(slot) << " holds no entry";
    return {in};
  }
  if (args.size() != argWords(slot)) {
    ADD_FAILURE() << "slot " << slotIndex(slot) << " takes " << argWords(slot) << " argument words, given "
                  << args.size();
    return {in};
  }
  host.callRegs() = in;
  CallResult r = host.callSlot(slotIndex(slot), args);
  expectRegistersKept(in, r.regs, resultKind(slot));
  return r;
}

// --- Memory --------------------------------------------------------------------

// What the tests compare: every byte of the address space and the DAC's
// 768 colour bytes. Indexing reaches the address space by linear address.
struct MachineState {
  Bytes mem;
  std::array<uint8_t, 768> dac{};
  uint8_t& operator[](uint32_t a) { return mem[a]; }
  uint8_t operator[](uint32_t a) const { return mem[a]; }
  friend bool operator==(const MachineState&, const MachineState&) = default;
};

inline MachineState snapshot(Host& host) {
  auto all = host.mem().range(0, AddressSpace::size());
  return {Bytes(all.begin(), all.end()), host.dac().state()};
}

// Linear addresses from..to (exclusive) that a comparison leaves out.
struct LinearRange {
  uint32_t from, to;
};

inline bool inRanges(uint32_t a, const std::vector<LinearRange>& ranges) {
  for (const LinearRange& r : ranges)
    if (a >= r.from && a < r.to) return true;
  return false;
}

// What an entry may use as it likes: the stack below the caller's SP (in
// `in`) and the driver's own image and working space.
inline std::vector<LinearRange> callScratch(Host& host, const Regs& in) {
  const uint32_t drv = linear(host.driverSegment(), 0);
  return {{linear(in.ss, 0), linear(in.ss, in.sp)}, {drv, drv + host.imageSize() + layout::kWorkSize}};
}

// Names a linear address for a message, such as "word 2 (16, 3)"; empty for
// none beyond the address itself.
using Describe = std::function<std::string(uint32_t)>;

// Compares memory and DAC with `expected`, apart from the ranges in `skip`.
// The message counts the differing bytes and names the first ones by linear
// address (and `where`), with the bytes expected and found.
inline ::testing::AssertionResult sameMachine(const MachineState& expected, std::span<const uint8_t> mem,
                                              const std::array<uint8_t, 768>& dac,
                                              const std::vector<LinearRange>& skip = {}, const Describe& where = {}) {
  constexpr unsigned kShown = 6;
  unsigned diffs = 0;
  std::string shown;
  auto note = [&](const std::string& place, uint8_t want, uint8_t got) {
    if (++diffs > kShown) return;
    char buf[48];
    std::snprintf(buf, sizeof buf, ": expected %02X, found %02X", want, got);
    shown += "\n  " + place + buf;
  };
  if (mem.size() != expected.mem.size())
    return ::testing::AssertionFailure() << "address spaces of " << expected.mem.size() << " and " << mem.size()
                                         << " bytes";
  // The usual answer, at memcmp's speed.
  if (std::memcmp(mem.data(), expected.mem.data(), mem.size()) == 0 && dac == expected.dac)
    return ::testing::AssertionSuccess();
  for (uint32_t a = 0; a < mem.size(); ++a) {
    if (mem[a] == expected.mem[a] || inRanges(a, skip)) continue;
    char buf[24];
    std::snprintf(buf, sizeof buf, "linear %05X", a);
    std::string place = buf;
    if (where)
      if (std::string d = where(a); !d.empty()) place += " (" + d + ")";
    note(place, expected.mem[a], mem[a]);
  }
  for (unsigned i = 0; i < dac.size(); ++i)
    if (dac[i] != expected.dac[i])
      note("DAC colour " + std::to_string(i / 3) + " " + "RGB"[i % 3], expected.dac[i], dac[i]);
  if (diffs == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << diffs << " bytes differ:" << shown << (diffs > kShown ? "\n  ..." : "");
}

inline ::testing::AssertionResult sameMachine(const MachineState& expected, Host& host,
                                              const std::vector<LinearRange>& skip = {}, const Describe& where = {}) {
  return sameMachine(expected, host.mem().range(0, AddressSpace::size()), host.dac().state(), skip, where);
}

inline ::testing::AssertionResult sameMachine(const MachineState& expected, const MachineState& found,
                                              const std::vector<LinearRange>& skip = {}, const Describe& where = {}) {
  return sameMachine(expected, found.mem, found.dac, skip, where);
}

// --- The fixture -----------------------------------------------------------------

class DriverTest : public ::testing::TestWithParam<CpuVariant> {
 protected:
  void SetUp() override {
    if (!GetParam().runs()) GTEST_SKIP() << "this CPU lacks the " << isaName(GetParam().isa) << " level";
    useHost(makeHost(true));
  }
  std::unique_ptr<Host> makeHost(bool bind) {
    HostOptions o;
    o.cpu = GetParam().cpu;
    o.isa = GetParam().isa;
    o.bind = bind;
    o.strict = true;  // the emulated CPU's; the native one has none
    o.model = GetParam().model;
    if (GetParam().cpp16) o.driverFile = VGA13_CPP16_DRIVER;
    auto h = std::make_unique<Host>(o);
    // The instruction budget bounds a runaway call; a time budget would fail
    // long calls (a whole segment of text) on slow builds, such as the
    // sanitizer build with strict checks.
    if (auto* emulated = dynamic_cast<UnicornCpu*>(&h->cpu())) emulated->setTimeBudget(std::chrono::microseconds(0));
    return h;
  }
  // Makes h the host the tests call, with garbage in the call registers.
  void useHost(std::unique_ptr<Host> h) {
    host = std::move(h);
    in_ = garbageRegs(host->callRegs());
  }

  // Calls the entry in slot S with the registers in_, checking the argument
  // count at compile time: call<Slot::FillRect>({x1, y1, x2, y2, colour}).
  template <Slot S, size_t N>
  CallResult call(const uint16_t (&args)[N]) {
    static_assert(isEntry(S), "this slot holds no entry");
    static_assert(N == argWords(S), "wrong number of argument words for this slot");
    return callChecked(*host, in_, S, args);
  }
  template <Slot S>
  CallResult call() {
    static_assert(isEntry(S), "this slot holds no entry");
    static_assert(argWords(S) == 0, "this slot takes argument words");
    return callChecked(*host, in_, S, {});
  }
  // The same for a slot known only at run time; a wrong count fails the test.
  CallResult call(Slot slot, std::initializer_list<uint16_t> args) {
    return callChecked(*host, in_, slot, std::span<const uint16_t>(args.begin(), args.size()));
  }
  CallResult call(Slot slot, std::span<const uint16_t> args) { return callChecked(*host, in_, slot, args); }

  MachineState snapshot() { return test::snapshot(*host); }
  // All of memory and the DAC must equal `expected`, apart from what an entry
  // may use as it likes (callScratch of in_).
  void expectMemory(const MachineState& expected) {
    EXPECT_TRUE(sameMachine(expected, *host, callScratch(*host, in_), [this](uint32_t a) { return describe(a); }));
  }
  // A name for an address in the messages of expectMemory.
  virtual std::string describe(uint32_t) const { return {}; }

  std::unique_ptr<Host> host;
  Regs in_;  // the registers every checked call starts from
};

}  // namespace vga13::test

#define VGA13_ALL_CPUS(Suite) \
  INSTANTIATE_TEST_SUITE_P(Cpus, Suite, ::testing::ValuesIn(::vga13::test::allCpus()), ::vga13::test::cpuName)
