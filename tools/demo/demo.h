// The demo scene (scene/scene.h) drawn by the library.
#pragma once

#include <string>

#include "host/host.h"
#include "scene/port.h"

namespace vga13 {

// The scene's host on the library: pairs 0..3 on PageTable words 0..7 (each
// pair one buffer, pair 0 the screen), far memory for place() and for the
// driver's AllocBlock from the host's arena (A000:0000 to DFFF:FFFF), given
// back by release().
class ScenePort : public scene::Port {
 public:
  explicit ScenePort(Host& host);
  uint32_t callSlot(uint8_t slot, const uint16_t* words, uint8_t count) override;
  scene::Far place(const void* bytes, uint16_t size) override;
  void release(scene::Far at) override;
  void read(scene::Far from, void* out, uint16_t size) override;
  void readDac(uint8_t out[768]) override;
  uint16_t page(unsigned word) override { return host_.page(word); }
  void setCurrentPage(uint16_t n) override { host_.setCurrentPage(n); }
  void setFont(scene::Far font) override { host_.setFont({font.off, font.seg}); }
  size_t blocksInUse() const { return host_.arena().blocksInUse(); }

 private:
  uint32_t allocate(uint32_t bytes);  // linear address, 0 when full
  Host& host_;
};

// Draws the scene on a fresh host and writes the screen to a PNG file.
void renderDemo(const std::string& pngPath, const HostOptions& options = {});

// Draws the scene and runs the soak on a fresh host, and writes what the DOS
// program's batch mode writes: SCREEN.BIN (64,000 bytes), DAC.BIN (768)
// and SOAK.TXT, into the folder.
void renderDemoFiles(const std::string& folder, const HostOptions& options = {});

// The line of SOAK.TXT, with its DOS line end.
std::string soakLine(uint16_t calls, uint32_t checksum);

}  // namespace vga13
