// A program using the installed host API: draws on both CPUs, the second
// time from the installed driver file, checks pixels and compares the pages.
// Prints OK and exits 0, or says what differs and exits 1. Its own
// machine/cpu.h lies first on its include path (own/).
#include <vga13/host.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "machine/cpu.h"

#ifndef VGA13_CONSUMER_DRIVER
#error "build with -DVGA13_CONSUMER_DRIVER=\"PREFIX/share/vga13/vga13.drv\""
#endif

namespace {

std::vector<uint8_t> draw(vga13::HostOptions options) {
  vga13::Host host(options);
  host.setCurrentPage(0);
  host.clearPage();
  host.fillRect(10, 10, 20, 15, 4);
  host.drawLine(0, 199, 319, 0, 15);
  std::span<uint8_t> page = host.pageBytes(0);
  if (host.getPixel(12, 12) != 4 || page[199 * 320] != 15 || page[319] != 15 || page[320 + 5] != 0) {
    std::printf("consumer: wrong pixels on the %s CPU\n", vga13::cpuKindName(options.cpu));
    return {};
  }
  return {page.begin(), page.end()};
}

}  // namespace

static_assert(CONSUMER_OWN_CPU_H == 1, "machine/cpu.h is not the consumer's own");

int main() {
  static_assert(VGA13_VERSION_MAJOR == 1);
  if (consumer::Cpu{}.cores != 1) return 1;
  std::vector<uint8_t> file = vga13::builtinDriverFile();
  if (file.size() < 2 || file[0] != 'M' || file[1] != 'Z') {
    std::printf("consumer: the built-in driver file is not an MZ file\n");
    return 1;
  }
  std::vector<uint8_t> native = draw({});
  vga13::HostOptions real16;
  real16.cpu = vga13::CpuKind::Real16;
  real16.driverFile = VGA13_CONSUMER_DRIVER;
  std::vector<uint8_t> emulated = draw(real16);
  if (native.empty() || emulated.empty()) return 1;
  if (native != emulated) {
    auto at = std::mismatch(native.begin(), native.end(), emulated.begin()).first - native.begin();
    std::printf("consumer: the CPUs' pages differ at byte %ld\n", static_cast<long>(at));
    return 1;
  }
  std::printf("OK vga13 %s\n", VGA13_VERSION_STRING);
  return 0;
}
