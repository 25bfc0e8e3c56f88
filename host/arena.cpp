#include "host/arena.h"

#include <cstdio>
#include <iterator>

namespace vga13 {
namespace {

std::string segOff(uint32_t linear) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X:%04X", unsigned(linear >> 4), unsigned(linear & 15));
  return buf;
}

}  // namespace

Arena::Arena(uint32_t from, uint32_t to) : from_(from), to_(to) {}

uint32_t Arena::allocate(uint32_t bytes, bool acrossSegments) {
  if (bytes == 0) bytes = 1;
  if (bytes > 0x10000 && !acrossSegments)
    throw ArenaError("a block of " + std::to_string(bytes) +
                     " bytes would reach past its segment's end (at most 65536 unless asked for)");
  if (bytes > to_ - from_) throw ArenaError("a block of " + std::to_string(bytes) + " bytes is larger than the arena");
  const uint32_t size = (bytes + 15) & ~15u;
  uint32_t at = from_;
  for (const auto& [start, length] : used_) {
    if (start - at >= size) break;
    at = start + length;
  }
  if (to_ - at < size)
    throw ArenaError("the arena has no free run of " + std::to_string(size) + " bytes (" +
                     std::to_string(bytesInUse()) + " of " + std::to_string(to_ - from_) + " in use)");
  used_[at] = size;
  // What is handed out again is no longer a released block.
  auto r = released_.lower_bound(at);
  if (r != released_.begin() && std::prev(r)->first + std::prev(r)->second > at) --r;
  while (r != released_.end() && r->first < at + size) {
    const uint32_t start = r->first, end = r->first + r->second;
    r = released_.erase(r);
    if (start < at) released_[start] = at - start;
    if (end > at + size) released_[at + size] = end - (at + size);
  }
  return at;
}

void Arena::release(uint32_t at) {
  auto u = used_.find(at);
  if (u == used_.end()) {
    if (released_.contains(at)) throw ArenaError(segOff(at) + " was released already");
    auto r = released_.upper_bound(at);
    if (r != released_.begin() && at < std::prev(r)->first + std::prev(r)->second)
      throw ArenaError(segOff(at) + " is not the start of a block: it lies inside the block at " +
                       segOff(std::prev(r)->first) + ", which was released");
    auto in = used_.upper_bound(at);
    if (in != used_.begin() && at < std::prev(in)->first + std::prev(in)->second)
      throw ArenaError(segOff(at) + " is not the start of a block: it lies inside the block at " +
                       segOff(std::prev(in)->first));
    throw ArenaError(segOff(at) + " is not a block the arena handed out");
  }
  released_[u->first] = u->second;
  used_.erase(u);
}

void Arena::checkReleased(uint32_t at, std::string_view what) const {
  auto r = released_.upper_bound(at);
  if (r == released_.begin()) return;
  --r;
  if (at < r->first + r->second)
    throw ArenaError(std::string(what) + (what.empty() ? "" : ": ") + segOff(at) +
                     " lies in a block that was released");
}

uint32_t Arena::bytesInUse() const {
  uint32_t n = 0;
  for (const auto& [start, size] : used_) n += size;
  return n;
}

}  // namespace vga13
