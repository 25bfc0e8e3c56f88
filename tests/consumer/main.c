/* A C program using the installed C interface: fills a rectangle, draws a
 * line, reads pixels back and the page. Prints OK and the library's
 * version and exits 0, or says what went wrong and exits 1. */
#include <stdio.h>
#include <vga13.h>

static int check(vga13_status status, const char* what) {
  if (status != VGA13_OK) printf("consumer_c: %s: %s\n", what, vga13_last_error());
  return status == VGA13_OK;
}

int main(void) {
  static uint8_t page[64000];
  vga13_host* host = NULL;
  uint16_t colour = 0;
  int ok = check(vga13_create(NULL, &host), "vga13_create") &&
           check(vga13_set_current_page(host, 0), "vga13_set_current_page") &&
           check(vga13_clear_page(host), "vga13_clear_page") &&
           check(vga13_fill_rect(host, 10, 10, 20, 15, 4), "vga13_fill_rect") &&
           check(vga13_draw_line(host, 0, 199, 319, 0, 15), "vga13_draw_line") &&
           check(vga13_get_pixel(host, 12, 12, &colour), "vga13_get_pixel") &&
           check(vga13_read_page(host, 0, page, sizeof page), "vga13_read_page");
  if (ok && (colour != 4 || page[199 * 320] != 15 || page[319] != 15 || page[320 + 5] != 0)) {
    printf("consumer_c: wrong pixels\n");
    ok = 0;
  }
  vga13_destroy(host);
  if (ok) printf("OK vga13 %s\n", vga13_version());
  return ok ? 0 : 1;
}
