#include "machine/cycles.h"

#include <capstone/capstone.h>
#include <unicorn/unicorn.h>

#include <vector>

#include "machine/address_space.h"
#include "machine/cpu.h"
#include "machine/decoded_index.h"

namespace vga13 {
namespace {

// How an instruction's clocks are settled each time it runs.
enum class Kind : uint8_t {
  Fixed,     // c88, c386
  Branch,    // taken: c88, c386 + m; not taken: n88, n386
  Transfer,  // always taken: c88, c386 (+ m when addM)
  Rep,       // c88, c386 once; n88, n386 for every element (CX, or ECX, not 0)
  ShiftCl,   // c88 + n88 for every bit of CL; c386
  BitScan,   // BSF, BSR from a register: c386 + n386 for every bit passed
};

struct Entry {
  Kind kind = Kind::Fixed;
  bool on8088 = true;    // an 8086 has the instruction, and the figures are its
  bool addM = true;      // Branch, Transfer: the 386 adds m
  bool ecx = false;      // Rep: the count is ECX (an address-size prefix)
  bool reverse = false;  // BitScan: BSR, from the top bit down
  uint8_t width = 16;    // BitScan: the operand's bits
  int source = 0;        // BitScan: the emulator's register scanned
  uint8_t size = 1;
  // The 386's m for a transfer to this instruction: its bytes, a
  // displacement and an immediate counting one each.
  uint8_t components = 1;
  uint32_t c88 = 0, c386 = 0, n88 = 0, n386 = 0;
};

// The emulator's register for a 16- or 32-bit general register Capstone
// names; 0 for another.
int ucRegister(x86_reg r) {
  static constexpr struct {
    x86_reg cs;
    int uc;
  } kRegs[] = {{X86_REG_AX, UC_X86_REG_AX},   {X86_REG_BX, UC_X86_REG_BX},   {X86_REG_CX, UC_X86_REG_CX},
               {X86_REG_DX, UC_X86_REG_DX},   {X86_REG_SI, UC_X86_REG_SI},   {X86_REG_DI, UC_X86_REG_DI},
               {X86_REG_BP, UC_X86_REG_BP},   {X86_REG_SP, UC_X86_REG_SP},   {X86_REG_EAX, UC_X86_REG_EAX},
               {X86_REG_EBX, UC_X86_REG_EBX}, {X86_REG_ECX, UC_X86_REG_ECX}, {X86_REG_EDX, UC_X86_REG_EDX},
               {X86_REG_ESI, UC_X86_REG_ESI}, {X86_REG_EDI, UC_X86_REG_EDI}, {X86_REG_EBP, UC_X86_REG_EBP},
               {X86_REG_ESP, UC_X86_REG_ESP}};
  for (const auto& k : kRegs)
    if (k.cs == r) return k.uc;
  return 0;
}

// The midpoint of a documented range, rounded down.
constexpr uint32_t mid(uint32_t lo, uint32_t hi) { return (lo + hi) / 2; }

// The 8086's effective-address clocks for a 16-bit ModR/M memory operand.
uint32_t eaClocks(unsigned mod, unsigned rm) {
  if (mod == 0 && rm == 6) return 6;  // a displacement only
  static constexpr uint8_t kNoDisp[8] = {7, 8, 8, 7, 5, 5, 0, 5};
  // [bx+si], [bx+di], [bp+si], [bp+di], [si], [di], -, [bx]; a
  // displacement adds 4 to each ([bp+disp] is 9).
  return mod == 0 ? kNoDisp[rm] : (rm == 6 ? 9u : kNoDisp[rm] + 4u);
}

struct Decoder {
  // What the prefixes and the ModR/M byte say.
  bool mem = false, wide = false, op32 = false;
  unsigned mod = 3, reg = 0, rm = 0;
  uint32_t ea = 0;  // the 8086's EA clocks (a segment override adds its 2 apart)
  Entry e;

