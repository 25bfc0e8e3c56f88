// Cycle estimates for the code the emulated CPU runs: the clocks each
// executed instruction takes on an 8088 and on a 386, from the processors'
// published timing tables (docs/cycles.md has the rules and their limits).
//
// Each instruction is decoded once per linear address (Capstone) into its
// table entry; each time it runs, the parts that depend on the registers are
// added: a conditional jump taken or not (known when the next instruction
// is reached), a REP string instruction's base once and its per-element
// figure for every element, a shift by CL's per-bit clocks on the 8088, and
// on the 386 the m of a transfer of control (the components of the
// instruction it reaches).
//
// 8088: the 8086's clocks, the effective-address clocks of each memory
// operand, 2 for a segment override, and 4 for every word moved over its
// 8-bit bus (a 16-bit operand in memory, each stack word). An instruction an
// 8086 lacks has no 8088 figure: it is counted in unpriced8088() instead.
// 386: the 386's real-mode clocks, a 32-bit bus, an aligned operand.
// Neither the prefetch queue, nor wait states, nor a 386's cache or
// misaligned operands are modelled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct uc_struct;

namespace vga13 {

class CycleCount {
 public:
  CycleCount();  // throws CpuError when the disassembler cannot start
  ~CycleCount();
  CycleCount(const CycleCount&) = delete;
  CycleCount& operator=(const CycleCount&) = delete;

  // The instruction at linear address `at`, whose bytes are code[0] up to
  // code[avail - 1], is about to run (with the emulator's registers as they
  // are before it).
  void step(uc_struct* uc, uint32_t at, const uint8_t* code, size_t avail);
  // A call begins: nothing is left pending from the one before.
  void begin();
  // The call has returned: the last instruction (a transfer of control) is
  // added.
  void end();
  // Forgets every decoded instruction (code was loaded or rewritten).
  void flush();
  // Sets the totals to zero.
  void reset();

  uint64_t cycles8088() const;
  uint64_t cycles386() const;
  // Instructions run that an 8088 lacks (no figure added for them; a REP
  // string instruction counts once).
  uint64_t unpriced8088() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vga13
