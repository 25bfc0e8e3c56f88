/*
 * Runs the scene code on a Host and saves what it drew. ScenePort is the link between them: the
 * scene's driver calls, memory requests and reads go through it to the host's memory and arena. It
 * must be constructed before drawing, since its constructor sets up the pages and the allocation
 * routine. One entry point writes a PNG, the other raw page and DAC bytes plus a soak checksum.
 */
#include "tools/demo/demo.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "scene/scene.h"
#include "tools/files.h"
#include "tools/png.h"

namespace vga13 {
ScenePort::ScenePort(Host& host) : host_(host) {
  // Makes each odd page 1, 3, 5 and 7 the same memory as the even page before it.
  for (unsigned k = 0; k < 4; ++k) host.setPage(2 * k + 1, host.page(2 * k));
  for (unsigned w = 8; w < 32; ++w) host.setPage(w, 0);
  // AllocBlock(size, 0, 0) from the same memory as place().
  host.routines().add(map::kAllocBlock, [this](Regs& r) {
    const uint16_t size = host_.mem().rd16(r.ss, uint16_t(r.sp + 4));
    const uint32_t at = allocate(size ? size : 1);
    r.ax = 0;
    r.dx = uint16_t(at >> 4);
  });
}

uint32_t ScenePort::allocate(uint32_t bytes) {
  try {
    return host_.arena().allocate(bytes);
  } catch (const ArenaError&) {
    // Address 0 means failure: place returns a null Far for it, and release ignores a null Far.
    return 0;
  }
}

uint32_t ScenePort::callSlot(uint8_t slot, const uint16_t* words, uint8_t count) {
  return host_.callSlot(slot, std::span<const uint16_t>(words, count)).dxax();
}

scene::Far ScenePort::place(const void* bytes, uint16_t size) {
  const uint32_t at = allocate(size ? size : 1);
  if (at == 0) return {};
  uint8_t* to = host_.mem().data() + at;
  if (bytes) std::memcpy(to, bytes, size);
  else std::memset(to, 0, size);
  return {0, uint16_t(at >> 4)};
}

void ScenePort::release(scene::Far at) {
  if (!at.null()) host_.arena().release(linear(at.seg, at.off));
}

void ScenePort::read(scene::Far from, void* out, uint16_t size) {
  // The offset wraps at 64 KB within the segment, which a plain memcpy would not do.
  for (uint16_t i = 0; i < size; ++i) static_cast<uint8_t*>(out)[i] = host_.mem().rd8(from.seg, uint16_t(from.off + i));
}

void ScenePort::readDac(uint8_t out[768]) { std::memcpy(out, host_.dac().state().data(), 768); }

void renderDemo(const std::string& pngPath, const HostOptions& options) {
  Host host(options);
  ScenePort port(host);
  scene::drawScene(port);
  writePagePng(pngPath, host.pageBytes(0), host.dac().state());
}

std::string soakLine(uint16_t calls, uint32_t checksum) {
  char line[64];
  std::snprintf(line, sizeof line, "soak: %u calls, checksum %08X\r\n", unsigned(calls), unsigned(checksum));
  return line;
}

void renderDemoFiles(const std::string& folder, const HostOptions& options) {
  Host host(options);
  ScenePort port(host);
  scene::drawScene(port);
  const std::filesystem::path dir(folder);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw WriteError("cannot make the folder '" + folder + "' (" + ec.message() + ")", 73);
  // The three files are replaced together or not at all; the picture's are
  // written before the soak draws over it.
  OutputSet files;
  files.add(dir / "SCREEN.BIN", host.pageBytes(0));
  files.add(dir / "DAC.BIN", host.dac().state());
  // The soak continues on the same host, so its checksum belongs to a run that starts from the
  // drawn scene.
  const uint32_t sum = scene::soak(port, scene::kSoakSeed, scene::kSoakCalls);
  files.add(dir / "SOAK.TXT", soakLine(scene::kSoakCalls, sum));
  files.commit();
}

}  // namespace vga13