  // r/m forms: clocks with a register operand, with a memory operand (the
  // 8086's base, before EA), the words that memory form moves, and the
  // 386's two.
  void rmForm(uint32_t reg86, uint32_t mem86, uint32_t memWords, uint32_t reg386, uint32_t mem386) {
    e.c88 = mem ? mem86 + ea + (wide ? 4 * memWords : 0) : reg86;
    e.c386 = mem ? mem386 : reg386;
  }
  void fixed(uint32_t c88, uint32_t c386) {
    e.c88 = c88;
    e.c386 = c386;
  }
  void branch(uint32_t t88, uint32_t n88, uint32_t t386, uint32_t n386) {
    e.kind = Kind::Branch;
    e.c88 = t88;
    e.n88 = n88;
    e.c386 = t386;
    e.n386 = n386;
  }
  void transfer(uint32_t c88, uint32_t c386, bool addM = true) {
    e.kind = Kind::Transfer;
    e.c88 = c88;
    e.c386 = c386;
    e.addM = addM;
  }
  // A string instruction: alone, or under REP (base, per element).
  void string(bool rep, uint32_t one86, uint32_t perRep86, uint32_t words, uint32_t one386, uint32_t base386,
              uint32_t per386) {
    const uint32_t bus = wide ? 4 * words : 0;
    if (!rep) return fixed(one86 + bus, one386);
    e.kind = Kind::Rep;
    e.c88 = 9;
    e.n88 = perRep86 + bus;
    e.c386 = base386;
    e.n386 = per386;
  }
  // MUL, IMUL, DIV, IDIV: the 8086's ranges by width and operand kind, the
  // 386's by width (a memory operand adds 3).
  void muldiv(const uint32_t r86[2][2], const uint32_t m86[2][2], const uint32_t i386[3]) {
    const unsigned w = wide ? 1 : 0;
    e.c88 = mem ? mid(m86[w][0], m86[w][1]) + ea + (wide ? 4 : 0) : mid(r86[w][0], r86[w][1]);
    e.c386 = i386[!wide ? 0 : op32 ? 2 : 1] + (mem ? 3 : 0);
  }

