#include "host/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "driver/frame/layout.h"
#include "driver/frame/slots.h"
#include "driver/sprites/run_cache.h"
#include "host/builtin_image.h"
#include "host/fixup_check.h"
#include "host/isa.h"
#include "host/typed_calls.h"
#include "machine/native_cpu.h"
#ifndef VGA13_NO_EMULATED_CPU
#include "machine/unicorn_cpu.h"
#endif

namespace vga13 {
namespace {

// The most a driver file may hold: its image lies below 1 MiB.
constexpr uint64_t kMaxDriverFile = uint64_t(1) << 20;

// A driver file: a regular file (opened without blocking, so that a FIFO
// cannot wait for a writer) of at most kMaxDriverFile bytes, read whole.
// Anything else is refused with DriverError before it is read.
std::vector<uint8_t> readFile(const std::string& path) {
  auto cannot = [&] { return DriverError("cannot read driver file '" + path + "' (" + std::strerror(errno) + ")"); };
  auto check = [&](const struct stat& st) {
    if (S_ISDIR(st.st_mode)) throw DriverError("'" + path + "': is a folder, not a driver file");
    if (!S_ISREG(st.st_mode)) throw DriverError("'" + path + "': is not a regular file, not a driver file");
    if (uint64_t(st.st_size) > kMaxDriverFile)
      throw DriverError("'" + path + "': is " + std::to_string(uint64_t(st.st_size)) +
                        " bytes, larger than a driver file may be (1 MiB)");
  };
  // What the path names is checked before it is opened (opening a device
  // can do something by itself), and the file opened checked again.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw cannot();
  check(st);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw cannot();
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::fstat(fd, &st) != 0) throw cannot();
  check(st);
  std::vector<uint8_t> bytes;
  uint8_t block[16384];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw cannot();
    if (n == 0) return bytes;
    if (bytes.size() + size_t(n) > kMaxDriverFile)
      throw DriverError("'" + path + "': goes on past 1 MiB, larger than a driver file may be");
    bytes.insert(bytes.end(), block, block + n);
  }
}

}  // namespace

