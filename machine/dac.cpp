/*
 * Turns port writes into palette entries: a write to 0x3C8 picks an entry and restarts at red, and
 * three writes to 0x3C9 fill it and move on to the next.
 */
#include "machine/dac.h"

#include "machine/vga_palette.h"

namespace vga13 {

Dac::Dac() { reset(); }

void Dac::reset() {
  state_ = defaultVgaPalette();
  log_.clear();
  index_ = 0;
  component_ = 0;
  written_ = false;
}

void Dac::out(uint16_t port, uint8_t value) {
  log_.emplace_back(port, value);
  if (port == 0x3C8) {
    index_ = value;
    component_ = 0;
  } else if (port == 0x3C9) {
    state_[index_ * 3 + component_] = value & 0x3F;
    written_ = true;
    if (++component_ == 3) {
      component_ = 0;
      // The cast wraps entry 255 to 0, so index_ * 3 + component_ never passes 767.
      index_ = uint8_t(index_ + 1);
    }
  }
}

namespace {

std::array<uint8_t, 768> makeDefault() {
  std::array<uint8_t, 768> p{};
  makeDefaultVgaPalette(p.data());
  return p;
}

}  // namespace

const std::array<uint8_t, 768>& defaultVgaPalette() {
  static const std::array<uint8_t, 768> p = makeDefault();
  return p;
}

}  // namespace vga13
