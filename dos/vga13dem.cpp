// VGA13DEM.EXE: the demo scene drawn by vga13.drv under DOS.
//
//   VGA13DEM [/B] [/D:DRIVER]
//
// Switches to mode 13h, loads the driver (VGA13.DRV from the program's own
// folder unless /D names another file), maps pair 0 to the screen at A000h
// and pairs 1..3 to conventional memory, draws the scene and waits for a key.
// With /B (batch) it writes SCREEN.BIN (the screen's 64,000 bytes), DAC.BIN
// (the DAC's 768 bytes, read back through ports 3C7h/3C9h) and SOAK.TXT (the
// soak's checksum) to the current folder instead, runs the soak with the
// timer at about 1 kHz and every call made with DS, ES and SS apart, and
// reports on standard output. Errorlevel: 0 done, 1 a call broke the calling
// convention, 2 the driver could not be loaded, 3 too little memory, 4 a file
// could not be written.
#include "dos/kit/vga13dos.h"
#include "driver/frame/geometry.h"
#include "driver/frame/glue_layout.h"
#include "scene/scene.h"

using namespace vga13;
using namespace vga13::dos;

namespace {

Driver gDriver;

class DosPort : public scene::Port {
 public:
  uint32_t callSlot(uint8_t slot, const uint16_t* words, uint8_t count) override {
    return gDriver.callSlot(slot, words, count);
  }
  Far place(const void* bytes, uint16_t size) override {
    const uint16_t paragraphs = uint16_t((uint32_t(size ? size : 1) + 15) >> 4);
    const uint16_t seg = allocParagraphs(paragraphs);
    if (seg == 0) return Far{};
    if (bytes) farWrite(Far{0, seg}, bytes, size);
    else farFill(Far{0, seg}, 0, size);
    return Far{0, seg};
  }
  void release(Far at) override {
    if (!at.null()) freeParagraphs(at.seg);
  }
  void read(Far from, void* out, uint16_t size) override { farRead(from, out, size); }
  void readDac(uint8_t out[768]) override { dos::readDac(out); }
  uint16_t page(unsigned word) override { return gDriver.pageTable[word & 31]; }
  void setCurrentPage(uint16_t n) override { gDriver.currentPage = n; }
  void setFont(Far font) override { gDriver.font = font; }
};

// --- Calls with DS, ES and SS apart, checked ------------------------------

// Where each entry's result lands: 0 none, 1 AX, 2 DX:AX.
uint8_t resultRegs(uint8_t slot) {
  switch (resultKind(Slot(slot))) {
    case ResultKind::Ax:
    case ResultKind::AxClobbered: return 1;
    case ResultKind::DxAx: return 2;
    default: return 0;
  }
}

uint16_t gCallDs, gCallEs, gCallSs;
constexpr uint16_t kCallStackTop = 0x0800;
uint32_t gChecked, gBroken, gPattern = 0x12345678;
char gFirstBroken[80];

uint32_t checkedCall(CallFrame& f) {
  uint8_t slot = 0;
  for (uint8_t s = 0; s < kAllSlots; ++s)
    if (gDriver.slots[s].off == f.off && gDriver.slots[s].seg == f.seg) slot = s;
  f.ds = gCallDs;
  f.es = gCallEs;
  f.ss = gCallSs;
  f.sp = kCallStackTop;
  uint32_t* regs[7] = {&f.eax, &f.ebx, &f.ecx, &f.edx, &f.esi, &f.edi, &f.ebp};
  for (uint32_t* r : regs) {
    gPattern = gPattern * 1103515245u + 12345u;
    *r = gPattern;
  }
  const CallFrame in = f;
  const uint32_t result = vga13_dos_call(&f);
  const uint8_t kind = resultRegs(slot);
  const char* broken = nullptr;
  if (f.ds != in.ds || f.es != in.es || f.ss != in.ss) broken = "a segment register changed";
  else if (f.sp != uint16_t(in.sp - 2 * in.count)) broken = "SP came back moved";
  else if (f.ebx != in.ebx || f.ecx != in.ecx || f.esi != in.esi || f.edi != in.edi || f.ebp != in.ebp)
    broken = "EBX, ECX, ESI, EDI or EBP changed";
  else if ((kind == 0 && f.eax != in.eax) || (kind != 0 && (f.eax >> 16) != (in.eax >> 16)))
    broken = "EAX changed beyond the result";
  else if ((kind < 2 && f.edx != in.edx) || (kind == 2 && (f.edx >> 16) != (in.edx >> 16)))
    broken = "EDX changed beyond the result";
  else if (f.flags & 0x0400) broken = "the direction flag came back set";
  else if (!(f.flags & 0x0200)) broken = "the interrupt flag came back clear";
  ++gChecked;
  if (broken && gBroken++ == 0) {
    char num[12];
    uint16_t n = 0;
    auto add = [&](const char* s) {
      while (*s && n < sizeof gFirstBroken - 1) gFirstBroken[n++] = *s++;
    };
    add("slot ");
    add(formatDecimal(num, slot));
    add(": ");
    add(broken);
    gFirstBroken[n] = 0;
  }
  return result;
}

// --- Output ---------------------------------------------------------------

bool writeFile(const char* name, Far from, uint16_t n) {
  const int16_t f = fileCreate(name);
  if (f < 0) return false;
  const bool written = fileWriteFar(f, from, n) == int32_t(n);
  return fileCloseChecked(f) && written;
}

void say(const char* a, const char* b = "", const char* c = "", const char* d = "") {
  print(a);
  print(b);
  print(c);
  print(d);
  print("\r\n");
}

bool hasSwitch(const char* tail, char letter, const char** value = nullptr) {
  for (const char* p = tail; *p; ++p) {
    if (*p == '/' && (p[1] == letter || p[1] == letter + 32)) {
      if (value) *value = p[2] == ':' ? p + 3 : nullptr;
      return true;
    }
  }
  return false;
}

uint16_t gPages[3];
uint8_t gOldMode;
bool gBatch;

// An error: on the screen, and in batch mode on standard output too.
void report(const char* a, const char* b = "", const char* c = "", const char* d = "") {
  const char* parts[] = {"vga13dem: ", a, b, c, d, "\r\n"};
  for (const char* p : parts) {
    printError(p);
    if (gBatch) print(p);
  }
}

// Leaves the machine as the program found it: text mode, memory given back.
[[noreturn]] void finish(uint8_t errorlevel, const char* error = nullptr, const char* detail = "") {
  stopTimer();
  if (videoMode() != gOldMode) setVideoMode(gOldMode);
  for (uint16_t seg : gPages) freeParagraphs(seg);
  const uint16_t callSegments[] = {gCallDs, gCallEs, gCallSs};
  for (uint16_t seg : callSegments) freeParagraphs(seg);
  gDriver.unload();
  if (error) report(error, detail);
  exitProgram(errorlevel);
}

}  // namespace