int driverFileOpenError(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

const char* cpuKindName(CpuKind kind) { return kind == CpuKind::Real16 ? "real16" : "native"; }

void validateDriver(const MzFile& mz) {
  const auto& img = mz.image;
  auto fail = [](const std::string& what) { throw DriverError("not a vga13 driver: " + what); };
  if (img.size() < layout::kHeadEnd)
    fail("image of " + std::to_string(img.size()) + " bytes is shorter than the driver's head (" +
         std::to_string(layout::kHeadEnd) + " bytes)");
  if (img.size() + layout::kWorkSize > 0x10000)
    fail("image of " + std::to_string(img.size()) + " bytes leaves no room for the " +
         std::to_string(layout::kWorkSize) + "-byte working space in one segment");
  if (img[0] != 0xE9 && img[0] != 0xEB) fail("image does not begin with a near or short jump");
  uint16_t count = uint16_t(img[layout::kSlotCount] | img[layout::kSlotCount + 1] << 8);
  if (count != layout::kSlots)
    fail("slot count is " + std::to_string(count) + ", not " + std::to_string(layout::kSlots));
  for (unsigned i = 0; i < layout::kFirstExportSlot * 4; ++i)
    if (img[layout::kSlotTable + i] != 0)
      fail("import slots 0.." + std::to_string(layout::kFirstExportSlot - 1) + " are not empty");
  if (uint32_t(mz.minExtraParagraphs) * 16 < layout::kWorkSize)
    fail("minimum extra memory of " + std::to_string(mz.minExtraParagraphs) +
         " paragraphs does not cover the working space");
  // The host gives the driver one segment.
  if (img.size() + uint32_t(mz.minExtraParagraphs) * 16 > 0x10000)
    fail("image of " + std::to_string(img.size()) + " bytes and minimum extra memory of " +
         std::to_string(mz.minExtraParagraphs) + " paragraphs do not fit one segment");
  // A fixup in the head would corrupt it, a missing one on a slot leaves a
  // pointer into segment 0, a repeated one a pointer to nowhere.
  auto fixups = std::make_unique<FixupCheck>();
  for (uint32_t at : mz.relocations)
    if (const char* wrong = fixups->add(at)) fail("fixup at image offset " + std::to_string(at) + " " + wrong);
  const int missing = fixups->missing();
  if (missing >= 0)
    fail("slot " + std::to_string(missing) + "'s segment word (image offset " +
         std::to_string(layout::slotOffset(unsigned(missing)) + 2) + ") has no fixup");
}

Host::Host(const HostOptions& options)
    : mem_(std::make_unique<AddressSpace>()), arena_(linear(map::kScriptDataFirst, 0), linear(map::kHeapSegment, 0)) {
  MzFile file;
  if (options.driverFile.empty()) {
    file = builtinDriver();
  } else {
    std::vector<uint8_t> bytes = readFile(options.driverFile);
    try {
      file = parseMz(bytes);
    } catch (const MzError& e) {
      throw DriverError(options.driverFile + ": " + e.what());
    }
  }
  validateDriver(file);
  imageSize_ = uint16_t(file.image.size());
  try {
    isa_ = chooseIsa(options.extensions ? options.isa : Isa::Portable);
  } catch (const std::invalid_argument& e) {
    throw DriverError(e.what());
  }

  if (options.cpu == CpuKind::Real16) {
#ifndef VGA13_NO_EMULATED_CPU
    auto emulated = std::make_unique<UnicornCpu>(*mem_, routines_, dac_, map::kReturnAddress);
    emulated->setStrict(options.strict);
    emulated->setModel(options.model);
    cpu_ = std::move(emulated);
#else
    throw DriverError("this build of vga13 has no emulated CPU (cpu real16): it runs the native CPU only");
#endif
  } else {
    auto native = std::make_unique<NativeCpu>(*mem_, routines_, dac_);
    native->useIsa(isa_);
    if (isa_ > Isa::Portable) {
      runCache_ = std::make_unique<drv::RunCache>();
      native->useRunCache(runCache_.get());
    }
    native_ = native.get();
    cpu_ = std::move(native);
  }
  loadMz(*mem_, file, map::kDriverSegment);
  cpu_->driverLoaded(map::kDriverSegment);
  installHostRoutines();

  for (unsigned k = 0; k < map::kPagesMapped; ++k) setPage(k, uint16_t(map::kFirstPageSegment + 0x1000 * k));

  callRegs_.ss = map::kStackSegment;
  callRegs_.sp = map::kStackTop;
  callRegs_.ds = callRegs_.es = map::kHostSlotTable.seg;
  callRegs_.cs = map::kReturnAddress.seg;
  callRegs_.ip = map::kReturnAddress.off;

  if (options.bind && !bind()) throw DriverError("Bind failed");
}

Host::~Host() = default;

void Host::installHostRoutines() {
  heapNext_ = linear(map::kHeapSegment, 0);
  // AllocBlock(size, 0, 0): a paragraph-aligned block from the heap, or a
  // null pointer when the heap cannot hold it.
  routines_.add(map::kAllocBlock, [this](Regs& r) {
    uint16_t size = mem_->rd16(r.ss, uint16_t(r.sp + 4));
    uint32_t bytes = (uint32_t(size) + 15) & ~15u;
    if (bytes == 0) bytes = 16;
    if (heapNext_ + bytes > map::kHeapEnd) {
      r.ax = r.dx = 0;
      return;
    }
    // Above 1 MiB the block is reached from segment FFFF.
    uint16_t seg = heapNext_ < 0x100000 ? uint16_t(heapNext_ >> 4) : uint16_t(0xFFFF);
    r.dx = seg;
    r.ax = uint16_t(heapNext_ - linear(seg, 0));
    heapNext_ += bytes;
  });
  for (FarPointer p : {map::kHostSlot4, map::kHostSlot5, map::kHostSlot6}) routines_.add(p, [](Regs&) {});
  // Real code that reaches these addresses finds a far return.
  for (FarPointer p : {map::kAllocBlock, map::kHostSlot4, map::kHostSlot5, map::kHostSlot6})
    mem_->wr8(p.seg, p.off, 0xCB);
}

CallResult Host::call(FarPointer entry, std::span<const uint16_t> args) {
  Regs r = callRegs_;
  // A call that a host routine makes (an AllocBlock that draws) goes on the
  // stack of the call that reached the routine, below that call's frame, as
  // a DOS program's routine would call.
  if (const Regs* outer = routines_.running()) {
    r.ss = outer->ss;
    r.sp = outer->sp;
  }
  const uint32_t bytes = uint32_t(2 * args.size());
  if (bytes <= r.sp) {  // the usual case: the arguments fit below SP without wrapping
    r.sp = uint16_t(r.sp - bytes);
    uint8_t* to = mem_->data() + linear(r.ss, r.sp);
    const auto* from = reinterpret_cast<const uint8_t*>(args.data());
    // Up to eight words as two copies of fixed size that overlap, which the
    // compiler makes moves; a library copy's start costs more than the words.
    if (bytes >= 8 && bytes <= 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + bytes - 8, from + bytes - 8, 8);
    } else if (bytes >= 4 && bytes < 8) {
      std::memcpy(to, from, 4);
      std::memcpy(to + bytes - 4, from + bytes - 4, 4);
    } else if (bytes != 0) {  // (an empty span's data() may be null)
      std::memcpy(to, from, bytes);
    }
  } else {
    for (size_t k = args.size(); k-- > 0;) {
      r.sp = uint16_t(r.sp - 2);
      mem_->wr16(r.ss, r.sp, args[k]);
    }
  }
  if (native_) native_->farCall(r, entry.seg, entry.off, args);  // without the virtual call
  else cpu_->farCall(r, entry.seg, entry.off, args);
  r.sp = uint16_t(r.sp + 2 * args.size());  // the caller removes its arguments
  return CallResult{r};
}

