/* hello: the C interface in one page. Creates a host, clears the page,
 * fills a rectangle, draws a line and a line of text, and writes the page
 * as the DAC shows it as a binary PPM (P6, 320x200) to OUT or to standard
 * output.
 *
 * Usage: hello FONT [OUT.ppm]
 *
 * FONT is a font in the driver's font layout, as `vga13 font` writes it:
 *
 *   vga13 font /usr/share/consolefonts/Lat15-VGA8.psf.gz font.bin
 *   hello font.bin hello.ppm
 *
 * Build: cc hello.c $(pkg-config --cflags --libs vga13-c) -o hello
 * (vga13-c.pc gives the program a RUNPATH to the library's folder, so it
 * starts from any prefix). Exit status 0, or 1 with a message on standard
 * error. */
#include <stdio.h>
#include <stdlib.h>
#include <vga13.h>

enum { kWidth = 320, kHeight = 200, kMaxFont = 65536 };

static int failed(const char* what) {
  fprintf(stderr, "hello: %s: %s\n", what, vga13_last_error());
  return 1;
}

/* Reads path into buffer (size bytes); the count read, or 0 when it cannot
 * be read or holds more than size bytes (an arena block is at most 64 KiB). */
static size_t readFile(const char* path, unsigned char* buffer, size_t size) {
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  size_t n = fread(buffer, 1, size, f);
  if (ferror(f) || fgetc(f) != EOF) n = 0;
  fclose(f);
  return n;
}

/* The frame (RGBA, scale 1, no aspect correction) as P6: the alpha dropped. */
static int writePpm(const unsigned char* rgba, FILE* out) {
  static unsigned char rgb[kWidth * kHeight * 3];
  for (size_t i = 0; i < (size_t)kWidth * kHeight; ++i) {
    rgb[3 * i] = rgba[4 * i];
    rgb[3 * i + 1] = rgba[4 * i + 1];
    rgb[3 * i + 2] = rgba[4 * i + 2];
  }
  return fprintf(out, "P6\n%d %d\n255\n", kWidth, kHeight) > 0 && fwrite(rgb, 1, sizeof rgb, out) == sizeof rgb;
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: hello FONT [OUT.ppm]\n");
    return 2;
  }
  static unsigned char font[kMaxFont];
  const size_t fontSize = readFile(argv[1], font, sizeof font);
  if (fontSize == 0) {
    fprintf(stderr, "hello: cannot read the font '%s' (at most 64 KiB)\n", argv[1]);
    return 1;
  }

  vga13_host* host = NULL;
  /* NULL options: the native CPU and the driver built into the library.
   * vga13_options picks the emulated 16-bit CPU, a driver file or a cap on
   * the instruction-set level. */
  if (vga13_create(NULL, &host) != VGA13_OK) return failed("vga13_create");

  /* Data the entries read lies in far memory: the arena hands out blocks. */
  vga13_far fontAt, text;
  static unsigned char frame[kWidth * kHeight * 4];
  int ok = vga13_set_current_page(host, 0) == VGA13_OK || failed("vga13_set_current_page");
  ok = ok && (vga13_place(host, font, fontSize, &fontAt) == VGA13_OK || failed("vga13_place"));
  ok = ok && (vga13_set_font(host, fontAt) == VGA13_OK || failed("vga13_set_font"));
  ok = ok && (vga13_place_string(host, "Hello from C", &text) == VGA13_OK || failed("vga13_place_string"));
  ok = ok && (vga13_clear_page(host) == VGA13_OK || failed("vga13_clear_page"));
  /* Corners (x1, y1) and (x2, y2), colour 1 (blue in the default palette). */
  ok = ok && (vga13_fill_rect(host, 40, 40, 279, 159, 1) == VGA13_OK || failed("vga13_fill_rect"));
  ok = ok && (vga13_draw_line(host, 0, 199, 319, 0, 14) == VGA13_OK || failed("vga13_draw_line"));
  /* White text; background colour 0 leaves the pixels under it as they are. */
  ok = ok && (vga13_draw_text(host, text, 112, 96, 15, 0) == VGA13_OK || failed("vga13_draw_text"));
  /* PageTable word 0: the page drawn on, through the DAC's colours. */
  ok = ok && (vga13_frame(host, 0, frame, sizeof frame, VGA13_RGBA, 1, 0, 0) == VGA13_OK || failed("vga13_frame"));
  vga13_destroy(host);
  if (!ok) return 1;

  FILE* out = argc == 3 ? fopen(argv[2], "wb") : stdout;
  if (!out) {
    fprintf(stderr, "hello: cannot create '%s'\n", argv[2]);
    return 1;
  }
  const int written = writePpm(frame, out);
  if ((out != stdout ? fclose(out) : fflush(out)) != 0 || !written) {
    fprintf(stderr, "hello: the picture could not be written in full\n");
    return 1;
  }
  return 0;
}
