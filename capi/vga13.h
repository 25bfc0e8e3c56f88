/* vga13's C interface: the host API for C and for any language that calls
 * C (Python's ctypes, Rust, C#, ...). A host is an opaque handle; every
 * function that can fail returns a vga13_status, and vga13_last_error()
 * says what went wrong on this thread. No C++ type crosses it.
 *
 * Far pointers are {offset, segment}, as they lie in memory. Coordinates
 * are signed 16-bit; the driver clips and clamps as its entries describe.
 *
 * Threads: a host serves one call at a time. A call that enters a host
 * while another thread's call on the same host runs does nothing and
 * answers VGA13_ERR_BUSY; serialise the calls on a shared host yourself
 * (a mutex), or give each thread a host of its own: calls on distinct
 * hosts run in parallel. No function takes a callback, so no call can
 * enter the library again from inside another. vga13_last_error() is per
 * thread, not per host: each thread sees the message of its own last
 * failing call, whichever host it was on.
 *
 * A handle's life: vga13_create makes it, vga13_destroy ends it, and a
 * destroyed handle must not be passed to any function again (what that
 * does is undefined). vga13_destroy while another thread's call on the
 * host runs does not pull the host from under that call: the call
 * finishes and frees the host as it returns. */
#ifndef VGA13_H
#define VGA13_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct vga13_host vga13_host;

typedef struct vga13_far {
  uint16_t off;
  uint16_t seg;
} vga13_far;

typedef enum vga13_status {
  VGA13_OK = 0,
  VGA13_ERR_ARGUMENT = 1, /* a NULL handle or pointer, an argument out of range */
  VGA13_ERR_DRIVER = 2,   /* the driver file is malformed, Bind failed, no such page */
  VGA13_ERR_FILE = 3,     /* the driver file cannot be read */
  VGA13_ERR_CPU = 4,      /* the emulated CPU stopped the call (a runaway, a fault) */
  VGA13_ERR_ARENA = 5,    /* no room, or a pointer the arena did not hand out / released */
  VGA13_ERR_BUFFER = 6,   /* a buffer too small for what it should receive */
  VGA13_ERR_MEMORY = 7,   /* out of memory */
  VGA13_ERR_INTERNAL = 8,
  VGA13_ERR_BUSY = 9,   /* the host is serving a call on another thread; nothing was done */
  VGA13_ERR_SCRIPT = 10 /* a line of a script is wrong or failed; the lines before it ran */
} vga13_status;

typedef enum vga13_cpu {
  VGA13_CPU_NATIVE = 0, /* the driver's C++ entries on this CPU */
  VGA13_CPU_REAL16 = 1  /* the driver file's 16-bit code on an emulated CPU */
} vga13_cpu;

typedef struct vga13_options {
  vga13_cpu cpu;
  const char* driver_file; /* NULL: the driver built into the library */
  int no_extensions;       /* native CPU: portable routines only */
  /* The highest instruction-set level the native CPU's routines may use:
   * "portable", "sse2", "ssse3", "avx2" or "avx512"; NULL or "": the best.
   * The CPU's own report and the environment variable VGA13_ISA lower it;
   * every level draws the same pixels. Another name is VGA13_ERR_ARGUMENT.
   * The library reads the whole struct: zero-fill it (or use an
   * initialiser), and rebuild a program whose header lacks this field. */
  const char* isa;
} vga13_options;

/* The library's version, e.g. "1.0.0". */
const char* vga13_version(void);
/* What the last failing call on this thread said (on any host); "" when none
 * has failed. A successful call leaves it as it was. */
const char* vga13_last_error(void);

/* Creates a host: loads the driver, binds it, maps pages 0..7 at segments
 * 2000h, 3000h, ... 9000h. options may be NULL (native CPU, built-in
 * driver). */
vga13_status vga13_create(const vga13_options* options, vga13_host** out);
/* Frees the host; NULL is ignored. The handle must not be used again. */
void vga13_destroy(vga13_host* host);
/* The instruction-set level the host uses ("portable" ... "avx512"). */
vga13_status vga13_get_isa(vga13_host* host, const char** name);

