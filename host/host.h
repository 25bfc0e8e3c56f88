// The C++ host API: loads the driver into a stand-in real-mode PC, binds it,
// owns the page table, the current page number and the font pointer, and
// calls the driver's entries through the bound slots and the CPU.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/arena.h"
#include "host/entry_table.h"
#include "host/frame.h"
#include "host/memory_map.h"
#include "machine/address_space.h"
#include "machine/cpu.h"
#include "machine/dac.h"
#include "machine/mz.h"

namespace vga13 {
namespace drv {
struct RunCache;
}
class NativeCpu;

// Native: the driver's C++ entries run on the host CPU. Real16: the 16-bit
// driver's code runs on an emulated x86 in real mode.
enum class CpuKind { Native, Real16 };

const char* cpuKindName(CpuKind kind);

struct DriverError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct HostOptions {
  CpuKind cpu = CpuKind::Native;
  std::string driverFile;  // empty: the image built into the library
  bool bind = true;        // fill host slots 0..6 and Bind on construction
  // The highest instruction-set level the driver's host build and the host's
  // own loops may use (driver/frame/isa.h); the CPU's report and the
  // environment variable VGA13_ISA lower it (host/isa.h). Same pixels at
  // every level.
  Isa isa = kBestIsa;
  // Off: the portable level, whatever isa says.
  bool extensions = true;
  // Real16: check every memory access of the emulated code as a 386 in real
  // mode does, faulting on one that passes offset FFFFh (UnicornCpu::setStrict).
  bool strict = false;
  // Real16: the processor the emulated CPU stands for (UnicornCpu::setModel).
  // I8086 refuses every instruction an 8086 lacks or runs differently, with
  // the strict mode's offset check whatever `strict` says.
  CpuModel model = CpuModel::I386;
};

struct CallResult {
  Regs regs;  // the registers after the call
  uint16_t ax() const { return regs.ax; }
  uint16_t dx() const { return regs.dx; }
  uint32_t dxax() const { return (uint32_t(regs.dx) << 16) | regs.ax; }
  FarPointer pointer() const { return {regs.ax, regs.dx}; }
  bool carry() const { return regs.carry(); }
};

struct EntryQueryAnswer {
  uint16_t paragraphs;  // BX
  uint16_t bindOffset;  // AX
};

// 0 when the driver file at PATH can be opened for reading, or why not (an
// errno value). Opening does not block, so a FIFO is not waited for; what
// the file holds is checked when a Host loads it.
int driverFileOpenError(const std::string& path);

// Checks that an MZ file carries a driver image this host can load; throws
// DriverError saying what is wrong.
void validateDriver(const MzFile& mz);

// Single-threaded: one thread at a time may use a Host (capi/ refuses a second).
class Host {
 public:
  explicit Host(const HostOptions& options = {});
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  AddressSpace& mem() { return *mem_; }
  Dac& dac() { return dac_; }
  Cpu& cpu() { return *cpu_; }
  // The instruction-set level in use (host/isa.h); the native CPU's driver
  // and the frame conversion run at it.
  Isa isa() const { return isa_; }
  HostRoutines& routines() { return routines_; }
  uint16_t driverSegment() const { return map::kDriverSegment; }
  uint16_t imageSize() const { return imageSize_; }

  // The registers every call starts from (SS:SP, DS, ES, the other registers);
  // tests may fill them with garbage.
  Regs& callRegs() { return callRegs_; }

  // --- Binary interface -----------------------------------------------------
  // Far-calls seg:off with argument words (first argument first) pushed
  // under the calling convention, starting from callRegs().
  CallResult call(FarPointer entry, std::span<const uint16_t> args);
  CallResult call(FarPointer entry, std::initializer_list<uint16_t> args) {
    return call(entry, std::span<const uint16_t>(args.begin(), args.size()));
  }
  // Calls the far pointer in the host's slot table.
  CallResult callSlot(unsigned slot, std::span<const uint16_t> args);
  CallResult callSlot(unsigned slot, std::initializer_list<uint16_t> args) {
    return callSlot(slot, std::span<const uint16_t>(args.begin(), args.size()));
  }
  // By entry name, checking the argument count; throws DriverError.
  CallResult callEntry(std::string_view name, std::span<const uint16_t> args);

  EntryQueryAnswer entryQuery();
  // Fills host slots 0..6 with the host's pointers, then calls Bind with the
  // host slot table. Returns whether Bind succeeded.
  bool bind();
  // Calls Bind on the slot table as it stands.
  CallResult callBind(FarPointer table);

  FarPointer hostSlot(unsigned slot) const;
  void setHostSlot(unsigned slot, FarPointer p);
  FarPointer driverSlot(unsigned slot) const;

