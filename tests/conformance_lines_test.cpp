// SetLineClip and DrawLine through the driver's binary interface,
// on every CPU: the worked examples with their exact pixels, a model of
// the clip and stepper for random lines, properties of lines inside
// the window, and the guards (windows reaching outside the
// page, endpoints beyond -16384..16383) under a guard of the whole address
// space.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "driver/frame/layout.h"
#include "tests/page_model.h"

namespace vga13::test {
namespace {

using namespace model;

struct Pt {
  int x, y;
  bool operator==(const Pt&) const = default;
  auto operator<=>(const Pt&) const = default;
};
using Pixels = std::vector<Pt>;

struct Win {
  int xmin, ymin, xmax, ymax;
};
constexpr Win kLoadWindow{0, 0, 319, 199};

std::string str(Pt p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }
std::string str(const Win& w) {
  return "window (" + std::to_string(w.xmin) + ", " + std::to_string(w.ymin) + ", " + std::to_string(w.xmax) + ", " +
         std::to_string(w.ymax) + ")";
}
std::string lineName(int x1, int y1, int x2, int y2) {
  return "DrawLine(" + std::to_string(x1) + ", " + std::to_string(y1) + ", " + std::to_string(x2) + ", " +
         std::to_string(y2) + ")";
}

Pixels sorted(Pixels p) {
  std::sort(p.begin(), p.end());
  return p;
}

// --- The model: the clip and stepper as documented, for a window in the page and endpoints
// in -16384..16383 (where every difference fits 16 bits) ---------------------

int outcodeOf(const Win& w, Pt p) {
  return (p.y < w.ymin ? 1 : 0) | (p.y > w.ymax ? 2 : 0) | (p.x < w.xmin ? 4 : 0) | (p.x > w.xmax ? 8 : 0);
}

// The edge table: T(op), B(ottom), L(eft), R(ight), or none.
constexpr char kEdgeOf[16] = {0, 'T', 'B', 0, 'L', 'L', 'B', 0, 'R', 'T', 'R', 0, 0, 0, 0, 0};

Pt movedOntoEdge(Pt p, Pt o, char edge, const Win& w) {
  if (edge == 'T' || edge == 'B') {
    int yb = edge == 'T' ? w.ymin : w.ymax;
    return {p.x + (o.x - p.x) * (yb - p.y) / (o.y - p.y), yb};  // C++ division truncates
  }
  if (edge == 'L' || edge == 'R') {
    int xb = edge == 'L' ? w.xmin : w.xmax;
    return {xb, p.y + (o.y - p.y) * (xb - p.x) / (o.x - p.x)};
  }
  return p;
}

// False when nothing is drawn.
bool clipModel(const Win& w, Pt& a, Pt& b) {
  bool turnB = true;
  for (int pass = 0; pass < 1000; ++pass) {
    int ca = outcodeOf(w, a), cb = outcodeOf(w, b);
    if ((ca | cb) == 0) return true;
    if (ca & cb) return false;
    bool moveB = turnB ? cb != 0 : ca == 0;
    if (moveB) b = movedOntoEdge(b, a, kEdgeOf[cb], w);
    else a = movedOntoEdge(a, b, kEdgeOf[ca], w);
    turnB = !moveB;
  }
  ADD_FAILURE() << "the model's clip did not end";
  return false;
}

// The pixels of the drawing stage, both endpoints inside the window.
Pixels stepModel(Pt a, Pt b) {
  Pixels out;
  if (a.y == b.y) {
    for (int x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x) out.push_back({x, a.y});
    return out;
  }
  Pt up = a.y < b.y ? a : b, down = a.y < b.y ? b : a;
  int dy = down.y - up.y, dx = down.x - up.x, sx = dx > 0 ? 1 : -1, adx = std::abs(dx);
  int x = up.x, y = up.y;
  if (dx == 0) {
    for (int i = 0; i <= dy; ++i) out.push_back({x, y + i});
  } else if (adx >= dy) {
    int e = adx / 2;
    for (int i = 0; i <= adx; ++i) {
      out.push_back({x, y});
      x += sx;
      e -= dy;
      if (e < 0) e += adx, y += 1;
    }
  } else {
    int e = dy / 2;
    for (int i = 0; i <= dy; ++i) {
      out.push_back({x, y});
      y += 1;
      e -= adx;
      if (e < 0) e += dy, x += sx;
    }
  }
  return out;
}

Pixels lineModel(const Win& w, Pt a, Pt b) {
  if (!clipModel(w, a, b)) return {};
  return stepModel(a, b);
}

// Pixels that form one 8-connected path along their longer extent, one pixel
// per step of it, from end to end.
bool isLinePath(Pixels p) {
  if (p.empty()) return true;
  auto [xlo, xhi] = std::minmax_element(p.begin(), p.end(), [](Pt a, Pt b) { return a.x < b.x; });
  auto [ylo, yhi] = std::minmax_element(p.begin(), p.end(), [](Pt a, Pt b) { return a.y < b.y; });
  int spanX = xhi->x - xlo->x, spanY = yhi->y - ylo->y;
  bool alongX = spanX >= spanY;
  if (int(p.size()) != std::max(spanX, spanY) + 1) return false;
  std::sort(p.begin(), p.end(), [&](Pt a, Pt b) { return alongX ? a.x < b.x : a.y < b.y; });
  for (size_t i = 1; i < p.size(); ++i) {
    int dMajor = alongX ? p[i].x - p[i - 1].x : p[i].y - p[i - 1].y;
    int dMinor = alongX ? p[i].y - p[i - 1].y : p[i].x - p[i - 1].x;
    if (dMajor != 1 || std::abs(dMinor) > 1) return false;
  }
  return true;
}

class Lines : public PageModelTest {
 protected:
  void setClip(const Win& w) { call<Slot::SetLineClip>({U(w.xmin), U(w.ymin), U(w.xmax), U(w.ymax)}); }