/* --- Host data ------------------------------------------------------------ */
vga13_status vga13_set_page(vga13_host* host, unsigned word, uint16_t segment); /* word 0..31 */
vga13_status vga13_get_page(vga13_host* host, unsigned word, uint16_t* segment);
vga13_status vga13_set_current_page(vga13_host* host, uint16_t page);
vga13_status vga13_get_current_page(vga13_host* host, uint16_t* page);
vga13_status vga13_set_font(vga13_host* host, vga13_far font);
vga13_status vga13_get_font(vga13_host* host, vga13_far* font);
/* Copies the 64,000 bytes of the page at PageTable word n into out. */
vga13_status vga13_read_page(vga13_host* host, unsigned word, uint8_t* out, size_t size);
/* The DAC's 256 colours, 6-bit red, green, blue. */
vga13_status vga13_read_dac(vga13_host* host, uint8_t* out, size_t size);
/* Far memory as the driver sees it (linear seg*16+off; the bytes must lie
 * within the 1 MiB + 64 KiB address space). */
vga13_status vga13_read_memory(vga13_host* host, vga13_far at, void* out, size_t size);
vga13_status vga13_write_memory(vga13_host* host, vga13_far at, const void* bytes, size_t size);

/* --- The arena: data in free far memory (A000:0000 to DFFF:FFFF) ---------- */
/* Copies size bytes (1..65536) into a block of their own, at SEG:0000. A
 * size outside 1..65536 is VGA13_ERR_ARGUMENT; no room, VGA13_ERR_ARENA. */
vga13_status vga13_place(vga13_host* host, const void* bytes, size_t size, vga13_far* out);
/* A zero-terminated string, with its zero: at most 65,535 bytes before it. */
vga13_status vga13_place_string(vga13_host* host, const char* text, vga13_far* out);
/* A zero-filled block of size bytes (1..65536, as vga13_place). */
vga13_status vga13_reserve(vga13_host* host, size_t size, vga13_far* out);
vga13_status vga13_release(vga13_host* host, vga13_far block);

/* --- Frames: a page through the DAC to 32-bit pixels ----------------------- */
typedef enum vga13_pixel_order {
  VGA13_RGBA = 0,    /* bytes R, G, B, A=255 in memory */
  VGA13_BGRA = 1,    /* bytes B, G, R, A=255 in memory */
  VGA13_ARGB8888 = 2 /* 32-bit words 0xAARRGGBB in the host's byte order (SDL's ARGB8888) */
} vga13_pixel_order;

/* The frame's size for a scale (1..16), 4:3 aspect correction (200 rows
 * shown as 240) and pitch (bytes a row; 0: width * 4): width and height in
 * pixels, and the bytes the buffer needs, pitch * (height - 1) + width * 4.
 * VGA13_ERR_ARGUMENT for a scale outside 1..16, a pitch below width * 4 or
 * one so large that the bytes would not fit in a size_t. Any out pointer
 * may be NULL. */
vga13_status vga13_frame_size(unsigned scale, int aspect, size_t pitch, unsigned* width, unsigned* height,
                              size_t* bytes);
/* Writes the page at PageTable word n as the DAC shows it now into out
 * (size bytes, never more than vga13_frame_size's bytes of it);
 * VGA13_ERR_BUFFER, writing nothing, when it is too small. */
vga13_status vga13_frame(vga13_host* host, unsigned word, void* out, size_t size, vga13_pixel_order order,
                         unsigned scale, int aspect, size_t pitch);

/* --- Entries ----------------------------------------------------------------
 * One function per entry of the driver, through its bound slot. The out
 * pointers previous, result (of the block reads), table and remap_table may
 * be NULL; colour, sprite, bytes and vga13_zero_query's result may not. */
vga13_status vga13_copy_rect(vga13_host* host, int16_t sx, int16_t sy, int16_t dx, int16_t dy, int16_t w, int16_t h,
                             uint16_t src_page, uint16_t dst_page);
vga13_status vga13_put_block(vga13_host* host, int16_t col, int16_t row, int16_t w, int16_t h, vga13_far block);
vga13_status vga13_put_block_page0(vga13_host* host, int16_t col, int16_t row, int16_t w, int16_t h, vga13_far block);
vga13_status vga13_copy_page(vga13_host* host, uint16_t src, uint16_t dst);
vga13_status vga13_set_sprite_colors(vga13_host* host, vga13_far colors);
vga13_status vga13_build_shade_table(vga13_host* host, vga13_far palette, vga13_far copy, uint16_t reference,
                                     uint16_t factor, vga13_far* table);