CallResult Host::callSlot(unsigned slot, std::span<const uint16_t> args) { return call(hostSlot(slot), args); }

CallResult Host::callEntry(std::string_view name, std::span<const uint16_t> args) {
  const EntryDesc* d = findEntry(name);
  if (!d) throw DriverError("unknown entry '" + std::string(name) + "'");
  if (args.size() != d->words)
    throw DriverError(std::string(name) + " takes " + std::to_string(d->words) + " argument words, not " +
                      std::to_string(args.size()));
  return callSlot(d->slot, args);
}

EntryQueryAnswer Host::entryQuery() {
  CallResult r = call(FarPointer{layout::kEntryQuery, map::kDriverSegment}, {});
  return {r.regs.bx, r.regs.ax};
}

CallResult Host::callBind(FarPointer table) {
  EntryQueryAnswer q = entryQuery();
  return call(FarPointer{q.bindOffset, map::kDriverSegment}, {table.off, table.seg});
}

bool Host::bind() {
  setHostSlot(slotIndex(Slot::FontRef), map::kFontPointer);
  setHostSlot(slotIndex(Slot::PageTable), map::kPageTable);
  setHostSlot(slotIndex(Slot::CurrentPageRef), map::kCurrentPage);
  setHostSlot(slotIndex(Slot::AllocBlock), map::kAllocBlock);
  setHostSlot(slotIndex(Slot::HostSlot4), map::kHostSlot4);
  setHostSlot(slotIndex(Slot::HostSlot5), map::kHostSlot5);
  setHostSlot(slotIndex(Slot::HostSlot6), map::kHostSlot6);
  return !callBind(map::kHostSlotTable).carry();
}

FarPointer Host::hostSlot(unsigned slot) const {
  return mem_->rdFar(map::kHostSlotTable.seg, uint16_t(map::kHostSlotTable.off + 4 * slot));
}

void Host::setHostSlot(unsigned slot, FarPointer p) {
  mem_->wrFar(map::kHostSlotTable.seg, uint16_t(map::kHostSlotTable.off + 4 * slot), p);
}

FarPointer Host::driverSlot(unsigned slot) const { return mem_->rdFar(map::kDriverSegment, layout::slotOffset(slot)); }

void Host::setPage(unsigned n, uint16_t segment) {
  mem_->wr16(map::kPageTable.seg, uint16_t(map::kPageTable.off + 2 * (n & 31)), segment);
}

uint16_t Host::page(unsigned n) const {
  return mem_->rd16(map::kPageTable.seg, uint16_t(map::kPageTable.off + 2 * (n & 31)));
}

void Host::setCurrentPage(uint16_t n) { mem_->wr16(map::kCurrentPage.seg, map::kCurrentPage.off, n); }
uint16_t Host::currentPage() const { return mem_->rd16(map::kCurrentPage.seg, map::kCurrentPage.off); }
void Host::setFont(FarPointer font) { mem_->wrFar(map::kFontPointer.seg, map::kFontPointer.off, font); }
FarPointer Host::font() const { return mem_->rdFar(map::kFontPointer.seg, map::kFontPointer.off); }

