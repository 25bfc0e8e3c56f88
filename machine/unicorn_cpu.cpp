// Built only with the emulated CPU (VGA13_NO_EMULATED_CPU leaves it out).
#ifndef VGA13_NO_EMULATED_CPU
#include "machine/unicorn_cpu.h"

#include <unicorn/unicorn.h>

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "machine/check8086.h"
#include "machine/cycles.h"
#include "machine/offset_check.h"

namespace vga13 {
namespace {

std::string hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

std::string duration(std::chrono::microseconds t) {
  return t.count() % 1000 == 0 ? std::to_string(t.count() / 1000) + " ms" : std::to_string(t.count()) + " us";
}

// Stops the emulator when a call runs past its time budget. One thread for
// the CPU's life, woken only when a call's deadline comes before the one it
// sleeps until: a call costs two mutex locks. (uc_emu_start's own timeout
// starts and joins a thread for every call, about 0.37 ms a call.)
class Watchdog {
 public:
  ~Watchdog() { stop(); }
  void stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void begin(uc_engine* uc, std::chrono::microseconds budget) {
    if (!thread_.joinable()) thread_ = std::thread([this] { watch(); });
    std::lock_guard lock(mutex_);
    uc_ = uc;
    const Clock::time_point now = Clock::now();
    deadline_ = budget < Clock::time_point::max() - now ? now + budget : Clock::time_point::max();
    running_ = true;
    if (deadline_ < sleepUntil_) wake_.notify_one();
  }
  // Whether the watchdog stopped the call.
  bool end() {
    if (!thread_.joinable()) return false;
    std::lock_guard lock(mutex_);
    running_ = false;
    return std::exchange(fired_, false);
  }
  // Whether it has stopped the call under way so far.
  bool fired() {
    if (!thread_.joinable()) return false;
    std::lock_guard lock(mutex_);
    return fired_;
  }

 private:
  using Clock = std::chrono::steady_clock;
  void watch() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
      if (!running_) {
        sleepUntil_ = Clock::time_point::max();
        wake_.wait(lock);
      } else if (Clock::now() < deadline_) {
        sleepUntil_ = deadline_;
        wake_.wait_until(lock, sleepUntil_);
      } else {
        // Again every millisecond until the call ends: a stop that lands
        // before the emulator has started is lost.
        fired_ = true;
        uc_emu_stop(uc_);
        sleepUntil_ = Clock::now() + std::chrono::milliseconds(1);
        wake_.wait_until(lock, sleepUntil_);
      }
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  uc_engine* uc_ = nullptr;  // of the call under way
  Clock::time_point deadline_, sleepUntil_ = Clock::time_point::max();
  bool running_ = false, fired_ = false, quit_ = false;
};

}  // namespace

struct UnicornCpu::Impl {
  AddressSpace& mem;
  HostRoutines& routines;
  PortSink& ports;
  FarPointer ret;
  uc_engine* uc = nullptr;
  uc_hook outHook = 0, unmappedHook = 0, countHook = 0, strictHook = 0, translationHook = 0, cycleHook = 0;
  bool counting = false, strictOn = false, cycleCounting = false;
  CpuModel model = CpuModel::I386;
  std::unique_ptr<OffsetCheck> strict;
  std::unique_ptr<Check8086> i8086;    // made when the model first becomes the 8086
  std::unique_ptr<CycleCount> cycles;  // made when cycles are first counted
  // Blocks translated by this emulator instance; see kTranslationLimit.
  uint64_t translations = 0;
  bool translationLimitHit = false;
  std::set<uint32_t> hooked;  // host routine addresses with a code hook
  std::string fault;          // set by hooks when the run must stop
  std::exception_ptr thrown;  // what a hook's host code threw
  uint64_t* counted = nullptr;
  Watchdog watchdog;
  unsigned depth = 0;  // calls under way: more than one when a host routine calls the host

  Impl(AddressSpace& m, HostRoutines& r, PortSink& p, FarPointer ret) : mem(m), routines(r), ports(p), ret(ret) {}

