// Built only with the emulated CPU (VGA13_NO_EMULATED_CPU leaves it out).
#ifndef VGA13_NO_EMULATED_CPU
#include "machine/offset_check.h"

#include <capstone/capstone.h>
#include <unicorn/unicorn.h>

#include <cstdio>
#include <vector>

#include "machine/address_space.h"
#include "machine/cpu.h"
#include "machine/decoded_index.h"

namespace vga13 {
namespace {

enum Seg : uint8_t { kES, kCS, kSS, kDS, kFS, kGS };
const char* const kSegName[] = {"ES", "CS", "SS", "DS", "FS", "GS"};

// The emulator's 32-bit register for an address register Capstone names
// (16-bit ones too: their sum is cut to 16 bits anyway); 0 for none.
int ucRegister(x86_reg r) {
  switch (r) {
    case X86_REG_AX:
    case X86_REG_EAX: return UC_X86_REG_EAX;
    case X86_REG_BX:
    case X86_REG_EBX: return UC_X86_REG_EBX;
    case X86_REG_CX:
    case X86_REG_ECX: return UC_X86_REG_ECX;
    case X86_REG_DX:
    case X86_REG_EDX: return UC_X86_REG_EDX;
    case X86_REG_SI:
    case X86_REG_ESI: return UC_X86_REG_ESI;
    case X86_REG_DI:
    case X86_REG_EDI: return UC_X86_REG_EDI;
    case X86_REG_BP:
    case X86_REG_EBP: return UC_X86_REG_EBP;
    case X86_REG_SP:
    case X86_REG_ESP: return UC_X86_REG_ESP;
    default: return 0;  // none, or EIZ (a SIB byte without index)
  }
}

Seg segOf(x86_reg r) {
  switch (r) {
    case X86_REG_ES: return kES;
    case X86_REG_CS: return kCS;
    case X86_REG_SS: return kSS;
    case X86_REG_FS: return kFS;
    case X86_REG_GS: return kGS;
    default: return kDS;
  }
}

// The segment an operand goes through: its override, else SS for BP, EBP
// and ESP bases, else DS.
Seg operandSeg(const x86_op_mem& m) {
  if (m.segment != X86_REG_INVALID) return segOf(m.segment);
  bool stack = m.base == X86_REG_BP || m.base == X86_REG_EBP || m.base == X86_REG_ESP || m.base == X86_REG_SP;
  return stack ? kSS : kDS;
}

Seg overrideSeg(uint8_t prefix) {
  switch (prefix) {
    case 0x26: return kES;
    case 0x2E: return kCS;
    case 0x36: return kSS;
    case 0x64: return kFS;
    case 0x65: return kGS;
    default: return kDS;
  }
}

enum class Kind : uint8_t { None, Operands, String, Xlat, Unmodelled };

struct Operand {
  int base = 0, index = 0;  // emulator registers, 0 for none
  uint32_t scale = 1;
  uint32_t disp = 0;
  uint8_t size = 0;
  Seg seg = kDS;
};

struct Entry {
  Kind kind = Kind::None;
  bool addr32 = false;
  uint8_t count = 0;  // explicit memory operands in op
  Operand op[2];
  // String instructions: element size, a rep prefix, a conditional one
  // (repe/repne cmps and scas), which index registers they step.
  uint8_t elem = 0;
  bool rep = false, conditional = false, si = false, di = false;
  Seg siSeg = kDS;
  std::string text;  // for the message
};

std::string hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

// The first element of a string run that passes FFFFh: `count` elements of
// `n` bytes from offset s, stepping up or down. Under 16-bit addressing the
// offsets wrap at 64 KiB, so only an element that straddles FFFFh faults.
bool runFits(uint32_t s, uint64_t count, uint32_t n, bool down, bool addr32, uint32_t& bad) {
  if (count == 0) return true;
  if (!addr32) {
    uint32_t r = s % n;
    if (r == 0) return true;       // elements stay aligned below 0x10000
    uint32_t t = 0x10000 - n + r;  // the one offset of this alignment that straddles
    uint32_t k = ((down ? s - t : t - s) & 0xFFFF) / n;
    bad = t;
    return k >= count;
  }
  if (uint64_t(s) + n - 1 > 0xFFFF) {
    bad = s;
    return false;
  }
  if (!down) {
    uint64_t k = (0xFFFF - (n - 1) - s) / n + 1;  // the first element past FFFFh
    bad = uint32_t(s + k * n);
    return k >= count;
  }
  uint64_t k = s / n + 1;  // the first element below 0, which wraps to the top
  bad = uint32_t(s - k * n);
  return k >= count;
}

}  // namespace

struct OffsetCheck::Impl {
  Disassembler16 dis{"the strict mode"};
  // Decoded instructions by linear address: 0 not decoded yet, 1 nothing to
  // check, k + 2 entries[k].
  AddressIndex slots;
  std::vector<Entry> entries;