std::span<uint8_t> Host::pageBytes(unsigned n) {
  if (page(n) == 0) throw DriverError("PageTable word " + std::to_string(n & 31) + " is 0: no such page");
  return mem_->range(linear(page(n), 0), 64000);
}

FrameSize Host::frame(unsigned n, std::span<uint8_t> out, const FrameFormat& format) {
  FrameFormat f = format;
  f.isa = std::min(f.isa, isa_);
  return renderFrame(pageBytes(n), dac_.state(), out, f);
}

FarPointer Host::remapTable() const { return {uint16_t(imageSize_ + layout::kRemapTableRel), map::kDriverSegment}; }
FarPointer Host::spriteColorTable() const {
  return {uint16_t(imageSize_ + layout::kSpriteColorTableRel), map::kDriverSegment};
}

// --- Far memory ----------------------------------------------------------------

namespace {

FarPointer atSegmentStart(uint32_t linearAddress) {
  return {uint16_t(linearAddress & 15), uint16_t(linearAddress >> 4)};
}

}  // namespace

FarPointer Host::place(std::span<const uint8_t> bytes, bool acrossSegments) {
  if (bytes.size() > arena_.to() - arena_.from())
    throw ArenaError("a block of " + std::to_string(bytes.size()) + " bytes is larger than the arena");
  const uint32_t at = arena_.allocate(uint32_t(bytes.size()), acrossSegments);
  std::copy(bytes.begin(), bytes.end(), mem_->data() + at);
  return atSegmentStart(at);
}

FarPointer Host::placeString(std::string_view text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return place(bytes);
}

FarPointer Host::reserve(uint32_t bytes, bool acrossSegments) {
  const uint32_t at = arena_.allocate(bytes, acrossSegments);
  std::fill_n(mem_->data() + at, bytes, uint8_t(0));
  return atSegmentStart(at);
}

void Host::release(FarPointer block) { arena_.release(block.linear()); }

void Host::checkPointer(FarPointer p, const char* what) const { arena_.checkNotReleased(p.linear(), what); }

// --- Typed entries -----------------------------------------------------------

namespace {

// The entry list's typed calls (host/typed_calls.h: the argument words are
// counted when the call is compiled) made through a Host's slots.
class Entries : public calls::TypedCalls<Entries> {
 public:
  explicit Entries(Host& host) : host_(host) {}
  uint32_t callSlot(uint8_t slot, const uint16_t* words, uint8_t count) {
    return host_.callSlot(slot, std::span<const uint16_t>(words, count)).dxax();
  }

 private:
  Host& host_;
};

FarPointer toFar(calls::Far f) { return {f.off, f.seg}; }

}  // namespace

