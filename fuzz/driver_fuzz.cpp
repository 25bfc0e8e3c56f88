// Fuzz target `driver`: a random world (pages, sprite records, fonts,
// strings, palettes, blocks anywhere in free memory, AllocBlock's answers)
// and a random sequence of calls through the binary interface on the native
// CPU, with or without vector extensions. After every call nothing may have
// changed outside what that call may write (world.h, mayWrite), and every
// register the entry keeps must have come back.
#include "fuzz/world.h"

using namespace vga13;
using namespace vga13::fuzz;

namespace {

Rig& rig(bool extensions) {
  auto make = [](bool ext) {
    HostOptions o;
    o.extensions = ext;
    return new Rig(o);
  };
  static Rig* with = make(true);
  static Rig* without = make(false);
  return extensions ? *with : *without;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool extensions = in.ConsumeBool();
  Scenario s = Builder(in, 24).build();
  Rig& r = rig(extensions);
  r.apply(s);
  Host& host = r.host;
  static std::vector<uint8_t> before(AddressSpace::size());
  std::memcpy(before.data(), host.mem().data(), before.size());
  for (const Call& c : s.calls) {
    std::vector<Range> allowed = mayWrite(host, c);
    const size_t allocsBefore = r.allocator.records.size();
    host.callRegs() = c.regs;
    CallResult res = host.callSlot(c.entry->slot, c.argSpan());
    grabRange(allowed, r.allocator.records, allocsBefore);
    std::string why;
    if (!registersKept(c.regs, res.regs, c.entry->kind, why)) {
      describeScenario(s);
      describeCall(c);
      std::fprintf(stderr, "%s\n", why.c_str());
      finding("a register the entry keeps changed");
    }
    if (int64_t at = changedOutside(before.data(), host.mem().data(), allowed); at >= 0) {
      describeScenario(s);
      describeCall(c);
      std::fprintf(stderr, "linear %05llX: %02X -> %02X\n", (long long)at, before[at], host.mem().data()[at]);
      for (const AllocRecord& a : r.allocator.records)
        std::fprintf(stderr, "AllocBlock(%u) gave %04X:%04X\n", a.size, a.got.seg, a.got.off);
      finding("the call wrote outside the memory it may write");
    }
    // Outside the ranges memory is as before; inside them it is now the
    // starting point of the next call.
    for (const Range& a : allowed) std::memcpy(before.data() + a.from, host.mem().data() + a.from, a.to - a.from);
  }
  return 0;
}
