// The CPU interface: one far call under the driver's calling convention.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/address_space.h"

namespace vga13 {

constexpr uint16_t kFlagCarry = 0x0001;
constexpr uint16_t kFlagDirection = 0x0400;

struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, sp = 0;
  uint16_t ds = 0, es = 0, ss = 0, cs = 0, ip = 0, fs = 0, gs = 0;
  uint16_t flags = 0x0002;
  bool carry() const { return flags & kFlagCarry; }
  bool direction() const { return flags & kFlagDirection; }
  friend bool operator==(const Regs&, const Regs&) = default;
};

// The processor an emulated CPU stands for. I386: the emulator's own, a 386
// (its strict mode adds the 386's real-mode offset limit). I8086: every
// instruction an 8086 lacks or runs differently is refused, and the flags
// read as an 8086's (machine/check8086.h).
enum class CpuModel : uint8_t { I386, I8086 };

struct CpuError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Routines of the host that driver code may far-call (AllocBlock, the spare
// host slots). A routine reads its arguments at SS:SP+4 and answers in the
// registers. It may far-call the driver itself, and what it throws reaches
// the caller of the outermost far call on either CPU.
class HostRoutines {
 public:
  using Routine = std::function<void(Regs&)>;
  HostRoutines() = default;
  HostRoutines(const HostRoutines&) = delete;
  HostRoutines& operator=(const HostRoutines&) = delete;
  // The routine runs with the registers of the call that reached it, SS:SP
  // at its far return address; running() gives them while it runs.
  void add(FarPointer at, Routine r) {
    routines_[at.linear()] = [this, r = std::move(r)](Regs& regs) {
      running_.push_back(&regs);
      struct Pop {
        std::vector<const Regs*>& v;
        ~Pop() { v.pop_back(); }
      } pop{running_};
      r(regs);
    };
  }
  // The registers of the innermost routine under way, or null.
  const Regs* running() const { return running_.empty() ? nullptr : running_.back(); }
  const Routine* find(uint16_t seg, uint16_t off) const {
    auto it = routines_.find(linear(seg, off));
    return it == routines_.end() ? nullptr : &it->second;
  }
  const std::map<uint32_t, Routine>& all() const { return routines_; }

 private:
  std::map<uint32_t, Routine> routines_;
  std::vector<const Regs*> running_;
};

// Receives the driver's port writes (the VGA DAC).
class PortSink {
 public:
  virtual ~PortSink() = default;
  virtual void out(uint16_t port, uint8_t value) = 0;
};

class Cpu {
 public:
  virtual ~Cpu() = default;
  virtual const char* name() const = 0;

  // Tells the CPU that a driver image now lies at offset 0 of this segment.
  virtual void driverLoaded(uint16_t segment) = 0;

  // Far-calls seg:off. The caller has pushed the argument words at
  // regs.ss:regs.sp (first argument lowest); the CPU pushes the far return
  // address, runs the callee to its far return, and leaves in regs what the
  // callee left, with SP back at the arguments for the caller to remove.
  // Throws CpuError when the call cannot be completed, and rethrows what a
  // host routine threw.
  virtual void farCall(Regs& regs, uint16_t seg, uint16_t off) = 0;
  // Far-calls seg:off as above, the words pushed at regs.ss:regs.sp given
  // here too (first argument first): a CPU may take them from here rather
  // than read them back from the stack, and any word an entry takes beyond
  // them from the stack above them.
  virtual void farCall(Regs& regs, uint16_t seg, uint16_t off, std::span<const uint16_t> args) {
    (void)args;
    farCall(regs, seg, off);
  }
};

}  // namespace vga13
