// Shared fixture: every conformance test runs once for each CPU the project
// has, against a freshly loaded and bound driver.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace vga13::test {

inline std::vector<CpuKind> allCpus() { return {CpuKind::Native, CpuKind::Real16}; }

inline std::string cpuName(const ::testing::TestParamInfo<CpuKind>& info) {
  return cpuKindName(info.param);
}

class DriverTest : public ::testing::TestWithParam<CpuKind> {
 protected:
  void SetUp() override { host = makeHost(true); }
  std::unique_ptr<Host> makeHost(bool bind) {
    HostOptions o;
    o.cpu = GetParam();
    o.bind = bind;
    return std::make_unique<Host>(o);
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

}  // namespace vga13::test

#define VGA13_ALL_CPUS(Suite) \
  INSTANTIATE_TEST_SUITE_P(Cpus, Suite, ::testing::ValuesIn(::vga13::test::allCpus()), \
                           ::vga13::test::cpuName)
