// The line clip window, outcode clipping and the line stepper.
//
// DrawLine works in three stages:
//   1. Guards: the window is cut to the page,
//      and endpoints beyond -16384..16383 are first moved into that range
//      along the line (in exact unsigned 32-bit arithmetic, rounded to whole
//      coordinates), so that every later difference fits 16 bits.
//   2. The clip proper: outcodes, the fixed edge table, the alternating
//      turn, truncating moves with 16-bit differences and a 32-bit product.
//   3. Drawing from the upper endpoint: a horizontal run, a vertical run, or
//      the x-major or y-major error-term stepper. Clipping has proved that
//      every pixel lies inside the page by then, so the steppers address the
//      page directly.
#include "driver/frame/entries.h"
#include "driver/frame/far.h"
#include "driver/frame/geometry.h"
#include "driver/frame/layout.h"
#include "driver/frame/pages.h"

namespace vga13::drv {
namespace {

struct Window {
  int16_t xmin, ymin, xmax, ymax;
};

struct Point {
  int16_t x, y;
};

// --- Outcodes and the edge table ------------------------------------------------

constexpr unsigned kAbove = 1, kBelow = 2, kLeft = 4, kRight = 8;

inline unsigned outcode(const Window& w, Point p) {
  unsigned c = 0;
  if (p.y < w.ymin) c |= kAbove;
  if (p.y > w.ymax) c |= kBelow;
  if (p.x < w.xmin) c |= kLeft;
  if (p.x > w.xmax) c |= kRight;
  return c;
}

enum Edge : uint8_t { kNone, kTop, kBottom, kLeftEdge, kRightEdge };

// The edge an endpoint is moved to, by its outcode: corners above-left go
// left, below-left go down, above-right go up, below-right go right.
inline Edge edgeFor(unsigned code) {
  switch (code) {
    case 1:
    case 9: return kTop;
    case 2:
    case 6: return kBottom;
    case 4:
    case 5: return kLeftEdge;
    case 8:
    case 10: return kRightEdge;
    default: return kNone;  // inside, or a region a proper window cannot produce
  }
}

// Moves p onto the edge, towards o: 16-bit differences, their product in 32
// bits, the quotient truncated toward zero. The divisor is never 0 (the other
// endpoint lies on the window's side of the edge), but the test costs nothing
// and keeps a division by zero impossible whatever happens.
inline void moveToEdge(Point& p, Point o, Edge edge, const Window& w) {
  if (edge == kTop || edge == kBottom) {
    int16_t yb = edge == kTop ? w.ymin : w.ymax;
    int16_t den = int16_t(o.y - p.y);
    if (den == 0) return;
    int32_t q = int32_t(int16_t(o.x - p.x)) * int32_t(int16_t(yb - p.y)) / int32_t(den);
    p.x = int16_t(p.x + q);
    p.y = yb;
  } else if (edge == kLeftEdge || edge == kRightEdge) {
    int16_t xb = edge == kLeftEdge ? w.xmin : w.xmax;
    int16_t den = int16_t(o.x - p.x);
    if (den == 0) return;
    int32_t q = int32_t(int16_t(o.y - p.y)) * int32_t(int16_t(xb - p.x)) / int32_t(den);
    p.y = int16_t(p.y + q);
    p.x = xb;
  }
}

// --- Far endpoints ---------------------------------------------------------------
// Inside the near square -16384..16383 every difference the clip forms fits
// 16 bits (the window lies in the page). An endpoint outside is moved along the line onto
// the square's edge; no quotient can overflow and no divisor is 0, so nothing
// here can fault on the 16-bit build.

constexpr int32_t kNearLo = -16384, kNearHi = 16383;

inline bool isNear(int16_t v) { return v >= kNearLo && v <= kNearHi; }

// The fraction num/den (0 <= num <= den < 65536) of the way from p to q where
// p's coordinate enters kNearLo..kNearHi. False when q lies beyond the same
// side, so that no point of the line between them is near.
struct Fraction {
  uint32_t num, den;
};

inline bool entry(int32_t p, int32_t q, Fraction& f) {
  if (p < kNearLo) {
    if (q < kNearLo) return false;
    f = {uint32_t(kNearLo - p), uint32_t(q - p)};
  } else if (p > kNearHi) {
    if (q > kNearHi) return false;
    f = {uint32_t(p - kNearHi), uint32_t(p - q)};
  } else {
    f = {0, 1};
  }
  return true;
}

// v moved the fraction f of the way towards o, rounded to the nearest
// integer (which stays between v and o).
inline int16_t along(int32_t v, int32_t o, Fraction f) {
  uint32_t span = uint32_t(o >= v ? o - v : v - o);       // < 65536
  uint32_t step = (span * f.num + (f.den >> 1)) / f.den;  // < 2^32: no overflow
  return int16_t(o >= v ? v + int32_t(step) : v - int32_t(step));
}

// Moves p onto the near square towards o (both as passed), taking the later
// of its two axes' entries. When the line meets the square, the exact point
// lies in it, and so does the point rounded to whole coordinates.
inline bool bringNear(Point& p, Point o) {
  Fraction fx, fy;
  if (!entry(p.x, o.x, fx) || !entry(p.y, o.y, fy)) return false;
  Point n;
  if (fx.num * fy.den >= fy.num * fx.den) {  // x enters last
    n.x = int16_t(p.x < kNearLo ? kNearLo : p.x > kNearHi ? kNearHi : p.x);
    n.y = fx.num == 0 ? p.y : along(p.y, o.y, fx);
  } else {
    n.y = int16_t(p.y < kNearLo ? kNearLo : p.y > kNearHi ? kNearHi : p.y);
    n.x = along(p.x, o.x, fy);
  }
  p = n;
  return true;
}

// More passes than any clip needs (none of 200 million random lines with near
// endpoints needed more than four); a clip that has not ended by then draws
// nothing rather than loop.
constexpr unsigned kMaxPasses = 32;

// --- Drawing ----------------------------------------------------------------------

// The steppers take the minor step without a branch: whether the error term
// drops below 0 depends on the line, so a branch on it would be mispredicted
// again and again over lines of random slopes. Both next values of the error
// term come straight from the current one and a conditional move picks one,
// so each pixel waits for two dependent operations only. The host build on
// x86 spells the conditional moves out, since compilers tend to turn the
// select back into a branch; elsewhere plain C++ does the same.
//
// One step: e -= less; if that takes e below 0, e += more as well (wrap is
// more - less) and off += diagonal; otherwise off += straight.
inline void errorStep(int& e, uint32_t& off, int less, int wrap, uint32_t straight, uint32_t diagonal) {
#if !defined(VGA13_REAL16) && defined(__x86_64__)
  int step = e + wrap;
  uint32_t inc = straight;
  asm("subl %[less], %[e]\n\t"
      "cmovsl %[step], %[e]\n\t"
      "cmovsl %[diagonal], %[inc]"
      : [e] "+&r"(e), [inc] "+&r"(inc)
      : [less] "rm"(less), [step] "r"(step), [diagonal] "r"(diagonal)
      : "cc");
  off += inc;
#else
  int stay = e - less;
  bool below = stay < 0;
  e = below ? e + wrap : stay;
  off += below ? diagonal : straight;
#endif
}

// x-major: |dx| >= dy > 0. One pixel per column, stepping down a row when the
// error term drops below 0.
template <class P>
inline void stepXMajor(P page, uint32_t off, int adx, int dy, int sx, uint8_t c) {
  const int wrap = adx - dy;
  const uint32_t straight = uint32_t(sx), diagonal = uint32_t(sx + kPageWidth);
  int e = adx >> 1;
  for (int n = adx + 1; n > 0; --n) {
    page[off] = c;
    errorStep(e, off, dy, wrap, straight, diagonal);
  }
}

// y-major: dy > |dx| > 0. One pixel per row, stepping sideways when the error
// term drops below 0.
template <class P>
inline void stepYMajor(P page, uint32_t off, int adx, int dy, int sx, uint8_t c) {
  const int wrap = dy - adx;
  const uint32_t straight = kPageWidth, diagonal = uint32_t(kPageWidth + sx);
  int e = dy >> 1;
  for (int n = dy + 1; n > 0; --n) {
    page[off] = c;
    errorStep(e, off, adx, wrap, straight, diagonal);
  }
}

#if !defined(VGA13_REAL16)
// --- Run slices (the host build above the portable level) -----------------------
// The stepper's pixels row by row for an x-major line: the pixels of one row
// form a run, and after the first row every run but the last is q or q + 1
// long (q = adx / dy), picked by an error term of its own, so the work is a
// run's, not a pixel's. A run of at most 8 pixels is merged into the 8 page
// bytes at its near end (read, the run's bytes replaced, written back): no
// branch on its length. Only the middle rows' runs are merged so: those rows
// lie inside the page with a row above and below, so the 8 bytes never pass
// the page's ends. The first and last rows are stored byte by byte.

// n bytes (1..8) of the colour c8 (c in every byte) merged into the 8 page
// bytes from off (sx 1: the run starts at off) or ending at off (sx -1: the
// run ends there).
inline void mergeRun(uint8_t* page, uint32_t off, int sx, uint32_t n, uint64_t c8) {
  uint8_t* p = sx > 0 ? page + off : page + off - 7;
  const uint64_t mask = sx > 0 ? ~0ull >> (64 - 8 * n) : ~0ull << (64 - 8 * n);
  uint64_t v;
  __builtin_memcpy(&v, p, 8);
  v ^= (v ^ c8) & mask;
  __builtin_memcpy(p, &v, 8);
}

// n bytes (any number) of colour c from off rightwards or ending at off.
inline void fillBytes(uint8_t* page, uint32_t off, int sx, uint32_t n, uint64_t c8) {
  uint8_t* p = sx > 0 ? page + off : page + off - (n - 1);
  if (n < 8) {
    for (uint32_t k = 0; k < n; ++k) p[k] = uint8_t(c8);
    return;
  }
  for (uint32_t k = 0; k + 8 < n; k += 8) __builtin_memcpy(p + k, &c8, 8);
  __builtin_memcpy(p + n - 8, &c8, 8);
}

// An x-major line of runs of at most 8 pixels (q < 8), from its first run
// (first pixels from off) to the last, which ends at end; f as in
// stepXMajorRuns. Which of the two lengths a middle run has depends on the
// line, so a branch on it would be mispredicted again and again: the host
// build on x86 picks the mask, the step and the next error term by
// conditional moves (compilers turn the selects back into a branch). Kept
// out of line: inlined into DrawLine, its loop reloaded spilled values from
// the stack at every run.
template <int Sx>
__attribute__((noinline)) void mergeLine(uint8_t* page, uint32_t off, int first, int rows, int q, int m, int dy, int f,
                                         uint32_t end, uint64_t c8) {
  // The first row's 8 bytes stay in the page unless it is row 0 and the
  // run goes leftwards from one of its first 7 columns; the last row's
  // unless it is the page's last row and the run passes column 312.
  if (Sx < 0 && off < 7) fillBytes(page, off, Sx, uint32_t(first), c8);
  else mergeRun(page, off, Sx, uint32_t(first), c8);
  off += uint32_t(Sx * first) + kPageWidth;
  const uint64_t mq = Sx > 0 ? ~0ull >> (64 - 8 * q) : ~0ull << (64 - 8 * q);
  const uint64_t mq1 = Sx > 0 ? ~0ull >> (56 - 8 * q) : ~0ull << (56 - 8 * q);
  const uint64_t dq = uint64_t(int64_t(Sx * q) + kPageWidth), dq1 = uint64_t(int64_t(Sx * (q + 1)) + kPageWidth);
  const int md = m - dy;
  uint8_t* p = page + off - (Sx > 0 ? 0 : 7);
  int e = f;
  for (int r = rows; r > 0; --r) {
    int t = e + m;
    uint64_t mask = mq, step = dq;
#if defined(__x86_64__)
    const int t2 = e + md;  // both next values straight from e
    asm("testl %[e], %[e]\n\t"
        "cmovnsl %[t2], %[t]\n\t"
        "cmovnsq %[mq1], %[mask]\n\t"
        "cmovnsq %[dq1], %[step]"
        : [t] "+&r"(t), [mask] "+&r"(mask), [step] "+&r"(step)
        : [e] "r"(e), [t2] "r"(t2), [mq1] "r"(mq1), [dq1] "r"(dq1)
        : "cc");
#else
    if (e >= 0) t = e + md, mask = mq1, step = dq1;
#endif
    e = t;
    uint64_t v;
    __builtin_memcpy(&v, p, 8);
    v ^= (v ^ c8) & mask;
    __builtin_memcpy(p, &v, 8);
    p += step;
  }
  off = uint32_t(p - page) + (Sx > 0 ? 0 : 7);
  // The last row's run reaches the line's far end.
  const uint32_t left = (Sx > 0 ? end - off : off - end) + 1;
  if (Sx > 0 && off + 8 > kPageBytes) fillBytes(page, off, Sx, left, c8);
  else mergeRun(page, off, Sx, left, c8);
}

inline void stepXMajorRuns(uint8_t* page, uint32_t off, int adx, int dy, int sx, uint8_t c) {
  const int q = adx / dy, m = adx - q * dy, h = adx >> 1;
  // Pixels before the first step down: h / dy + 1, which is q / 2 + 1.
  const int first = (q >> 1) + 1;
  const uint64_t c8 = uint64_t(c) * 0x0101010101010101ull;
  int left = adx + 1 - first;
  // f = e - q * dy, where e is the stepper's error term at a row's start.
  int f = h - first * dy + adx - q * dy;
  const int rows = dy - 1;
  if (q < 8) {
    const uint32_t end = off + uint32_t(dy) * kPageWidth + uint32_t(sx * adx);
    if (sx > 0) mergeLine<1>(page, off, first, rows, q, m, dy, f, end, c8);
    else mergeLine<-1>(page, off, first, rows, q, m, dy, f, end, c8);
    return;
  }
  // Runs of 8 pixels or more a row (the first and last may be shorter).
  fillBytes(page, off, sx, uint32_t(first), c8);
  off += uint32_t(sx * first) + kPageWidth;
  for (int r = rows; r > 0; --r) {
    const bool more = f >= 0;
    const int n = q + more;
    f += m - (more ? dy : 0);
    fillBytes(page, off, sx, uint32_t(n), c8);
    off += uint32_t(sx * n) + kPageWidth;
    left -= n;
  }
  fillBytes(page, off, sx, uint32_t(left), c8);
}
#endif

}  // namespace

uint32_t SetLineClip(Env& e, Args a) {
  Self self(e);
  for (uint16_t k = 0; k < 4; ++k) self.wr16(uint16_t(layout::kLineClip + 2 * k), a.u(k));
  return 0;
}

uint32_t DrawLine(Env& e, Args a) {
  Window w;
  {
    Self self(e);
    w.xmin = int16_t(self.rd16(layout::kLineClip + 0));
    w.ymin = int16_t(self.rd16(layout::kLineClip + 2));
    w.xmax = int16_t(self.rd16(layout::kLineClip + 4));
    w.ymax = int16_t(self.rd16(layout::kLineClip + 6));
  }
  // A window reaching outside the page is cut to it; an empty one (also one
  // that lies wholly off the page) lets nothing in.
  if (w.xmin < 0) w.xmin = 0;
  if (w.ymin < 0) w.ymin = 0;
  if (w.xmax > int16_t(kPageWidth - 1)) w.xmax = int16_t(kPageWidth - 1);
  if (w.ymax > int16_t(kPageHeight - 1)) w.ymax = int16_t(kPageHeight - 1);
  if (w.xmin > w.xmax || w.ymin > w.ymax) return 0;

  Point p1{a.i(0), a.i(1)}, p2{a.i(2), a.i(3)};
  const uint8_t colour = a.b(4);

  if (!isNear(p1.x) || !isNear(p1.y) || !isNear(p2.x) || !isNear(p2.y)) {
    Point o1 = p1, o2 = p2;
    if (!bringNear(p1, o2) || !bringNear(p2, o1)) return 0;
    // Only a line that misses the near square can leave a point outside it.
    if (!isNear(p1.x) || !isNear(p1.y) || !isNear(p2.x) || !isNear(p2.y)) return 0;
  }

  // The clip. The second endpoint starts with the turn.
  bool turnSecond = true;
  for (unsigned pass = 0;; ++pass) {
    unsigned c1 = outcode(w, p1), c2 = outcode(w, p2);
    if ((c1 | c2) == 0) break;
    if ((c1 & c2) != 0 || pass == kMaxPasses) return 0;
    bool moveSecond = turnSecond ? c2 != 0 : c1 == 0;
    if (moveSecond) moveToEdge(p2, p1, edgeFor(c2), w);
    else moveToEdge(p1, p2, edgeFor(c1), w);
    turnSecond = !moveSecond;
  }

  // Both endpoints lie in the window, so in the page.
  const uint16_t pageSeg = currentEvenPage(e);
  if (pageSeg == 0) return 0;  // no such page
  if (p1.y == p2.y) {
    int16_t x0 = p1.x < p2.x ? p1.x : p2.x;
    int16_t x1 = p1.x < p2.x ? p2.x : p1.x;
    uint16_t off = uint16_t(rowOffset(e, uint16_t(p1.y)) + x0);
    Target page(e, pageSeg);
    fillRun(page, off, colour, uint16_t(x1 - x0 + 1));  // by words on the 16-bit build
    return 0;
  }
  Point up = p1.y < p2.y ? p1 : p2;
  Point down = p1.y < p2.y ? p2 : p1;
  int dy = down.y - up.y;
  int dx = down.x - up.x;
  int sx = dx < 0 ? -1 : 1;
  int adx = dx < 0 ? -dx : dx;
  uint32_t off = uint32_t(rowOffset(e, uint16_t(up.y))) + uint32_t(up.x);
  Target seg(e, pageSeg);
  auto page = seg.at(0);
  if (adx == 0) {
    for (int n = dy + 1; n > 0; --n, off += kPageWidth) page[off] = colour;
  } else if (adx >= dy) {
#if !defined(VGA13_REAL16)
    // The run slices need the rows 320 bytes apart from the first on.
    if (e.isa >= Isa::Sse2 && off == uint32_t(up.y) * kPageWidth + uint32_t(up.x)) {
      stepXMajorRuns(page, off, adx, dy, sx, colour);
      return 0;
    }
#endif
    stepXMajor(page, off, adx, dy, sx, colour);
  } else {
    stepYMajor(page, off, adx, dy, sx, colour);
  }
  return 0;
}

}  // namespace vga13::drv