  void draw(int x1, int y1, int x2, int y2, uint16_t colour) {
    call<Slot::DrawLine>({U(x1), U(y1), U(x2), U(y2), colour});
  }

  // Draws the line and checks all memory against the pixels given.
  void expectLine(int x1, int y1, int x2, int y2, const Pixels& pixels, uint16_t colour = 0x3C5) {
    SCOPED_TRACE(lineName(x1, y1, x2, y2));
    MachineState expected = snapshot();
    for (Pt p : pixels) expected[at(kDrawWord, p.x, p.y)] = uint8_t(colour);
    draw(x1, y1, x2, y2, colour);
    expectMemory(expected);
  }

  // Clears the drawing page (the bytes behind it keep their content) so that
  // every pixel a line stores shows.
  void clearDrawPage() { host->mem().fill(linear(host->page(kDrawWord), 0), 64000, 0); }

  // Draws on a cleared page and returns the pixels stored; fails the test for
  // any byte changed outside the page or outside `allowed`, or stored in
  // another colour, and puts the page back to 0.
  Pixels drawnPixels(int x1, int y1, int x2, int y2, uint8_t colour, const Win& allowed) {
    MachineState before = snapshot();
    draw(x1, y1, x2, y2, colour);
    Pixels out;
    uint32_t page = linear(host->page(kDrawWord), 0);
    for (uint32_t a : changedSince(before)) {
      if (a < page || a >= page + 64000) {
        ADD_FAILURE() << "stored outside the page: linear " << std::hex << a;
        continue;
      }
      Pt p{int((a - page) % 320), int((a - page) / 320)};
      if (p.x < allowed.xmin || p.x > allowed.xmax || p.y < allowed.ymin || p.y > allowed.ymax)
        ADD_FAILURE() << "stored outside the window: " << str(p);
      EXPECT_EQ(host->mem().rd8(host->page(kDrawWord), uint16_t(a - page)), colour) << str(p);
      host->mem().wr8(host->page(kDrawWord), uint16_t(a - page), 0);
      out.push_back(p);
    }
    return sorted(out);
  }
};
VGA13_ALL_CPUS(Lines);

Pixels row(int x0, int x1, int y) {
  Pixels p;
  for (int x = x0; x <= x1; ++x) p.push_back({x, y});
  return p;
}

// --- SetLineClip ---------------------------------------------------------------------

TEST_P(Lines, TheWindowStartsAtItsLoadValuesAndSetLineClipStoresItsWordsUnchanged) {
  auto word = [&](unsigned k) { return host->mem().rd16(host->driverSegment(), uint16_t(layout::kLineClip + 2 * k)); };
  EXPECT_EQ(word(0), 0);
  EXPECT_EQ(word(1), 0);
  EXPECT_EQ(word(2), 319);
  EXPECT_EQ(word(3), 199);
  const uint16_t sets[][4] = {{10, 20, 30, 40}, {0xFFFB, 300, 7, 0x8000}, {400, 0, 0xFFFF, 0x7FFF}};
  for (auto& s : sets) {
    MachineState expected = snapshot();
    call<Slot::SetLineClip>({s[0], s[1], s[2], s[3]});
    for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(word(k), s[k]) << "word " << k;
    expectMemory(expected);  // nothing outside the driver changes
  }
}

// --- Worked examples -------------------------------------------------------------

TEST_P(Lines, WorkedExamplesStoreExactlyTheirPixels) {
  struct Case {
    int x1, y1, x2, y2;
    Pixels pixels;
  };
  Pixels yMajorSwapped = {{2, 0}, {2, 1}, {2, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {0, 8}, {0, 9}, {0, 10}};
  const Case cases[] = {
      {5, 5, 5, 5, {{5, 5}}},
      {10, 7, 3, 7, row(3, 10, 7)},
      {0, 0, 319, 0, row(0, 319, 0)},
      {0, 0, 2, 1, {{0, 0}, {1, 0}, {2, 1}}},
      {2, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}}},
      {0, 0, 1, 2, {{0, 0}, {0, 1}, {1, 2}}},
      {3, 3, 9, 4, {{3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 4}, {8, 4}, {9, 4}}},
      {9, 4, 3, 3, {{3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 4}, {8, 4}, {9, 4}}},
      // Clipped: the moves depend on which endpoint comes first.
      {7, -28, -42, 201, {{1, 0}, {1, 1}, {1, 2}, {0, 3}, {0, 4}, {0, 5}}},
      {-42, 201, 7, -28, yMajorSwapped},
      {-10, -5, 5, -10, {}},               // both above
      {294, 228, 381, 130, {{319, 199}}},  // the corner case
  };
  for (const Case& c : cases) expectLine(c.x1, c.y1, c.x2, c.y2, c.pixels);
}

// The clipped endpoints of these are documented; the pixels are the stepper's
// between them.
TEST_P(Lines, LinesAcrossThePageAreClippedToTheDocumentedEndpoints) {
  struct Case {
    int x1, y1, x2, y2;
    Pt a, b;
  };
  const Case cases[] = {
      {-50, -50, 400, 300, {15, 0}, {271, 199}},
      {-10, 100, 100, -10, {0, 90}, {90, 0}},
      {160, -1000, 161, 1000, {160, 0}, {161, 199}},
  };
  for (const Case& c : cases) {
    Pt a{c.x1, c.y1}, b{c.x2, c.y2};
    ASSERT_TRUE(clipModel(kLoadWindow, a, b));
    ASSERT_EQ(sorted({a, b}), sorted({c.a, c.b})) << "the model disagrees with the worked example";
    expectLine(c.x1, c.y1, c.x2, c.y2, stepModel(c.a, c.b));
  }
  // One pixel per row for the steep one.
  clearDrawPage();
  Pixels p = drawnPixels(160, -1000, 161, 1000, 9, kLoadWindow);
  ASSERT_EQ(p.size(), 200u);
  std::set<int> rows;
  for (Pt q : p) rows.insert(q.y);
  EXPECT_EQ(rows.size(), 200u);
}

TEST_P(Lines, AWindowOfOnePixelLetsOnlyThatPixelThrough) {
  setClip({55, 55, 55, 55});
  expectLine(50, 50, 60, 60, {{55, 55}});
  expectLine(60, 60, 50, 50, {{55, 55}});
  expectLine(0, 55, 319, 55, {{55, 55}});
  expectLine(55, 199, 55, 0, {{55, 55}});
  expectLine(55, 55, 55, 55, {{55, 55}});
  expectLine(50, 50, 60, 50, {});
  expectLine(0, 0, 54, 54, {});
}

TEST_P(Lines, AnInvertedWindowLetsNothingThrough) {
  const Win windows[] = {{10, 20, 5, 30}, {10, 30, 20, 20}, {100, 100, 99, 99}, {319, 199, 0, 0}};
  const int lines[][4] = {{0, 0, 319, 199},    {7, 25, 7, 25},      {0, 25, 319, 25}, {12, 0, 12, 199},
                          {-500, 25, 500, 25}, {15, -500, 15, 500}, {0, 199, 319, 0}, {100, 100, 100, 100}};
  for (const Win& w : windows) {
    SCOPED_TRACE(str(w));
    setClip(w);
    for (auto& l : lines) expectLine(l[0], l[1], l[2], l[3], {});
  }
}

TEST_P(Lines, TheColourIsTheLowByteOfItsWord) {
  expectLine(1, 1, 4, 1, row(1, 4, 1), 0x1FF);
  expectLine(1, 2, 4, 3, stepModel({1, 2}, {4, 3}), 0xAB00);
  expectLine(7, 2, 7, 9, stepModel({7, 2}, {7, 9}), 0x0080);
}

// Horizontal runs go by pairs of bytes on even offsets; whatever the start's
// alignment and the length, exactly the run's bytes change.
TEST_P(Lines, HorizontalRunsOfEveryAlignmentAndLength) {
  for (int x0 = 0; x0 < 4; ++x0)
    for (int n = 1; n <= 6; ++n) expectLine(x0 + n - 1, 10 + x0, x0, 10 + x0, row(x0, x0 + n - 1, 10 + x0));
  expectLine(318, 50, 319, 50, row(318, 319, 50));
  expectLine(319, 51, 319, 51, {{319, 51}});
  expectLine(319, 199, 0, 199, row(0, 319, 199));
  expectLine(-100, 198, 1000, 198, row(0, 319, 198));
}

TEST_P(Lines, VerticalRuns) {
  Pixels column;
  for (int y = 0; y < 200; ++y) column.push_back({319, y});
  expectLine(319, 199, 319, 0, column);
  expectLine(319, -5, 319, 300, column);
  expectLine(0, 3, 0, 5, {{0, 3}, {0, 4}, {0, 5}});
}

// Where the ideal line passes halfway between two pixels, the one nearer the
// upper endpoint's row (x-major) or column (y-major) is taken.
TEST_P(Lines, HalfwayPointsGoTowardsTheUpperEndpoint) {
  expectLine(0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}});
  expectLine(4, 1, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}});
  expectLine(4, 10, 0, 11, {{4, 10}, {3, 10}, {2, 10}, {1, 11}, {0, 11}});
  expectLine(0, 20, 1, 24, {{0, 20}, {0, 21}, {0, 22}, {1, 23}, {1, 24}});
  expectLine(31, 24, 30, 20, {{31, 24}, {31, 23}, {30, 22}, {30, 21}, {30, 20}});
  // 45 degrees is x-major: one pixel per column and per row.
  expectLine(20, 40, 10, 30, stepModel({10, 30}, {20, 40}));
}