  void oneByte(uint8_t op, bool rep);
  void twoByte(uint8_t op);
};

void Decoder::oneByte(uint8_t op, bool rep) {
  wide = op & 1;
  if (op < 0x40 && (op & 7) < 6) {  // ADD, OR, ADC, SBB, AND, SUB, XOR, CMP
    const bool cmp = (op >> 3) == 7;
    switch (op & 7) {
      case 0:
      case 1: return rmForm(3, cmp ? 9 : 16, cmp ? 1 : 2, 2, cmp ? 5 : 7);
      case 2:
      case 3: return rmForm(3, 9, 1, 2, 6);
      default: return fixed(4, 2);
    }
  }
  if (op >= 0x40 && op <= 0x4F) return fixed(2, 2);   // INC, DEC reg16
  if (op >= 0x50 && op <= 0x57) return fixed(15, 2);  // PUSH reg: 11, a word
  if (op >= 0x58 && op <= 0x5F) return fixed(12, 4);  // POP reg: 8, a word
  if (op >= 0x70 && op <= 0x7F) return branch(16, 4, 7, 3);
  if (op >= 0x91 && op <= 0x97) return fixed(3, 3);  // XCHG AX, reg
  if (op >= 0xB0 && op <= 0xBF) return fixed(4, 2);  // MOV reg, imm
  switch (op) {
    case 0x06:
    case 0x0E:
    case 0x16:
    case 0x1E: return fixed(14, 2);  // PUSH sreg: 10, a word
    case 0x07:
    case 0x17:
    case 0x1F: return fixed(12, 7);  // POP sreg: 8, a word
    case 0x27:
    case 0x2F:
    case 0x37:
    case 0x3F:
      return fixed(4, 4);  // DAA, DAS, AAA, AAS
    // The 186's and later.
    case 0x60: e.on8088 = false; return fixed(0, 18);  // PUSHA
    case 0x61: e.on8088 = false; return fixed(0, 24);  // POPA
    case 0x68:
    case 0x6A: e.on8088 = false; return fixed(0, 2);  // PUSH imm
    case 0x69:
    case 0x6B: e.on8088 = false; return fixed(0, mid(9, op32 ? 38 : 22) + (mem ? 3 : 0));  // IMUL r, r/m, imm
    case 0x6C:
    case 0x6D:  // INS
      e.on8088 = false;
      if (!rep) return fixed(0, 15);
      e.kind = Kind::Rep;
      e.c386 = 13;
      e.n386 = 6;
      return;
    case 0x6E:
    case 0x6F:  // OUTS
      e.on8088 = false;
      if (!rep) return fixed(0, 14);
      e.kind = Kind::Rep;
      e.c386 = 5;
      e.n386 = 12;
      return;
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83: {  // ALU r/m, imm
      const bool cmp = reg == 7;
      return rmForm(4, cmp ? 10 : 17, cmp ? 1 : 2, 2, cmp ? 5 : 7);
    }
    case 0x84:
    case 0x85: return rmForm(3, 9, 1, 2, 5);  // TEST r/m, reg
    case 0x86:
    case 0x87: return rmForm(4, 17, 2, 3, 5);  // XCHG r/m, reg
    case 0x88:
    case 0x89: return rmForm(2, 9, 1, 2, 2);  // MOV r/m, reg
    case 0x8A:
    case 0x8B: return rmForm(2, 8, 1, 2, 4);                 // MOV reg, r/m
    case 0x8C: wide = true; return rmForm(2, 9, 1, 2, 2);    // MOV r/m, sreg
    case 0x8D: return fixed(2 + ea, 2);                      // LEA
    case 0x8E: wide = true; return rmForm(2, 8, 1, 2, 5);    // MOV sreg, r/m
    case 0x8F: wide = true; return rmForm(12, 17, 2, 4, 5);  // POP r/m
    case 0x90: return fixed(3, 3);
    case 0x98: return fixed(2, 3);       // CBW
    case 0x99: return fixed(5, 2);       // CWD
    case 0x9A: return transfer(36, 17);  // CALL far: 28, two words
    case 0x9B: return fixed(3, 6);       // WAIT
    case 0x9C: return fixed(14, 4);      // PUSHF: 10, a word
    case 0x9D: return fixed(12, 5);      // POPF: 8, a word
    case 0x9E: return fixed(4, 3);       // SAHF
    case 0x9F: return fixed(4, 2);       // LAHF
    case 0xA0:
    case 0xA1: return fixed(10 + (wide ? 4 : 0), 4);  // MOV acc, [moffs]
    case 0xA2:
    case 0xA3: return fixed(10 + (wide ? 4 : 0), 2);  // MOV [moffs], acc
    case 0xA4:
    case 0xA5: return string(rep, 18, 17, 2, 7, 8, 4);  // MOVS
    case 0xA6:
    case 0xA7: return string(rep, 22, 22, 2, 10, 5, 9);  // CMPS
    case 0xA8:
    case 0xA9: return fixed(4, 2);  // TEST acc, imm
    case 0xAA:
    case 0xAB: return string(rep, 11, 10, 1, 4, 5, 5);  // STOS
    case 0xAC:
    case 0xAD: return string(rep, 12, 13, 1, 5, 5, 6);  // LODS
    case 0xAE:
    case 0xAF: return string(rep, 15, 15, 1, 7, 5, 8);  // SCAS
    case 0xC0:
    case 0xC1:  // shift r/m, imm (186)
      e.on8088 = false;
      return rmForm(0, 0, 0, reg == 2 || reg == 3 ? 9 : 3, reg == 2 || reg == 3 ? 10 : 7);
    case 0xC2: return transfer(24, 10);  // RET imm: 20, a word
    case 0xC3: return transfer(20, 10);  // RET: 16, a word
    case 0xC4:
    case 0xC5: wide = true; return rmForm(0, 16, 2, 0, 7);  // LES, LDS
    case 0xC6:
    case 0xC7: return rmForm(4, 10, 1, 2, 2);          // MOV r/m, imm
    case 0xC8: e.on8088 = false; return fixed(0, 10);  // ENTER (level 0)
    case 0xC9: e.on8088 = false; return fixed(0, 4);   // LEAVE
    case 0xCA: return transfer(33, 18);                // RETF imm: 25, two words
    case 0xCB: return transfer(34, 18);                // RETF: 26, two words
    case 0xCC: return transfer(72, 33, false);         // INT 3: 52, five words
    case 0xCD: return transfer(71, 37, false);         // INT n: 51, five words
    case 0xCE:                                         // INTO: 53 taken, five words; 4
      branch(73, 4, 35, 3);
      e.addM = false;
      return;
    case 0xCF: return transfer(36, 22, false);  // IRET: 24, three words
    case 0xD0:
    case 0xD1: return rmForm(2, 15, 2, reg == 2 || reg == 3 ? 9 : 3, reg == 2 || reg == 3 ? 10 : 7);
    case 0xD2:
    case 0xD3:
      rmForm(8, 20, 2, reg == 2 || reg == 3 ? 9 : 3, reg == 2 || reg == 3 ? 10 : 7);
      e.kind = Kind::ShiftCl;
      e.n88 = 4;
      return;
    case 0xD4: return fixed(83, 17);          // AAM
    case 0xD5: return fixed(60, 19);          // AAD
    case 0xD7: return fixed(11, 5);           // XLAT (a byte)
    case 0xE0: return branch(19, 5, 11, 11);  // LOOPNE
    case 0xE1: return branch(18, 6, 11, 11);  // LOOPE
    case 0xE2: return branch(17, 5, 11, 11);  // LOOP
    case 0xE3: return branch(18, 6, 9, 5);    // JCXZ
    case 0xE4:
    case 0xE5: return fixed(10 + (wide ? 4 : 0), 12);  // IN acc, imm
    case 0xE6:
    case 0xE7: return fixed(10 + (wide ? 4 : 0), 10);  // OUT imm, acc
    case 0xEC:
    case 0xED: return fixed(8 + (wide ? 4 : 0), 13);  // IN acc, DX
    case 0xEE:
    case 0xEF: return fixed(8 + (wide ? 4 : 0), 11);  // OUT DX, acc
    case 0xE8: return transfer(23, 7);                // CALL near: 19, a word
    case 0xE9:
    case 0xEB: return transfer(15, 7);   // JMP near, short
    case 0xEA: return transfer(15, 12);  // JMP far
    case 0xF4: return fixed(2, 5);       // HLT
    case 0xF5:
    case 0xF8:
    case 0xF9:
    case 0xFC:
    case 0xFD: return fixed(2, 2);  // CMC, CLC, STC, CLD, STD
    case 0xFA:
    case 0xFB: return fixed(2, 3);  // CLI, STI
    case 0xF6:
    case 0xF7: {
      static constexpr uint32_t kMulR[2][2] = {{70, 77}, {118, 133}}, kMulM[2][2] = {{76, 83}, {124, 139}};
      static constexpr uint32_t kImulR[2][2] = {{80, 98}, {128, 154}}, kImulM[2][2] = {{86, 104}, {134, 160}};
      static constexpr uint32_t kDivR[2][2] = {{80, 90}, {144, 162}}, kDivM[2][2] = {{86, 96}, {150, 168}};
      static constexpr uint32_t kIdivR[2][2] = {{101, 112}, {165, 184}}, kIdivM[2][2] = {{107, 118}, {171, 190}};
      static constexpr uint32_t kMul386[3] = {mid(9, 14), mid(9, 22), mid(9, 38)};
      static constexpr uint32_t kDiv386[3] = {14, 22, 38}, kIdiv386[3] = {19, 27, 43};
      switch (reg) {
        case 0:
        case 1: return rmForm(5, 11, 1, 2, 5);  // TEST r/m, imm
        case 2:
        case 3: return rmForm(3, 16, 2, 2, 6);  // NOT, NEG
        case 4: return muldiv(kMulR, kMulM, kMul386);
        case 5: return muldiv(kImulR, kImulM, kMul386);
        case 6: return muldiv(kDivR, kDivM, kDiv386);
        default: return muldiv(kIdivR, kIdivM, kIdiv386);
      }
    }
    case 0xFE:
    case 0xFF:
      switch (reg) {
        case 0:
        case 1: return rmForm(3, 15, 2, 2, 6);  // INC, DEC r/m
        case 2:                                 // CALL near r/m: 16, or 21 + EA with the target read
          return transfer(mem ? 29 + ea : 20, mem ? 10 : 7);
        case 3: return transfer(53 + ea, 22);                       // CALL far [m]: 37 + EA, four words
        case 4: return transfer(mem ? 22 + ea : 11, mem ? 10 : 7);  // JMP near r/m
        case 5: return transfer(32 + ea, 17);                       // JMP far [m]: 24 + EA, two words
        case 6: wide = true; return rmForm(15, 16, 2, 2, 5);        // PUSH r/m
        default: break;
      }
      break;
    default: break;
  }
  e.on8088 = false;  // undocumented or the coprocessor's: no figure
}

void Decoder::twoByte(uint8_t op) {
  e.on8088 = false;
  wide = true;
  if (op >= 0x80 && op <= 0x8F) return branch(0, 0, 7, 3);     // Jcc near
  if (op >= 0x90 && op <= 0x9F) return rmForm(0, 0, 0, 4, 5);  // SETcc
  switch (op) {
    case 0xA0:
    case 0xA8: return fixed(0, 2);  // PUSH FS, GS
    case 0xA1:
    case 0xA9: return fixed(0, 7);             // POP FS, GS
    case 0xA3: return rmForm(0, 0, 0, 3, 12);  // BT r/m, reg
    case 0xAB:
    case 0xB3:
    case 0xBB: return rmForm(0, 0, 0, 6, 13);                               // BTS, BTR, BTC r/m, reg
    case 0xBA: return rmForm(0, 0, 0, reg == 4 ? 3 : 6, reg == 4 ? 6 : 8);  // BT.. r/m, imm
    case 0xA4:
    case 0xA5:
    case 0xAC:
    case 0xAD: return rmForm(0, 0, 0, 3, 7);                                             // SHLD, SHRD
    case 0xAF: return rmForm(0, 0, 0, mid(9, op32 ? 38 : 22), mid(12, op32 ? 41 : 25));  // IMUL r, r/m
    case 0xB2:
    case 0xB4:
    case 0xB5: return fixed(0, 7);  // LSS, LFS, LGS
    case 0xBC:
    case 0xBD:  // BSF, BSR: 10 + 3n (n: bits passed; half the width from memory)
      e.kind = mem ? Kind::Fixed : Kind::BitScan;
      e.reverse = op == 0xBD;
      e.width = op32 ? 32 : 16;
      e.n386 = 3;
      return rmForm(0, 0, 0, 10, 10 + 3 * (e.width / 2u));
    case 0xB6:
    case 0xB7:
    case 0xBE:
    case 0xBF: return rmForm(0, 0, 0, 3, 6);  // MOVZX, MOVSX
    default: break;
  }
  rmForm(0, 0, 0, 3, 6);  // another of the 386's: priced as a MOVZX
}

}  // namespace

struct CycleCount::Impl {
  Disassembler16 dis{"the cycle estimates"};
  // Decoded instructions by linear address: 0 not decoded yet, k + 1
  // entries[k].
  AddressIndex slots;
  std::vector<Entry> entries;

