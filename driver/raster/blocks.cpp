// Column blocks: headerless rectangles of page pixels in host memory, their
// widths counted in units of eight pixels.
//
// Every transfer runs row by row from the top, each row as 16-bit words in
// ascending order. A caller may let a block run past the page's last byte or
// past the end of the segment that holds it in memory; the transfer then
// stops at the first byte that would lie outside the page (on either side of
// a CopyBlock) or at the block's segment end, after moving the bytes before
// it. So nothing outside the pages or the block is read or written, and no
// word access straddles offset 0xFFFF.
#include "driver/frame/entries.h"
#include "driver/frame/far.h"
#include "driver/frame/geometry.h"
#include "driver/frame/pages.h"

namespace vga13::drv {
namespace {

// Moves n bytes in ascending order, as words with one last byte when n is odd.
inline void moveBytes(const Target& d, uint16_t dOff, const Source& s, uint16_t sOff, uint16_t n) {
  uint16_t words = uint16_t(n >> 1);
  if (words != 0) copyRun16(d, dOff, s, sOff, words);
  if (n & 1) {
    uint16_t k = uint16_t(n - 1);
    copyRun8(d, uint16_t(dOff + k), s, uint16_t(sOff + k), 1);
  }
}

// The bytes of row r of a transfer that may be moved: the row's n bytes, cut
// at the page's end and at the block's end (`blockLeft` bytes from the
// block's start to its segment's end; 0x10000 when the block is a page).
inline uint16_t rowBytes(uint16_t pageOff, uint16_t r, uint16_t n, uint32_t blockLeft) {
  uint32_t start = uint32_t(pageOff) + uint32_t(kPageWidth) * r;
  if (start >= kPageBytes) return 0;
  uint32_t k = n;
  if (uint32_t(kPageBytes) - start < k) k = uint32_t(kPageBytes) - start;
  uint32_t used = uint32_t(n) * r;
  if (used >= blockLeft) return 0;
  if (blockLeft - used < k) k = blockLeft - used;
  return uint16_t(k);
}

// Column and row moved into the page; the size does not change.
inline uint16_t blockStart(Env& e, int16_t column, int16_t row) {
  return uint16_t(rowOffset(e, uint16_t(clampY(row))) + kColumnPixels * clampColumn(column));
}

// Block to page (toPage) or page to block, `height` rows of `width` columns.
// Returns the bytes moved: none where the page does not exist (segment 0).
uint16_t transfer(Env& e, uint16_t pageSeg, uint16_t pageOff, uint16_t width, uint16_t height, FarPtr block,
                  bool toPage) {
  if (pageSeg == 0) return 0;
  const uint16_t n = uint16_t(kColumnPixels * width);
  const uint32_t blockLeft = 0x10000u - block.off;
  // Read from the block and written to the page, or the other way round.
  Source from(e, toPage ? block.seg : pageSeg);
  Target to(e, toPage ? pageSeg : block.seg);
  uint16_t moved = 0;
  if (n == kPageWidth) {
    // Whole page rows lie back to back, as the block's rows do: the rows in
    // order, each from the left, are one ascending run.
    uint32_t k = uint32_t(kPageWidth) * height;
    if (uint32_t(kPageBytes - pageOff) < k) k = uint32_t(kPageBytes - pageOff);
    if (blockLeft < k) k = blockLeft;
    moveBytes(to, toPage ? pageOff : block.off, from, toPage ? block.off : pageOff, uint16_t(k));
    return uint16_t(k);
  }
  for (uint16_t r = 0; r < height; ++r) {
    uint16_t k = rowBytes(pageOff, r, n, blockLeft);
    uint16_t p = uint16_t(pageOff + kPageWidth * r);
    uint16_t b = uint16_t(block.off + moved);
    moveBytes(to, toPage ? p : b, from, toPage ? b : p, k);
    moved = uint16_t(moved + k);
    if (k < n) break;
  }
  return moved;
}

uint32_t putBlock(Env& e, Args a, uint16_t pageSeg) {
  uint16_t width = a.u(2), height = a.u(3);
  if (width == 0 || height == 0) return 0;
  uint16_t off = blockStart(e, a.i(0), a.i(1));
  transfer(e, pageSeg, off, capColumns(width), capRows(height), a.far(4), true);
  return 0;
}

uint32_t getBlock(Env& e, Args a, uint16_t pageSeg) {
  int16_t width = a.i(2), height = a.i(3);
  if (width <= 0 || height <= 0) return 0;
  uint16_t off = blockStart(e, a.i(0), a.i(1));
  return transfer(e, pageSeg, off, capColumns(uint16_t(width)), capRows(uint16_t(height)), a.far(4), false);
}

}  // namespace

uint32_t PutBlock(Env& e, Args a) { return putBlock(e, a, currentEvenPage(e)); }
uint32_t PutBlockPage0(Env& e, Args a) { return putBlock(e, a, evenPage(e, 0)); }
uint32_t GetBlock(Env& e, Args a) { return getBlock(e, a, currentEvenPage(e)); }
uint32_t GetBlockPage0(Env& e, Args a) { return getBlock(e, a, evenPage(e, 0)); }

uint32_t CopyBlock(Env& e, Args a) {
  int16_t sc = a.i(0), sr = a.i(1), dc = a.i(2), dr = a.i(3), width = a.i(4), height = a.i(5);
  const int16_t columns = int16_t(kPageColumns), rows = int16_t(kPageHeight);
  if (sc >= columns || sr >= rows) return 0;
  if (sc < 0) sc = 0;
  if (sr < 0) sr = 0;
  if (dc >= columns || dr >= rows) return 0;
  if (dc < 0) dc = 0;
  if (width < 1 || width > columns) return 0;
  // The block ends on the page's last row at the latest, counted from the
  // destination row as passed.
  int32_t h = height;
  if (int32_t(dr) + h > rows) h = rows - dr;
  if (h <= 0) return 0;
  if (dr < 0) dr = 0;

  uint16_t srcSeg = evenPage(e, a.u(6));
  uint16_t dstSeg = evenPage(e, a.u(7));
  if (srcSeg == 0 || dstSeg == 0) return 0;
  uint16_t so = uint16_t(rowOffset(e, uint16_t(sr)) + kColumnPixels * sc);
  uint16_t dO = uint16_t(rowOffset(e, uint16_t(dr)) + kColumnPixels * dc);
  // Neither position may run past its page's end: the later one decides.
  uint16_t last = so > dO ? so : dO;
  const uint16_t n = uint16_t(kColumnPixels * width);
  Source s(e, srcSeg);
  Target d(e, dstSeg);
  if (n == kPageWidth) {  // whole rows on both pages: one ascending run
    uint32_t k = uint32_t(kPageWidth) * uint32_t(h);
    if (uint32_t(kPageBytes - last) < k) k = uint32_t(kPageBytes - last);
    copyRun16(d, dO, s, so, uint16_t(k >> 1));  // so and dO are even: so is k
    return 0;
  }
  for (uint16_t r = 0; r < uint16_t(h); ++r) {
    uint16_t k = rowBytes(last, r, n, 0x10000u);
    copyRun16(d, uint16_t(dO + kPageWidth * r), s, uint16_t(so + kPageWidth * r), uint16_t(k >> 1));
    if (k < n) break;
  }
  return 0;
}

uint32_t BlockSize(Env&, Args a) {
  int16_t width = a.i(0), height = a.i(1);
  return uint16_t(uint16_t(clampColumns(width)) * uint16_t(clampRows(height)) * kColumnPixels);
}

}  // namespace vga13::drv
