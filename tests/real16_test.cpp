// The emulated CPU and the real driver file: far calls, faults, the strict
// offset check and the emulator's known traps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "driver/frame/layout.h"
#include "host/builtin_image.h"
#include "host/entry_table.h"
#include "host/host.h"
#include "host/memory_map.h"
#include "machine/native_cpu.h"
#include "machine/unicorn_cpu.h"
#include "tests/fixture.h"

namespace vga13 {
namespace {

// A bare machine with code poked in by hand.
struct Bare {
  AddressSpace mem;
  HostRoutines routines;
  Dac dac;
  FarPointer ret{0x0000, 0x0058};
  UnicornCpu cpu{mem, routines, dac, ret};
  Regs regs;
  Bare() {
    regs.ss = 0x0060;
    regs.sp = 0x0A00;
    regs.cs = ret.seg;
    regs.ip = ret.off;
  }
  void code(uint16_t seg, uint16_t off, std::vector<uint8_t> bytes) { mem.write(linear(seg, off), bytes); }
};

TEST(EmulatedCpu, FarCallStartsAtCsIpAndReturnsToTheCaller) {
  Bare b;
  // push cs; pop ax; mov bx, 0x1234; retf
  b.code(0x1234, 0x0010, {0x0E, 0x58, 0xBB, 0x34, 0x12, 0xCB});
  b.cpu.farCall(b.regs, 0x1234, 0x0010);
  EXPECT_EQ(b.regs.ax, 0x1234);
  EXPECT_EQ(b.regs.bx, 0x1234);
  EXPECT_EQ(b.regs.sp, 0x0A00);
  EXPECT_EQ(b.regs.cs, 0x0058);
  EXPECT_EQ(b.regs.ip, 0x0000);
}

TEST(EmulatedCpu, CarryAndDirectionFlagsComeBackInFlags) {
  Bare b;
  b.code(0x2000, 0, {0xF9, 0xFD, 0xCB});  // stc; std; retf
  b.cpu.farCall(b.regs, 0x2000, 0);
  EXPECT_TRUE(b.regs.carry());
  EXPECT_TRUE(b.regs.direction());
}

TEST(EmulatedCpu, RewrittenCodeRunsAfterTheCacheIsDropped) {
  Bare b;
  b.code(0x2000, 0, {0xB8, 0x01, 0x00, 0xCB});  // mov ax, 1; retf
  b.cpu.farCall(b.regs, 0x2000, 0);
  EXPECT_EQ(b.regs.ax, 1);
  b.code(0x2000, 0, {0xB8, 0x02, 0x00, 0xCB});  // mov ax, 2; retf
  b.cpu.flushCode();
  b.cpu.farCall(b.regs, 0x2000, 0);
  EXPECT_EQ(b.regs.ax, 2);
}

TEST(EmulatedCpu, PortWritesReachTheDacInOrder) {
  Bare b;
  // mov dx, 0x3C8; mov al, 5; out dx, al; inc dx; mov al, 63; out dx, al; retf
  b.code(0x2000, 0, {0xBA, 0xC8, 0x03, 0xB0, 0x05, 0xEE, 0x42, 0xB0, 0x3F, 0xEE, 0xCB});
  b.cpu.farCall(b.regs, 0x2000, 0);
  ASSERT_EQ(b.dac.log().size(), 2u);
  EXPECT_EQ(b.dac.log()[0], (std::pair<uint16_t, uint8_t>{0x3C8, 5}));
  EXPECT_EQ(b.dac.log()[1], (std::pair<uint16_t, uint8_t>{0x3C9, 63}));
  EXPECT_EQ(b.dac.state()[15], 63);
}

TEST(EmulatedCpu, HostRoutinesRunWhenCodeFarCallsThem) {
  Bare b;
  b.code(0x0056, 0, {0xCB});  // the routine's address holds a far return
  b.routines.add({0, 0x0056}, [&](Regs& r) {
    r.ax = b.mem.rd16(r.ss, uint16_t(r.sp + 4)) + 1;  // first argument + 1
    r.dx = r.ds;
  });
  // mov ax, 0x4444; mov ds, ax; push 41; call far 0056:0000; add sp, 2; retf
  b.code(0x2000, 0, {0xB8, 0x44, 0x44, 0x8E, 0xD8, 0x6A, 41, 0x9A, 0x00, 0x00, 0x56, 0x00, 0x83, 0xC4, 0x02, 0xCB});
  b.cpu.farCall(b.regs, 0x2000, 0);
  EXPECT_EQ(b.regs.ax, 42);
  EXPECT_EQ(b.regs.dx, 0x4444);
}

TEST(EmulatedCpu, FaultsAndHangsAreReportedAsErrors) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    const char* message;
  };
  const Case cases[] = {
      {"invalid instruction", {0x0F, 0x0B}, "stopped"},
      {"endless loop", {0xEB, 0xFE}, "did not return within"},
      // mov ax, 0xFFFF; mov ds, ax; mov ebx, 0x20000; mov al, [ebx]: beyond the address space
      {"access past the address space",
       {0xB8, 0xFF, 0xFF, 0x8E, 0xD8, 0x66, 0xBB, 0x00, 0x00, 0x02, 0x00, 0x67, 0x8A, 0x03, 0xCB},
       "unmapped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bare b;
    b.cpu.setInstructionBudget(100000);
    b.code(0x2000, 0, c.code);
    try {
      b.cpu.farCall(b.regs, 0x2000, 0);
      ADD_FAILURE() << "no error";
    } catch (const CpuError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Code that keeps rewriting the block it runs makes the emulator translate
// that block again at every pass. Past the translations one emulator
// instance can hold, the call stops with an error, and the CPU works on with
// a fresh instance.
TEST(EmulatedCpu, CodeThatKeepsRewritingItselfStopsWithAnError) {
  Bare b;
  // 2000:0000: mov byte cs:[0], 0x2E (its own first byte, unchanged); 100 nops; jmp 0000
  std::vector<uint8_t> code = {0x2E, 0xC6, 0x06, 0x00, 0x00, 0x2E};
  code.insert(code.end(), 100, 0x90);
  code.push_back(0xEB);
  code.push_back(uint8_t(-int(code.size() + 1)));
  b.code(0x2000, 0, code);
  try {
    b.cpu.farCall(b.regs, 0x2000, 0);
    ADD_FAILURE() << "no error";
  } catch (const CpuError& e) {
    EXPECT_NE(std::string(e.what()).find("code translations"), std::string::npos) << e.what();
  }
  b.code(0x3000, 0, {0xB8, 0x07, 0x00, 0xCB});  // mov ax, 7; retf
  b.cpu.farCall(b.regs, 0x3000, 0);
  EXPECT_EQ(b.regs.ax, 7);
}

// Strict mode checks each access as a 386 in real mode does: the offset (cut
// to 16 bits under 16-bit addressing, all 32 bits under 32-bit addressing)
// plus the size minus 1 must stay at or below FFFFh. A faulting instruction
// stops the call before it runs. DS is 3000h, ES 4000h, whose bytes are 11h
// but for a 33h at FFF8h; each case's code ends in a far return.
TEST(EmulatedCpu, StrictModeFaultsOnAccessesPastTheSegmentEnd) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    const char* fault;  // the message, or nullptr when the code must run through
  };
  const Case cases[] = {
      // mov ebx, 0xFFFF; mov ax, [ebx]
      {"word at FFFF, 32-bit addressing",
       {0x66, 0xBB, 0xFF, 0xFF, 0, 0, 0x67, 0x8B, 0x03},
       "2-byte access at DS:0000FFFF passes offset FFFF (`mov ax, word ptr [ebx]` at 2000:0006)"},
      // mov ebx, 0xFFFF; mov al, [ebx+1]
      {"byte at 10000",
       {0x66, 0xBB, 0xFF, 0xFF, 0, 0, 0x67, 0x8A, 0x43, 0x01},
       "1-byte access at DS:00010000 passes offset FFFF (`mov al, byte ptr [ebx + 1]` at 2000:0006)"},
      // xor ebx, ebx; mov al, [ebx-1]
      {"offset below 0, 32-bit addressing",
       {0x66, 0x31, 0xDB, 0x67, 0x8A, 0x43, 0xFF},
       "1-byte access at DS:FFFFFFFF passes offset FFFF (`mov al, byte ptr [ebx - 1]` at 2000:0003)"},
      // mov bx, 0xFFFF; mov ax, [bx]
      {"word at FFFF, 16-bit addressing",
       {0xBB, 0xFF, 0xFF, 0x8B, 0x07},
       "2-byte access at DS:FFFF passes offset FFFF (`mov ax, word ptr [bx]` at 2000:0003)"},
      // mov ebp, 0x10000; mov al, [ebp]
      {"stack segment by EBP",
       {0x66, 0xBD, 0, 0, 1, 0, 0x67, 0x8A, 0x45, 0x00},
       "1-byte access at SS:00010000 passes offset FFFF (`mov al, byte ptr [ebp]` at 2000:0006)"},
      // mov ebx, 0x10000; mov al, fs:[ebx]
      {"segment override",
       {0x66, 0xBB, 0, 0, 1, 0, 0x64, 0x67, 0x8A, 0x03},
       "1-byte access at FS:00010000 passes offset FFFF (`mov al, byte ptr fs:[ebx]` at 2000:0006)"},
      // mov ebx, 0xFFFF; mov [ebx], ax
      {"word store at FFFF",
       {0x66, 0xBB, 0xFF, 0xFF, 0, 0, 0x67, 0x89, 0x03},
       "2-byte access at DS:0000FFFF passes offset FFFF (`mov word ptr [ebx], ax` at 2000:0006)"},
      // mov ebx, 0xFFFD; les bx, [ebx]: a far pointer is 4 bytes
      {"far pointer at FFFD",
       {0x66, 0xBB, 0xFD, 0xFF, 0, 0, 0x67, 0xC4, 0x1B},
       "4-byte access at DS:0000FFFD passes offset FFFF (`les bx, ptr [ebx]` at 2000:0006)"},
      // mov ebx, 0xFFFF; mov al, 1; xlat
      {"xlat",
       {0x66, 0xBB, 0xFF, 0xFF, 0, 0, 0xB0, 0x01, 0x67, 0xD7},
       "1-byte access at DS:00010000 passes offset FFFF (`xlatb` at 2000:0008)"},
      // mov esi, 0; mov edi, 0xFFF0; mov ecx, 0x20; rep movsb (32-bit addressing)
      {"rep movsb across FFFF",
       {0x66, 0xBE, 0, 0, 0, 0, 0x66, 0xBF, 0xF0, 0xFF, 0, 0, 0x66, 0xB9, 0x20, 0, 0, 0, 0x67, 0xF3, 0xA4},
       "1-byte access at ES:00010000 passes offset FFFF (`rep movsb byte ptr es:[edi], byte ptr [esi]` at 2000:0012)"},
      // mov esi, 2; mov edi, 0x100; mov ecx, 4; std; rep movsb (32-bit addressing)
      {"rep movsb down below 0",
       {0x66, 0xBE, 2, 0, 0, 0, 0x66, 0xBF, 0, 1, 0, 0, 0x66, 0xB9, 4, 0, 0, 0, 0xFD, 0x67, 0xF3, 0xA4},
       "1-byte access at DS:FFFFFFFF passes offset FFFF (`rep movsb byte ptr es:[edi], byte ptr [esi]` at 2000:0013)"},
      // mov di, 0xFFFB; mov cx, 3; rep stosw: the third word straddles FFFF
      {"rep stosw from an odd offset",
       {0xBF, 0xFB, 0xFF, 0xB9, 3, 0, 0xF3, 0xAB},
       "2-byte access at ES:FFFF passes offset FFFF (`rep stosw word ptr es:[di], ax` at 2000:0006)"},
      // mov edi, 0xFFF0; mov ecx, 0x100; mov al, 0x22; repne scasb: no 22h before the end
      {"repne scasb running past FFFF",
       {0x66, 0xBF, 0xF0, 0xFF, 0, 0, 0x66, 0xB9, 0, 1, 0, 0, 0xB0, 0x22, 0x67, 0xF2, 0xAE},
       "1-byte access at ES:00010000 passes offset FFFF (`repne scasb al, byte ptr es:[edi]` at 2000:000E)"},
      // bt [bx], ax: the bit offset may reach anywhere
      {"an access the check does not model",
       {0x0F, 0xA3, 0x07},
       "strict mode does not model the accesses of `bt word ptr [bx], ax` (code at 2000:0000)"},

      // mov eax, 0xFFFF; mov bl, [eax]
      {"byte at FFFF", {0x66, 0xB8, 0xFF, 0xFF, 0, 0, 0x67, 0x8A, 0x18}, nullptr},
      // mov ax, [0xFFFE]
      {"word at FFFE", {0xA1, 0xFE, 0xFF}, nullptr},
      // mov bx, 0xFFFF; mov al, [bx+1]
      {"16-bit offset wraps to 0", {0xBB, 0xFF, 0xFF, 0x8A, 0x47, 0x01}, nullptr},
      // mov bx, 0xFFFF; mov si, 2; mov ax, [bx+si]
      {"[bx+si] wraps", {0xBB, 0xFF, 0xFF, 0xBE, 2, 0, 0x8B, 0x00}, nullptr},
      // mov dx, sp; mov sp, 0; push ax; pop ax; mov sp, dx
      {"push and pop at SP 0", {0x89, 0xE2, 0xBC, 0, 0, 0x50, 0x58, 0x89, 0xD4}, nullptr},
      // lea eax, [ebx+0x20000]
      {"lea", {0x66, 0x67, 0x8D, 0x83, 0, 0, 2, 0}, nullptr},
      // mov si, 0xFFF0; mov di, 0xFFF8; mov cx, 0x20; rep movsb (16-bit addressing)
      {"rep movsb wrapping at 16 bits", {0xBE, 0xF0, 0xFF, 0xBF, 0xF8, 0xFF, 0xB9, 0x20, 0, 0xF3, 0xA4}, nullptr},
      // mov di, 4; mov cx, 5; std; rep stosw; cld: words at 4, 2, 0, FFFE, FFFC
      {"rep stosw down across 0", {0xBF, 4, 0, 0xB9, 5, 0, 0xFD, 0xF3, 0xAB, 0xFC}, nullptr},
      // mov esi, 0; mov edi, 0xFFF0; mov ecx, 0x10; rep movsb (32-bit addressing)
      {"rep movsb ending at FFFF",
       {0x66, 0xBE, 0, 0, 0, 0, 0x66, 0xBF, 0xF0, 0xFF, 0, 0, 0x66, 0xB9, 0x10, 0, 0, 0, 0x67, 0xF3, 0xA4},
       nullptr},
      // mov edi, 0xFFF0; mov ecx, 0x100; mov al, 0x33; repne scasb: stops at FFF8
      {"repne scasb stopping before FFFF",
       {0x66, 0xBF, 0xF0, 0xFF, 0, 0, 0x66, 0xB9, 0, 1, 0, 0, 0xB0, 0x33, 0x67, 0xF2, 0xAE},
       nullptr},
      // mov edi, 0x20000; xor ecx, ecx; rep stosb: no element
      {"rep with count 0", {0x66, 0xBF, 0, 0, 2, 0, 0x66, 0x31, 0xC9, 0x67, 0xF3, 0xAA}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bare b;
    b.cpu.setStrict(true);
    b.cpu.setInstructionBudget(100000);
    b.regs.ds = 0x3000;
    b.regs.es = 0x4000;
    b.mem.fill(linear(0x3000, 0), 0x20000, 0x11);
    b.mem.wr8(0x4000, 0xFFF8, 0x33);
    std::vector<uint8_t> code = c.code;
    code.push_back(0xCB);  // retf
    b.code(0x2000, 0, code);
    std::vector<uint8_t> data(b.mem.data() + linear(0x3000, 0), b.mem.data() + linear(0x5000, 0));
    try {
      b.cpu.farCall(b.regs, 0x2000, 0);
      EXPECT_EQ(c.fault, nullptr) << "no fault";
    } catch (const CpuError& e) {
      ASSERT_NE(c.fault, nullptr) << e.what();
      EXPECT_EQ(std::string(e.what()), std::string("emulated CPU stopped: ") + c.fault);
      EXPECT_TRUE(std::equal(data.begin(), data.end(), b.mem.data() + linear(0x3000, 0)))
          << "the faulting instruction ran";
    }
  }
}

// The 8086 mode refuses, before it runs, each instruction an 8086 lacks or
// runs differently, naming it, CS:IP and the reason, and runs the 8086's own
// forms. DS is 3000h, ES 4000h, their bytes 11h; each case's code ends in a
// far return.
TEST(EmulatedCpu, The8086ModeRefusesWhatAn8086LacksOrRunsDifferently) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    const char* fault;  // what the message says after "8086 mode: ", or nullptr when the code must run through
  };
  const Case cases[] = {
      {"operand-size prefix", {0x66, 0xB8, 1, 0, 0, 0}, "`mov eax, 1` at 2000:0000: an operand-size prefix (66h)"},
      {"address-size prefix",
       {0x67, 0x8A, 0x00},
       "`mov al, byte ptr [eax]` at 2000:0000: an address-size prefix (67h)"},
      {"FS override", {0x64, 0x8A, 0x07}, "`mov al, byte ptr fs:[bx]` at 2000:0000: an FS or GS override"},
      {"a move to GS", {0x8E, 0xE8}, "`mov gs, ax` at 2000:0000: a move of FS or GS"},
      {"two-byte opcode", {0x0F, 0xB6, 0xC3}, "`movzx ax, bl` at 2000:0000: a two-byte opcode (0Fh)"},
      {"pusha", {0x60}, "at 2000:0000: opcode 60h needs a 186 or later"},
      {"push of an immediate", {0x6A, 0x29}, "`push 0x29` at 2000:0000: opcode 6Ah needs a 186 or later"},
      {"imul by an immediate", {0x6B, 0xC3, 0x03}, "`imul ax, bx, 3` at 2000:0000: opcode 6Bh needs a 186"},
      {"outsb", {0x6E}, "at 2000:0000: opcode 6Eh needs a 186"},
      {"shift by an immediate", {0xC1, 0xE0, 0x03}, "`shl ax, 3` at 2000:0000: opcode C1h needs a 186"},
      {"enter", {0xC8, 4, 0, 0}, "`enter 4, 0` at 2000:0000: opcode C8h needs a 186"},
      {"leave", {0xC9}, "`leave` at 2000:0000: opcode C9h needs a 186"},
      {"salc", {0xD6}, "`salc` at 2000:0000: opcode D6h is undocumented"},
      {"int1", {0xF1}, "`int1` at 2000:0000: opcode F1h is undocumented"},
      {"the /6 form of a shift", {0xD0, 0xF0}, "`sal al, 1` at 2000:0000: the undocumented /6 form of a shift"},
      {"coprocessor", {0xD9, 0x07}, "`fld dword ptr [bx]` at 2000:0000: a coprocessor instruction"},
      {"an instruction of a later CPU", {0xC6, 0xF8, 0x01}, "`xabort 1` at 2000:0000: not an instruction of the 8086"},
      {"undecodable", {0xFE, 0xF8}, "`db FEh, F8h, CBh, 00h` at 2000:0000: an instruction the disassembler cannot"},
      {"MOV to CS", {0x8E, 0xC8}, "`mov cs, ax` at 2000:0000: MOV to CS"},
      {"PUSH SP", {0x54}, "`push sp` at 2000:0000: PUSH SP: an 8086 pushes SP as it is after the push"},
      // mov cl, 32; shl ax, cl
      {"shift by CL = 32", {0xB1, 0x20, 0xD3, 0xE0}, "`shl ax, cl` at 2000:0002: a shift or rotate by CL = 20h"},
      // mov cl, 0xFF; rcr byte [bx], cl
      {"rotate by CL = FFh",
       {0xB1, 0xFF, 0xD2, 0x1F},
       "`rcr byte ptr [bx], cl` at 2000:0002: a shift or rotate by CL = FFh"},
      // mov dx, 0xFFFF; mov ax, 0x8000; mov bx, 1; idiv bx: -32768 / 1
      {"IDIV with quotient 8000h",
       {0xBA, 0xFF, 0xFF, 0xB8, 0x00, 0x80, 0xBB, 1, 0, 0xF7, 0xFB},
       "`idiv bx` at 2000:0009: an IDIV whose quotient is 8000h"},
      // mov ax, 0xFF80; mov bl, 1; idiv bl: -128 / 1
      {"IDIV with quotient 80h",
       {0xB8, 0x80, 0xFF, 0xB3, 0x01, 0xF6, 0xFB},
       "`idiv bl` at 2000:0005: an IDIV whose quotient is 80h"},
      // mov dx, 0xF777; mov ax, 0x7800; xor si, si; idiv word [si]: -143163392 / 1111h
      {"IDIV of memory with quotient 8000h",
       {0xBA, 0x77, 0xF7, 0xB8, 0x00, 0x78, 0x31, 0xF6, 0xF7, 0x3C},
       "`idiv word ptr [si]` at 2000:0008: an IDIV whose quotient is 8000h"},
      // mov bx, 0xFFFF; mov ax, [bx]
      {"word at FFFF",
       {0xBB, 0xFF, 0xFF, 0x8B, 0x07},
       "2-byte access at DS:FFFF passes offset FFFF (`mov ax, word ptr [bx]` at 2000:0003): an 8086 wraps it"},
      // mov dx, sp; mov sp, 1; push ax
      {"stack word at FFFF",
       {0x89, 0xE2, 0xBC, 0x01, 0x00, 0x50},
       "`push ax` at 2000:0005: a stack word at SS:FFFF: an 8086 wraps it"},
      // mov cx, 2; rep cs movsb
      {"REP with a segment override",
       {0xB9, 0x02, 0x00, 0xF3, 0x2E, 0xA4},
       "`rep movsb byte ptr es:[di], byte ptr cs:[si]` at 2000:0003: a REP string instruction with a segment "
       "override"},
      {"REP on a multiply", {0xF3, 0xF7, 0xE3}, "`mul bx` at 2000:0000: a REP prefix on an instruction that is not"},

      // mov ax, cs; mov es, ax; push cs; pop ds
      {"segment moves", {0x8C, 0xC8, 0x8E, 0xC0, 0x0E, 0x1F}, nullptr},
      // call L; jmp E; L: ret; E:
      {"near call and return", {0xE8, 0x02, 0x00, 0xEB, 0x01, 0xC3}, nullptr},
      {"pushf and popf", {0x9C, 0x9D}, nullptr},
      // cbw; cwd: the disassembler names 99h cdq in 16-bit code
      {"cbw and cwd", {0x98, 0x99}, nullptr},
      // xlat; les bx, [0]; aam; adc al, 1 (82h)
      {"xlat, les, aam, the 82h group", {0xD7, 0xC4, 0x1E, 0x00, 0x00, 0xD4, 0x0A, 0x82, 0xD0, 0x01}, nullptr},
      // mov cl, 31; shl ax, cl
      {"shift by CL = 31", {0xB1, 0x1F, 0xD3, 0xE0}, nullptr},
      // mov dx, 0xFFFF; mov ax, 0x8001; mov bx, 1; idiv bx: -32767 / 1
      {"IDIV with quotient 8001h", {0xBA, 0xFF, 0xFF, 0xB8, 0x01, 0x80, 0xBB, 1, 0, 0xF7, 0xFB}, nullptr},
      // mov ax, 0xFF81; mov bl, 1; idiv bl: -127 / 1
      {"IDIV with quotient 81h", {0xB8, 0x81, 0xFF, 0xB3, 0x01, 0xF6, 0xFB}, nullptr},
      // mov ax, [0xFFFE]
      {"word at FFFE", {0xA1, 0xFE, 0xFF}, nullptr},
      // mov dx, sp; mov sp, 0; push ax; pop ax; mov sp, dx
      {"push and pop at SP 0", {0x89, 0xE2, 0xBC, 0, 0, 0x50, 0x58, 0x89, 0xD4}, nullptr},
      // mov cx, 2; rep movsb; es lodsb
      {"REP without an override, an override without REP", {0xB9, 0x02, 0x00, 0xF3, 0xA4, 0x26, 0xAC}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bare b;
    b.cpu.setModel(CpuModel::I8086);
    b.cpu.setInstructionBudget(100000);
    b.regs.ds = 0x3000;
    b.regs.es = 0x4000;
    b.mem.fill(linear(0x3000, 0), 0x20000, 0x11);
    std::vector<uint8_t> code = c.code;
    code.push_back(0xCB);  // retf
    b.code(0x2000, 0, code);
    std::vector<uint8_t> data(b.mem.data() + linear(0x3000, 0), b.mem.data() + linear(0x5000, 0));
    try {
      b.cpu.farCall(b.regs, 0x2000, 0);
      EXPECT_EQ(c.fault, nullptr) << "no fault";
    } catch (const CpuError& e) {
      ASSERT_NE(c.fault, nullptr) << e.what();
      const std::string message = e.what(), head = "emulated CPU stopped: 8086 mode: ";
      EXPECT_EQ(message.rfind(head, 0), 0u) << message;
      EXPECT_NE(message.find(c.fault), std::string::npos) << message;
      EXPECT_TRUE(std::equal(data.begin(), data.end(), b.mem.data() + linear(0x3000, 0)))
          << "the refused instruction ran";
    }
  }
}

// The 8086 mode keeps what it decoded by address until the code is dropped:
// code rewritten after flushCode() is checked afresh, and a refused call
// leaves the CPU working.
TEST(EmulatedCpu, The8086ModeChecksCodeRewrittenAfterAFlush) {
  Bare b;
  b.cpu.setModel(CpuModel::I8086);
  b.code(0x2000, 0, {0xB8, 0x01, 0x00, 0x50, 0x58, 0xCB});  // mov ax, 1; push ax; pop ax; retf
  b.cpu.farCall(b.regs, 0x2000, 0);
  EXPECT_EQ(b.regs.ax, 1);
  b.code(0x2000, 0, {0x90, 0x90, 0x90, 0x6A, 0x02, 0x58, 0xCB});  // nop x3; push 2; pop ax; retf
  b.cpu.flushCode();
  EXPECT_THROW(b.cpu.farCall(b.regs, 0x2000, 0), CpuError);
  b.code(0x2000, 0, {0xB8, 0x03, 0x00, 0x50, 0x58, 0xCB});  // mov ax, 3; push ax; pop ax; retf
  b.cpu.flushCode();
  b.cpu.farCall(b.regs, 0x2000, 0);
  EXPECT_EQ(b.regs.ax, 3);
}

// The period's CPU test: an 8086 shows flag bits 12-15 set whatever POPF
// loaded; a 286 in real mode shows them clear; a 386 lets POPF set bits
// 12-14. The 8086 mode answers as an 8086, the 386 modes as a 386.
TEST(EmulatedCpu, TheCpuTestSeesTheModelsProcessor) {
  // pushf; pop ax; and ax, 0x0FFF; push ax; popf; pushf; pop bx (bits 12-15 cleared);
  // or ax, 0x7000; push ax; popf; pushf; pop cx (bits 12-14 set); retf
  const std::vector<uint8_t> code = {0x9C, 0x58, 0x25, 0xFF, 0x0F, 0x50, 0x9D, 0x9C, 0x5B,
                                     0x0D, 0x00, 0x70, 0x50, 0x9D, 0x9C, 0x59, 0xCB};
  struct Case {
    const char* what;
    CpuModel model;
    bool strict;
    uint16_t cleared, set;  // bits 12-15 of BX and CX
  };
  const Case cases[] = {
      {"8086", CpuModel::I8086, false, 0xF000, 0xF000},
      {"386", CpuModel::I386, false, 0x0000, 0x7000},
      {"386 strict", CpuModel::I386, true, 0x0000, 0x7000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bare b;
    b.cpu.setModel(c.model);
    b.cpu.setStrict(c.strict);
    b.code(0x2000, 0, code);
    b.cpu.farCall(b.regs, 0x2000, 0);
    EXPECT_EQ(b.regs.bx & 0xF000, c.cleared);
    EXPECT_EQ(b.regs.cx & 0xF000, c.set);
    EXPECT_EQ(b.regs.sp, 0x0A00);
  }
}

// A caller in real code with every 32-bit register's upper half in use: the
// driver's entries keep all of them, those that take 32-bit string moves on
// a 386 (the page fills and copies) among them.
TEST(DriverOnEmulatedCpu, EntriesKeepTheUpperHalvesOfTheRegisters) {
  struct Case {
    Slot slot;
    std::vector<uint16_t> args;
  };
  const Case cases[] = {
      {Slot::FillRect, {0, 0, 5, 5, 4}},               // rows of a rectangle
      {Slot::FillRect, {0, 0, 319, 199, 4}},           // the whole page, one run
      {Slot::ClearPage, {}},                           //
      {Slot::CopyPage, {0, 1}},                        //
      {Slot::CopyRect, {0, 0, 0, 0, 320, 200, 0, 1}},  // whole rows
      {Slot::CopyRect, {3, 4, 10, 20, 30, 40, 0, 1}},  // part rows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(slotName(slotIndex(c.slot))) + " of " + std::to_string(c.args.size()) + " words");
    HostOptions o;
    o.cpu = CpuKind::Real16;
    o.strict = true;
    Host host(o);
    host.setCurrentPage(0);
    host.setPage(2, 0x7000);
    host.setPage(3, 0x7000);
    const FarPointer entry = host.hostSlot(slotIndex(c.slot));
    // One instruction a line.
    // clang-format off
    std::vector<uint8_t> code = {
        0xB8, 0x00, 0xB0, 0x8E, 0xD8,              // mov ax, 0xB000; mov ds, ax
        0x66, 0xB8, 0x01, 0x00, 0xA1, 0xA1,        // mov eax, 0xA1A10001
        0x66, 0xBB, 0x02, 0x00, 0xB2, 0xB2,        // mov ebx, 0xB2B20002
        0x66, 0xB9, 0x03, 0x00, 0xC3, 0xC3,        // mov ecx, 0xC3C30003
        0x66, 0xBA, 0x04, 0x00, 0xD4, 0xD4,        // mov edx, 0xD4D40004
        0x66, 0xBE, 0x05, 0x00, 0xE5, 0xE5,        // mov esi, 0xE5E50005
        0x66, 0xBF, 0x06, 0x00, 0xF6, 0xF6,        // mov edi, 0xF6F60006
        0x66, 0xBD, 0x07, 0x00, 0x17, 0x17};       // mov ebp, 0x17170007
    for (size_t k = c.args.size(); k-- > 0;)     // push each word, the last first
      code.insert(code.end(), {0x68, uint8_t(c.args[k]), uint8_t(c.args[k] >> 8)});
    code.insert(code.end(), {
        0x9A, uint8_t(entry.off), uint8_t(entry.off >> 8), uint8_t(entry.seg), uint8_t(entry.seg >> 8),
        0x83, 0xC4, uint8_t(2 * c.args.size()),   // add sp, 2n
        0x66, 0xA3, 0x00, 0x00,                    // mov [0], eax
        0x66, 0x89, 0x1E, 0x04, 0x00,              // mov [4], ebx
        0x66, 0x89, 0x0E, 0x08, 0x00,              // mov [8], ecx
        0x66, 0x89, 0x16, 0x0C, 0x00,              // mov [12], edx
        0x66, 0x89, 0x36, 0x10, 0x00,              // mov [16], esi
        0x66, 0x89, 0x3E, 0x14, 0x00,              // mov [20], edi
        0x66, 0x89, 0x2E, 0x18, 0x00,              // mov [24], ebp
        0xCB});                                    // retf
    // clang-format on
    host.mem().write(linear(0xA000, 0), code);
    Regs r = host.callRegs();
    r.fs = 0x1234;
    r.gs = 0x5678;
    host.cpu().farCall(r, 0xA000, 0);
    const uint32_t expected[7] = {0xA1A10001, 0xB2B20002, 0xC3C30003, 0xD4D40004, 0xE5E50005, 0xF6F60006, 0x17170007};
    for (unsigned i = 0; i < 7; ++i) {
      uint32_t v = host.mem().rd16(0xB000, uint16_t(4 * i)) | uint32_t(host.mem().rd16(0xB000, uint16_t(4 * i + 2)))
                                                                  << 16;
      EXPECT_EQ(v, expected[i]) << "register " << i;
    }
    EXPECT_EQ(r.fs, 0x1234);
    EXPECT_EQ(r.gs, 0x5678);
    EXPECT_EQ(r.ds, 0xB000);
  }
}

// The real driver file, loaded from disk and run on the emulated CPU.
class DriverFileTest : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::vector<uint8_t>& bytes) {
    path_ = std::filesystem::temp_directory_path() /
            ("vga13-real16-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".drv");
    std::ofstream o(path_, std::ios::binary);
    o.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path_;
  }
  void TearDown() override {
    if (!path_.empty()) std::filesystem::remove(path_);
  }
  std::filesystem::path path_;
};

TEST_F(DriverFileTest, TheFileOnDiskRunsOnTheEmulatedCpu) {
  HostOptions o;
  o.cpu = CpuKind::Real16;
  o.strict = true;
  o.driverFile = write(builtinDriverFile()).string();
  Host host(o);
  host.setCurrentPage(0);
  host.fillRect(0, 0, 3, 0, 9);
  EXPECT_EQ(host.getPixel(3, 0), 9);
  EXPECT_EQ(host.getPixel(4, 0), 0);
}

// The 16-bit build of the C++ driver is 386 code: the 8086 mode refuses its
// first call, at EntryQuery's first instruction, which the 386 modes run.
TEST(DriverOnEmulatedCpu, The386FileFailsThe8086ModeAndRunsThe386Modes) {
  const MzFile mz = parseMz(test::cpp16File());
  for (CpuModel model : {CpuModel::I8086, CpuModel::I386}) {
    HostOptions o;
    o.cpu = CpuKind::Real16;
    o.strict = true;
    o.model = model;
    o.bind = false;
    o.driverFile = VGA13_CPP16_DRIVER;
    Host host(o);
    if (model == CpuModel::I386) {
      EXPECT_EQ(host.entryQuery().paragraphs, layout::memoryParagraphs(host.imageSize()));
      continue;
    }
    try {
      host.entryQuery();
      ADD_FAILURE() << "the 8086 mode ran EntryQuery";
    } catch (const CpuError& e) {
      const uint16_t body = uint16_t(3 + (mz.image[1] | mz.image[2] << 8));  // where the jump at offset 0 leads
      char at[32];
      std::snprintf(at, sizeof at, "` at %04X:%04X: ", host.driverSegment(), body);
      EXPECT_NE(std::string(e.what()).find(std::string("8086 mode: `")), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(at), std::string::npos) << e.what();
    }
  }
}

TEST_F(DriverFileTest, ADriverThatFaultsGivesAClearError) {
  // Break ClearPage's code: its stub now holds an invalid opcode.
  std::vector<uint8_t> file = builtinDriverFile();
  MzFile mz = builtinDriver();
  uint16_t stub =
      uint16_t(mz.image[layout::slotOffset(Slot::ClearPage)] | mz.image[layout::slotOffset(Slot::ClearPage) + 1] << 8);
  file[512 + stub] = 0x0F;
  file[512 + stub + 1] = 0x0B;
  HostOptions o;
  o.cpu = CpuKind::Real16;
  o.strict = true;
  o.driverFile = write(file).string();
  Host host(o);
  EXPECT_THROW(host.clearPage(), CpuError);
  // The host is still usable afterwards.
  host.putPixel(1, 1, 7);
  EXPECT_EQ(host.getPixel(1, 1), 7);
}

// A driver file whose EntryQuery runs away: the call ends in a CpuError that
// names the limit that stopped it, and the process lives on.
TEST_F(DriverFileTest, ARunawayEntryQueryEndsInACpuError) {
  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  // The 16-bit build of the C++ driver, whose EntryQuery's stub, where the
  // image's first jump leads, is push 0; jmp to the glue.
  std::vector<uint8_t> original = test::cpp16File();
  const MzFile mz = parseMz(original);
  const uint16_t stub = uint16_t(3 + (mz.image[1] | mz.image[2] << 8));
  ASSERT_EQ(mz.image[stub + 2], 0xE9);
  struct Case {
    const char* what;
    uint16_t at;  // image offset of the patch
    std::vector<uint8_t> patch;
    uint64_t instructions;  // 0: no limit
    microseconds time;      // 0: no limit
    const char* message;    // nullptr: any
  };
  const uint16_t loop = uint16_t(stub + 2);
  const Case cases[] = {
      {"an endless loop, no instruction budget",
       stub,
       {0xEB, 0xFE},
       0,
       milliseconds(20),
       "did not return within its time budget of 20 ms"},
      {"an endless loop, no time budget",
       stub,
       {0xEB, 0xFE},
       1'000'000,
       microseconds(0),
       "did not return within its budget of 1000000 instructions"},
      // After the push: mov byte cs:[loop], 0x2E (its own first byte, unchanged); jmp loop
      {"a loop that rewrites its own code, the usual budgets",
       loop,
       {0x2E, 0xC6, 0x06, uint8_t(loop), uint8_t(loop >> 8), 0x2E, 0xEB, 0xF8},
       200'000'000,
       std::chrono::seconds(5),
       "after 4096 code translations"},
  };
  const size_t header = size_t(original[8] | original[9] << 8) * 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = original;
    std::copy(c.patch.begin(), c.patch.end(), file.begin() + ptrdiff_t(header + c.at));
    HostOptions o;
    o.cpu = CpuKind::Real16;
    o.bind = false;
    o.driverFile = write(file).string();
    Host host(o);
    auto& cpu = static_cast<UnicornCpu&>(host.cpu());
    cpu.setInstructionBudget(c.instructions);
    cpu.setTimeBudget(c.time);
    try {
      host.entryQuery();
      ADD_FAILURE() << "no error";
    } catch (const CpuError& e) {
      if (c.message) EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  HostOptions o;
  o.cpu = CpuKind::Real16;
  Host host(o);
  host.setCurrentPage(0);
  host.putPixel(1, 1, 7);
  EXPECT_EQ(host.getPixel(1, 1), 7);
}

// Word reads at the end of a segment wrap to its start on the real machine's
// rules, which the driver keeps by reading such words byte by byte: a host
// slot table that straddles the end of its segment binds the same on both
// CPUs.
TEST(BothCpus, SlotTableAcrossTheEndOfItsSegmentBindsAlike) {
  std::optional<test::MachineState> native;
  for (CpuKind kind : {CpuKind::Native, CpuKind::Real16}) {
    HostOptions o;
    o.cpu = kind;
    o.strict = true;
    o.bind = false;
    Host host(o);
    FarPointer table{0xFFF2, 0x3000};  // slot 3 ends at 0xFFFF + 1 = wraps
    for (unsigned i = 0; i < kImportSlots; ++i)
      host.mem().wrFar(table.seg, uint16_t(table.off + 4 * i), FarPointer{uint16_t(0x100 + i), 0x0040});
    ASSERT_FALSE(host.callBind(table).carry()) << cpuKindName(kind);
    if (!native) native = test::snapshot(host);
    else EXPECT_TRUE(test::sameMachine(*native, host, test::callScratch(host, host.callRegs())));
  }
}

// A far call whose 4-byte return address straddles the end of the stack
// segment (SP 1..3 at the call): the native CPU runs it as a 386 would; the
// emulated CPU's far return would read the return segment past the
// segment's end instead of wrapping and run away, so it refuses the call with
// an error before running anything. Either way the host works on.
TEST(BothCpus, AReturnAddressAcrossTheStackSegmentEnd) {
  for (CpuKind kind : {CpuKind::Native, CpuKind::Real16}) {
    HostOptions o;
    o.cpu = kind;
    o.strict = true;
    Host host(o);
    host.setCurrentPage(0);
    const Regs usual = host.callRegs();
    for (uint16_t sp : {0, 1, 2, 3, 4}) {
      SCOPED_TRACE(std::string(cpuKindName(kind)) + " SP " + std::to_string(sp));
      std::fill(host.pageBytes(0).begin(), host.pageBytes(0).end(), 5);
      host.callRegs().ss = 0x7000;
      host.callRegs().sp = sp;
      const bool refused = kind == CpuKind::Real16 && sp >= 1 && sp <= 3;
      try {
        host.clearPage();
        EXPECT_FALSE(refused) << "no error";
        EXPECT_EQ(std::count(host.pageBytes(0).begin(), host.pageBytes(0).end(), 0), 64000);
      } catch (const CpuError& e) {
        EXPECT_TRUE(refused) << e.what();
        EXPECT_NE(std::string(e.what()).find("straddles the end of the stack segment"), std::string::npos) << e.what();
        EXPECT_EQ(std::count(host.pageBytes(0).begin(), host.pageBytes(0).end(), 5), 64000);
      }
      host.callRegs() = usual;
      host.putPixel(1, 1, 7);
      EXPECT_EQ(host.getPixel(1, 1), 7);
    }
  }
}

// A host routine that throws, here AllocBlock called by a grab: the exception
// reaches the host's caller as it was thrown (it must not cross the
// emulator's C code or the driver's code built without exceptions), and the
// host works on.
TEST(BothCpus, AHostRoutineThatThrowsReachesTheCaller) {
  struct HeapOnFire : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  for (CpuKind kind : {CpuKind::Native, CpuKind::Real16}) {
    SCOPED_TRACE(cpuKindName(kind));
    HostOptions o;
    o.cpu = kind;
    o.strict = true;
    Host host(o);
    host.setCurrentPage(0);
    bool fire = true;
    host.routines().add(map::kAllocBlock, [&](Regs& r) {
      if (fire) {
        fire = false;
        throw HeapOnFire("heap on fire");
      }
      r.ax = r.dx = 0;  // no memory
    });
    try {
      host.grabPackedSprite(0, 0, 1, 1);
      ADD_FAILURE() << "no exception";
    } catch (const HeapOnFire& e) {
      EXPECT_STREQ(e.what(), "heap on fire");
    }
    EXPECT_EQ(host.grabPackedSprite(0, 0, 1, 1), FarPointer{});  // the routine's null answer
    host.fillRect(0, 0, 3, 3, 9);
    EXPECT_EQ(host.getPixel(3, 3), 9);
  }
}

// A raw call that pushes fewer words than the entry takes: the entry finds
// the rest above them on the caller's stack, on either CPU.
TEST(BothCpus, AWordTheCallerDidNotPushComesFromTheStackAboveTheOthers) {
  for (CpuKind kind : {CpuKind::Native, CpuKind::Real16}) {
    SCOPED_TRACE(cpuKindName(kind));
    HostOptions o;
    o.cpu = kind;
    o.strict = true;
    Host host(o);
    host.setCurrentPage(0);
    host.mem().wr16(map::kStackSegment, map::kStackTop, 0x55);  // where PutPixel's colour would lie
    host.callSlot(slotIndex(Slot::PutPixel), {7, 3});
    EXPECT_EQ(host.getPixel(7, 3), 0x55);
  }
}

// A host routine that calls the driver through the host while the driver's
// call to it is under way (AllocBlock drawing a pixel): the inner call runs
// and the outer one goes on where it was.
TEST(BothCpus, AHostRoutineCanCallTheDriver) {
  for (CpuKind kind : {CpuKind::Native, CpuKind::Real16}) {
    SCOPED_TRACE(cpuKindName(kind));
    HostOptions o;
    o.cpu = kind;
    o.strict = true;
    Host host(o);
    host.setCurrentPage(0);
    host.routines().add(map::kAllocBlock, [&](Regs& r) {
      host.putPixel(5, 5, 9);
      r.ax = r.dx = 0;  // no memory
    });
    EXPECT_EQ(host.grabPackedSprite(0, 0, 1, 1), FarPointer{});
    EXPECT_EQ(host.getPixel(5, 5), 9);
  }
}

}  // namespace
}  // namespace vga13
