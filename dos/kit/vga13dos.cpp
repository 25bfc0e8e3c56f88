#include "dos/kit/vga13dos.h"

#include "driver/frame/glue_layout.h"
#include "host/fixup_check.h"

namespace vga13::dos {

namespace {

struct Regs16 {
  uint16_t ax, bx, cx, dx, si, di, ds, es, flags;
  bool carry() const { return flags & 1; }
};

}  // namespace

extern "C" {
void vga13_int21(Regs16* r);
void vga13_int10(Regs16* r);
void vga13_int16(Regs16* r);
void vga13_timer_isr();
extern uint16_t vga13_psp;
extern uint32_t vga13_timer_ticks, vga13_timer_watched_ticks, vga13_timer_old;
extern uint16_t vga13_timer_lowest_sp, vga13_timer_watched, vga13_timer_every, vga13_timer_countdown;
}

namespace {

Regs16 regs(uint16_t ax) {
  Regs16 r{};
  r.ax = ax;
  r.ds = r.es = programSegment();
  return r;
}

uint16_t near(const void* p) { return uint16_t(reinterpret_cast<uintptr_t>(p)); }

void outb(uint16_t port, uint8_t v) { asm volatile("outb %0, %1" : : "a"(v), "Nd"(port)); }
uint8_t inb(uint16_t port) {
  uint8_t v;
  asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
  return v;
}

uint16_t length(const char* s) {
  uint16_t n = 0;
  while (s[n]) ++n;
  return n;
}

char gTail[128];
char gFolder[80];

}  // namespace

// --- DOS and BIOS services ------------------------------------------------

uint16_t programSegment() {
  uint16_t cs;
  asm volatile("movw %%cs, %0" : "=r"(cs));
  return cs;
}

uint16_t pspSegment() { return vga13_psp; }

uint16_t allocParagraphs(uint16_t paragraphs) {
  Regs16 r = regs(0x4800);
  r.bx = paragraphs;
  vga13_int21(&r);
  return r.carry() ? 0 : r.ax;
}

void freeParagraphs(uint16_t segment) {
  if (segment == 0) return;
  Regs16 r = regs(0x4900);
  r.es = segment;
  vga13_int21(&r);
}

bool resizeParagraphs(uint16_t segment, uint16_t paragraphs) {
  Regs16 r = regs(0x4A00);
  r.es = segment;
  r.bx = paragraphs;
  vga13_int21(&r);
  return !r.carry();
}

uint16_t largestFree() {
  Regs16 r = regs(0x4800);
  r.bx = 0xFFFF;
  vga13_int21(&r);
  return r.carry() ? r.bx : 0xFFFF;
}

void farWrite(Far to, const void* from, uint16_t n) {
  uint16_t di = to.off, si = near(from);
  asm volatile("pushw %%es\n\tmovw %w[seg], %%es\n\trep movsb\n\tpopw %%es"
               : "+D"(di), "+S"(si), "+c"(n)
               : [seg] "r"(to.seg)
               : "memory");
}

void farRead(Far from, void* to, uint16_t n) {
  uint16_t di = near(to), si = from.off;
  asm volatile("pushw %%ds\n\tmovw %w[seg], %%ds\n\trep movsb\n\tpopw %%ds"
               : "+D"(di), "+S"(si), "+c"(n)
               : [seg] "r"(from.seg)
               : "memory");
}

void farFill(Far to, uint8_t value, uint16_t n) {
  uint16_t di = to.off;
  asm volatile("pushw %%es\n\tmovw %w[seg], %%es\n\trep stosb\n\tpopw %%es"
               : "+D"(di), "+c"(n)
               : "a"(value), [seg] "r"(to.seg)
               : "memory");
}

uint16_t farRead16(Far at) {
  uint16_t v;
  farRead(at, &v, 2);
  return v;
}

void farWrite16(Far at, uint16_t value) { farWrite(at, &value, 2); }

int16_t fileOpen(const char* path) {
  Regs16 r = regs(0x3D00);
  r.dx = near(path);
  vga13_int21(&r);
  return r.carry() ? -1 : int16_t(r.ax);
}

int16_t fileCreate(const char* path) {
  Regs16 r = regs(0x3C00);
  r.dx = near(path);
  vga13_int21(&r);
  return r.carry() ? -1 : int16_t(r.ax);
}

void fileClose(int16_t handle) { fileCloseChecked(handle); }

bool fileCloseChecked(int16_t handle) {
  Regs16 r = regs(0x3E00);
  r.bx = uint16_t(handle);
  vga13_int21(&r);
  return !r.carry();
}

namespace {

// Reads (AH=3Fh) or writes (AH=40h) n bytes at seg:off.
int32_t transfer(uint16_t ax, int16_t handle, Far at, uint16_t n) {
  Regs16 r = regs(ax);
  r.bx = uint16_t(handle);
  r.cx = n;
  r.dx = at.off;
  r.ds = at.seg;
  vga13_int21(&r);
  return r.carry() ? -1 : int32_t(r.ax);
}

}  // namespace

int32_t fileReadFar(int16_t handle, Far to, uint16_t n) { return transfer(0x3F00, handle, to, n); }
int32_t fileWriteFar(int16_t handle, Far from, uint16_t n) { return transfer(0x4000, handle, from, n); }

int32_t fileRead(int16_t handle, void* to, uint16_t n) {
  return fileReadFar(handle, Far{near(to), programSegment()}, n);
}

bool fileWrite(int16_t handle, const void* from, uint16_t n) {
  return fileWriteFar(handle, Far{near(from), programSegment()}, n) == int32_t(n);
}

int32_t fileSeek(int16_t handle, int32_t offset, uint8_t whence) {
  Regs16 r = regs(uint16_t(0x4200 | whence));
  r.bx = uint16_t(handle);
  r.cx = uint16_t(uint32_t(offset) >> 16);
  r.dx = uint16_t(offset);
  vga13_int21(&r);
  return r.carry() ? -1 : int32_t(uint32_t(r.dx) << 16 | r.ax);
}

void print(const char* text) { fileWrite(1, text, length(text)); }
void printError(const char* text) { fileWrite(2, text, length(text)); }

char* formatHex(char* buf, uint32_t value, unsigned digits) {
  for (unsigned i = 0; i < digits; ++i) buf[i] = "0123456789ABCDEF"[(value >> (4 * (digits - 1 - i))) & 15];
  buf[digits] = 0;
  return buf;
}

char* formatDecimal(char* buf, uint32_t value) {
  char tmp[12];
  unsigned n = 0;
  do {
    tmp[n++] = char('0' + value % 10);
    value /= 10;
  } while (value);
  for (unsigned i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
  buf[n] = 0;
  return buf;
}

uint8_t videoMode() {
  Regs16 r = regs(0x0F00);
  vga13_int10(&r);
  return uint8_t(r.ax);
}

void setVideoMode(uint8_t mode) {
  Regs16 r = regs(mode);
  vga13_int10(&r);
}

void waitKey() {
  Regs16 r = regs(0x0000);
  vga13_int16(&r);
}

void readDac(uint8_t out[768]) {
  outb(0x3C7, 0);
  for (unsigned i = 0; i < 768; ++i) out[i] = inb(0x3C9);
}

const char* commandTail() {
  const uint16_t psp = pspSegment();
  uint8_t n = 0;
  farRead(Far{0x80, psp}, &n, 1);
  if (n > 126) n = 126;
  farRead(Far{0x81, psp}, gTail, n);
  gTail[n] = 0;
  return gTail;
}

const char* programFolder() {
  // The environment's strings end with an empty one; after it come a word
  // (the count of further strings) and the program's full path.
  const uint16_t env = farRead16(Far{0x2C, pspSegment()});
  gFolder[0] = 0;
  if (env == 0) return gFolder;
  uint16_t at = 0;
  while (at < 0x7FF0 && farRead16(Far{at, env}) != 0) ++at;
  at = uint16_t(at + 4);
  char path[80];
  farRead(Far{at, env}, path, sizeof path - 1);
  path[sizeof path - 1] = 0;
  uint16_t slash = 0;
  for (uint16_t i = 0; path[i]; ++i)
    if (path[i] == '\\' || path[i] == ':' || path[i] == '/') slash = uint16_t(i + 1);
  for (uint16_t i = 0; i < slash; ++i) gFolder[i] = path[i];
  gFolder[slash] = 0;
  return gFolder;
}

void exitProgram(uint8_t errorlevel) {
  Regs16 r = regs(uint16_t(0x4C00 | errorlevel));
  vga13_int21(&r);
  __builtin_unreachable();
}

// --- The driver -------------------------------------------------------------

const char* message(Status s) {
  switch (s) {
    case Status::Ok: return "loaded";
    case Status::FileMissing: return "the driver file cannot be opened";
    case Status::FileUnreadable: return "the driver file cannot be read";
    case Status::NotMz: return "the driver file is not an MZ file";
    case Status::BadFile: return "the driver file's MZ header or fixups do not describe a driver";
    case Status::Truncated: return "the driver file is shorter than its header says (truncated?)";
    case Status::TooLarge: return "the driver's image and working space do not fit one 64 KiB segment";
    case Status::NoMemory: return "not enough memory for the driver";
    case Status::QueryRefused: return "the driver's EntryQuery answer does not fit its image";
    case Status::BindRefused: return "the driver refused to bind (Bind set the carry flag)";
  }
  return "unknown error";
}

namespace {

// What the loader learns from the MZ header.
struct Header {
  uint32_t total;  // bytes the header says the file has
  uint16_t headerSize;
  uint16_t relocations, relocAt;
  uint16_t minExtra;
  uint32_t module() const { return total - headerSize; }
};

Status readHeader(int16_t f, Header& h) {
  uint8_t b[28];
  const int32_t size = fileSeek(f, 0, 2);
  if (size < 0 || fileSeek(f, 0, 0) != 0) return Status::FileUnreadable;
  const int32_t got = fileRead(f, b, sizeof b);
  if (got < 0) return Status::FileUnreadable;
  if (got < 2 || !((b[0] == 'M' && b[1] == 'Z') || (b[0] == 'Z' && b[1] == 'M'))) return Status::NotMz;
  if (got < 28) return Status::Truncated;
  auto w = [&](unsigned at) { return uint16_t(b[at] | b[at + 1] << 8); };
  const uint16_t last = w(2), pages = w(4);
  if (last > 511 || pages == 0) return Status::BadFile;
  h.total = uint32_t(pages) * 512 - (last ? 512 - last : 0);
  h.relocations = w(6);
  const uint32_t header = uint32_t(w(8)) * 16;
  h.minExtra = w(10);
  h.relocAt = w(24);
  if (h.total > uint32_t(size)) return Status::Truncated;
  if (header < 28 || header >= h.total || uint32_t(h.relocAt) + 4u * h.relocations > header) return Status::BadFile;
  h.headerSize = uint16_t(header);
  if (h.module() + uint32_t(h.minExtra) * 16 > 0x10000) return Status::TooLarge;
  return Status::Ok;
}

// The fixups noted while a driver loads: 8 KiB, more than the stack can spare.
FixupCheck gFixups;

// Reads the load module to seg:0, zeroes the extra memory behind it, and
// adds seg to every word the relocation table names.
Status place(int16_t f, const Header& h, uint16_t seg, uint16_t paragraphs) {
  if (fileSeek(f, h.headerSize, 0) != h.headerSize) return Status::FileUnreadable;
  const uint16_t module = uint16_t(h.module());
  if (fileReadFar(f, Far{0, seg}, module) != module) return Status::FileUnreadable;
  const uint32_t bytes = uint32_t(paragraphs) * 16;
  const uint32_t end = bytes > 0x10000 ? 0x10000 : bytes;
  if (end > module) farFill(Far{module, seg}, 0, uint16_t(end - module));

  if (fileSeek(f, h.relocAt, 0) != h.relocAt) return Status::FileUnreadable;
  FixupCheck& fixups = gFixups;
  fixups.reset();
  uint16_t entry[2 * 32];
  for (uint16_t done = 0; done < h.relocations;) {
    const uint16_t n = h.relocations - done > 32 ? 32 : uint16_t(h.relocations - done);
    if (fileRead(f, entry, uint16_t(4 * n)) != 4 * n) return Status::FileUnreadable;
    for (uint16_t i = 0; i < n; ++i) {
      const uint32_t at = uint32_t(entry[2 * i + 1]) * 16 + entry[2 * i];
      if (at + 2 > module || fixups.add(at)) return Status::BadFile;
      const Far word{uint16_t(at & 15), uint16_t(seg + (at >> 4))};
      farWrite16(word, uint16_t(farRead16(word) + seg));
    }
    done = uint16_t(done + n);
  }
  // One on every export slot's segment word.
  if (fixups.missing() >= 0) return Status::BadFile;
  return Status::Ok;
}

CallFrame plainFrame(Far routine, const uint16_t* words, uint8_t count) {
  CallFrame f{};
  f.off = routine.off;
  f.seg = routine.seg;
  f.ds = f.es = programSegment();
  f.count = count > 8 ? 8 : count;
  for (uint8_t i = 0; i < f.count; ++i) f.words[i] = words[i];
  return f;
}

Far farTo(const void* p) { return Far{near(p), programSegment()}; }
Far farToCode(void (*fn)()) { return Far{uint16_t(reinterpret_cast<uintptr_t>(fn)), programSegment()}; }

}  // namespace

Status Driver::load(const char* path) {
  if (loaded()) unload();
  const int16_t f = fileOpen(path);
  if (f < 0) return Status::FileMissing;
  Header h{};
  Status s = readHeader(f, h);
  uint16_t seg = 0, paragraphs = 0;
  if (s == Status::Ok) {
    // The driver's own rule for the memory it occupies: image and working
    // space in paragraphs, plus one.
    paragraphs = uint16_t(((h.module() + uint32_t(h.minExtra) * 16) >> 4) + 1);
    seg = allocParagraphs(paragraphs);
    if (seg == 0) s = Status::NoMemory;
  }
  if (s == Status::Ok) s = place(f, h, seg, paragraphs);
  fileClose(f);

  if (s == Status::Ok) {
    CallFrame q = plainFrame(Far{0, seg}, nullptr, 0);
    vga13_dos_call(&q);
    const uint16_t need = uint16_t(q.ebx), bindAt = uint16_t(q.eax);
    if (need == 0 || bindAt < 3 || bindAt >= h.module()) {
      s = Status::QueryRefused;
    } else if (need > paragraphs) {
      if (resizeParagraphs(seg, need)) paragraphs = need;
      else s = Status::NoMemory;
    }
    if (s == Status::Ok) {
      for (Far& slot : slots) slot = Far{};
      slots[slotIndex(Slot::FontRef)] = farTo(&font);
      slots[slotIndex(Slot::PageTable)] = farTo(pageTable);
      slots[slotIndex(Slot::CurrentPageRef)] = farTo(&currentPage);
      slots[slotIndex(Slot::AllocBlock)] = farToCode(vga13_alloc_block);
      const Slot unused[] = {Slot::HostSlot4, Slot::HostSlot5, Slot::HostSlot6};
      for (Slot u : unused) slots[slotIndex(u)] = farToCode(vga13_host_noop);
      const Far table = farTo(slots);
      const uint16_t arg[2] = {table.off, table.seg};
      CallFrame b = plainFrame(Far{bindAt, seg}, arg, 2);
      vga13_dos_call(&b);
      if (b.flags & 1) s = Status::BindRefused;
    }
  }
  if (s != Status::Ok) {
    freeParagraphs(seg);
    return s;
  }
  segment_ = seg;
  paragraphs_ = paragraphs;
  return Status::Ok;
}

void Driver::unload() {
  freeParagraphs(segment_);
  segment_ = paragraphs_ = 0;
}

uint32_t Driver::callSlot(uint8_t slot, const uint16_t* words, uint8_t count) {
  // Only entry slots hold code: the others point at the host's data or the
  // driver's tables.
  switch (slot) {
#define VGA13_ENTRY_CASE(s, name, words, kind) case s:
    VGA13_SLOT_ENTRIES(VGA13_ENTRY_CASE)
#undef VGA13_ENTRY_CASE
    break;
    default: return 0;
  }
  if (!loaded()) return 0;
  CallFrame f = plainFrame(slots[slot], words, count);
  if (callHook) return callHook(f);
  return vga13_dos_call(&f);
}

// --- The timer ------------------------------------------------------------

void startTimer(uint16_t divisor, uint16_t watched) {
  Regs16 r = regs(0x3508);  // the old handler
  vga13_int21(&r);
  vga13_timer_old = uint32_t(r.es) << 16 | r.bx;
  vga13_timer_ticks = vga13_timer_watched_ticks = 0;
  vga13_timer_lowest_sp = 0xFFFF;
  vga13_timer_watched = watched;
  const uint16_t every = divisor ? uint16_t(0x10000ul / divisor) : 1;
  vga13_timer_every = vga13_timer_countdown = every ? every : 1;
  asm volatile("cli");
  r = regs(0x2508);
  r.dx = uint16_t(reinterpret_cast<uintptr_t>(&vga13_timer_isr));
  vga13_int21(&r);
  outb(0x43, 0x36);  // channel 0, both bytes, rate generator
  outb(0x40, uint8_t(divisor));
  outb(0x40, uint8_t(divisor >> 8));
  asm volatile("sti");
}

void stopTimer() {
  if (vga13_timer_old == 0) return;
  asm volatile("cli");
  outb(0x43, 0x36);
  outb(0x40, 0);
  outb(0x40, 0);
  Regs16 r = regs(0x2508);
  r.ds = uint16_t(vga13_timer_old >> 16);
  r.dx = uint16_t(vga13_timer_old);
  vga13_int21(&r);
  vga13_timer_old = 0;
  asm volatile("sti");
}

TimerStats timerStats() {
  asm volatile("cli");
  TimerStats s{vga13_timer_ticks, vga13_timer_watched_ticks, vga13_timer_lowest_sp};
  asm volatile("sti");
  return s;
}

}  // namespace vga13::dos

// A pure virtual function called through a half-built object: nothing sound
// is left to do.
extern "C" void __cxa_pure_virtual() { vga13::dos::exitProgram(255); }
