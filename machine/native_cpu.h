// The native CPU: performs far calls into the host build of the driver by
// dispatching the called offset to the driver's C++ entry bound there.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <span>

#include "driver/frame/isa.h"
#include "machine/address_space.h"
#include "machine/cpu.h"

namespace vga13 {
namespace drv {
struct RunCache;  // driver/sprites/run_cache.h
}

class NativeCpu final : public Cpu {
 public:
  NativeCpu(AddressSpace& mem, HostRoutines& routines, PortSink& ports);
  // The instruction-set level the driver's hot loops may use; the caller has
  // checked that this CPU has it (host/isa.h). Portable until set.
  void useIsa(Isa level) { isa_ = level; }
  // The cache of decoded RunSprite records the driver may use above the
  // portable level (driver/sprites/run_cache.h); its owner keeps it alive.
  void useRunCache(drv::RunCache* cache) { runCache_ = cache; }
  const char* name() const override { return "native"; }
  // Reads the entry offsets from the freshly loaded image: EntryQuery at 0,
  // Bind where the image says, slot i's entry at the offset in slot i.
  void driverLoaded(uint16_t segment) override;
  void farCall(Regs& regs, uint16_t seg, uint16_t off) override { call(regs, seg, off, {}); }
  // The entry takes its argument words from args: a read back from the
  // stack just written would wait for the stores to land.
  void farCall(Regs& regs, uint16_t seg, uint16_t off, std::span<const uint16_t> args) override {
    call(regs, seg, off, args);
  }

  // Bridges for the driver's hooks. The driver is built without exceptions,
  // so none may leave these: the first one thrown under them (by a host
  // routine, the port sink or a failed far call) is kept, the driver gets a
  // null answer and finishes its call, and farCall rethrows it then.
  static void portOut(void* self, uint16_t port, uint8_t value);
  static uint32_t driverFarCall(void* self, uint16_t seg, uint16_t off, const uint16_t* args, unsigned count,
                                uint16_t ds);

 private:
  void call(Regs& regs, uint16_t seg, uint16_t off, std::span<const uint16_t> pushed);

  AddressSpace& mem_;
  HostRoutines& routines_;
  PortSink& ports_;
  uint16_t driverSeg_ = 0;
  bool loaded_ = false;
  // Entry index (into the entry list) for each offset of the driver's
  // segment; 0xFF where there is none.
  std::array<uint8_t, 0x10000> dispatch_{};
  Regs* current_ = nullptr;     // the registers of the call under way
  std::exception_ptr pending_;  // thrown under a bridge, rethrown when the entry returns
  unsigned depth_ = 0;
  Isa isa_ = Isa::Portable;
  drv::RunCache* runCache_ = nullptr;
};

}  // namespace vga13
