// Built only with the emulated CPU (VGA13_NO_EMULATED_CPU leaves it out).
#ifndef VGA13_NO_EMULATED_CPU
#include "machine/check8086.h"

#include <capstone/capstone.h>
#include <unicorn/unicorn.h>

#include <cstdio>
#include <vector>

#include "machine/address_space.h"
#include "machine/cpu.h"
#include "machine/decoded_index.h"

namespace vga13 {
namespace {

std::string hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

// The instructions of the 8086 as Capstone names them (its string forms,
// with or without REP, included).
bool in8086Set(unsigned id) {
  switch (id) {
    case X86_INS_AAA:
    case X86_INS_AAD:
    case X86_INS_AAM:
    case X86_INS_AAS:
    case X86_INS_ADC:
    case X86_INS_ADD:
    case X86_INS_AND:
    case X86_INS_CALL:
    case X86_INS_LCALL:
    case X86_INS_CBW:
    case X86_INS_CLC:
    case X86_INS_CLD:
    case X86_INS_CLI:
    case X86_INS_CMC:
    case X86_INS_CMP:
    case X86_INS_CMPSB:
    case X86_INS_CMPSW:
    case X86_INS_CWD:
    case X86_INS_DAA:
    case X86_INS_DAS:
    case X86_INS_DEC:
    case X86_INS_DIV:
    case X86_INS_HLT:
    case X86_INS_IDIV:
    case X86_INS_IMUL:
    case X86_INS_IN:
    case X86_INS_INC:
    case X86_INS_INT:
    case X86_INS_INT3:
    case X86_INS_INTO:
    case X86_INS_IRET:
    case X86_INS_JAE:
    case X86_INS_JA:
    case X86_INS_JBE:
    case X86_INS_JB:
    case X86_INS_JCXZ:
    case X86_INS_JE:
    case X86_INS_JGE:
    case X86_INS_JG:
    case X86_INS_JLE:
    case X86_INS_JL:
    case X86_INS_JMP:
    case X86_INS_LJMP:
    case X86_INS_JNE:
    case X86_INS_JNO:
    case X86_INS_JNP:
    case X86_INS_JNS:
    case X86_INS_JO:
    case X86_INS_JP:
    case X86_INS_JS:
    case X86_INS_LAHF:
    case X86_INS_LDS:
    case X86_INS_LEA:
    case X86_INS_LES:
    case X86_INS_LODSB:
    case X86_INS_LODSW:
    case X86_INS_LOOP:
    case X86_INS_LOOPE:
    case X86_INS_LOOPNE:
    case X86_INS_MOV:
    case X86_INS_MOVSB:
    case X86_INS_MOVSW:
    case X86_INS_MUL:
    case X86_INS_NEG:
    case X86_INS_NOP:
    case X86_INS_NOT:
    case X86_INS_OR:
    case X86_INS_OUT:
    case X86_INS_POP:
    case X86_INS_POPF:
    case X86_INS_PUSH:
    case X86_INS_PUSHF:
    case X86_INS_RCL:
    case X86_INS_RCR:
    case X86_INS_RET:
    case X86_INS_RETF:
    case X86_INS_ROL:
    case X86_INS_ROR:
    case X86_INS_SAHF:
    case X86_INS_SAL:
    case X86_INS_SAR:
    case X86_INS_SBB:
    case X86_INS_SCASB:
    case X86_INS_SCASW:
    case X86_INS_SHL:
    case X86_INS_SHR:
    case X86_INS_STC:
    case X86_INS_STD:
    case X86_INS_STI:
    case X86_INS_STOSB:
    case X86_INS_STOSW:
    case X86_INS_SUB:
    case X86_INS_TEST:
    case X86_INS_WAIT:
    case X86_INS_XCHG:
    case X86_INS_XLATB:
    case X86_INS_XOR: return true;
    default: return false;
  }
}

// The emulator's register for a 16- or 8-bit register Capstone names; 0 for
// none.
int ucRegister(x86_reg r) {
  switch (r) {
    case X86_REG_AX: return UC_X86_REG_AX;
    case X86_REG_BX: return UC_X86_REG_BX;
    case X86_REG_CX: return UC_X86_REG_CX;
    case X86_REG_DX: return UC_X86_REG_DX;
    case X86_REG_SI: return UC_X86_REG_SI;
    case X86_REG_DI: return UC_X86_REG_DI;
    case X86_REG_BP: return UC_X86_REG_BP;
    case X86_REG_SP: return UC_X86_REG_SP;
    case X86_REG_AL: return UC_X86_REG_AL;
    case X86_REG_BL: return UC_X86_REG_BL;
    case X86_REG_CL: return UC_X86_REG_CL;
    case X86_REG_DL: return UC_X86_REG_DL;
    case X86_REG_AH: return UC_X86_REG_AH;
    case X86_REG_BH: return UC_X86_REG_BH;
    case X86_REG_CH: return UC_X86_REG_CH;
    case X86_REG_DH: return UC_X86_REG_DH;
    default: return 0;
  }
}

int ucSegment(x86_reg r) {
  switch (r) {
    case X86_REG_ES: return UC_X86_REG_ES;
    case X86_REG_CS: return UC_X86_REG_CS;
    case X86_REG_SS: return UC_X86_REG_SS;
    default: return UC_X86_REG_DS;
  }
}

// What an instruction needs checked each time it runs.
enum class Run : uint8_t {
  None,
  ShiftByCl,   // the count in CL
  Idiv,        // the quotient
  StackBelow,  // `words` stack words below SP (pushes, calls, INT)
  StackAt,     // `words` stack words from SP up (pops, returns)
};

struct Entry {
  std::string refused;  // why an 8086 does not run it so; empty: it may
  Run run = Run::None;
  uint8_t words = 0;
  bool pushf = false;  // stores the flags, to be shown as an 8086 shows them
  // IDIV: the divisor's width and where it lies (a register, or memory at
  // segment:[base + index + disp]).
  bool wide = false;
  int reg = 0, base = 0, index = 0, seg = 0;
  uint16_t disp = 0;
  std::string text;  // for the message
};

Entry refuse(Entry e, std::string why) {
  e.refused = std::move(why);
  return e;
}

}  // namespace

struct Check8086::Impl {
  Disassembler16 dis{"the 8086 mode"};
  // Decoded instructions by linear address: 0 not decoded yet, 1 nothing to
  // check, k + 2 entries[k].
  AddressIndex slots;
  std::vector<Entry> entries;
  // The flags word a PUSHF stored lies at SS:SP once it has run.
  bool pushfPending = false;

