// The emulated CPU: runs the 16-bit driver's real code on an x86 emulator
// in real mode, over the same address space.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "machine/address_space.h"
#include "machine/cpu.h"

namespace vga13 {

class UnicornCpu : public Cpu {
 public:
  // returnAddress is where far calls made by farCall() return to; nothing
  // may be executed there.
  UnicornCpu(AddressSpace& mem, HostRoutines& routines, PortSink& ports, FarPointer returnAddress);
  ~UnicornCpu() override;
  const char* name() const override { return "real16"; }
  void driverLoaded(uint16_t segment) override;
  // Also refuses, with a CpuError and before running anything, a call whose
  // return address would straddle the end of the stack segment (SP 1..3 at
  // the call): the emulator's far return does not wrap there.
  void farCall(Regs& regs, uint16_t seg, uint16_t off) override;

  // Drops every translated block, so that code the host rewrites is seen.
  void flushCode();
  // What each call may take before it counts as hung and stops with a
  // CpuError naming the limit: instructions executed (200 million by
  // default, which a runaway takes 15-60 s to reach) and time (5 s by
  // default, watched by a thread of the CPU's own). 0: no limit.
  void setInstructionBudget(uint64_t n) { budget_ = n; }
  void setTimeBudget(std::chrono::microseconds t) { timeBudget_ = t; }
  // Counts the instructions of the following calls (slows them down).
  void setCounting(bool on);
  uint64_t instructionsCounted() const { return counted_; }
  // Estimates the clocks the following calls would take on an 8088 and on a
  // 386, from each executed instruction's documented timing
  // (machine/cycles.h; slows them down). Off by default; turning it on sets
  // the totals to zero, turning it off keeps them. cycles8088() leaves out the instructions an 8086
  // lacks, which unpriced8088() counts.
  void setCycleCounting(bool on);
  uint64_t cycles8088() const;
  uint64_t cycles386() const;
  uint64_t unpriced8088() const;
  // Strict mode: every memory access of the code run is checked as a 386
  // checks it in real mode; one that passes offset FFFFh of its segment
  // stops the call with a CpuError naming CS:IP, the instruction and the
  // offset (machine/offset_check.h). Slows the CPU down.
  void setStrict(bool on);
  // The processor the CPU stands for. As an 8086 every instruction is
  // checked before it runs (machine/check8086.h), the offset check of the
  // strict mode included whether strict or not, and one an 8086 lacks or runs
  // differently stops the call with a CpuError naming CS:IP, the instruction
  // and the reason. Slows the CPU down as the strict mode does.
  void setModel(CpuModel model);
  CpuModel model() const;

  // The emulator (Unicorn 2.0.1) translates code into a 1 GiB buffer; when
  // that buffer fills for the first time it starts over without dropping
  // the blocks it holds, and the next write to translated code crashes the
  // process. Code that keeps rewriting itself (a runaway into low memory
  // does) fills it within seconds. A block takes at most about 150 KiB
  // there (64 KiB of code, its slow paths and its search data), so an
  // instance is used for at most kTranslationLimit translations, under
  // 600 MiB: a call that reaches the limit stops with a CpuError, and a call
  // starts on a fresh instance once kRenewAfter have been made. Calls of the
  // driver make at most about 80 translations each. (Dropping translated
  // code before each call does not avoid the crash: every call would then
  // translate its code again and fill the buffer sooner.)
  static constexpr uint64_t kTranslationLimit = 4096;
  static constexpr uint64_t kRenewAfter = 1024;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  uint64_t budget_ = 200'000'000;
  std::chrono::microseconds timeBudget_ = std::chrono::seconds(5);
  uint64_t counted_ = 0;
};

}  // namespace vga13