// --- Random lines against the model ----------------------------------------------------

Win randomPageWindow(Rng& r) {
  switch (r.range(0, 3)) {
    case 0: return kLoadWindow;
    case 1: {  // a small one
      int x = r.range(0, 310), y = r.range(0, 190);
      return {x, y, x + r.range(0, 9), y + r.range(0, 9)};
    }
    default: {
      int x1 = r.range(0, 319), x2 = r.range(0, 319), y1 = r.range(0, 199), y2 = r.range(0, 199);
      return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    }
  }
}

// Endpoints near the page, further out, and up to the ends of the range in
// which the 16-bit differences hold.
Pt randomNearPoint(Rng& r) {
  switch (r.range(0, 3)) {
    case 0: return {r.range(-20, 340), r.range(-20, 220)};
    case 1: return {r.range(-400, 720), r.range(-400, 600)};
    case 2: return {r.range(-3000, 3000), r.range(-3000, 3000)};
    default: return {r.range(-16384, 16383), r.range(-16384, 16383)};
  }
}

TEST_P(Lines, RandomLinesAndWindowsStoreWhatTheModelPrescribes) {
  Rng r(20261215);
  for (int i = 0; i < 150; ++i) {
    Win w = randomPageWindow(r);
    Pt a = randomNearPoint(r), b = r.range(0, 3) == 0 ? Pt{a.x + r.range(-3, 3), a.y} : randomNearPoint(r);
    SCOPED_TRACE(str(w));
    setClip(w);
    expectLine(a.x, a.y, b.x, b.y, lineModel(w, a, b), uint16_t(r.range(0, 0xFFFF)));
  }
}

