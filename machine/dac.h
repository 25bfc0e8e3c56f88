// The VGA DAC as the driver sees it: ports 0x3C8 (write index) and 0x3C9
// (red, green, blue of each entry in turn).
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "machine/cpu.h"

namespace vga13 {

class Dac : public PortSink {
 public:
  Dac();
  void out(uint16_t port, uint8_t value) override;

  // 256 entries of red, green, blue, 6-bit intensities as written (the DAC
  // keeps the low six bits of each byte).
  const std::array<uint8_t, 768>& state() const { return state_; }
  // Every port write, in order.
  const std::vector<std::pair<uint16_t, uint8_t>>& log() const { return log_; }
  // Whether any colour has been written since power-up.
  bool written() const { return written_; }
  void reset();

 private:
  std::array<uint8_t, 768> state_{};
  std::vector<std::pair<uint16_t, uint8_t>> log_;
  uint8_t index_ = 0;
  uint8_t component_ = 0;
  bool written_ = false;
};

// The palette a VGA adapter holds after setting the 256-colour mode, as 6-bit
// red, green, blue triples.
const std::array<uint8_t, 768>& defaultVgaPalette();

}  // namespace vga13
