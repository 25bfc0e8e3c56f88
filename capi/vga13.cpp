// The C interface over the host API: every call catches what the host
// throws, keeps its message for vga13_last_error() and answers a status.
// The interface's functions are the library's only exported symbols.
//
// A host serves one call at a time: every function that touches a host
// takes the handle's busy flag with one atomic operation and refuses with
// VGA13_ERR_BUSY when another thread holds it; the flag is given back on
// every return path. vga13_destroy during a call marks the handle, and the
// call that holds the flag frees the host as it returns.
#pragma GCC visibility push(default)
#include "capi/vga13.h"
#pragma GCC visibility pop

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "host/entry_table.h"
#include "host/host.h"
#include "host/isa.h"
#include "tools/script.h"

struct vga13_host {
  std::unique_ptr<vga13::Host> host;
  // kBusy while a call runs on the host; kDestroyed once vga13_destroy was
  // called during one.
  std::atomic<unsigned> state{0};
  // What the last vga13_run_script printed.
  std::string scriptOutput;
};

namespace {

// A C caller may store any int in an enum, where C++ may assume only the
// values its enumerators span: the raw value is read as the int it is.
template <class E>
int rawEnum(const E& e) {
  static_assert(sizeof(E) == sizeof(int));
  int v = 0;
  std::memcpy(&v, &e, sizeof v);
  return v;
}

constexpr unsigned kBusy = 1, kDestroyed = 2;

thread_local std::string lastError;

// Keeps why for vga13_last_error(); a message that cannot be kept for want
// of memory leaves it empty rather than throwing out of the interface.
vga13_status fail(vga13_status status, std::string_view why) noexcept {
  try {
    lastError.assign(why);
  } catch (...) {
    lastError.clear();
  }
  return status;
}

vga13_status failed() {
  try {
    throw;
  } catch (const vga13::ArenaError& e) {
    return fail(VGA13_ERR_ARENA, e.what());
  } catch (const vga13::CpuError& e) {
    return fail(VGA13_ERR_CPU, e.what());
  } catch (const vga13::DriverError& e) {
    return fail(VGA13_ERR_DRIVER, e.what());
  } catch (const std::bad_alloc&) {
    return fail(VGA13_ERR_MEMORY, "out of memory");
  } catch (const std::out_of_range& e) {
    return fail(VGA13_ERR_ARGUMENT, e.what());
  } catch (const std::exception& e) {
    return fail(VGA13_ERR_INTERNAL, e.what());
  } catch (...) {
    return fail(VGA13_ERR_INTERNAL, "an unknown failure");
  }
}

// The handle's busy flag, held for one call; the last holder frees a host
// that vga13_destroy was called on meanwhile.
class Claim {
 public:
  explicit Claim(vga13_host* h) : h_(h) {}
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  ~Claim() {
    if (h_->state.fetch_and(~kBusy, std::memory_order_acq_rel) & kDestroyed) delete h_;
  }

 private:
  vga13_host* h_;
};

// Runs f on the handle's host, turning what it throws into a status; refuses
// while another thread's call holds the host.
template <class F>
vga13_status with(vga13_host* h, F&& f) {
  if (!h || !h->host) return fail(VGA13_ERR_ARGUMENT, "the host handle is NULL");
  const unsigned was = h->state.fetch_or(kBusy, std::memory_order_acquire);
  if (was & kDestroyed) return fail(VGA13_ERR_ARGUMENT, "the host was destroyed");
  if (was & kBusy) return fail(VGA13_ERR_BUSY, "the host is serving a call on another thread");
  const Claim claim(h);
  try {
    f(*h->host);
    return VGA13_OK;
  } catch (...) {
    return failed();
  }
}

template <class T>
vga13_status needOut(T* out, const char* name) {
  return out ? VGA13_OK : fail(VGA13_ERR_ARGUMENT, std::string(name) + " is NULL");
}

vga13::FarPointer far(vga13_far p) { return {p.off, p.seg}; }
vga13_far far(vga13::FarPointer p) { return {p.off, p.seg}; }

// A linear range of far memory, checked against the address space's end
// (from + size may wrap: the size is compared with the room left).
vga13_status checkRange(vga13_far at, size_t size) {
  const uint64_t from = vga13::linear(at.seg, at.off), room = vga13::AddressSpace::size() - from;
  if (size > room)
    return fail(VGA13_ERR_ARGUMENT,
                std::to_string(size) + " bytes from " + std::to_string(from) + " pass the end of the address space");
  return VGA13_OK;
}

// A block in the arena: 1..65536 bytes.
constexpr size_t kMaxBlock = 0x10000;
vga13_status checkBlock(size_t size) {
  if (size == 0 || size > kMaxBlock)
    return fail(VGA13_ERR_ARGUMENT,
                "a block is 1.." + std::to_string(kMaxBlock) + " bytes, not " + std::to_string(size));
  return VGA13_OK;
}

}  // namespace