// Lines with both endpoints inside the window: the same pixels in either
// order, one 8-connected path of max(|dx|, |dy|) + 1 pixels from endpoint to
// endpoint, inside the window.
TEST_P(Lines, LinesInsideTheWindowAreOrderFreeConnectedPathsInsideIt) {
  Rng r(77);
  clearDrawPage();
  for (int i = 0; i < 150; ++i) {
    Win w = randomPageWindow(r);
    setClip(w);
    Pt a{r.range(w.xmin, w.xmax), r.range(w.ymin, w.ymax)};
    Pt b{r.range(w.xmin, w.xmax), r.range(w.ymin, w.ymax)};
    if (i % 5 == 0) b.y = a.y;
    if (i % 7 == 0) b.x = a.x;
    SCOPED_TRACE(str(w) + " " + lineName(a.x, a.y, b.x, b.y));
    uint8_t c = uint8_t(r.range(1, 255));
    Pixels forward = drawnPixels(a.x, a.y, b.x, b.y, c, w);
    Pixels backward = drawnPixels(b.x, b.y, a.x, a.y, c, w);
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(int(forward.size()), std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) + 1);
    EXPECT_TRUE(isLinePath(forward));
    EXPECT_TRUE(std::binary_search(forward.begin(), forward.end(), a));
    EXPECT_TRUE(std::binary_search(forward.begin(), forward.end(), b));
    EXPECT_EQ(forward, sorted(stepModel(a, b)));
  }
}