  Entry decode(uint32_t at, const uint8_t* code, size_t avail) {
    Entry e;
    const cs_insn* insn = dis.insn;
    if (!dis.decode(at, code, avail)) return e;  // the emulator faults on it
    const cs_x86& x = insn->detail->x86;
    e.addr32 = x.addr_size == 4;
    e.text = std::string(insn->mnemonic) + (insn->op_str[0] ? " " : "") + insn->op_str;
    uint8_t opc = x.opcode[1] == 0 ? x.opcode[0] : 0;
    bool wide = x.prefix[2] == 0x66;  // 32-bit operands

    // String instructions: A4..A7 movs, cmps; AA..AF stos, lods, scas;
    // 6C..6F ins, outs.
    if ((opc >= 0xA4 && opc <= 0xA7) || (opc >= 0xAA && opc <= 0xAF) || (opc >= 0x6C && opc <= 0x6F)) {
      e.kind = Kind::String;
      e.elem = opc & 1 ? (wide ? 4 : 2) : 1;
      e.rep = x.prefix[0] == 0xF3 || x.prefix[0] == 0xF2;
      bool compares = opc == 0xA6 || opc == 0xA7 || opc == 0xAE || opc == 0xAF;
      e.conditional = e.rep && compares;
      bool loads = opc == 0xAC || opc == 0xAD || opc == 0x6E || opc == 0x6F;  // lods, outs
      e.si = (opc >= 0xA4 && opc <= 0xA7) || loads;
      e.di = !loads;
      e.siSeg = overrideSeg(x.prefix[1]);
      return e;
    }
    if (opc == 0xD7) {  // xlat: the byte at [(E)BX + AL]
      e.kind = Kind::Xlat;
      e.op[0].seg = overrideSeg(x.prefix[1]);
      e.op[0].size = 1;
      return e;
    }
    switch (insn->id) {
      case X86_INS_LEA:
      case X86_INS_NOP: return e;
      case X86_INS_FLDENV:
      case X86_INS_FNSTENV:
      case X86_INS_FNSAVE:
      case X86_INS_FRSTOR:
      case X86_INS_FXSAVE:
      case X86_INS_FXRSTOR:
      case X86_INS_XSAVE:
      case X86_INS_XRSTOR:
      case X86_INS_XSAVEOPT:
      case X86_INS_XSAVEC:
      case X86_INS_XSAVES:
      case X86_INS_XRSTORS: e.kind = Kind::Unmodelled; return e;
      case X86_INS_BT:
      case X86_INS_BTS:
      case X86_INS_BTR:
      case X86_INS_BTC:
        // With a register bit offset the access may lie anywhere around the operand.
        if (x.op_count == 2 && x.operands[0].type == X86_OP_MEM && x.operands[1].type == X86_OP_REG) {
          e.kind = Kind::Unmodelled;
          return e;
        }
        break;
      default: break;
    }
    for (unsigned i = 0; i < x.op_count && e.count < 2; ++i) {
      const cs_x86_op& o = x.operands[i];
      if (o.type != X86_OP_MEM) continue;
      Operand& d = e.op[e.count++];
      d.base = ucRegister(o.mem.base);
      d.index = ucRegister(o.mem.index);
      d.scale = uint32_t(o.mem.scale);
      d.disp = uint32_t(o.mem.disp);
      d.seg = operandSeg(o.mem);
      d.size = o.size ? o.size : 1;
      switch (insn->id) {
        // A far pointer: offset then segment word, whatever Capstone says.
        case X86_INS_LCALL:
        case X86_INS_LJMP: d.size = wide ? 6 : 4; break;
        case X86_INS_LDS:
        case X86_INS_LES:
        case X86_INS_LFS:
        case X86_INS_LGS:
        case X86_INS_LSS: d.size = uint8_t(x.operands[0].size + 2); break;
        default: break;
      }
    }
    if (e.count) e.kind = Kind::Operands;
    return e;
  }
};

OffsetCheck::OffsetCheck() : impl_(std::make_unique<Impl>()) {}

OffsetCheck::~OffsetCheck() = default;

void OffsetCheck::flush() {
  impl_->slots.clear();
  impl_->entries.clear();
}

bool OffsetCheck::check(uc_struct* uc, uint32_t at, const uint8_t* code, size_t avail, std::string& fault) {
  uint32_t& index = impl_->slots[at];
  if (index == 0) {
    Entry decoded = impl_->decode(at, code, avail);
    if (decoded.kind == Kind::None) {
      index = 1;
    } else {
      impl_->entries.push_back(std::move(decoded));
      index = uint32_t(impl_->entries.size() + 1);
    }
  }
  if (index == 1) return true;
  const Entry& e = impl_->entries[index - 2];

  auto reg = [uc](int id) {
    uint32_t v = 0;
    if (id) uc_reg_read(uc, id, &v);
    return v;
  };
  const uint32_t mask = e.addr32 ? 0xFFFFFFFFu : 0xFFFFu;
  Seg seg = kDS;
  uint32_t bad = 0;
  unsigned size = 0;
  bool ok = true;
  switch (e.kind) {
    case Kind::Operands:
      for (unsigned i = 0; i < e.count && ok; ++i) {
        const Operand& o = e.op[i];
        uint32_t off = (reg(o.base) + reg(o.index) * o.scale + o.disp) & mask;
        if (uint64_t(off) + o.size - 1 > 0xFFFF) {
          ok = false;
          seg = o.seg;
          bad = off;
          size = o.size;
        }
      }
      break;
    case Kind::Xlat: {
      uint32_t off = (reg(UC_X86_REG_EBX) + (reg(UC_X86_REG_EAX) & 0xFF)) & mask;
      if (off > 0xFFFF) {
        ok = false;
        seg = e.op[0].seg;
        bad = off;
        size = 1;
      }
      break;
    }
    case Kind::String: {
      uint64_t count = e.rep ? reg(UC_X86_REG_ECX) & mask : 1;
      if (e.conditional && count) count = 1;  // this element; the next run of the hook sees the next
      if (count == 0) return true;
      bool down = reg(UC_X86_REG_EFLAGS) & kFlagDirection;
      size = e.elem;
      if (e.si && !runFits(reg(UC_X86_REG_ESI) & mask, count, e.elem, down, e.addr32, bad)) {
        ok = false;
        seg = e.siSeg;
      } else if (e.di && !runFits(reg(UC_X86_REG_EDI) & mask, count, e.elem, down, e.addr32, bad)) {
        ok = false;
        seg = kES;
      }
      break;
    }
    case Kind::Unmodelled: {
      uint32_t cs = reg(UC_X86_REG_CS);
      fault = "strict mode does not model the accesses of `" + e.text + "` (code at " + hex(cs, 4) + ":" +
              hex((at - (cs << 4)) & 0xFFFF, 4) + ")";
      return false;
    }
    case Kind::None: break;
  }
  if (ok) return true;
  uint32_t cs = reg(UC_X86_REG_CS);
  fault = std::to_string(size) + "-byte access at " + kSegName[seg] + ":" + hex(bad, e.addr32 ? 8 : 4) +
          " passes offset FFFF (`" + e.text + "` at " + hex(cs, 4) + ":" + hex((at - (cs << 4)) & 0xFFFF, 4) + ")";
  return false;
}

}  // namespace vga13

#endif  // VGA13_NO_EMULATED_CPU
