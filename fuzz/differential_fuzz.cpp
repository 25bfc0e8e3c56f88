// Fuzz target `differential`: one random world and a short sequence of calls
// (world.h) on every CPU: the native one at every instruction-set level this
// CPU has, the emulated one running the driver file as an 8086 (its 8086
// paths, every instruction checked) and as a 386 in strict mode, where an
// access past offset FFFFh faults (its 386 paths), and the emulated one
// running the 16-bit build of the C++ driver (vga13_cpp16.drv, the
// cross-check) in strict mode. After every call the memory (apart from
// the stack zone and the driver's per-call working values), the registers,
// the DAC's port writes and the AllocBlock requests must be the same on all
// of them; any difference, and any fault of the emulated CPU, is a finding.
// The two files' images differ in size, so each one's working space, and a
// pointer into it, is compared relative to its own image's end.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/world.h"
#include "host/isa.h"
#include "machine/unicorn_cpu.h"

using namespace vga13;
using namespace vga13::fuzz;

namespace {

// The emulated CPU's budget per call, which keeps an input to a fraction of
// a second (strict emulation takes about 0.1 us an instruction): enough for
// ClearPage (32,142 instructions), a few lines of text or a mid-sized grab;
// a call over it ends the input uncompared. BuildShadeTable (2.2 million)
// stays out: the driver target covers it.
constexpr uint64_t kBudget = 200'000;

// The native CPU at the best level first (the reference), down to the
// portable level, then the emulated CPU.
struct Cpus {
  std::vector<Rig*> rigs;
  std::vector<std::string> names;
  const char* name(size_t i) const { return names[i].c_str(); }
};

// Made once and never destroyed, so that the exit's leak check still finds
// the rigs through it.
Cpus& cpus() {
  static Cpus& c = *[] {
    auto* all = new Cpus;
    Cpus& out = *all;
    for (int l = int(cpuIsa()); l >= int(Isa::Portable); --l) {
      HostOptions o;
      o.isa = Isa(l);
      out.rigs.push_back(new Rig(o));
      out.names.push_back(std::string("native_") + isaName(o.isa));
    }
    auto emulated = [&out](const char* name, CpuModel model, const char* file) {
      HostOptions o;
      o.cpu = CpuKind::Real16;
      o.strict = true;
      o.model = model;
      if (file) o.driverFile = file;
      out.rigs.push_back(new Rig(o));
      out.names.push_back(name);
      static_cast<UnicornCpu&>(out.rigs.back()->host.cpu()).setInstructionBudget(kBudget);
    };
    emulated("real16", CpuModel::I386, nullptr);
    emulated("real16_8086", CpuModel::I8086, nullptr);
    emulated("cpp16", CpuModel::I386, VGA13_CPP16_DRIVER);
    return all;
  }();
  return c;
}

// What is compared: everything but the stack zone, the host's slot table
// (which holds each driver's own entry offsets) and the driver's image, of
// which the shared state (clip windows, settings: the words each image
// keeps of its own size and entry offsets aside) and the persistent tables of the
// working space (RemapTable, SpriteColorTable) count. Each range lies
// at `ref` in the reference's memory and at `at` in the other's.
struct Compared {
  uint32_t ref, at, size;
};
std::vector<Compared> compared(Host& ref, Host& host) {
  const uint32_t drv = linear(host.driverSegment(), 0);
  const uint32_t refWork = linear(ref.driverSegment(), 0) + ref.imageSize();
  const uint32_t work = drv + host.imageSize();
  const uint32_t beyond = std::max(refWork, work) + layout::kWorkSize;
  const uint32_t stack = linear(kStackSegment, 0);
  auto same = [](uint32_t from, uint32_t to) { return Compared{from, from, to - from}; };
  const uint32_t slots = map::kHostSlotTable.linear();
  return {same(0, slots),
          same(slots + 4 * layout::kSlots, drv),
          same(drv + layout::kLineClip, drv + layout::kBindOffset),
          {refWork + layout::kRemapTableRel, work + layout::kRemapTableRel, 256},
          {refWork + layout::kSpriteColorTableRel, work + layout::kSpriteColorTableRel, 16},
          same(beyond, stack),
          same(kFree, AddressSpace::size())};
}

[[noreturn]] void differ(const Scenario& s, const Call& c, size_t cpu, const char* what) {
  describeScenario(s);
  std::fprintf(stderr, "calls:\n");
  for (const Call& each : s.calls) {
    describeCall(each);
    if (&each == &c) break;
  }
  for (size_t i : {size_t(0), cpu})
    for (const AllocRecord& a : cpus().rigs[i]->allocator.records)
      std::fprintf(stderr, "%s: AllocBlock(%u, %u, %u) DS %04X gave %04X:%04X\n", cpus().name(i), a.size, a.second,
                   a.third, a.ds, a.got.seg, a.got.off);
  std::fprintf(stderr, "%s differs from %s\n", cpus().name(cpu), cpus().name(0));
  finding(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Scenario s = Builder(in, 6, true).build();
  // BuildShadeTable costs the emulated CPU over two million instructions;
  // the driver target covers it.
  std::erase_if(s.calls, [](const Call& c) { return c.entry->slot == 12; });
  Cpus& all = cpus();
  // The last input's calls were not held to what they may write: all of
  // memory goes back.
  for (Rig* r : all.rigs) {
    r->forget();
    r->apply(s);
  }
  for (const Call& c : s.calls) {
    std::vector<CallResult> res(all.rigs.size());
    for (size_t i = 0; i < all.rigs.size(); ++i) {
      Host& host = all.rigs[i]->host;
      host.callRegs() = c.regs;
      try {
        res[i] = host.callSlot(c.entry->slot, c.argSpan());
      } catch (const CpuError& e) {
        if (std::strstr(e.what(), "did not return within")) return 0;  // over the budget: not comparable
        describeScenario(s);
        describeCall(c);
        std::fprintf(stderr, "%s: %s\n", all.name(i), e.what());
        finding("the CPU stopped");
      }
    }
    Host& ref = all.rigs[0]->host;
    const bool axClobbered = c.entry->kind == ResultKind::AxClobbered;
    for (size_t i = 1; i < all.rigs.size(); ++i) {
      Regs a = res[0].regs, b = res[i].regs;
      if (axClobbered) a.ax = b.ax = 0;
      Host& host = all.rigs[i]->host;
      // A pointer into the driver's working space lies behind each one's image.
      if (c.entry->kind == ResultKind::DxAx && a.dx == ref.driverSegment() && b.dx == host.driverSegment()) {
        a.ax = uint16_t(a.ax - ref.imageSize());
        b.ax = uint16_t(b.ax - host.imageSize());
      }
      // Of the flags only the direction flag is part of these entries'
      // interface (the carry flag is Bind's answer alone).
      a.flags &= kFlagDirection;
      b.flags &= kFlagDirection;
      if (!(a == b)) {
        std::fprintf(stderr, "%s\n", describeRegisters(res[0].regs, res[i].regs).c_str());
        differ(s, c, i, "registers differ");
      }
      for (const Compared& r : compared(ref, host)) {
        const uint8_t* x = ref.mem().data() + r.ref;
        const uint8_t* y = host.mem().data() + r.at;
        if (std::memcmp(x, y, r.size) != 0) {
          uint32_t k = 0;
          while (x[k] == y[k]) ++k;
          std::fprintf(stderr, "linear %05X: %s %02X, linear %05X: %s %02X\n", r.ref + k, all.name(0), x[k], r.at + k,
                       all.name(i), y[k]);
          differ(s, c, i, "memory differs");
        }
      }
      if (host.dac().log() != all.rigs[0]->host.dac().log()) differ(s, c, i, "DAC writes differ");
      if (all.rigs[i]->allocator.records != all.rigs[0]->allocator.records)
        differ(s, c, i, "AllocBlock requests differ");
    }
  }
  return 0;
}