  Entry decode(uint32_t at, const uint8_t* code, size_t avail) {
    Entry e;
    const cs_insn* insn = dis.insn;
    const bool decoded = dis.decode(at, code, avail);
    if (decoded) {
      e.text = std::string(insn->mnemonic) + (insn->op_str[0] ? " " : "") + insn->op_str;
    } else {
      e.text = "db";
      for (size_t k = 0; k < avail && k < 4; ++k) e.text += (k ? ", " : " ") + hex(code[k], 2) + "h";
    }

    // The prefixes, as the bytes stand.
    size_t i = 0;
    bool rep = false, segOverride = false;
    for (; i < avail && i < 15; ++i) {
      const uint8_t b = code[i];
      if (b == 0x66) return refuse(e, "an operand-size prefix (66h): 32-bit operands need a 386");
      if (b == 0x67) return refuse(e, "an address-size prefix (67h): 32-bit addressing needs a 386");
      if (b == 0x64 || b == 0x65) return refuse(e, "an FS or GS override: an 8086 has neither");
      if (b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E) {
        segOverride = true;
      } else if (b == 0xF2 || b == 0xF3) {
        rep = true;
      } else if (b != 0xF0) {
        break;
      }
    }
    if (i >= avail) return e;  // past the end of memory: the emulator faults
    const uint8_t op = code[i];
    const int reg = i + 1 < avail ? (code[i + 1] >> 3) & 7 : -1;
    const std::string opcode = "opcode " + hex(op, 2) + "h";

    if (op == 0x0F) return refuse(e, "a two-byte opcode (0Fh): a 286 or later; an 8086 runs 0Fh as POP CS");
    if ((op >= 0x60 && op <= 0x6F) || op == 0xC0 || op == 0xC1 || op == 0xC8 || op == 0xC9)
      return refuse(e, opcode + " needs a 186 or later (an 8086 runs it as another instruction)");
    if (op == 0xD6 || op == 0xF1) return refuse(e, opcode + " is undocumented and runs differently on different CPUs");
    if (op >= 0xD8 && op <= 0xDF) return refuse(e, "a coprocessor instruction: an 8086 may have no 8087");
    if (op == 0x54)
      return refuse(e, "PUSH SP: an 8086 pushes SP as it is after the push, a 286 or later as it was before");
    if ((op == 0x8C || op == 0x8E) && reg >= 4) return refuse(e, "a move of FS or GS: an 8086 has neither");
    if (op == 0x8E && reg == 1)
      return refuse(e, "MOV to CS: an 8086 loads CS and runs on in the new segment, a 286 or later refuses it");
    if (op >= 0xD0 && op <= 0xD3 && reg == 6)
      return refuse(e, "the undocumented /6 form of a shift, which runs differently on different CPUs");
    if (!decoded) return refuse(e, "an instruction the disassembler cannot decode");
    // 98h and 99h are CBW and CWD without an operand-size prefix (refused
    // above); the disassembler names 99h `cdq` in 16-bit code.
    if (!in8086Set(insn->id) && op != 0x98 && op != 0x99) return refuse(e, "not an instruction of the 8086");
    const bool string = (op >= 0xA4 && op <= 0xA7) || (op >= 0xAA && op <= 0xAF);
    if (rep && !string)
      return refuse(e,
                    "a REP prefix on an instruction that is not a string instruction (an 8086 negates the result of "
                    "MUL, IMUL, DIV and IDIV under it)");
    if (rep && segOverride)
      return refuse(
          e, "a REP string instruction with a segment override: an 8086 interrupted in the loop resumes without it");

    const cs_x86& x = insn->detail->x86;
    auto stack = [&](Run run, uint8_t words) {
      e.run = run;
      e.words = words;
      return e;
    };
    switch (op) {
      case 0xD2:
      case 0xD3: e.run = Run::ShiftByCl; return e;
      case 0xF6:
      case 0xF7:
        if (reg != 7 || x.op_count < 1) return e;
        e.run = Run::Idiv;
        e.wide = op == 0xF7;
        if (x.operands[0].type == X86_OP_REG) {
          e.reg = ucRegister(x.operands[0].reg);
        } else {
          const x86_op_mem& m = x.operands[0].mem;
          e.base = ucRegister(m.base);
          e.index = ucRegister(m.index);
          e.disp = uint16_t(m.disp);
          e.seg = m.segment != X86_REG_INVALID ? ucSegment(m.segment)
                  : m.base == X86_REG_BP       ? UC_X86_REG_SS
                                               : UC_X86_REG_DS;
        }
        return e;
      case 0x06:
      case 0x0E:
      case 0x16:
      case 0x1E:
      case 0x50:
      case 0x51:
      case 0x52:
      case 0x53:
      case 0x55:
      case 0x56:
      case 0x57:
      case 0xE8: return stack(Run::StackBelow, 1);
      case 0x9C: e.pushf = true; return stack(Run::StackBelow, 1);
      case 0x9A: return stack(Run::StackBelow, 2);
      case 0xCC:
      case 0xCD:
      case 0xCE: return stack(Run::StackBelow, 3);
      case 0x07:
      case 0x17:
      case 0x1F:
      case 0x58:
      case 0x59:
      case 0x5A:
      case 0x5B:
      case 0x5C:
      case 0x5D:
      case 0x5E:
      case 0x5F:
      case 0x8F:
      case 0x9D:
      case 0xC2:
      case 0xC3: return stack(Run::StackAt, 1);
      case 0xCA:
      case 0xCB: return stack(Run::StackAt, 2);
      case 0xCF: return stack(Run::StackAt, 3);
      case 0xFF:
        if (reg == 2 || reg == 6) return stack(Run::StackBelow, 1);
        if (reg == 3) return stack(Run::StackBelow, 2);
        return e;
      default: return e;
    }
  }
};

Check8086::Check8086() : impl_(std::make_unique<Impl>()) {}

Check8086::~Check8086() = default;

void Check8086::begin() { impl_->pushfPending = false; }

void Check8086::flush() {
  impl_->slots.clear();
  impl_->entries.clear();
}

bool Check8086::check(uc_struct* uc, uint32_t at, const uint8_t* code, size_t avail, std::string& fault) {
  auto reg = [uc](int id) {
    uint32_t v = 0;
    if (id) uc_reg_read(uc, id, &v);
    return v;
  };
  auto byteAt = [uc](uint32_t seg, uint32_t off) {
    uint8_t b = 0;
    uc_mem_read(uc, (seg << 4) + (off & 0xFFFF), &b, 1);
    return b;
  };
  if (impl_->pushfPending) {  // the PUSHF before this instruction stored the flags at SS:SP
    impl_->pushfPending = false;
    const uint32_t ss = reg(UC_X86_REG_SS), sp = reg(UC_X86_REG_SP);
    uint8_t high = uint8_t(byteAt(ss, sp + 1) | 0xF0);
    uc_mem_write(uc, (ss << 4) + ((sp + 1) & 0xFFFF), &high, 1);
  }

  uint32_t& index = impl_->slots[at];
  if (index == 0) {
    Entry decoded = impl_->decode(at, code, avail);
    if (decoded.refused.empty() && decoded.run == Run::None) {
      index = 1;
    } else {
      impl_->entries.push_back(std::move(decoded));
      index = uint32_t(impl_->entries.size() + 1);
    }
  }
  if (index == 1) return true;
  const Entry& e = impl_->entries[index - 2];

  std::string why = e.refused;
  switch (e.run) {
    case Run::None: break;
    case Run::ShiftByCl:
      if (const uint32_t cl = reg(UC_X86_REG_CL) & 0xFF; cl >= 32)
        why = "a shift or rotate by CL = " + hex(cl, 2) +
              "h: an 8086 shifts by the whole count, a 186 or later by its low five bits";
      break;
    case Run::Idiv: {
      uint32_t value = 0;
      if (e.reg) {
        value = reg(e.reg);
      } else {
        const uint32_t seg = reg(e.seg), off = reg(e.base) + reg(e.index) + e.disp;
        value = byteAt(seg, off) | (e.wide ? uint32_t(byteAt(seg, off + 1)) << 8 : 0);
      }
      const uint32_t ax = reg(UC_X86_REG_AX) & 0xFFFF;
      const int64_t dividend = e.wide ? int32_t((reg(UC_X86_REG_DX) & 0xFFFF) << 16 | ax) : int16_t(ax);
      const int64_t divisor = e.wide ? int16_t(value) : int8_t(value);
      if (divisor != 0 && dividend / divisor == (e.wide ? -0x8000 : -0x80))
        why = std::string("an IDIV whose quotient is ") + (e.wide ? "8000h" : "80h") +
              ": an 8086 raises a divide error, a 286 or later gives the quotient";
      break;
    }
    case Run::StackBelow:
    case Run::StackAt: {
      const uint32_t sp = reg(UC_X86_REG_SP);
      for (unsigned k = 0; k < e.words; ++k) {
        const uint32_t word = e.run == Run::StackBelow ? sp - 2 * (k + 1) : sp + 2 * k;
        if ((word & 0xFFFF) == 0xFFFF)
          why = "a stack word at SS:FFFF: an 8086 wraps it to offset 0, a 286 or 386 faults";
      }
      if (why.empty() && e.pushf) impl_->pushfPending = true;
      break;
    }
  }
  if (why.empty()) return true;
  const uint32_t cs = reg(UC_X86_REG_CS);
  fault = "8086 mode: `" + e.text + "` at " + hex(cs, 4) + ":" + hex((at - (cs << 4)) & 0xFFFF, 4) + ": " + why;
  return false;
}

}  // namespace vga13

#endif  // VGA13_NO_EMULATED_CPU
