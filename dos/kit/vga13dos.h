// The DOS host kit: everything a 16-bit DOS program needs to load vga13.drv,
// bind it and call its entries.
//
// For programs built like the driver itself: clang --target=i386-unknown-none
// -m16 -march=i386 -ffreestanding, linked by lld with dos/kit/link.ld into a
// one-segment program (code, data and stack in one 64 KiB segment; CS = DS =
// ES = SS), started by dos/kit/start.S and packed as an MZ executable by the
// build's mkdos tool. Needs a 386 or later, as the driver does.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/frame/slots.h"
#include "host/typed_calls.h"

namespace vga13::dos {

using calls::Far;

// --- DOS and BIOS services ------------------------------------------------

// The program's own segment (CS = DS = ES = SS) and its PSP.
uint16_t programSegment();
uint16_t pspSegment();

// Memory from DOS (INT 21h AH=48h/49h/4Ah): a block of paragraphs at offset
// 0 of the returned segment, or 0 when DOS has too little.
uint16_t allocParagraphs(uint16_t paragraphs);
void freeParagraphs(uint16_t segment);
bool resizeParagraphs(uint16_t segment, uint16_t paragraphs);
// The largest block DOS could give now, in paragraphs.
uint16_t largestFree();

// Far memory: copies between the program's data and any segment.
void farWrite(Far to, const void* from, uint16_t n);
void farRead(Far from, void* to, uint16_t n);
void farFill(Far to, uint8_t value, uint16_t n);
uint16_t farRead16(Far at);
void farWrite16(Far at, uint16_t value);

// Files through DOS handles. Handles are -1 when the call failed.
int16_t fileOpen(const char* path);    // for reading
int16_t fileCreate(const char* path);  // truncates
void fileClose(int16_t handle);
// Reads or writes up to n bytes at seg:off; returns the bytes moved, or -1.
int32_t fileReadFar(int16_t handle, Far to, uint16_t n);
int32_t fileWriteFar(int16_t handle, Far from, uint16_t n);
int32_t fileRead(int16_t handle, void* to, uint16_t n);
bool fileWrite(int16_t handle, const void* from, uint16_t n);
// Moves the file position (whence 0 start, 1 current, 2 end); returns the new
// position, or -1.
int32_t fileSeek(int16_t handle, int32_t offset, uint8_t whence);
// Closes the file and reports whether DOS could commit it.
bool fileCloseChecked(int16_t handle);

// Text out: to standard output (handle 1) and to the screen (handle 2,
// which DOS never redirects).
void print(const char* text);
void printError(const char* text);
// Formats a number into buf (at least 12 bytes); returns buf.
char* formatHex(char* buf, uint32_t value, unsigned digits);
char* formatDecimal(char* buf, uint32_t value);

// The video mode (INT 10h): the current one, and setting one.
uint8_t videoMode();
void setVideoMode(uint8_t mode);
// Waits for a key (INT 16h).
void waitKey();
// Reads the DAC's 768 bytes back through ports 3C7h and 3C9h.
void readDac(uint8_t out[768]);

// The program's command tail (PSP:81h), NUL-terminated, and the folder the
// program was started from (with a trailing backslash, or empty).
const char* commandTail();
const char* programFolder();

// Ends the program with an errorlevel.
[[noreturn]] void exitProgram(uint8_t errorlevel);

// --- The driver -------------------------------------------------------------

enum class Status : uint8_t {
  Ok,
  FileMissing,     // the file cannot be opened
  FileUnreadable,  // a read or seek failed
  NotMz,           // no MZ signature
  BadFile,         // an MZ header or fixups that do not describe a driver
  Truncated,       // the file is shorter than its header says
  TooLarge,        // the image and its working space do not fit one segment
  NoMemory,        // DOS could not give the memory the driver needs
  QueryRefused,    // EntryQuery's answer does not fit the loaded image
  BindRefused,     // Bind returned with the carry flag set
};
const char* message(Status s);

// The registers and segments of one far call. The kit's plain calls run
// with the program's own DS, ES and SS; a host can choose others for a call
// (and check what comes back) through call().
struct CallFrame {
  uint16_t off, seg;                           // the routine
  uint16_t ds, es, ss, sp;                     // in: the segments the call starts with (ss 0: the
                                               // program's own stack); out: as they came back
  uint32_t eax, ebx, ecx, edx, esi, edi, ebp;  // in and out
  uint16_t flags;                              // out
  uint16_t count;                              // argument words, at most 8
  uint16_t words[8];                           // first argument first
};
static_assert(sizeof(CallFrame) == 60, "the call thunk relies on this layout");

// Far-calls f.seg:f.off with f's registers and argument words; fills f with
// what came back. Returns DX:AX.
extern "C" uint32_t vga13_dos_call(CallFrame* f);

// The loaded driver and the host's side of it: the slot table, the page
// table, the current page number and the font pointer. One object of this
// type must stay at one address while the driver is bound (the driver keeps
// far pointers into it), so make it a global.
class Driver : public calls::TypedCalls<Driver> {
 public:
  // Reads and checks the MZ file, gets memory for the image and its working
  // space from DOS, applies the relocations, zeroes the working space, calls
  // EntryQuery and Bind. On failure, frees what it took.
  Status load(const char* path);
  // Gives the driver's memory back to DOS.
  void unload();
  bool loaded() const { return segment_ != 0; }
  uint16_t segment() const { return segment_; }
  uint16_t paragraphs() const { return paragraphs_; }

  // Far-calls the entry in the host's slot with the program's own segments;
  // returns DX:AX. A slot that holds no entry, or no driver, returns 0.
  uint32_t callSlot(uint8_t slot, const uint16_t* words, uint8_t count);
  // When set, callSlot runs every call through this hook instead (e.g. with
  // other segments and register checks); the hook fills in off, seg, count
  // and words itself before calling vga13_dos_call.
  uint32_t (*callHook)(CallFrame& frame) = nullptr;

  // The host's data that the driver follows at every call.
  uint16_t pageTable[32] = {};
  uint16_t currentPage = 0;
  Far font;
  Far slots[kAllSlots];

 private:
  uint16_t segment_ = 0;
  uint16_t paragraphs_ = 0;
};

// The driver's AllocBlock: blocks from DOS memory (INT 21h AH=48h), at offset
// 0 of their own segment; give them back with freeParagraphs(seg).
extern "C" void vga13_alloc_block();
// A far routine that returns at once: the host slots 4..6.
extern "C" void vga13_host_noop();

// --- The timer ------------------------------------------------------------

// Runs the system timer at 1,193,182 / divisor Hz with a handler that counts
// the interrupts, notes those that arrive while SS is `watched` (the driver's
// segment: the driver runs on its own stack) and the lowest SP seen then, and
// passes every k-th interrupt on to the old handler so that the time of day
// keeps its pace (k = 65536 / divisor). stopTimer() restores both.
void startTimer(uint16_t divisor, uint16_t watched);
void stopTimer();
struct TimerStats {
  uint32_t ticks;
  uint32_t ticksOnWatched;
  uint16_t lowestSp;  // 0xFFFF until an interrupt arrived on the watched stack
};
TimerStats timerStats();

}  // namespace vga13::dos