  // Starts an emulator instance with the hooks the CPU's settings ask for.
  void open() {
    check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc), "cannot start the emulated CPU");
    // The whole address space, mapped over the host's buffer. Accesses beyond
    // it (32-bit offsets above 0xFFFF can reach there) fault through the
    // unmapped-access hook. No read hooks are installed: they upset far
    // returns in this emulator.
    check(uc_mem_map_ptr(uc, 0, AddressSpace::size(), UC_PROT_ALL, mem.data()), "cannot map memory");
    check(uc_hook_add(uc, &outHook, UC_HOOK_INSN, reinterpret_cast<void*>(&onOut), this, 1, 0, UC_X86_INS_OUT),
          "cannot hook port output");
    check(uc_hook_add(uc, &unmappedHook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(&onUnmapped), this, 1, 0),
          "cannot hook unmapped accesses");
    check(
        uc_hook_add(uc, &translationHook, UC_HOOK_EDGE_GENERATED, reinterpret_cast<void*>(&onTranslation), this, 1, 0),
        "cannot hook code translation");
    if (counting)
      check(uc_hook_add(uc, &countHook, UC_HOOK_CODE, reinterpret_cast<void*>(&onCount), this, 1, 0),
            "cannot hook instructions");
    if (checking())
      check(uc_hook_add(uc, &strictHook, UC_HOOK_CODE, reinterpret_cast<void*>(&onStrict), this, 1, 0),
            "cannot hook instructions");
    if (cycleCounting) addCycleHook();
    translations = 0;
  }
  // Whether every instruction is checked before it runs.
  bool checking() const { return strictOn || model == CpuModel::I8086; }

  // Installs or removes the checking hook as the settings now ask, making
  // the checks' state on first use.
  void updateChecks() {
    if (checking() && !strict) strict = std::make_unique<OffsetCheck>();
    if (model == CpuModel::I8086 && !i8086) i8086 = std::make_unique<Check8086>();
    if (checking() && !strictHook) {
      strict->flush();
      if (i8086) i8086->flush();
      check(uc_hook_add(uc, &strictHook, UC_HOOK_CODE, reinterpret_cast<void*>(&onStrict), this, 1, 0),
            "cannot hook instructions");
    } else if (!checking() && strictHook) {
      uc_hook_del(uc, strictHook);
      strictHook = 0;
    }
  }

  void addCycleHook() {
    check(uc_hook_add(uc, &cycleHook, UC_HOOK_CODE, reinterpret_cast<void*>(&onCycles), this, 1, 0),
          "cannot hook instructions");
  }

  void close() {
    if (uc) uc_close(uc);
    uc = nullptr;
    countHook = strictHook = cycleHook = 0;
    hooked.clear();
  }

  void check(uc_err err, const char* what) {
    if (err != UC_ERR_OK) throw CpuError(std::string(what) + ": " + uc_strerror(err));
  }
  uint32_t reg(int id) {
    uint32_t v = 0;
    uc_reg_read(uc, id, &v);
    return v;
  }
  void setReg(int id, uint32_t v) { uc_reg_write(uc, id, &v); }

  // Hooks run inside the emulator's C code, which no exception may cross:
  // the first one the host's code throws is kept, the emulator stopped, and
  // farCall rethrows it once the emulator has returned.
  template <class F>
  void guarded(F&& f) {
    try {
      f();
    } catch (...) {
      if (!thrown) thrown = std::current_exception();
      uc_emu_stop(uc);
    }
  }

  static void onOut(uc_engine*, uint32_t port, int size, uint32_t value, void* self) {
    auto* impl = static_cast<Impl*>(self);
    impl->guarded([&] {
      for (int i = 0; i < size; ++i) impl->ports.out(uint16_t(port + i), uint8_t(value >> (8 * i)));
    });
  }

  static bool onUnmapped(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (!impl->fault.empty() || impl->thrown) return false;  // the first fault is the one to report
    impl->guarded([&] {
      uint32_t cs = 0, ip = 0;
      uc_reg_read(uc, UC_X86_REG_CS, &cs);
      uc_reg_read(uc, UC_X86_REG_IP, &ip);
      const char* kind = type == UC_MEM_WRITE_UNMAPPED ? "write" : type == UC_MEM_FETCH_UNMAPPED ? "fetch" : "read";
      impl->fault = std::string("unmapped ") + kind + " of " + std::to_string(size) + " bytes at linear 0x" +
                    hex(uint32_t(address), 6) + " (code at " + hex(cs, 4) + ":" + hex(ip, 4) + ")";
    });
    return false;
  }

  // Host routines: the code at their address is a far return; the hook runs
  // the host's C++ body just before it.
  static void onCode(uc_engine*, uint64_t address, uint32_t, void* self) {
    auto* impl = static_cast<Impl*>(self);
    auto it = impl->routines.all().find(uint32_t(address));
    if (it == impl->routines.all().end() || impl->thrown) return;
    impl->guarded([&] {
      Regs r = impl->readRegs();
      it->second(r);
      impl->setReg(UC_X86_REG_AX, r.ax);
      impl->setReg(UC_X86_REG_BX, r.bx);
      impl->setReg(UC_X86_REG_CX, r.cx);
      impl->setReg(UC_X86_REG_DX, r.dx);
    });
  }

  // The strict mode's offset check, and as an 8086 the 8086's rules first.
  static void onStrict(uc_engine* uc, uint64_t address, uint32_t, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (!impl->fault.empty() || impl->thrown) return;
    impl->guarded([&] {
      const uint8_t* code = impl->mem.data() + address;
      const size_t avail = AddressSpace::size() - address;
      const bool as8086 = impl->model == CpuModel::I8086;
      if (as8086 && !impl->i8086->check(uc, uint32_t(address), code, avail, impl->fault)) {
        uc_emu_stop(uc);
      } else if (!impl->strict->check(uc, uint32_t(address), code, avail, impl->fault)) {
        // Under 16-bit addressing only an access that straddles FFFFh passes it.
        if (as8086) impl->fault = "8086 mode: " + impl->fault + ": an 8086 wraps it to offset 0, a 286 or 386 faults";
        uc_emu_stop(uc);
      }
    });
  }

  static void onCount(uc_engine*, uint64_t, uint32_t, void* self) { ++*static_cast<Impl*>(self)->counted; }

  static void onCycles(uc_engine* uc, uint64_t address, uint32_t, void* self) {
    auto* impl = static_cast<Impl*>(self);
    impl->cycles->step(uc, uint32_t(address), impl->mem.data() + address, AddressSpace::size() - address);
  }

  // Called each time the emulator translates a block (all but an instance's
  // first).
  static void onTranslation(uc_engine* uc, uc_tb*, uc_tb*, void* self) {
    auto* impl = static_cast<Impl*>(self);
    if (++impl->translations < kTranslationLimit || impl->translationLimitHit) return;
    impl->translationLimitHit = true;
    uc_emu_stop(uc);
  }

  Regs readRegs() {
    Regs r;
    r.ax = uint16_t(reg(UC_X86_REG_AX));
    r.bx = uint16_t(reg(UC_X86_REG_BX));
    r.cx = uint16_t(reg(UC_X86_REG_CX));
    r.dx = uint16_t(reg(UC_X86_REG_DX));
    r.si = uint16_t(reg(UC_X86_REG_SI));
    r.di = uint16_t(reg(UC_X86_REG_DI));
    r.bp = uint16_t(reg(UC_X86_REG_BP));
    r.sp = uint16_t(reg(UC_X86_REG_SP));
    r.ds = uint16_t(reg(UC_X86_REG_DS));
    r.es = uint16_t(reg(UC_X86_REG_ES));
    r.ss = uint16_t(reg(UC_X86_REG_SS));
    r.cs = uint16_t(reg(UC_X86_REG_CS));
    r.ip = uint16_t(reg(UC_X86_REG_IP));
    r.fs = uint16_t(reg(UC_X86_REG_FS));
    r.gs = uint16_t(reg(UC_X86_REG_GS));
    r.flags = uint16_t(reg(UC_X86_REG_EFLAGS));
    return r;
  }

  void writeRegs(const Regs& r) {
    // The 32-bit registers' upper halves are zero on entry.
    setReg(UC_X86_REG_EAX, r.ax);
    setReg(UC_X86_REG_EBX, r.bx);
    setReg(UC_X86_REG_ECX, r.cx);
    setReg(UC_X86_REG_EDX, r.dx);
    setReg(UC_X86_REG_ESI, r.si);
    setReg(UC_X86_REG_EDI, r.di);
    setReg(UC_X86_REG_EBP, r.bp);
    setReg(UC_X86_REG_ESP, r.sp);
    setReg(UC_X86_REG_DS, r.ds);
    setReg(UC_X86_REG_ES, r.es);
    setReg(UC_X86_REG_SS, r.ss);
    setReg(UC_X86_REG_FS, r.fs);
    setReg(UC_X86_REG_GS, r.gs);
    setReg(UC_X86_REG_EFLAGS, r.flags);
  }
};

