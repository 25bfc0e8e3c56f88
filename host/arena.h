// The host's far-memory arena: the part of the address space the default
// map leaves free (A000:0000 up to DFFF:FFFF, 256 KiB), handed out in
// paragraph-aligned blocks so that data placed there (a sprite record, a
// font, a string, a palette, a block buffer) is reached as SEG:0000.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vga13 {

// A block the arena cannot give, or a pointer it did not hand out.
struct ArenaError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Arena {
 public:
  // Linear addresses [from, to), both paragraph-aligned.
  Arena(uint32_t from, uint32_t to);

  // A free paragraph-aligned block of `bytes` (at least 1), first fit from
  // the bottom; its linear address. A block of more than 64 KiB reaches past
  // its segment's end, so it is given only when acrossSegments is set.
  // Throws ArenaError when no free run is large enough.
  uint32_t allocate(uint32_t bytes, bool acrossSegments = false);
  // Gives the block that starts at `at` back. Throws ArenaError for an
  // address that is not the start of a block in use (never handed out, or
  // released already).
  void release(uint32_t at);
  // Throws ArenaError when `at` lies in a block that was released and has
  // not been handed out again since: a pointer used after its release.
  // Addresses the arena never handed out are the caller's own and pass.
  void checkNotReleased(uint32_t at, std::string_view what) const {
    if (!released_.empty()) checkReleased(at, what);  // every typed call with a pointer asks
  }

  uint32_t from() const { return from_; }
  uint32_t to() const { return to_; }
  uint32_t bytesInUse() const;
  size_t blocksInUse() const { return used_.size(); }

 private:
  void checkReleased(uint32_t at, std::string_view what) const;

  uint32_t from_, to_;
  std::map<uint32_t, uint32_t> used_;      // start -> size (paragraphs rounded)
  std::map<uint32_t, uint32_t> released_;  // released and not reused since
};

}  // namespace vga13