void Host::copyRect(int16_t sx, int16_t sy, int16_t dx, int16_t dy, int16_t w, int16_t h, uint16_t srcPage,
                    uint16_t dstPage) {
  Entries(*this).CopyRect(sx, sy, dx, dy, w, h, srcPage, dstPage);
}
void Host::putBlock(int16_t c, int16_t r, int16_t w, int16_t h, FarPointer b) {
  checkPointer(b, "PutBlock: block");
  Entries(*this).PutBlock(c, r, w, h, b);
}
void Host::putBlockPage0(int16_t c, int16_t r, int16_t w, int16_t h, FarPointer b) {
  checkPointer(b, "PutBlockPage0: block");
  Entries(*this).PutBlockPage0(c, r, w, h, b);
}
void Host::copyPage(uint16_t src, uint16_t dst) { Entries(*this).CopyPage(src, dst); }
void Host::setSpriteColors(FarPointer c) {
  checkPointer(c, "SetSpriteColors: colours");
  Entries(*this).SetSpriteColors(c);
}
FarPointer Host::buildShadeTable(FarPointer pal, FarPointer copy, uint16_t ref, uint16_t factor) {
  checkPointer(pal, "BuildShadeTable: palette");
  if (copy.seg || copy.off) checkPointer(copy, "BuildShadeTable: copy");
  return toFar(Entries(*this).BuildShadeTable(pal, copy, ref, factor));
}
void Host::copyBlock(int16_t sc, int16_t sr, int16_t dc, int16_t dr, int16_t w, int16_t h, uint16_t srcPage,
                     uint16_t dstPage) {
  Entries(*this).CopyBlock(sc, sr, dc, dr, w, h, srcPage, dstPage);
}
void Host::clearPage() { Entries(*this).ClearPage(); }
void Host::drawPackedSpriteRecolored(uint16_t page, FarPointer s, int16_t x, int16_t y) {
  checkPointer(s, "DrawPackedSpriteRecolored: sprite");
  Entries(*this).DrawPackedSpriteRecolored(page, s, x, y);
}
void Host::drawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t colour) {
  Entries(*this).DrawLine(x1, y1, x2, y2, colour);
}
void Host::drawSprite(uint16_t page, FarPointer s, int16_t x, int16_t y) {
  checkPointer(s, "DrawSprite: sprite");
  Entries(*this).DrawSprite(page, s, x, y);
}
uint16_t Host::setRemapPasses(uint16_t passes) { return Entries(*this).SetRemapPasses(passes); }
void Host::fillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t colour) {
  Entries(*this).FillRect(x1, y1, x2, y2, colour);
}
uint16_t Host::getPixel(int16_t x, int16_t y) { return Entries(*this).GetPixel(x, y); }
uint16_t Host::getBlock(int16_t c, int16_t r, int16_t w, int16_t h, FarPointer b) {
  checkPointer(b, "GetBlock: block");
  return Entries(*this).GetBlock(c, r, w, h, b);
}
FarPointer Host::grabPackedSprite(uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
  return toFar(Entries(*this).GrabPackedSprite(x, y, w, h));
}
FarPointer Host::grabRunSprite(uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
  return toFar(Entries(*this).GrabRunSprite(x, y, w, h));
}
uint16_t Host::setShadowMode(uint16_t mode) { return Entries(*this).SetShadowMode(mode); }
void Host::putPixel(int16_t x, int16_t y, uint16_t colour) { Entries(*this).PutPixel(x, y, colour); }
void Host::restoreSpriteClip() { Entries(*this).RestoreSpriteClip(); }
void Host::drawPackedSpriteRecoloredMirrored(uint16_t page, FarPointer s, int16_t x, int16_t y) {
  checkPointer(s, "DrawPackedSpriteRecoloredMirrored: sprite");
  Entries(*this).DrawPackedSpriteRecoloredMirrored(page, s, x, y);
}
void Host::drawSpriteMirrored(uint16_t page, FarPointer s, int16_t x, int16_t y) {
  checkPointer(s, "DrawSpriteMirrored: sprite");
  Entries(*this).DrawSpriteMirrored(page, s, x, y);
}
void Host::saveSpriteClipFull() { Entries(*this).SaveSpriteClipFull(); }
void Host::shrinkPackedSprite(FarPointer src, FarPointer dst) {
  checkPointer(src, "ShrinkPackedSprite: source");
  checkPointer(dst, "ShrinkPackedSprite: destination");
  Entries(*this).ShrinkPackedSprite(src, dst);
}
uint16_t Host::getBlockPage0(int16_t c, int16_t r, int16_t w, int16_t h, FarPointer b) {
  checkPointer(b, "GetBlockPage0: block");
  return Entries(*this).GetBlockPage0(c, r, w, h, b);
}
void Host::setLineClip(int16_t xmin, int16_t ymin, int16_t xmax, int16_t ymax) {
  Entries(*this).SetLineClip(xmin, ymin, xmax, ymax);
}
void Host::setSpriteClip(int16_t l, int16_t r, int16_t t, int16_t b) { Entries(*this).SetSpriteClip(l, r, t, b); }
FarPointer Host::setRemapTable(FarPointer t) {
  if (t.seg || t.off) checkPointer(t, "SetRemapTable: table");
  return toFar(Entries(*this).SetRemapTable(t));
}
void Host::setPalette(FarPointer p, uint16_t first, uint16_t last) {
  checkPointer(p, "SetPalette: palette");
  Entries(*this).SetPalette(p, first, last);
}
FarPointer Host::zeroQuery() { return toFar(Entries(*this).ZeroQuery()); }
uint16_t Host::blockSize(int16_t w, int16_t h) { return Entries(*this).BlockSize(w, h); }
void Host::drawText(FarPointer t, int16_t x, int16_t y, uint16_t fg, uint16_t bg) {
  checkPointer(t, "DrawText: text");
  Entries(*this).DrawText(t, x, y, fg, bg);
}

}  // namespace vga13
