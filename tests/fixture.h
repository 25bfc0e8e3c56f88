// Shared fixture: every conformance test runs once for each CPU the project
// has (the native one with and without vector extensions, the emulated one in
// strict mode, where an access past offset FFFFh of a segment faults as on a
// 386), against a freshly loaded and bound driver.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/frame/layout.h"
#include "host/host.h"
#include "machine/unicorn_cpu.h"

namespace vga13::test {

// A CPU, and for the native one whether the driver may use the vector
// extensions the host CPU reports: the driver's hot loops have a path for
// each, and every one of them must give the same memory.
struct CpuVariant {
  CpuKind cpu;
  bool extensions;
  const char* name;
};

inline std::vector<CpuVariant> allCpus() {
  return {{CpuKind::Native, true, "native"},
          {CpuKind::Native, false, "native_baseline"},
          {CpuKind::Real16, true, "real16"}};
}

inline std::string cpuName(const ::testing::TestParamInfo<CpuVariant>& info) { return info.param.name; }

class DriverTest : public ::testing::TestWithParam<CpuVariant> {
 protected:
  void SetUp() override { host = makeHost(true); }
  std::unique_ptr<Host> makeHost(bool bind) {
    HostOptions o;
    o.cpu = GetParam().cpu;
    o.extensions = GetParam().extensions;
    o.bind = bind;
    o.strict = true;  // the emulated CPU's; the native one has none
    auto h = std::make_unique<Host>(o);
    // The instruction budget bounds a runaway call; a time budget would fail
    // long calls (a whole segment of text) on slow builds, such as the
    // sanitizer build with strict checks.
    if (auto* emulated = dynamic_cast<UnicornCpu*>(&h->cpu())) emulated->setTimeBudget(std::chrono::microseconds(0));
    return h;
  }
  std::unique_ptr<Host> host;
};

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

// Checks all memory against a model of it, apart from what an entry may use
// as it likes: the stack below the caller's SP (in `in`) and the driver's own
// image and working space. The first differences are reported, each place
// named by `where`.
inline void expectMemoryAsModel(Host& host, const Regs& in, const std::vector<uint8_t>& expected,
                                const std::function<std::string(uint32_t)>& where) {
  const uint32_t stackFrom = linear(in.ss, 0), stackTo = linear(in.ss, in.sp);
  const uint32_t drvFrom = linear(host.driverSegment(), 0);
  const uint32_t drvTo = drvFrom + host.imageSize() + layout::kWorkSize;
  auto now = host.mem().range(0, AddressSpace::size());
  unsigned diffs = 0;
  std::string first;
  for (uint32_t a = 0; a < now.size(); ++a) {
    if ((a >= stackFrom && a < stackTo) || (a >= drvFrom && a < drvTo) || now[a] == expected[a]) continue;
    if (++diffs <= 6) {
      char buf[48];
      std::snprintf(buf, sizeof buf, ": expected %02X, found %02X", expected[a], now[a]);
      first += "\n  " + where(a) + buf;
    }
  }
  EXPECT_EQ(diffs, 0u) << "bytes differ from the model:" << first;
}

// Every register an entry keeps came back as it went in (AX and DX unless
// they carry the entry's result), and the direction flag is clear.
inline void expectRegistersKept(const Regs& in, const Regs& out, bool axIsResult, bool dxIsResult) {
  if (!axIsResult) EXPECT_EQ(out.ax, in.ax) << "AX changed";
  if (!dxIsResult) EXPECT_EQ(out.dx, in.dx) << "DX changed";
  EXPECT_EQ(out.bx, in.bx) << "BX changed";
  EXPECT_EQ(out.cx, in.cx) << "CX changed";
  EXPECT_EQ(out.si, in.si) << "SI changed";
  EXPECT_EQ(out.di, in.di) << "DI changed";
  EXPECT_EQ(out.bp, in.bp) << "BP changed";
  EXPECT_EQ(out.ds, in.ds) << "DS changed";
  EXPECT_EQ(out.es, in.es) << "ES changed";
  EXPECT_EQ(out.ss, in.ss) << "SS changed";
  EXPECT_EQ(out.sp, in.sp) << "SP changed";
  EXPECT_FALSE(out.direction()) << "direction flag left set";
}

}  // namespace vga13::test

#define VGA13_ALL_CPUS(Suite) \
  INSTANTIATE_TEST_SUITE_P(Cpus, Suite, ::testing::ValuesIn(::vga13::test::allCpus()), ::vga13::test::cpuName)
