#include "machine/native_cpu.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "driver/frame/entries.h"
#include "driver/frame/layout.h"

namespace vga13 {
namespace {

struct EntryInfo {
  uint8_t slot;  // 0xFE for EntryQuery, 0xFF for Bind
  drv::EntryFn fn;
  uint8_t words;
  ResultKind kind;
};

// clang-format off
constexpr EntryInfo kEntries[] = {
    {0xFE, drv::EntryQuery, 0, ResultKind::EntryQuery},
    {0xFF, drv::Bind, 2, ResultKind::Carry},
#define VGA13_ENTRY_INFO(slot, name, words, kind) {slot, drv::name, words, ResultKind::kind},
    VGA13_SLOT_ENTRIES(VGA13_ENTRY_INFO)
#undef VGA13_ENTRY_INFO
};
// clang-format on
constexpr unsigned kEntryCount = sizeof kEntries / sizeof kEntries[0];
static_assert(kEntryCount < 0xFF);

std::string where(uint16_t seg, uint16_t off) { return toString(FarPointer{off, seg}); }

}  // namespace

NativeCpu::NativeCpu(AddressSpace& mem, HostRoutines& routines, PortSink& ports)
    : mem_(mem), routines_(routines), ports_(ports) {
  dispatch_.fill(0xFF);
}

void NativeCpu::driverLoaded(uint16_t segment) {
  driverSeg_ = segment;
  loaded_ = true;
  dispatch_.fill(0xFF);
  for (unsigned i = 0; i < kEntryCount; ++i) {
    const EntryInfo& e = kEntries[i];
    uint16_t off;
    if (e.slot == 0xFE) off = layout::kEntryQuery;
    else if (e.slot == 0xFF) off = mem_.rd16(segment, layout::kBindOffset);
    else off = mem_.rd16(segment, layout::slotOffset(e.slot));
    if (off != 0 || e.slot == 0xFE) dispatch_[off] = uint8_t(i);
  }
}

void NativeCpu::call(Regs& regs, uint16_t seg, uint16_t off, std::span<const uint16_t> pushed) {
  if (depth_ > 8) throw CpuError("far calls nested too deeply at " + where(seg, off));
  // The far return address.
  regs.sp = uint16_t(regs.sp - 4);
  mem_.wrFar(regs.ss, regs.sp, FarPointer{regs.ip, regs.cs});
  struct Pop {
    Regs& r;
    ~Pop() { r.sp = uint16_t(r.sp + 4); }
  } pop{regs};

  // The driver's entries first: nearly every call goes to one of them.
  if (!loaded_ || seg != driverSeg_ || dispatch_[off] == 0xFF) {
    const HostRoutines::Routine* r = routines_.find(seg, off);
    if (!r) throw CpuError("no code at " + where(seg, off) + " for the native CPU");
    ++depth_;
    struct Leave {
      unsigned& d;
      ~Leave() { --d; }
    } leave{depth_};
    (*r)(regs);
    return;
  }

  const EntryInfo& entry = kEntries[dispatch_[off]];
  uint16_t args[8] = {};
  const uint16_t* words = args;
  const uint32_t first = uint32_t(regs.sp) + 4;
  if (pushed.size() >= entry.words) {
    words = pushed.data();
  } else if (!pushed.empty()) {  // fewer than the entry takes: the rest from the stack above them
    for (unsigned k = 0; k < entry.words; ++k)
      args[k] = k < pushed.size() ? pushed[k] : mem_.rd16(regs.ss, uint16_t(first + 2 * k));
  } else if (first + sizeof args <= 0x10000) {
    // All eight words, however many the entry takes: a copy of fixed size
    // is a pair of moves, one of the entry's size a string move whose
    // start-up costs more than the call's own work.
    std::memcpy(args, mem_.data() + linear(regs.ss, uint16_t(first)), sizeof args);
  } else {  // the arguments wrap at the end of the stack segment
    for (unsigned k = 0; k < entry.words; ++k) args[k] = mem_.rd16(regs.ss, uint16_t(first + 2 * k));
  }

  drv::Env env{mem_.data(), seg, this, &NativeCpu::portOut, &NativeCpu::driverFarCall, regs.ds, isa_, runCache_};
  Regs* outer = current_;
  current_ = &regs;
  ++depth_;
  const uint32_t result = entry.fn(env, drv::Args{words});  // the bridges let nothing through
  current_ = outer;
  --depth_;
  if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));

  struct CallerRegs {
    Regs& r;
    void ax(uint16_t v) { r.ax = v; }
    void bx(uint16_t v) { r.bx = v; }
    void dx(uint16_t v) { r.dx = v; }
    void carry(bool c) { r.flags = uint16_t(c ? (r.flags | kFlagCarry) : (r.flags & ~kFlagCarry)); }
  } caller{regs};
  storeResult(entry.kind, result, caller);
  regs.flags &= uint16_t(~kFlagDirection);
}

void NativeCpu::portOut(void* self, uint16_t port, uint8_t value) {
  auto* cpu = static_cast<NativeCpu*>(self);
  if (cpu->pending_) return;
  try {
    cpu->ports_.out(port, value);
  } catch (...) {
    cpu->pending_ = std::current_exception();
  }
}

uint32_t NativeCpu::driverFarCall(void* self, uint16_t seg, uint16_t off, const uint16_t* args, unsigned count,
                                  uint16_t ds) {
  auto* cpu = static_cast<NativeCpu*>(self);
  if (cpu->pending_) return 0;  // the call is failing: the rest of it gets null answers
  try {
    if (!cpu->current_) throw CpuError("driver far call outside a call");
    Regs r = *cpu->current_;
    // The driver's own stack lies below the caller's arguments and return
    // address; leave room for what a real entry would have pushed.
    r.sp = uint16_t(r.sp - 64);
    for (unsigned k = count; k-- > 0;) {
      r.sp = uint16_t(r.sp - 2);
      cpu->mem_.wr16(r.ss, r.sp, args[k]);
    }
    r.ds = ds;
    r.cs = cpu->driverSeg_;
    r.ip = 0;
    cpu->farCall(r, seg, off);
    return (uint32_t(r.dx) << 16) | r.ax;
  } catch (...) {
    if (!cpu->pending_) cpu->pending_ = std::current_exception();
    return 0;
  }
}

}  // namespace vga13