// --- Guards: far endpoints and windows off the page -------------------------------------------------------------

// A window reaching outside the page is cut to the page: lines come out as
// with the cut window.
TEST_P(Lines, AWindowReachingOutsideThePageIsCutToIt) {
  Rng r(5);
  const Win windows[] = {{-50, -20, 400, 260},
                         {-32768, -32768, 32767, 32767},
                         {100, -5, 500, 50},
                         {-10, 150, 20, 1000},
                         {300, 190, 330, 210}};
  for (const Win& w : windows) {
    SCOPED_TRACE(str(w));
    setClip(w);
    Win cut{std::max(w.xmin, 0), std::max(w.ymin, 0), std::min(w.xmax, 319), std::min(w.ymax, 199)};
    for (int i = 0; i < 12; ++i) {
      Pt a = randomNearPoint(r), b = randomNearPoint(r);
      expectLine(a.x, a.y, b.x, b.y, lineModel(cut, a, b));
    }
  }
  // A window wholly off the page lets nothing in.
  for (const Win& w : {Win{320, 0, 400, 199}, Win{0, -100, 319, -1}, Win{-50, -50, -1, 300}}) {
    SCOPED_TRACE(str(w));
    setClip(w);
    expectLine(-1000, -1000, 1000, 1000, {});
    expectLine(-500, 0, 500, 199, {});
  }
}