  uint64_t total88 = 0, total386 = 0, unpriced = 0;
  // The instruction run last; a Branch or Transfer is settled at the next.
  uint32_t lastAt = 0, lastIndex = 0;
  bool haveLast = false;

  Entry decode(uint32_t at, const uint8_t* code, size_t avail) {
    Decoder d;
    const cs_insn* insn = dis.insn;
    if (!dis.decode(at, code, avail)) {
      d.e.on8088 = false;
      return d.e;
    }
    const cs_x86_encoding& enc = insn->detail->x86.encoding;
    d.e.size = uint8_t(insn->size);
    d.e.components =
        uint8_t(insn->size - enc.disp_size - enc.imm_size + (enc.disp_size ? 1 : 0) + (enc.imm_size ? 1 : 0));

    size_t i = 0;
    bool rep = false, addr32 = false;
    uint32_t prefix88 = 0;
    for (; i < insn->size; ++i) {
      const uint8_t b = code[i];
      if (b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0xF0) {
        prefix88 += 2;  // a segment override or LOCK
      } else if (b == 0xF2 || b == 0xF3) {
        rep = true;
      } else if (b == 0x64 || b == 0x65) {
        d.e.on8088 = false;
      } else if (b == 0x66) {
        d.op32 = true;
        d.e.on8088 = false;
      } else if (b == 0x67) {
        addr32 = true;
        d.e.on8088 = false;
      } else {
        break;
      }
    }
    if (i >= insn->size) return d.e;
    const bool two = code[i] == 0x0F;
    const uint8_t op = two ? (i + 1 < insn->size ? code[i + 1] : 0) : code[i];
    if (enc.modrm_offset && enc.modrm_offset < insn->size) {
      const uint8_t m = code[enc.modrm_offset];
      d.mod = m >> 6;
      d.reg = (m >> 3) & 7;
      d.rm = m & 7;
      d.mem = d.mod != 3;
      if (d.mem && !addr32) d.ea = eaClocks(d.mod, d.rm);
    }
    if (two) d.twoByte(op);
    else d.oneByte(op, rep);
    if (d.e.kind == Kind::Rep) d.e.ecx = addr32;
    if (d.e.kind == Kind::BitScan) {
      const cs_x86& x = insn->detail->x86;
      d.e.source = x.op_count == 2 && x.operands[1].type == X86_OP_REG ? ucRegister(x.operands[1].reg) : 0;
      if (!d.e.source) {
        d.e.kind = Kind::Fixed;
        d.e.c386 += 3 * (d.e.width / 2u);
      }
    }
    if (d.e.on8088) {
      d.e.c88 += prefix88;
      if (d.e.kind == Kind::Branch) d.e.n88 += prefix88;
    }
    return d.e;
  }

