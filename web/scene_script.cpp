// Writes the demo scene (scene/scene.h) as a script of driver calls, for the
// playground: the scene drawn through a port on a plain host that writes a
// line for everything the scene asks of it. Run by scripts/web.sh.
//
// The script replays on any fresh host because it asks nothing of the host
// beyond the lines: the pages are set by `page` lines, placed data is
// written by `poke` and `fill` lines at addresses handed out from A000:0000
// upwards and never reused, and the driver's own AllocBlock calls (the
// grabs) get the host's built-in heap, which a fresh host hands out in the
// same order. What the scene releases is kept.
//
// Usage: vga13_scene_script OUT.vs
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "host/entry_table.h"
#include "host/host.h"
#include "scene/scene.h"
#include "tools/files.h"

namespace {

using vga13::scene::Far;

std::string hex(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

class RecordingPort : public vga13::scene::Port {
 public:
  RecordingPort(vga13::Host& host, std::ostream& out) : host_(host), out_(out) {
    for (unsigned k = 0; k < 4; ++k) setPage(2 * k + 1, host.page(2 * k));
    for (unsigned w = 8; w < 32; ++w) setPage(w, 0);
  }
  uint32_t callSlot(uint8_t slot, const uint16_t* words, uint8_t count) override {
    out_ << "call " << vga13::slotName(slot);
    for (uint8_t i = 0; i < count; ++i) out_ << ' ' << words[i];
    out_ << '\n';
    return host_.callSlot(slot, std::span<const uint16_t>(words, count)).dxax();
  }
  Far place(const void* bytes, uint16_t size) override {
    const uint32_t need = (uint32_t(size ? size : 1) + 15) & ~15u;
    if (next_ + need > kEnd) return {};
    const Far at{0, uint16_t(next_ >> 4)};
    next_ += need;
    uint8_t* to = host_.mem().data() + vga13::linear(at.seg, 0);
    if (bytes) std::memcpy(to, bytes, size);
    else std::memset(to, 0, size);
    // Runs of eight or more equal bytes as fill lines, the rest as poke
    // lines of up to 24 bytes.
    for (uint32_t i = 0; i < size;) {
      uint32_t run = 1;
      while (i + run < size && to[i + run] == to[i]) ++run;
      if (run >= 8) {
        out_ << "fill " << hex(at.seg) << ':' << i << ' ' << run << ' ' << unsigned(to[i]) << '\n';
        i += run;
        continue;
      }
      out_ << "poke " << hex(at.seg) << ':' << i;
      for (uint32_t n = 0; n < 24 && i < size; ++n, ++i) {
        uint32_t ahead = 1;
        while (i + ahead < size && to[i + ahead] == to[i]) ++ahead;
        if (ahead >= 8) break;
        out_ << ' ' << unsigned(to[i]);
      }
      out_ << '\n';
    }
    return at;
  }
  void release(Far) override {}
  void read(Far from, void* out, uint16_t size) override {
    for (uint16_t i = 0; i < size; ++i)
      static_cast<uint8_t*>(out)[i] = host_.mem().rd8(from.seg, uint16_t(from.off + i));
  }
  void readDac(uint8_t out[768]) override { std::memcpy(out, host_.dac().state().data(), 768); }
  uint16_t page(unsigned word) override { return host_.page(word); }
  void setCurrentPage(uint16_t n) override {
    out_ << "current " << n << '\n';
    host_.setCurrentPage(n);
  }
  void setFont(Far font) override {
    out_ << "font " << hex(font.seg) << ':' << font.off << '\n';
    host_.setFont({font.off, font.seg});
  }

 private:
  void setPage(unsigned word, uint16_t segment) {
    out_ << "page " << word << ' ' << hex(segment) << '\n';
    host_.setPage(word, segment);
  }
  static constexpr uint32_t kEnd = 0xE0000;  // the placed data's end, below the heap
  vga13::Host& host_;
  std::ostream& out_;
  uint32_t next_ = 0xA0000;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vga13_scene_script OUT.vs\n";
    return 64;
  }
  try {
    std::ostringstream script;
    script << "# The demo scene (vga13 demo), written as the script of its driver calls\n"
              "# by vga13_scene_script: every family of entries, on page 0.\n";
    vga13::Host host;
    RecordingPort port(host, script);
    vga13::scene::drawScene(port);
    vga13::writeFile(argv[1], script.str());
  } catch (const std::exception& e) {
    std::cerr << "vga13_scene_script: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