vga13_status vga13_copy_block(vga13_host* host, int16_t sc, int16_t sr, int16_t dc, int16_t dr, int16_t w, int16_t h,
                              uint16_t src_page, uint16_t dst_page);
vga13_status vga13_clear_page(vga13_host* host);
vga13_status vga13_draw_packed_sprite_recolored(vga13_host* host, uint16_t page, vga13_far sprite, int16_t x,
                                                int16_t y);
vga13_status vga13_draw_line(vga13_host* host, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t colour);
vga13_status vga13_draw_sprite(vga13_host* host, uint16_t page, vga13_far sprite, int16_t x, int16_t y);
vga13_status vga13_set_remap_passes(vga13_host* host, uint16_t passes, uint16_t* previous);
vga13_status vga13_fill_rect(vga13_host* host, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t colour);
vga13_status vga13_get_pixel(vga13_host* host, int16_t x, int16_t y, uint16_t* colour);
vga13_status vga13_get_block(vga13_host* host, int16_t col, int16_t row, int16_t w, int16_t h, vga13_far block,
                             uint16_t* result);
vga13_status vga13_grab_packed_sprite(vga13_host* host, uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                                      vga13_far* sprite);
vga13_status vga13_grab_run_sprite(vga13_host* host, uint16_t x, uint16_t y, uint16_t w, uint16_t h, vga13_far* sprite);
vga13_status vga13_set_shadow_mode(vga13_host* host, uint16_t mode, uint16_t* previous);
vga13_status vga13_put_pixel(vga13_host* host, int16_t x, int16_t y, uint16_t colour);
vga13_status vga13_restore_sprite_clip(vga13_host* host);
vga13_status vga13_draw_packed_sprite_recolored_mirrored(vga13_host* host, uint16_t page, vga13_far sprite, int16_t x,
                                                         int16_t y);
vga13_status vga13_draw_sprite_mirrored(vga13_host* host, uint16_t page, vga13_far sprite, int16_t x, int16_t y);
vga13_status vga13_save_sprite_clip_full(vga13_host* host);
vga13_status vga13_shrink_packed_sprite(vga13_host* host, vga13_far src, vga13_far dst);
vga13_status vga13_get_block_page0(vga13_host* host, int16_t col, int16_t row, int16_t w, int16_t h, vga13_far block,
                                   uint16_t* result);
vga13_status vga13_set_line_clip(vga13_host* host, int16_t xmin, int16_t ymin, int16_t xmax, int16_t ymax);
vga13_status vga13_set_sprite_clip(vga13_host* host, int16_t left, int16_t right, int16_t top, int16_t bottom);
vga13_status vga13_set_remap_table(vga13_host* host, vga13_far table, vga13_far* remap_table);
vga13_status vga13_set_palette(vga13_host* host, vga13_far palette, uint16_t first, uint16_t last);
vga13_status vga13_zero_query(vga13_host* host, vga13_far* result);
vga13_status vga13_block_size(vga13_host* host, int16_t w, int16_t h, uint16_t* bytes);
vga13_status vga13_draw_text(vga13_host* host, vga13_far text, int16_t x, int16_t y, uint16_t fg, uint16_t bg);

/* --- Scripts ----------------------------------------------------------------
 * Runs a script of driver calls, the lines the vga13 run command takes
 * (text: size bytes, not zero-terminated; LF or CR LF lines). Relative file
 * names are taken from folder (NULL or "": the current folder). output
 * (may be NULL) receives what the lines print, a line per call, valid until
 * the next call on this host. A line that is wrong or fails stops the
 * script: VGA13_ERR_SCRIPT, with its number (from 1) in *line (may be NULL;
 * 0 when the script ran to its end) and vga13_last_error() "script:LINE:
 * what"; the lines before it have run. */
vga13_status vga13_run_script(vga13_host* host, const char* text, size_t size, const char* folder, unsigned* line,
                              const char** output);

/* The raw interface: far-calls the entry in slot (7..53) with count argument
 * words, first argument first; ax, dx and carry (any may be NULL) receive
 * the result registers. */
vga13_status vga13_call(vga13_host* host, unsigned slot, const uint16_t* words, size_t count, uint16_t* ax,
                        uint16_t* dx, int* carry);

#ifdef __cplusplus
}
#endif

#endif