extern "C" int main() {
  const char* tail = commandTail();
  const bool batch = gBatch = hasSwitch(tail, 'B');
  char path[128];
  const char* named = nullptr;
  if (hasSwitch(tail, 'D', &named) && named) {
    uint16_t n = 0;
    while (named[n] && named[n] != ' ' && named[n] != '/' && n < sizeof path - 1) {
      path[n] = named[n];
      ++n;
    }
    path[n] = 0;
  } else {
    const char* folder = programFolder();
    uint16_t n = 0;
    while (folder[n] && n < sizeof path - 10) {
      path[n] = folder[n];
      ++n;
    }
    const char name[] = "VGA13.DRV";
    for (char c : name) path[n++] = c;
  }
  gOldMode = videoMode();

  // The program's block: its PSP and its one segment, no more.
  resizeParagraphs(pspSegment(), 0x1010);
  const Status loaded = gDriver.load(path);
  if (loaded != Status::Ok) {
    report(path, ": ", message(loaded));
    exitProgram(2);
  }

  // The pages start cleared, as the host's do: DOS hands out memory as the
  // last program left it.
  for (uint16_t& seg : gPages) {
    if ((seg = allocParagraphs(4000)) == 0) finish(3, "not enough memory for three off-screen pages");
    farFill(Far{0, seg}, 0, kPageBytes);
  }
  for (unsigned k = 0; k < 4; ++k) gDriver.pageTable[2 * k] = gDriver.pageTable[2 * k + 1] = k ? gPages[k - 1] : 0xA000;

  setVideoMode(0x13);
  DosPort port;
  scene::drawScene(port);
  if (!batch) {
    waitKey();
    finish(0);
  }

  char num[12];
  if (!writeFile("SCREEN.BIN", Far{0, 0xA000}, kPageBytes)) finish(4, "cannot write SCREEN.BIN");
  uint8_t dac[768];
  readDac(dac);
  if (!writeFile("DAC.BIN", Far{uint16_t(reinterpret_cast<uintptr_t>(dac)), programSegment()}, 768))
    finish(4, "cannot write DAC.BIN");

  // The soak: every call with DS, ES and SS apart from each other and from
  // the driver's segment, the timer at about 1 kHz watching the driver's
  // stack.
  gCallDs = allocParagraphs(1);
  gCallEs = allocParagraphs(1);
  gCallSs = allocParagraphs(kCallStackTop / 16);
  if (!gCallDs || !gCallEs || !gCallSs) finish(3, "not enough memory for the soak's segments");
  gDriver.callHook = checkedCall;
  startTimer(1193, gDriver.segment());
  const uint32_t sum = scene::soak(port, scene::kSoakSeed, scene::kSoakCalls);
  stopTimer();
  gDriver.callHook = nullptr;
  const TimerStats t = timerStats();

  char line[48] = "soak: ";
  {
    uint16_t n = 6;
    auto add = [&](const char* s) {
      while (*s) line[n++] = *s++;
    };
    add(formatDecimal(num, scene::kSoakCalls));
    add(" calls, checksum ");
    add(formatHex(num, sum, 8));
    add("\r\n");
    line[n] = 0;
    const int16_t f = fileCreate("SOAK.TXT");
    const bool ok = f >= 0 && fileWrite(f, line, n);
    if (f < 0 || !fileCloseChecked(f) || !ok) finish(4, "cannot write SOAK.TXT");
  }
  if (videoMode() != gOldMode) setVideoMode(gOldMode);

  say("vga13dem: driver loaded at segment ", formatHex(num, gDriver.segment(), 4));
  print(line);
  char n2[12], n3[12];
  say("calls with DS, ES, SS apart: ", formatDecimal(num, gChecked), ", broken: ", formatDecimal(n2, gBroken));
  if (gBroken) say("first broken call: ", gFirstBroken);
  say("timer interrupts: ", formatDecimal(num, t.ticks),
      ", on the driver's stack: ", formatDecimal(n2, t.ticksOnWatched));
  if (t.ticksOnWatched) {
    // The handler's SP is below the interrupt's 6-byte frame and its own
    // saved word.
    const uint16_t deepest = uint16_t(VGA13_STACK_TOP - (t.lowestSp + 8));
    print("deepest driver stack use at an interrupt: ");
    say(formatDecimal(n3, deepest), " of ", formatDecimal(n2, VGA13_STACK_TOP - VGA13_STACK_BOTTOM), " bytes");
  }
  finish(gBroken ? 1 : 0);
}