UnicornCpu::UnicornCpu(AddressSpace& mem, HostRoutines& routines, PortSink& ports, FarPointer returnAddress)
    : impl_(std::make_unique<Impl>(mem, routines, ports, returnAddress)) {
  impl_->counted = &counted_;
  impl_->open();
}

UnicornCpu::~UnicornCpu() {
  impl_->watchdog.stop();
  impl_->close();
}

void UnicornCpu::flushCode() {
  uc_ctl_remove_cache(impl_->uc, 0, AddressSpace::size());
  if (impl_->strict) impl_->strict->flush();
  if (impl_->i8086) impl_->i8086->flush();
  if (impl_->cycles) impl_->cycles->flush();
}

void UnicornCpu::driverLoaded(uint16_t) { flushCode(); }

void UnicornCpu::setCounting(bool on) {
  Impl& m = *impl_;
  m.counting = on;
  if (on && !m.countHook) {
    m.check(uc_hook_add(m.uc, &m.countHook, UC_HOOK_CODE, reinterpret_cast<void*>(&Impl::onCount), &m, 1, 0),
            "cannot hook instructions");
  } else if (!on && m.countHook) {
    uc_hook_del(m.uc, m.countHook);
    m.countHook = 0;
  }
  counted_ = 0;
}

void UnicornCpu::setCycleCounting(bool on) {
  Impl& m = *impl_;
  m.cycleCounting = on;
  if (on && !m.cycles) m.cycles = std::make_unique<CycleCount>();
  if (on && !m.cycleHook) {
    m.addCycleHook();
  } else if (!on && m.cycleHook) {
    uc_hook_del(m.uc, m.cycleHook);
    m.cycleHook = 0;
  }
  if (on) m.cycles->reset();
}

