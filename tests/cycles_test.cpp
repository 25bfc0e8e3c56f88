// The emulated CPU's cycle estimates against the figures of the 8086/8088
// and 386 timing tables, on single instructions and short planted
// sequences.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine/address_space.h"
#include "machine/dac.h"
#include "machine/unicorn_cpu.h"

namespace vga13 {
namespace {

struct Case {
  const char* what;
  std::vector<uint8_t> code;  // run from 2000:0000, followed by RETF
  uint64_t i8088, i386;       // the documented figures, the RETF left out
  uint64_t unpriced = 0;      // instructions an 8088 lacks
  std::vector<uint8_t> data;  // at ES:0000 (AX, SI, DI and BX are 0)
};

// RETF: 26 clocks and two words over the 8088's bus; 18 + m on a 386, the
// caller's next instruction taken as one component.
constexpr uint64_t kRetf8088 = 26 + 8, kRetf386 = 18 + 1;

TEST(CycleEstimates, MatchTheTimingTables) {
  const std::vector<Case> cases = {
      {"mov ax, bx", {0x89, 0xD8}, 2, 2},
      // 8 + EA 11 + 4 for the word's second byte; the 386's 4.
      {"mov ax, [bx+si+4]", {0x8B, 0x40, 0x04}, 8 + 11 + 4, 4},
      {"mov al, [bx+si+4]", {0x8A, 0x40, 0x04}, 8 + 11, 4},
      {"mov ax, es:[bx+si+4]", {0x26, 0x8B, 0x40, 0x04}, 8 + 11 + 2 + 4, 4},
      {"add [di], ax: read and write", {0x01, 0x05}, 16 + 5 + 8, 7},
      {"push ax; pop ax", {0x50, 0x58}, 11 + 4 + 8 + 4, 2 + 4},
      // cmp ax, ax (3; 2); je over a nop: taken 16; 7 + m, m the RETF's 1.
      {"a taken jump", {0x39, 0xC0, 0x74, 0x01, 0x90}, 3 + 16, 2 + 7 + 1},
      // cmp ax, ax; jne not taken 4; 3; then the nop 3; 3.
      {"an untaken jump", {0x39, 0xC0, 0x75, 0x01, 0x90}, 3 + 4 + 3, 2 + 3 + 3},
      // mov cx, 3 (4; 2); loop to itself: 17 taken twice, 5 not; on a 386
      // 11 + m, m the LOOP's two components (opcode, displacement).
      {"loop three times", {0xB9, 0x03, 0x00, 0xE2, 0xFE}, 4 + 2 * 17 + 5, 2 + 2 * (11 + 2) + 11},
      // rep movsw: 9 + 17n on an 8086, + 8 a word on an 8088; 8 + 4n.
      {"rep movsw of 10 words", {0xB9, 0x0A, 0x00, 0xF3, 0xA5}, 4 + 9 + 25 * 10, 2 + 8 + 4 * 10},
      {"rep movsw of none", {0xB9, 0x00, 0x00, 0xF3, 0xA5}, 4 + 9, 2 + 8},
      {"rep movsb of 7 bytes", {0xB9, 0x07, 0x00, 0xF3, 0xA4}, 4 + 9 + 17 * 7, 2 + 8 + 4 * 7},
      // rep stosd: 5 + 5n; no 8088 figure, one instruction unpriced.
      {"rep stosd of 10 dwords", {0xB9, 0x0A, 0x00, 0xF3, 0x66, 0xAB}, 4, 2 + 5 + 5 * 10, 1},
      // repe scasb stops at the fourth byte, which differs from AL: 9 +
      // 15n; 5 + 8n.
      {"repe scasb of 4 bytes", {0xB9, 0x0A, 0x00, 0xF3, 0xAE}, 4 + 9 + 15 * 4, 2 + 5 + 8 * 4, 0, {0, 0, 0, 5}},
      {"rep stosw of 4 words", {0xB9, 0x04, 0x00, 0xF3, 0xAB}, 4 + 9 + 14 * 4, 2 + 5 + 5 * 4},
      {"xlat", {0xD7}, 11, 5},
      // mul r16 118-133 and 9-22, the midpoints rounded down.
      {"mul bx", {0xF7, 0xE3}, 125, 15},
      // mul m8 (76-83) + EA 5; 12-17.
      {"mul byte [si]", {0xF6, 0x24}, 79 + 5, 14},
      {"div cx", {0xB9, 0x01, 0x00, 0xF7, 0xF1}, 4 + 153, 2 + 22},
      // mov cl, 5; shl ax, cl: 8 + 4 a bit; 3.
      {"shl ax, cl by 5", {0xB1, 0x05, 0xD3, 0xE0}, 4 + 8 + 4 * 5, 2 + 3},
      // call to a ret that returns to the RETF: 19 + a word, 16 + a word;
      // 7 + m and 10 + m, one component each.
      {"call near, ret", {0xE8, 0x01, 0x00, 0xCB, 0xC3}, 19 + 4 + 16 + 4, 7 + 1 + 10 + 1},
      {"movzx ax, byte [bx]: a 386's", {0x0F, 0xB6, 0x07}, 0, 6, 1},
      // mov bx, 100h; bsf/bsr cx, bx: 10 + 3n, n the bits passed (8 from
      // the bottom, 7 from the top).
      {"bsf cx, bx", {0xBB, 0x00, 0x01, 0x0F, 0xBC, 0xCB}, 4, 2 + 10 + 3 * 8, 1},
      {"bsr cx, bx", {0xBB, 0x00, 0x01, 0x0F, 0xBD, 0xCB}, 4, 2 + 10 + 3 * 7, 1},
  };
  AddressSpace mem;
  HostRoutines routines;
  Dac dac;
  const FarPointer ret{0x0000, 0x0058};
  UnicornCpu cpu{mem, routines, dac, ret};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> code = c.code;
    if (code.back() != 0xC3) code.push_back(0xCB);  // the call-and-return case has its RETF inside
    mem.write(linear(0x2000, 0), code);
    mem.write(linear(0x4000, 0), c.data);
    cpu.flushCode();
    cpu.setCycleCounting(true);
    // Twice: the second run's instructions come decoded from the cache,
    // and nothing of the first call is left pending.
    for (int run = 1; run <= 2; ++run) {
      Regs r;
      r.ss = 0x0060;
      r.sp = 0x0A00;
      r.ds = 0x3000;
      r.es = 0x4000;
      cpu.farCall(r, 0x2000, 0);
      EXPECT_EQ(cpu.cycles8088(), run * (c.i8088 + kRetf8088));
      EXPECT_EQ(cpu.cycles386(), run * (c.i386 + kRetf386));
      EXPECT_EQ(cpu.unpriced8088(), run * c.unpriced);
    }
  }
  const uint64_t kept = cpu.cycles386();
  cpu.setCycleCounting(false);
  Regs r;
  r.ss = 0x0060;
  r.sp = 0x0A00;
  cpu.farCall(r, 0x2000, 0);
  EXPECT_EQ(cpu.cycles386(), kept) << "counted while off";
}

}  // namespace
}  // namespace vga13