  // --- Host data -----------------------------------------------------------
  void setPage(unsigned n, uint16_t segment);
  uint16_t page(unsigned n) const;
  void setCurrentPage(uint16_t n);
  uint16_t currentPage() const;
  void setFont(FarPointer font);
  FarPointer font() const;
  // The 64,000 bytes of the page at PageTable word n; DriverError when the
  // word is 0 (no such page).
  std::span<uint8_t> pageBytes(unsigned n);
  // The page at PageTable word n as the DAC shows it now, as 32-bit pixels
  // in out (host/frame.h); DriverError when there is no such page,
  // FrameError when out is too small for the format.
  FrameSize frame(unsigned n, std::span<uint8_t> out, const FrameFormat& format = {});
  // The driver's working space and its tables.
  FarPointer remapTable() const;
  FarPointer spriteColorTable() const;

  // --- Far memory --------------------------------------------------------------
  // The arena (arena.h) over the memory the default map leaves free,
  // A000:0000 to DFFF:FFFF. place() copies data there and answers SEG:0000;
  // a block is never longer than its segment unless acrossSegments is set.
  // Running out of room, a pointer the arena did not hand out given to
  // release(), or a typed entry given a pointer into a released block throw
  // ArenaError. Scripts keep their fixed addresses in the same memory and
  // do not use the arena.
  FarPointer place(std::span<const uint8_t> bytes, bool acrossSegments = false);
  // A string as the driver reads it: its bytes and a terminating zero.
  FarPointer placeString(std::string_view text);
  // A zero-filled block (e.g. for GetBlock, or a shade table's copy).
  FarPointer reserve(uint32_t bytes, bool acrossSegments = false);
  void release(FarPointer block);
  const Arena& arena() const { return arena_; }
  Arena& arena() { return arena_; }

  // --- Typed entries ---------------------------------------------------------
  void copyRect(int16_t sx, int16_t sy, int16_t dx, int16_t dy, int16_t w, int16_t h, uint16_t srcPage,
                uint16_t dstPage);
  void putBlock(int16_t col, int16_t row, int16_t w, int16_t h, FarPointer block);
  void putBlockPage0(int16_t col, int16_t row, int16_t w, int16_t h, FarPointer block);
  void copyPage(uint16_t src, uint16_t dst);
  void setSpriteColors(FarPointer colors);
  FarPointer buildShadeTable(FarPointer palette, FarPointer copy, uint16_t reference, uint16_t factor);
  void copyBlock(int16_t sc, int16_t sr, int16_t dc, int16_t dr, int16_t w, int16_t h, uint16_t srcPage,
                 uint16_t dstPage);
  void clearPage();
  void drawPackedSpriteRecolored(uint16_t page, FarPointer sprite, int16_t x, int16_t y);
  void drawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t colour);
  void drawSprite(uint16_t page, FarPointer sprite, int16_t x, int16_t y);
  uint16_t setRemapPasses(uint16_t passes);
  void fillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t colour);
  uint16_t getPixel(int16_t x, int16_t y);
  uint16_t getBlock(int16_t col, int16_t row, int16_t w, int16_t h, FarPointer block);
  FarPointer grabPackedSprite(uint16_t x, uint16_t y, uint16_t w, uint16_t h);
  FarPointer grabRunSprite(uint16_t x, uint16_t y, uint16_t w, uint16_t h);
  uint16_t setShadowMode(uint16_t mode);
  void putPixel(int16_t x, int16_t y, uint16_t colour);
  void restoreSpriteClip();
  void drawPackedSpriteRecoloredMirrored(uint16_t page, FarPointer sprite, int16_t x, int16_t y);
  void drawSpriteMirrored(uint16_t page, FarPointer sprite, int16_t x, int16_t y);
  void saveSpriteClipFull();
  void shrinkPackedSprite(FarPointer src, FarPointer dst);
  uint16_t getBlockPage0(int16_t col, int16_t row, int16_t w, int16_t h, FarPointer block);
  void setLineClip(int16_t xmin, int16_t ymin, int16_t xmax, int16_t ymax);
  void setSpriteClip(int16_t left, int16_t right, int16_t top, int16_t bottom);
  FarPointer setRemapTable(FarPointer table);
  void setPalette(FarPointer palette, uint16_t first, uint16_t last);
  FarPointer zeroQuery();
  uint16_t blockSize(int16_t w, int16_t h);
  void drawText(FarPointer text, int16_t x, int16_t y, uint16_t fg, uint16_t bg);

 private:
  void installHostRoutines();

  std::unique_ptr<AddressSpace> mem_;
  Dac dac_;
  HostRoutines routines_;
  // The native CPU's cache of decoded RunSprite records (driver/sprites/run_cache.h).
  std::unique_ptr<drv::RunCache> runCache_;
  std::unique_ptr<Cpu> cpu_;
  NativeCpu* native_ = nullptr;  // cpu_, when it is the native CPU
  Regs callRegs_;
  uint16_t imageSize_ = 0;
  uint32_t heapNext_ = 0;
  Arena arena_;
  // Throws ArenaError for a pointer into a block the arena has released.
  void checkPointer(FarPointer p, const char* what) const;
  Isa isa_ = Isa::Portable;
};

}  // namespace vga13
