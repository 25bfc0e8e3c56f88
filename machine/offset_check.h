// The emulated CPU's strict mode: the 386's real-mode offset rule, checked
// before each instruction runs.
//
// In real mode a 386 faults (#GP, #SS for SS-based accesses) when a memory
// access passes offset FFFFh of its segment: the effective offset (16 bits
// wide under 16-bit addressing, 32 bits under 32-bit addressing) plus the
// access size minus 1 must not exceed FFFFh. The emulator does not check this,
// so the strict mode does it here: each instruction is decoded once (Capstone)
// and its memory operands cached by linear address; each time it runs, the
// registers its operands name are read and the offsets computed.
//
// Checked: every explicit memory operand at its own size (far pointers and
// far indirect jumps and calls at 4 or 6 bytes), xlat, and the string
// instructions over every element they will touch: the whole count of
// rep movs/stos/lods/ins/outs, the current element of a conditional
// repe/repne cmps/scas (the emulator runs the code hook once per element, and
// a test holds it to that). Not checked: lea and nop (no access), the stack
// accesses of push, pop, call, ret, enter, leave, pusha, popa, int and iret
// (through SP, which wraps in real mode), and instruction fetch. Instructions
// whose extent this check does not model (bt, bts, btr and btc on memory with
// a register bit offset; the x87 and SSE state saves and loads) are refused
// as faults; the driver uses none of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct uc_struct;

namespace vga13 {

class OffsetCheck {
 public:
  OffsetCheck();  // throws CpuError when the disassembler cannot start
  ~OffsetCheck();
  OffsetCheck(const OffsetCheck&) = delete;
  OffsetCheck& operator=(const OffsetCheck&) = delete;

  // Checks the instruction at linear address `at`, whose bytes are code[0]
  // up to code[avail - 1], against the emulator's registers before it runs.
  // Returns false with a message naming CS:IP, the instruction, the segment
  // register and the offset when an access passes FFFFh.
  bool check(uc_struct* uc, uint32_t at, const uint8_t* code, size_t avail, std::string& fault);

  // Forgets every decoded instruction (code was loaded or rewritten).
  void flush();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vga13