#define OUT(p) \
  if (vga13_status s = needOut(p, #p); s != VGA13_OK) return s;

extern "C" {

const char* vga13_version(void) { return VGA13_VERSION; }
const char* vga13_last_error(void) { return lastError.c_str(); }

vga13_status vga13_create(const vga13_options* options, vga13_host** out) {
  OUT(out);
  *out = nullptr;
  vga13::HostOptions o;
  if (options) {
    const int cpu = rawEnum(options->cpu);
    if (cpu != VGA13_CPU_NATIVE && cpu != VGA13_CPU_REAL16)
      return fail(VGA13_ERR_ARGUMENT, "unknown CPU kind " + std::to_string(cpu));
    o.cpu = cpu == VGA13_CPU_REAL16 ? vga13::CpuKind::Real16 : vga13::CpuKind::Native;
    if (options->driver_file) o.driverFile = options->driver_file;
    o.extensions = !options->no_extensions;
    if (options->isa && *options->isa) {
      const std::optional<vga13::Isa> level = vga13::parseIsa(options->isa);
      if (!level)
        return fail(VGA13_ERR_ARGUMENT, std::string("no instruction-set level named '") + options->isa +
                                            "' (one of portable, sse2, ssse3, avx2, avx512)");
      o.isa = *level;
    }
  }
  try {
    if (!o.driverFile.empty()) {
      if (const int why = vga13::driverFileOpenError(o.driverFile))
        return fail(VGA13_ERR_FILE, "cannot read '" + o.driverFile + "' (" + std::strerror(why) + ")");
    }
    auto h = std::make_unique<vga13_host>();
    h->host = std::make_unique<vga13::Host>(o);
    *out = h.release();
    return VGA13_OK;
  } catch (...) {
    return failed();
  }
}

void vga13_destroy(vga13_host* host) {
  if (!host) return;
  // During another thread's call that call frees the host as it returns.
  if (host->state.fetch_or(kDestroyed, std::memory_order_acq_rel) & kBusy) return;
  delete host;
}

// --- Host data -----------------------------------------------------------------

vga13_status vga13_set_page(vga13_host* h, unsigned word, uint16_t segment) {
  if (word > 31) return fail(VGA13_ERR_ARGUMENT, "page word " + std::to_string(word) + " is not 0..31");
  return with(h, [&](vga13::Host& x) { x.setPage(word, segment); });
}
vga13_status vga13_get_page(vga13_host* h, unsigned word, uint16_t* segment) {
  OUT(segment);
  if (word > 31) return fail(VGA13_ERR_ARGUMENT, "page word " + std::to_string(word) + " is not 0..31");
  return with(h, [&](vga13::Host& x) { *segment = x.page(word); });
}
vga13_status vga13_set_current_page(vga13_host* h, uint16_t page) {
  return with(h, [&](vga13::Host& x) { x.setCurrentPage(page); });
}
vga13_status vga13_get_isa(vga13_host* h, const char** name) {
  OUT(name);
  return with(h, [&](vga13::Host& x) { *name = vga13::isaName(x.isa()); });
}
vga13_status vga13_get_current_page(vga13_host* h, uint16_t* page) {
  OUT(page);
  return with(h, [&](vga13::Host& x) { *page = x.currentPage(); });
}
vga13_status vga13_set_font(vga13_host* h, vga13_far font) {
  return with(h, [&](vga13::Host& x) { x.setFont(far(font)); });
}
vga13_status vga13_get_font(vga13_host* h, vga13_far* font) {
  OUT(font);
  return with(h, [&](vga13::Host& x) { *font = far(x.font()); });
}
vga13_status vga13_read_page(vga13_host* h, unsigned word, uint8_t* out, size_t size) {
  OUT(out);
  if (word > 31) return fail(VGA13_ERR_ARGUMENT, "page word " + std::to_string(word) + " is not 0..31");
  if (size < 64000) return fail(VGA13_ERR_BUFFER, "a page is 64000 bytes; the buffer holds " + std::to_string(size));
  return with(h, [&](vga13::Host& x) {
    auto page = x.pageBytes(word);
    std::copy(page.begin(), page.end(), out);
  });
}
vga13_status vga13_read_dac(vga13_host* h, uint8_t* out, size_t size) {
  OUT(out);
  if (size < 768) return fail(VGA13_ERR_BUFFER, "the DAC is 768 bytes; the buffer holds " + std::to_string(size));
  return with(h, [&](vga13::Host& x) { std::copy(x.dac().state().begin(), x.dac().state().end(), out); });
}
vga13_status vga13_read_memory(vga13_host* h, vga13_far at, void* out, size_t size) {
  if (size == 0) return with(h, [](vga13::Host&) {});
  OUT(out);
  if (vga13_status s = checkRange(at, size); s != VGA13_OK) return s;
  return with(h, [&](vga13::Host& x) { std::memcpy(out, x.mem().data() + vga13::linear(at.seg, at.off), size); });
}
vga13_status vga13_write_memory(vga13_host* h, vga13_far at, const void* bytes, size_t size) {
  if (size == 0) return with(h, [](vga13::Host&) {});
  OUT(bytes);
  if (vga13_status s = checkRange(at, size); s != VGA13_OK) return s;
  return with(h, [&](vga13::Host& x) { std::memcpy(x.mem().data() + vga13::linear(at.seg, at.off), bytes, size); });
}

// --- The arena -----------------------------------------------------------------

vga13_status vga13_place(vga13_host* h, const void* bytes, size_t size, vga13_far* out) {
  OUT(out);
  if (vga13_status s = checkBlock(size); s != VGA13_OK) return s;
  OUT(bytes);
  return with(h, [&](vga13::Host& x) { *out = far(x.place(std::span(static_cast<const uint8_t*>(bytes), size))); });
}
vga13_status vga13_place_string(vga13_host* h, const char* text, vga13_far* out) {
  OUT(out);
  OUT(text);
  const size_t length = std::strlen(text);
  if (length >= kMaxBlock)
    return fail(VGA13_ERR_ARGUMENT, "a string of " + std::to_string(length) + " bytes and its zero pass a block's " +
                                        std::to_string(kMaxBlock));
  return with(h, [&](vga13::Host& x) { *out = far(x.placeString(std::string_view(text, length))); });
}
vga13_status vga13_reserve(vga13_host* h, size_t size, vga13_far* out) {
  OUT(out);
  if (vga13_status s = checkBlock(size); s != VGA13_OK) return s;
  return with(h, [&](vga13::Host& x) { *out = far(x.reserve(uint32_t(size))); });
}
vga13_status vga13_release(vga13_host* h, vga13_far block) {
  return with(h, [&](vga13::Host& x) { x.release(far(block)); });
}

// --- Frames ------------------------------------------------------------------

namespace {

vga13_status frameFormat(vga13_pixel_order order, unsigned scale, int aspect, size_t pitch, vga13::FrameFormat& f,
                         vga13::FrameSize& size) {
  const int raw = rawEnum(order);
  if (raw != VGA13_RGBA && raw != VGA13_BGRA && raw != VGA13_ARGB8888)
    return fail(VGA13_ERR_ARGUMENT, "unknown pixel order " + std::to_string(raw));
  f.pixels = raw == VGA13_RGBA   ? vga13::PixelFormat::Rgba
             : raw == VGA13_BGRA ? vga13::PixelFormat::Bgra
                                 : vga13::PixelFormat::Argb8888;
  f.scale = scale;
  f.aspect = aspect != 0;
  f.pitch = pitch;
  try {
    size = vga13::frameSize(f);
  } catch (const std::exception& e) {
    return fail(VGA13_ERR_ARGUMENT, e.what());
  }
  return VGA13_OK;
}

}  // namespace

extern "C" {

vga13_status vga13_frame_size(unsigned scale, int aspect, size_t pitch, unsigned* width, unsigned* height,
                              size_t* bytes) {
  vga13::FrameFormat f;
  vga13::FrameSize size;
  if (vga13_status s = frameFormat(VGA13_RGBA, scale, aspect, pitch, f, size); s != VGA13_OK) return s;
  if (width) *width = size.width;
  if (height) *height = size.height;
  if (bytes) *bytes = size.bytes;
  return VGA13_OK;
}

vga13_status vga13_frame(vga13_host* h, unsigned word, void* out, size_t size, vga13_pixel_order order, unsigned scale,
                         int aspect, size_t pitch) {
  OUT(out);
  if (word > 31) return fail(VGA13_ERR_ARGUMENT, "page word " + std::to_string(word) + " is not 0..31");
  vga13::FrameFormat f;
  vga13::FrameSize need;
  if (vga13_status s = frameFormat(order, scale, aspect, pitch, f, need); s != VGA13_OK) return s;
  if (size < need.bytes)
    return fail(VGA13_ERR_BUFFER,
                "the frame needs " + std::to_string(need.bytes) + " bytes; the buffer holds " + std::to_string(size));
  return with(h, [&](vga13::Host& x) { x.frame(word, std::span(static_cast<uint8_t*>(out), size), f); });
}

}  // extern "C"

// --- Entries -------------------------------------------------------------------

vga13_status vga13_copy_rect(vga13_host* h, int16_t sx, int16_t sy, int16_t dx, int16_t dy, int16_t w, int16_t hh,
                             uint16_t src_page, uint16_t dst_page) {
  return with(h, [&](vga13::Host& x) { x.copyRect(sx, sy, dx, dy, w, hh, src_page, dst_page); });
}
vga13_status vga13_put_block(vga13_host* h, int16_t col, int16_t row, int16_t w, int16_t hh, vga13_far block) {
  return with(h, [&](vga13::Host& x) { x.putBlock(col, row, w, hh, far(block)); });
}
vga13_status vga13_put_block_page0(vga13_host* h, int16_t col, int16_t row, int16_t w, int16_t hh, vga13_far block) {
  return with(h, [&](vga13::Host& x) { x.putBlockPage0(col, row, w, hh, far(block)); });
}
vga13_status vga13_copy_page(vga13_host* h, uint16_t src, uint16_t dst) {
  return with(h, [&](vga13::Host& x) { x.copyPage(src, dst); });
}
vga13_status vga13_set_sprite_colors(vga13_host* h, vga13_far colors) {
  return with(h, [&](vga13::Host& x) { x.setSpriteColors(far(colors)); });
}
vga13_status vga13_build_shade_table(vga13_host* h, vga13_far palette, vga13_far copy, uint16_t reference,
                                     uint16_t factor, vga13_far* table) {
  return with(h, [&](vga13::Host& x) {
    const vga13::FarPointer t = x.buildShadeTable(far(palette), far(copy), reference, factor);
    if (table) *table = far(t);
  });
}
vga13_status vga13_copy_block(vga13_host* h, int16_t sc, int16_t sr, int16_t dc, int16_t dr, int16_t w, int16_t hh,
                              uint16_t src_page, uint16_t dst_page) {
  return with(h, [&](vga13::Host& x) { x.copyBlock(sc, sr, dc, dr, w, hh, src_page, dst_page); });
}
vga13_status vga13_clear_page(vga13_host* h) {
  return with(h, [&](vga13::Host& x) { x.clearPage(); });
}
vga13_status vga13_draw_packed_sprite_recolored(vga13_host* h, uint16_t page, vga13_far sprite, int16_t x0,
                                                int16_t y0) {
  return with(h, [&](vga13::Host& x) { x.drawPackedSpriteRecolored(page, far(sprite), x0, y0); });
}
vga13_status vga13_draw_line(vga13_host* h, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t colour) {
  return with(h, [&](vga13::Host& x) { x.drawLine(x1, y1, x2, y2, colour); });
}
vga13_status vga13_draw_sprite(vga13_host* h, uint16_t page, vga13_far sprite, int16_t x0, int16_t y0) {
  return with(h, [&](vga13::Host& x) { x.drawSprite(page, far(sprite), x0, y0); });
}
vga13_status vga13_set_remap_passes(vga13_host* h, uint16_t passes, uint16_t* previous) {
  return with(h, [&](vga13::Host& x) {
    const uint16_t r = x.setRemapPasses(passes);
    if (previous) *previous = r;
  });
}
vga13_status vga13_fill_rect(vga13_host* h, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t colour) {
  return with(h, [&](vga13::Host& x) { x.fillRect(x1, y1, x2, y2, colour); });
}
vga13_status vga13_get_pixel(vga13_host* h, int16_t x0, int16_t y0, uint16_t* colour) {
  OUT(colour);
  return with(h, [&](vga13::Host& x) { *colour = x.getPixel(x0, y0); });
}
vga13_status vga13_get_block(vga13_host* h, int16_t col, int16_t row, int16_t w, int16_t hh, vga13_far block,
                             uint16_t* result) {
  return with(h, [&](vga13::Host& x) {
    const uint16_t r = x.getBlock(col, row, w, hh, far(block));
    if (result) *result = r;
  });
}
vga13_status vga13_grab_packed_sprite(vga13_host* h, uint16_t x0, uint16_t y0, uint16_t w, uint16_t hh,
                                      vga13_far* sprite) {
  OUT(sprite);
  return with(h, [&](vga13::Host& x) { *sprite = far(x.grabPackedSprite(x0, y0, w, hh)); });
}
vga13_status vga13_grab_run_sprite(vga13_host* h, uint16_t x0, uint16_t y0, uint16_t w, uint16_t hh,
                                   vga13_far* sprite) {
  OUT(sprite);
  return with(h, [&](vga13::Host& x) { *sprite = far(x.grabRunSprite(x0, y0, w, hh)); });
}
vga13_status vga13_set_shadow_mode(vga13_host* h, uint16_t mode, uint16_t* previous) {
  return with(h, [&](vga13::Host& x) {
    const uint16_t r = x.setShadowMode(mode);
    if (previous) *previous = r;
  });
}
vga13_status vga13_put_pixel(vga13_host* h, int16_t x0, int16_t y0, uint16_t colour) {
  return with(h, [&](vga13::Host& x) { x.putPixel(x0, y0, colour); });
}
vga13_status vga13_restore_sprite_clip(vga13_host* h) {
  return with(h, [&](vga13::Host& x) { x.restoreSpriteClip(); });
}
vga13_status vga13_draw_packed_sprite_recolored_mirrored(vga13_host* h, uint16_t page, vga13_far sprite, int16_t x0,
                                                         int16_t y0) {
  return with(h, [&](vga13::Host& x) { x.drawPackedSpriteRecoloredMirrored(page, far(sprite), x0, y0); });
}
vga13_status vga13_draw_sprite_mirrored(vga13_host* h, uint16_t page, vga13_far sprite, int16_t x0, int16_t y0) {
  return with(h, [&](vga13::Host& x) { x.drawSpriteMirrored(page, far(sprite), x0, y0); });
}
vga13_status vga13_save_sprite_clip_full(vga13_host* h) {
  return with(h, [&](vga13::Host& x) { x.saveSpriteClipFull(); });
}
vga13_status vga13_shrink_packed_sprite(vga13_host* h, vga13_far src, vga13_far dst) {
  return with(h, [&](vga13::Host& x) { x.shrinkPackedSprite(far(src), far(dst)); });
}
vga13_status vga13_get_block_page0(vga13_host* h, int16_t col, int16_t row, int16_t w, int16_t hh, vga13_far block,
                                   uint16_t* result) {
  return with(h, [&](vga13::Host& x) {
    const uint16_t r = x.getBlockPage0(col, row, w, hh, far(block));
    if (result) *result = r;
  });
}
vga13_status vga13_set_line_clip(vga13_host* h, int16_t xmin, int16_t ymin, int16_t xmax, int16_t ymax) {
  return with(h, [&](vga13::Host& x) { x.setLineClip(xmin, ymin, xmax, ymax); });
}
vga13_status vga13_set_sprite_clip(vga13_host* h, int16_t left, int16_t right, int16_t top, int16_t bottom) {
  return with(h, [&](vga13::Host& x) { x.setSpriteClip(left, right, top, bottom); });
}
vga13_status vga13_set_remap_table(vga13_host* h, vga13_far table, vga13_far* remap_table) {
  return with(h, [&](vga13::Host& x) {
    const vga13::FarPointer t = x.setRemapTable(far(table));
    if (remap_table) *remap_table = far(t);
  });
}
vga13_status vga13_set_palette(vga13_host* h, vga13_far palette, uint16_t first, uint16_t last) {
  return with(h, [&](vga13::Host& x) { x.setPalette(far(palette), first, last); });
}
vga13_status vga13_zero_query(vga13_host* h, vga13_far* result) {
  OUT(result);
  return with(h, [&](vga13::Host& x) { *result = far(x.zeroQuery()); });
}
vga13_status vga13_block_size(vga13_host* h, int16_t w, int16_t hh, uint16_t* bytes) {
  OUT(bytes);
  return with(h, [&](vga13::Host& x) { *bytes = x.blockSize(w, hh); });
}
vga13_status vga13_draw_text(vga13_host* h, vga13_far text, int16_t x0, int16_t y0, uint16_t fg, uint16_t bg) {
  return with(h, [&](vga13::Host& x) { x.drawText(far(text), x0, y0, fg, bg); });
}

// --- Scripts -------------------------------------------------------------------

vga13_status vga13_run_script(vga13_host* h, const char* text, size_t size, const char* folder, unsigned* line,
                              const char** output) {
  if (size && !text) return fail(VGA13_ERR_ARGUMENT, "text is NULL");
  std::optional<vga13::ScriptError> bad;
  const vga13_status s = with(h, [&](vga13::Host& x) {
    std::istringstream in(std::string(text ? text : "", size));
    std::ostringstream out;
    vga13::ScriptRunner runner(x, out, folder && *folder ? folder : ".");
    try {
      runner.run(in, "script");
    } catch (const vga13::ScriptError& e) {
      bad = e;
    }
    h->scriptOutput = out.str();
    if (line) *line = bad ? bad->line : 0;
    if (output) *output = h->scriptOutput.c_str();
  });
  if (s == VGA13_OK && bad) return fail(VGA13_ERR_SCRIPT, bad->what());
  return s;
}

vga13_status vga13_call(vga13_host* h, unsigned slot, const uint16_t* words, size_t count, uint16_t* ax, uint16_t* dx,
                        int* carry) {
  if (slot < 7 || slot > 53) return fail(VGA13_ERR_ARGUMENT, "slot " + std::to_string(slot) + " is not 7..53");
  if (!vga13::entryAtSlot(slot))
    return fail(VGA13_ERR_ARGUMENT, "slot " + std::to_string(slot) + " holds a table (" +
                                        std::string(vga13::slotName(slot)) + "), not an entry");
  if (count > 16) return fail(VGA13_ERR_ARGUMENT, std::to_string(count) + " argument words; at most 16 are pushed");
  if (count && !words) return fail(VGA13_ERR_ARGUMENT, "words is NULL");
  return with(h, [&](vga13::Host& x) {
    const vga13::CallResult r = x.callSlot(slot, std::span(words, count));
    if (ax) *ax = r.ax();
    if (dx) *dx = r.dx();
    if (carry) *carry = r.carry() ? 1 : 0;
  });
}

}  // extern "C"