uint64_t UnicornCpu::cycles8088() const { return impl_->cycles ? impl_->cycles->cycles8088() : 0; }
uint64_t UnicornCpu::cycles386() const { return impl_->cycles ? impl_->cycles->cycles386() : 0; }
uint64_t UnicornCpu::unpriced8088() const { return impl_->cycles ? impl_->cycles->unpriced8088() : 0; }

void UnicornCpu::setStrict(bool on) {
  impl_->strictOn = on;
  impl_->updateChecks();
  flushCode();  // blocks translated before carry the hooks of their time
}

void UnicornCpu::setModel(CpuModel model) {
  impl_->model = model;
  impl_->updateChecks();
  flushCode();
}

CpuModel UnicornCpu::model() const { return impl_->model; }

void UnicornCpu::farCall(Regs& regs, uint16_t seg, uint16_t off) {
  Impl& m = *impl_;
  const bool outermost = m.depth == 0;
  if (outermost && m.translations >= kRenewAfter) {  // a fresh instance, its code buffer empty
    m.close();
    m.open();
  }
  // The host may have added routines since the last call.
  for (const auto& [at, routine] : m.routines.all()) {
    if (m.hooked.count(at)) continue;
    uc_hook h;
    m.check(uc_hook_add(m.uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(&Impl::onCode), &m, at, at),
            "cannot hook a host routine");
    m.hooked.insert(at);
  }

  Regs r = regs;
  r.sp = uint16_t(r.sp - 4);
  // The emulator's far return adds 2 to the linear address of the return
  // offset to read the segment, without wrapping at the end of the stack
  // segment: a return address across that end sends the call astray.
  if (r.sp > 0xFFFC)
    throw CpuError("far call of " + hex(seg, 4) + ":" + hex(off, 4) + " with SS:SP = " + hex(regs.ss, 4) + ":" +
                   hex(regs.sp, 4) + " refused: its return address (" + hex(regs.ss, 4) + ":" + hex(r.sp, 4) + ".." +
                   hex(regs.ss, 4) + ":" + hex(uint16_t(r.sp + 3), 4) +
                   ") straddles the end of the stack segment, which the emulated CPU's far return does not wrap");
  // A call made by a host routine runs inside the emulation of the call
  // that reached the routine: that call's registers are put aside and back.
  struct Nest {
    Impl& m;
    uc_context* outer = nullptr;
    explicit Nest(Impl& impl) : m(impl) {
      if (m.depth > 0) {
        m.check(uc_context_alloc(m.uc, &outer), "cannot keep the emulated CPU's registers");
        uc_context_save(m.uc, outer);
      }
      ++m.depth;
    }
    ~Nest() {
      --m.depth;
      if (!outer) return;
      uc_context_restore(m.uc, outer);
      uc_context_free(outer);
    }
  } nest(m);
  m.mem.wr16(r.ss, r.sp, m.ret.off);
  m.mem.wr16(r.ss, uint16_t(r.sp + 2), m.ret.seg);
  m.writeRegs(r);
  m.setReg(UC_X86_REG_CS, seg);
  m.setReg(UC_X86_REG_EIP, off);
  m.fault.clear();
  m.thrown = nullptr;
  if (outermost && m.i8086) m.i8086->begin();
  const bool cycles = outermost && m.cycleCounting;
  if (cycles) m.cycles->begin();
  m.translationLimitHit = false;
  uint64_t start = linear(seg, off);
  const bool timed = outermost && timeBudget_.count() > 0;  // the outermost call's deadline holds
  if (timed) m.watchdog.begin(m.uc, timeBudget_);
  uc_err err = uc_emu_start(m.uc, start, m.ret.linear(), 0, budget_);
  const bool timedOut = timed ? m.watchdog.end() : m.watchdog.fired();
  if (cycles) m.cycles->end();
  if (m.thrown) std::rethrow_exception(std::exchange(m.thrown, nullptr));
  Regs out = m.readRegs();
  uint32_t pc = linear(out.cs, out.ip);
  std::string at = hex(out.cs, 4) + ":" + hex(out.ip, 4);
  if (!m.fault.empty()) throw CpuError("emulated CPU stopped: " + m.fault);
  if (err != UC_ERR_OK) throw CpuError(std::string("emulated CPU stopped at ") + at + ": " + uc_strerror(err));
  if (m.translationLimitHit)
    throw CpuError("call of " + hex(seg, 4) + ":" + hex(off, 4) + " stopped at " + at + " after " +
                   std::to_string(kTranslationLimit) +
                   " code translations, the most one emulator instance makes safely (code that keeps "
                   "rewriting itself, or a runaway)");
  if (pc != m.ret.linear())
    throw CpuError("call of " + hex(seg, 4) + ":" + hex(off, 4) + " did not return within its " +
                   (timedOut ? "time budget of " + duration(timeBudget_)
                             : "budget of " + std::to_string(budget_) + " instructions") +
                   " (stopped at " + at + ")");
  regs = out;  // CS:IP now the return address, as after a far return
}

}  // namespace vga13

#endif  // VGA13_NO_EMULATED_CPU
