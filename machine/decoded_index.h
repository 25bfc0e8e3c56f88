// What the emulated CPU's per-instruction hooks (the strict mode's offset
// check, the 8086 mode, the cycle estimates) share: Capstone set up for
// 16-bit code, and an index from each linear address to what a hook decoded
// there.
#pragma once

#include <capstone/capstone.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/address_space.h"
#include "machine/cpu.h"

namespace vga13 {

// Capstone for 16-bit x86 with operand details, and the one instruction it
// decodes into.
struct Disassembler16 {
  csh cs = 0;
  cs_insn* insn = nullptr;

  // forWhat names the hook in the error when Capstone cannot start.
  explicit Disassembler16(const std::string& forWhat) {
    if (cs_open(CS_ARCH_X86, CS_MODE_16, &cs) != CS_ERR_OK)
      throw CpuError("cannot start the disassembler for " + forWhat);
    cs_option(cs, CS_OPT_DETAIL, CS_OPT_ON);
    insn = cs_malloc(cs);
  }
  ~Disassembler16() {
    if (insn) cs_free(insn, 1);
    cs_close(&cs);
  }
  Disassembler16(const Disassembler16&) = delete;
  Disassembler16& operator=(const Disassembler16&) = delete;

  // Decodes the instruction at code, linear address at (avail bytes of
  // memory there, at most 15 read), into insn; false when they hold none.
  bool decode(uint32_t at, const uint8_t* code, size_t avail) {
    size_t size = avail < 15 ? avail : 15;
    uint64_t addr = at;
    return cs_disasm_iter(cs, &code, &size, &addr, insn);
  }
};

// A word for each linear address of the address space, 0 until set, in
// pages of 4 KiB made on first use.
class AddressIndex {
 public:
  AddressIndex() : pages_((AddressSpace::size() >> kPageBits) + 1) {}
  uint32_t& operator[](uint32_t at) {
    auto& page = pages_[at >> kPageBits];
    if (!page) page = std::make_unique<Page>(Page{});
    return (*page)[at & ((1u << kPageBits) - 1)];
  }
  // Every word back to 0.
  void clear() {
    for (auto& page : pages_) page.reset();
  }

 private:
  static constexpr unsigned kPageBits = 12;
  using Page = std::array<uint32_t, 1u << kPageBits>;
  std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace vga13
