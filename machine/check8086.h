// The emulated CPU's 8086 mode: every instruction checked, before it runs,
// against what an 8086 has and how it runs it.
//
// The emulator is a 386 and runs 386 code; an 8086 lacks much of it and runs
// some of the rest differently. Each instruction is decoded once (Capstone)
// and what it needs checked is cached by linear address; each time it runs,
// the checks that depend on the registers are made. Refused, naming CS:IP
// and the instruction:
// - the prefixes an 8086 lacks: operand size (66h), address size (67h), FS
//   and GS (64h, 65h);
// - every two-byte opcode (0Fh: an 8086 runs 0Fh as POP CS), the opcodes of
//   the 186 and later (60h-6Fh, C0h, C1h, C8h, C9h), the undocumented ones
//   that CPUs run differently (D6h, F1h, the /6 form of D0h-D3h), the
//   coprocessor's (D8h-DFh: an 8086 may have none), and any instruction
//   Capstone decodes as something outside the 8086's set or cannot decode;
// - MOV to CS and moves of FS or GS (8Ch, 8Eh);
// - PUSH SP (an 8086 pushes the value after the decrement, later CPUs the
//   one before);
// - at run time, a shift or rotate by CL with CL >= 32 (an 8086 shifts by
//   the whole count, later CPUs by its low five bits), an IDIV whose
//   quotient is 80h or 8000h (an 8086 raises a divide error, later CPUs give
//   the quotient), and a stack word at SS:FFFFh (an 8086 wraps it to offset
//   0, a 286 or 386 faults; the explicit memory operands are the offset
//   check's, machine/offset_check.h);
// - a REP prefix with a segment override on a string instruction (an 8086
//   interrupted in the loop resumes without the override) and a REP prefix
//   on any other instruction (an 8086 negates MUL and DIV results under it).
// PUSHF also stores flag bits 12-15 set, as an 8086 shows them: no POPF can
// clear them, and the period's CPU test takes this CPU for an 8086.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct uc_struct;

namespace vga13 {

class Check8086 {
 public:
  Check8086();  // throws CpuError when the disassembler cannot start
  ~Check8086();
  Check8086(const Check8086&) = delete;
  Check8086& operator=(const Check8086&) = delete;

  // Checks the instruction at linear address `at`, whose bytes are code[0]
  // up to code[avail - 1], against the emulator's registers and memory before
  // it runs. Returns false with a message naming the instruction, CS:IP and
  // the reason when an 8086 would not run it as the emulator is about to.
  bool check(uc_struct* uc, uint32_t at, const uint8_t* code, size_t avail, std::string& fault);

  // A call begins: nothing is left pending from the instruction before.
  void begin();
  // Forgets every decoded instruction (code was loaded or rewritten).
  void flush();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vga13
