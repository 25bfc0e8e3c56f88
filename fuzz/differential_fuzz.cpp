// Fuzz target `differential`: one random world and a short sequence of calls
// (world.h) on every CPU: the native one at every instruction-set level this
// CPU has, and the emulated one running the driver file strictly (an access past
// offset FFFFh faults as on a 386). After every call the memory (apart from
// the stack zone and the driver's per-call working values), the registers,
// the DAC's port writes and the AllocBlock requests must be the same on all
// of them; any difference, and any fault of the emulated CPU, is a finding.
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
    HostOptions o;
    o.cpu = CpuKind::Real16;
    o.strict = true;
    out.rigs.push_back(new Rig(o));
    out.names.push_back("real16");
    static_cast<UnicornCpu&>(out.rigs.back()->host.cpu()).setInstructionBudget(kBudget);
    return all;
  }();
  return c;
}

// What is compared: everything but the stack zone and the driver's image,
// of which the state (clip windows, settings) and the persistent tables of
// the working space (RemapTable, SpriteColorTable) count.
std::vector<Range> compared(Host& host) {
  const uint32_t drv = linear(host.driverSegment(), 0);
  const uint32_t work = drv + host.imageSize();
  return {{0, drv},
          {drv + layout::kWorkBase, drv + layout::kMirroredDrawState},
          {work + layout::kRemapTableRel, work + layout::kRemapTableRel + 256},
          {work + layout::kSpriteColorTableRel, work + layout::kSpriteColorTableRel + 16},
          {work + layout::kWorkSize, linear(kStackSegment, 0)},
          {kFree, AddressSpace::size()}};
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
  Scenario s = Builder(in, 6).build();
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
      // Of the flags only the direction flag is part of these entries'
      // interface (the carry flag is Bind's answer alone).
      a.flags &= kFlagDirection;
      b.flags &= kFlagDirection;
      if (!(a == b)) {
        std::fprintf(stderr, "%s\n", describeRegisters(res[0].regs, res[i].regs).c_str());
        differ(s, c, i, "registers differ");
      }
      Host& host = all.rigs[i]->host;
      for (const Range& r : compared(host)) {
        const uint8_t* x = ref.mem().data();
        const uint8_t* y = host.mem().data();
        if (std::memcmp(x + r.from, y + r.from, r.to - r.from) != 0) {
          uint32_t at = r.from;
          while (x[at] == y[at]) ++at;
          std::fprintf(stderr, "linear %05X: %s %02X, %s %02X\n", at, all.name(0), x[at], all.name(i), y[at]);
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
