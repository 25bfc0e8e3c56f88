/*
 * Converts between MZ file bytes and an MzFile, and places an MzFile in memory. Parsing flattens
 * each seg:off relocation into one image offset, the form that writing and loading then use.
 * loadMz checks those offsets again, since a caller can also fill an MzFile by hand.
 */
#include "machine/mz.h"

#include <cstdio>
#include <string>

namespace vga13 {
namespace {

constexpr uint16_t kHeaderParagraphs = 32;
constexpr uint16_t kRelocationTableAt = 62;

uint16_t word(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

[[noreturn]] void fail(const std::string& what) { throw MzError("malformed MZ file: " + what); }

}  // namespace

MzFile parseMz(std::span<const uint8_t> file) {
  if (file.size() < 28) fail("only " + std::to_string(file.size()) + " bytes, shorter than the 28-byte header");
  if (!((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M'))) fail("no MZ signature");
  uint16_t lastPageBytes = word(file, 2), pages = word(file, 4), relocCount = word(file, 6);
  uint16_t headerParas = word(file, 8);
  MzFile mz;
  mz.minExtraParagraphs = word(file, 10);
  mz.maxExtraParagraphs = word(file, 12);
  mz.initialSs = word(file, 14);
  mz.initialSp = word(file, 16);
  mz.initialIp = word(file, 20);
  mz.initialCs = word(file, 22);
  uint16_t relocAt = word(file, 24);

  if (lastPageBytes > 511) fail("bytes in last page is " + std::to_string(lastPageBytes) + ", above 511");
  if (pages == 0) fail("page count is 0");
  // A last-page count of 0 means that page is full. With 2 pages and 488 bytes in the last, total
  // is 1024 - 24 = 1000; file bytes past total are ignored.
  uint32_t total = uint32_t(pages) * 512 - (lastPageBytes ? 512 - lastPageBytes : 0);
  uint32_t header = uint32_t(headerParas) * 16;
  if (total > file.size())
    fail("header gives " + std::to_string(total) + " bytes but the file has only " + std::to_string(file.size()) +
         " (truncated?)");
  if (header < 28) fail("header size of " + std::to_string(headerParas) + " paragraphs is below 28 bytes");
  if (header > total)
    fail("header of " + std::to_string(header) + " bytes is larger than the file's " + std::to_string(total) +
         " bytes");
  // Sums in 32 bits, so no table position or count can wrap past this check. It keeps the loop
  // below inside the header, which is already known to lie inside the file.
  if (uint32_t(relocAt) + 4u * relocCount > header)
    fail("relocation table (" + std::to_string(relocCount) + " entries at byte " + std::to_string(relocAt) +
         ") runs past the header");
  mz.image.assign(file.begin() + header, file.begin() + total);
  for (uint16_t i = 0; i < relocCount; ++i) {
    uint16_t off = word(file, relocAt + 4u * i), seg = word(file, relocAt + 4u * i + 2);
    // Different pairs can name the same byte: 0010:0004 and 0000:0104 both give 0x104.
    uint32_t at = linear(seg, off);
    if (at + 2 > mz.image.size())
      fail("relocation " + std::to_string(i) + " (" + toString({off, seg}) + ") points past the load module of " +
           std::to_string(mz.image.size()) + " bytes");
    mz.relocations.push_back(at);
  }
  return mz;
}

std::vector<uint8_t> writeMz(const MzFile& mz) {
  const uint32_t header = kHeaderParagraphs * 16;
  if (kRelocationTableAt + 4 * mz.relocations.size() > header)
    throw MzError("too many relocations for a 32-paragraph header");
  uint32_t total = header + uint32_t(mz.image.size());
  if (total > 0xFFFF * 512u) throw MzError("load module too large");
  // Zero-filled, so header words not set below, such as those at 18 and 26, stay 0.
  std::vector<uint8_t> out(total, 0);
  out[0] = 'M';
  out[1] = 'Z';
  put16(out, 2, uint16_t(total % 512));
  // Rounds up, so 1000 bytes take 2 pages; 1024 also take 2, with 0 in the last-page word.
  put16(out, 4, uint16_t((total + 511) / 512));
  put16(out, 6, uint16_t(mz.relocations.size()));
  put16(out, 8, kHeaderParagraphs);
  put16(out, 10, mz.minExtraParagraphs);
  put16(out, 12, mz.maxExtraParagraphs);
  put16(out, 14, mz.initialSs);
  put16(out, 16, mz.initialSp);
  put16(out, 20, mz.initialIp);
  put16(out, 22, mz.initialCs);
  put16(out, 24, kRelocationTableAt);
  for (size_t i = 0; i < mz.relocations.size(); ++i) {
    uint32_t at = mz.relocations[i];
    if (at > 0xFFFF) throw MzError("relocation beyond 64 KiB");
    put16(out, kRelocationTableAt + 4 * i, uint16_t(at));
    put16(out, kRelocationTableAt + 4 * i + 2, 0);
  }
  std::copy(mz.image.begin(), mz.image.end(), out.begin() + header);
  return out;
}

void loadMz(AddressSpace& mem, const MzFile& mz, uint16_t segment) {
  uint32_t base = linear(segment, 0);
  uint32_t need = uint32_t(mz.image.size()) + uint32_t(mz.minExtraParagraphs) * 16;
  // base is at most 0xFFFF0, below the size of the space, so the subtraction cannot wrap.
  if (need > AddressSpace::size() - base) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "load module of %zu bytes with %u paragraphs of extra memory does not fit at "
                  "segment %04X",
                  mz.image.size(), mz.minExtraParagraphs, segment);
    throw MzError(buf);
  }
  // Subtracting keeps an offset near 2^32 from wrapping past the test, as at + 2 would; comparing
  // with the size first keeps the subtraction itself from wrapping.
  for (uint32_t at : mz.relocations)
    if (at >= mz.image.size() || mz.image.size() - at < 2)
      throw MzError("fixup at image offset " + std::to_string(at) + " points past the load module of " +
                    std::to_string(mz.image.size()) + " bytes");
  mem.write(base, mz.image);
  mem.fill(base + uint32_t(mz.image.size()), uint32_t(mz.minExtraParagraphs) * 16, 0);
  // Needs the image in place, since it adds to the words already there: 0x0012 loaded at segment
  // 0x0100 becomes 0x0112. The sum is cut to 16 bits, and an offset listed twice gets the segment
  // added twice.
  for (uint32_t at : mz.relocations) {
    uint32_t a = base + at;
    uint16_t v = uint16_t(mem.data()[a] | mem.data()[a + 1] << 8);
    v = uint16_t(v + segment);
    mem.data()[a] = uint8_t(v);
    mem.data()[a + 1] = uint8_t(v >> 8);
  }
}

}  // namespace vga13
