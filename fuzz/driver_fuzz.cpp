// Fuzz target `driver`: a random world (pages, sprite records, fonts,
// strings, palettes, blocks anywhere in free memory, AllocBlock's answers)
// and a random sequence of calls through the binary interface on the native
// CPU, with or without vector extensions. After every call nothing may have
// changed outside what that call may write (world.h, mayWrite; compared
// block by block, memory_watch.h), and every register the entry keeps must
// have come back.
#include "fuzz/world.h"

using namespace vga13;
using namespace vga13::fuzz;

namespace {

// A rig and what its memory should hold.
struct Watched {
  explicit Watched(HostOptions o) : rig(o), watch(rig.host.mem().data()) {}
  Rig rig;
  MemoryWatch watch;
};

Watched& watched(bool extensions) {
  auto make = [](bool ext) {
    HostOptions o;
    o.extensions = ext;
    return new Watched(o);
  };
  static Watched* with = make(true);
  static Watched* without = make(false);
  return extensions ? *with : *without;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool extensions = in.ConsumeBool();
  Scenario s = Builder(in, 24).build();
  Watched& w = watched(extensions);
  Rig& r = w.rig;
  Host& host = r.host;
  const uint8_t* mem = host.mem().data();
  // Memory is as the watch expects it but in the blocks apply writes.
  w.watch.adopt(mem, r.apply(s));
  for (const Call& c : s.calls) {
    std::vector<Range> allowed = mayWrite(host, c);
    const size_t allocsBefore = r.allocator.records.size();
    host.callRegs() = c.regs;
    CallResult res = host.callSlot(c.entry->slot, c.argSpan());
    grabRange(allowed, r.allocator.records, allocsBefore);
    if (!registersKept(c.regs, res.regs, c.entry->kind)) {
      describeScenario(s);
      describeCall(c);
      std::fprintf(stderr, "%s\n", describeRegisters(c.regs, res.regs).c_str());
      finding("a register the entry keeps changed");
    }
    // Outside the ranges memory is as before; inside them it is now the
    // starting point of the next call.
    if (int64_t at = w.watch.check(mem, std::move(allowed)); at >= 0) {
      describeScenario(s);
      describeCall(c);
      std::fprintf(stderr, "linear %05llX: %02X -> %02X\n", (long long)at, w.watch.expected(uint32_t(at)), mem[at]);
      for (const AllocRecord& a : r.allocator.records)
        std::fprintf(stderr, "AllocBlock(%u) gave %04X:%04X\n", a.size, a.got.seg, a.got.off);
      finding("the call wrote outside the memory it may write");
    }
    r.changed(w.watch.changed());
  }
  return 0;
}