// Far endpoints are moved along the line into -16384..16383 first; lines
// whose clipped parts are exact show it.
TEST_P(Lines, FarEndpointsGiveTheLineThroughThem) {
  Pixels diagonal, anti;
  for (int k = 0; k < 200; ++k) diagonal.push_back({k, k}), anti.push_back({319 - k, k});
  Pixels column;
  for (int y = 0; y < 200; ++y) column.push_back({100, y});
  expectLine(-32768, 100, 32767, 100, row(0, 319, 100));
  expectLine(32767, 101, -32768, 101, row(0, 319, 101));
  expectLine(100, -32768, 100, 32767, column);
  expectLine(-32768, -32768, 32767, 32767, diagonal);
  expectLine(32767, 32767, -32768, -32768, diagonal);
  expectLine(-32000, 32319, 32319, -32000, anti);
  expectLine(-20000, -20000, 20, 20, stepModel({0, 0}, {20, 20}));
  // Lines that miss the page, also by passing a corner of the near square.
  expectLine(-32768, -32768, -20000, 32767, {});
  expectLine(-32768, 20000, 20000, 32767, {});
  expectLine(32767, -32768, 32767, 32767, {});
  expectLine(-32768, -16000, -16000, -32768, {});
}

// Any endpoints in -32768..32767 and any window: no fault, no hang, nothing
// stored outside the page or outside the window (cut to the page), and what
// is stored is one connected line. Endpoints inside -16384..16383 with a
// window inside the page get exactly the documented pixels; far ones get pixels
// close to the line through the endpoints, and all of them where that line
// crosses the window for more than a few pixels.
TEST_P(Lines, AnyEndpointsAndWindowsStoreOnlyInsideThePageAndNeverHang) {
  Rng r(1234567);
  clearDrawPage();
  double worst = 0;
  for (int i = 0; i < 200; ++i) {
    Win w;
    switch (i % 4) {
      case 0:
      case 1: w = randomPageWindow(r); break;
      case 2:
        w = {r.range(-32768, 32767), r.range(-32768, 32767), r.range(-32768, 32767), r.range(-32768, 32767)};
        break;
      default: w = {r.range(-400, 320), r.range(-400, 200), r.range(0, 800), r.range(0, 600)}; break;
    }
    auto coord = [&](int lim) {
      switch (r.range(0, 3)) {
        case 0: return r.range(-32768, 32767);
        case 1: return r.range(0, 1) ? r.range(-32768, -16385) : r.range(16384, 32767);
        case 2: return r.range(-20, lim + 20);
        default: return r.range(-20000, 20000);
      }
    };
    Pt a{coord(320), coord(200)}, b{coord(320), coord(200)};
    SCOPED_TRACE(str(w) + " " + lineName(a.x, a.y, b.x, b.y));
    setClip(w);
    Win cut{std::max(w.xmin, 0), std::max(w.ymin, 0), std::min(w.xmax, 319), std::min(w.ymax, 199)};
    Pixels p = drawnPixels(a.x, a.y, b.x, b.y, uint8_t(1 + i % 255), cut);
    EXPECT_TRUE(isLinePath(p));
    if (cut.xmin > cut.xmax || cut.ymin > cut.ymax) {
      EXPECT_TRUE(p.empty());
      continue;
    }
    bool near = std::max({std::abs(a.x), std::abs(a.y), std::abs(b.x), std::abs(b.y)}) <= 16383;
    if (near) {
      EXPECT_EQ(p, sorted(lineModel(cut, a, b)));
      continue;
    }
    // Distance of each pixel from the line through the endpoints.
    double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    for (Pt q : p) {
      double d = len == 0 ? std::hypot(q.x - a.x, q.y - a.y) : std::abs(dx * (q.y - a.y) - dy * (q.x - a.x)) / len;
      worst = std::max(worst, d);
      EXPECT_LE(d, 2.0) << str(q) << " lies off the line";
    }
    // Where the segment crosses the window for more than a few pixels, some
    // of it is drawn: sample it.
    int inside = 0;
    for (int k = 0; k <= 200000 && len > 0; ++k) {
      double t = k / 200000.0, x = a.x + t * dx, y = a.y + t * dy;
      if (x >= cut.xmin + 0.5 && x <= cut.xmax - 0.5 && y >= cut.ymin + 0.5 && y <= cut.ymax - 0.5) ++inside;
    }
    if (len * inside / 200000.0 > 4) EXPECT_FALSE(p.empty()) << "a line through the window draws nothing";
  }
  RecordProperty("worst_distance", std::to_string(worst));
}

}  // namespace
}  // namespace vga13::test