  // Adds the instruction run last, now that the next one is known.
  void settle(uint32_t nextAt, unsigned m) {
    const Entry& e = entries[lastIndex];
    if (e.kind == Kind::Branch) {
      const bool taken = nextAt != lastAt + e.size;
      if (e.on8088) total88 += taken ? e.c88 : e.n88;
      total386 += taken ? e.c386 + (e.addM ? m : 0) : e.n386;
    } else if (e.kind == Kind::Transfer) {
      if (e.on8088) total88 += e.c88;
      total386 += e.c386 + (e.addM ? m : 0);
    }
  }
};

CycleCount::CycleCount() : impl_(std::make_unique<Impl>()) {}

CycleCount::~CycleCount() = default;

void CycleCount::step(uc_struct* uc, uint32_t at, const uint8_t* code, size_t avail) {
  Impl& m = *impl_;
  uint32_t& index = m.slots[at];
  if (index == 0) {
    m.entries.push_back(m.decode(at, code, avail));
    index = uint32_t(m.entries.size());
  }
  const uint32_t k = index - 1;
  const Entry& e = m.entries[k];
  const bool again = m.haveLast && m.lastAt == at && m.lastIndex == k;  // the next element of a REP
  if (m.haveLast) m.settle(at, e.components);
  if (!e.on8088 && !again) ++m.unpriced;
  switch (e.kind) {
    case Kind::Fixed:
      m.total88 += e.on8088 ? e.c88 : 0;
      m.total386 += e.c386;
      break;
    case Kind::Rep: {
      uint32_t count = 0;
      uc_reg_read(uc, e.ecx ? UC_X86_REG_ECX : UC_X86_REG_CX, &count);
      if (!e.ecx) count &= 0xFFFF;
      if (!again) {
        m.total88 += e.on8088 ? e.c88 : 0;
        m.total386 += e.c386;
      }
      if (count != 0) {
        m.total88 += e.on8088 ? e.n88 : 0;
        m.total386 += e.n386;
      }
      break;
    }
    case Kind::ShiftCl: {
      uint32_t cl = 0;
      uc_reg_read(uc, UC_X86_REG_CL, &cl);
      m.total88 += e.on8088 ? e.c88 + e.n88 * (cl & 0xFF) : 0;
      m.total386 += e.c386;
      break;
    }
    case Kind::BitScan: {
      uint32_t v = 0;
      uc_reg_read(uc, e.source, &v);
      if (e.width == 16) v &= 0xFFFF;
      unsigned passed = 0;  // the bits before the one found; all of them when none is set
      while (passed < e.width && !(v >> (e.reverse ? e.width - 1 - passed : passed) & 1)) ++passed;
      m.total386 += e.c386 + e.n386 * passed;
      break;
    }
    default: break;  // settled at the next instruction
  }
  m.lastAt = at;
  m.lastIndex = k;
  m.haveLast = true;
}

void CycleCount::begin() { impl_->haveLast = false; }

void CycleCount::end() {
  // The call's last instruction returns to the caller, whose next
  // instruction is taken to have one component.
  if (impl_->haveLast) impl_->settle(impl_->lastAt + 0x10000, 1);
  impl_->haveLast = false;
}

void CycleCount::flush() {
  impl_->slots.clear();
  impl_->entries.clear();
  impl_->haveLast = false;
}

void CycleCount::reset() { impl_->total88 = impl_->total386 = impl_->unpriced = 0; }

uint64_t CycleCount::cycles8088() const { return impl_->total88; }
uint64_t CycleCount::cycles386() const { return impl_->total386; }
uint64_t CycleCount::unpriced8088() const { return impl_->unpriced; }

}  // namespace vga13
