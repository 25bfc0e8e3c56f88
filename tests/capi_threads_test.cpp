// The C interface under threads: one host shared by two threads serves one
// call at a time and refuses the other with VGA13_ERR_BUSY, on both CPUs;
// hosts of their own in parallel threads give what they give one after the
// other; a host destroyed during another thread's call outlives that call.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "capi/vga13.h"

namespace {

struct Cpu {
  vga13_cpu cpu;
  const char* name;
};
constexpr Cpu kCpus[] = {{VGA13_CPU_NATIVE, "native"}, {VGA13_CPU_REAL16, "real16"}};

vga13_host* create(vga13_cpu cpu) {
  const vga13_options options{cpu, nullptr, 0};
  vga13_host* h = nullptr;
  EXPECT_EQ(vga13_create(&options, &h), VGA13_OK) << vga13_last_error();
  return h;
}

// Colours 1, 2 and 3 distinct in the DAC, so a frame taken while a fill ran
// would show two of them.
void distinctColours(vga13_host* h) {
  std::vector<uint8_t> palette(768);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i * 7 % 64);
  vga13_far at{};
  ASSERT_EQ(vga13_place(h, palette.data(), palette.size(), &at), VGA13_OK);
  ASSERT_EQ(vga13_set_palette(h, at, 0, 255), VGA13_OK);
  ASSERT_EQ(vga13_release(h, at), VGA13_OK);
}

template <class T>
bool uniform(const std::vector<T>& v) {
  return std::all_of(v.begin(), v.end(), [&](T x) { return x == v[0]; });
}

struct Tally {
  std::atomic<unsigned> ok{0}, busy{0};
  std::atomic<bool> wrong{false};  // a status other than OK or BUSY, or a mixed page
  std::string why;                 // the first wrong thing, written by its thread only

  // Makes the call and tallies its answer. After an OK the thread pauses
  // as long as the call took, as a program does between frames, so that the
  // other finds the host free about half the time, however slow the CPU or
  // the build; after BUSY it pauses a moment and tries again.
  template <class F>
  vga13_status call(const char* what, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    const vga13_status s = f();
    const auto took = std::chrono::steady_clock::now() - start;
    answer(s, what);
    std::this_thread::sleep_for(s == VGA13_OK ? took
                                              : std::chrono::steady_clock::duration(std::chrono::microseconds(5)));
    return s;
  }
  void answer(vga13_status s, const char* what) {
    if (s == VGA13_OK) ++ok;
    else if (s == VGA13_ERR_BUSY && std::strstr(vga13_last_error(), "another thread")) ++busy;
    else note(std::string(what) + " answered " + std::to_string(int(s)) + ": " + vga13_last_error());
  }
  void note(const std::string& w) {
    if (!wrong.exchange(true)) why = w;
  }
};

TEST(CapiThreads, OneHostSharedByTwoThreadsServesOneCallAtATime) {
  // Enough OK answers from each thread that calls overlapped, and a cap on
  // the attempts of either in case one is starved (then the test says so).
  constexpr unsigned kGoal = 100, kCap = 20000;
  for (const Cpu& c : kCpus) {
    SCOPED_TRACE(c.name);
    vga13_host* h = create(c.cpu);
    ASSERT_NE(h, nullptr);
    distinctColours(h);
    ASSERT_EQ(vga13_fill_rect(h, 0, 0, 319, 199, 3), VGA13_OK);
    Tally filler, viewer;
    std::atomic<bool> go{false}, capped{false};
    auto enough = [&] { return filler.ok >= kGoal && viewer.ok >= kGoal && filler.busy + viewer.busy > 0; };
    auto over = [&] { return enough() || filler.wrong || viewer.wrong || capped; };
    // Whole-page fills in colours 1 and 2.
    std::thread a([&] {
      while (!go) std::this_thread::yield();
      for (unsigned i = 0; !over(); ++i) {
        if (i == kCap) capped = true;
        filler.call("fill_rect", [&] { return vga13_fill_rect(h, 0, 0, 319, 199, uint16_t(1 + i % 2)); });
      }
    });
    // Fills in colour 3, frames and page reads: each one taken whole must
    // show a single colour.
    std::thread b([&] {
      std::vector<uint32_t> frame(320 * 200);
      std::vector<uint8_t> page(64000);
      while (!go) std::this_thread::yield();
      for (unsigned i = 0; !over(); ++i) {
        if (i == kCap) capped = true;
        if (i % 3 == 0) {
          viewer.call("fill_rect", [&] { return vga13_fill_rect(h, 0, 0, 319, 199, 3); });
        } else if (i % 3 == 1) {
          auto frameOf = [&] { return vga13_frame(h, 0, frame.data(), frame.size() * 4, VGA13_BGRA, 1, 0, 0); };
          if (viewer.call("frame", frameOf) == VGA13_OK && !uniform(frame)) viewer.note("a frame of two colours");
        } else {
          auto read = [&] { return vga13_read_page(h, 0, page.data(), page.size()); };
          if (viewer.call("read_page", read) == VGA13_OK && !uniform(page)) viewer.note("a page of two colours");
        }
      }
    });
    go = true;
    a.join();
    b.join();
    EXPECT_FALSE(filler.wrong) << filler.why;
    EXPECT_FALSE(viewer.wrong) << viewer.why;
    EXPECT_TRUE(enough()) << "filler " << filler.ok << " OK, " << filler.busy << " busy; viewer " << viewer.ok
                          << " OK, " << viewer.busy << " busy";
    // What is left is one of the fills, whole.
    std::vector<uint8_t> page(64000);
    ASSERT_EQ(vga13_read_page(h, 0, page.data(), page.size()), VGA13_OK);
    EXPECT_TRUE(uniform(page));
    EXPECT_TRUE(page[0] >= 1 && page[0] <= 3) << int(page[0]);
    vga13_destroy(h);
  }
}

// A few hundred calls of lines, rectangles and pixels made from seed; the
// first failing status, or OK.
vga13_status draw(vga13_host* h, unsigned seed) {
  uint32_t x = seed * 2654435761u + 1;
  auto next = [&](unsigned n) {
    x = x * 1103515245u + 12345u;
    return int16_t((x >> 8) % n);
  };
  if (vga13_status s = vga13_clear_page(h); s != VGA13_OK) return s;
  for (unsigned i = 0; i < 300; ++i) {
    vga13_status s = VGA13_OK;
    const uint16_t colour = uint16_t(next(256));
    switch (i % 3) {
      case 0: s = vga13_draw_line(h, next(400) - 40, next(280) - 40, next(400) - 40, next(280) - 40, colour); break;
      case 1: s = vga13_fill_rect(h, next(320), next(200), next(320), next(200), colour); break;
      default: s = vga13_put_pixel(h, next(320), next(200), colour); break;
    }
    if (s != VGA13_OK) return s;
  }
  return VGA13_OK;
}

TEST(CapiThreads, HostsOfTheirOwnInParallelThreadsGiveTheSerialResults) {
  constexpr unsigned kThreads = 4;
  for (const Cpu& c : kCpus) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<uint8_t>> serial(kThreads, std::vector<uint8_t>(64000));
    vga13_host* one = create(c.cpu);
    ASSERT_NE(one, nullptr);
    for (unsigned t = 0; t < kThreads; ++t) {
      ASSERT_EQ(draw(one, t), VGA13_OK) << vga13_last_error();
      ASSERT_EQ(vga13_read_page(one, 0, serial[t].data(), 64000), VGA13_OK);
    }
    vga13_destroy(one);
    ASSERT_FALSE(uniform(serial[0]));
    ASSERT_NE(serial[0], serial[1]);

    std::vector<std::vector<uint8_t>> parallel(kThreads, std::vector<uint8_t>(64000));
    std::vector<vga13_status> status(kThreads, VGA13_ERR_INTERNAL);
    std::vector<std::string> why(kThreads);
    std::atomic<unsigned> ready{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        const vga13_options options{c.cpu, nullptr, 0};
        vga13_host* h = nullptr;
        status[t] = vga13_create(&options, &h);
        ++ready;
        while (ready < kThreads) std::this_thread::yield();
        if (status[t] == VGA13_OK) status[t] = draw(h, t);
        if (status[t] == VGA13_OK) status[t] = vga13_read_page(h, 0, parallel[t].data(), 64000);
        why[t] = vga13_last_error();
        vga13_destroy(h);
      });
    for (std::thread& t : threads) t.join();
    for (unsigned t = 0; t < kThreads; ++t) {
      EXPECT_EQ(status[t], VGA13_OK) << "thread " << t << ": " << why[t];
      EXPECT_EQ(parallel[t], serial[t]) << "thread " << t;
    }
  }
}

TEST(CapiThreads, HostDestroyedDuringAnotherThreadsCallOutlivesThatCall) {
  // The long call: a frame at scale 8 (16 MB). The destroying thread waits
  // until it finds the host busy, so the destroy lands inside the call; a
  // round in which the call ended first is run again.
  const unsigned scale = 8;
  size_t bytes = 0;
  ASSERT_EQ(vga13_frame_size(scale, 1, 0, nullptr, nullptr, &bytes), VGA13_OK);
  std::vector<uint8_t> out(bytes);
  unsigned landed = 0;
  for (unsigned round = 0; round < 50 && landed < 3; ++round) {
    vga13_host* h = create(VGA13_CPU_NATIVE);
    ASSERT_NE(h, nullptr);
    std::atomic<bool> go{false}, done{false};
    vga13_status drawn = VGA13_ERR_INTERNAL;
    std::thread caller([&] {
      while (!go) std::this_thread::yield();
      // Until it gets in: the destroying thread's own probes take the flag
      // for a moment too.
      do drawn = vga13_frame(h, 0, out.data(), out.size(), VGA13_RGBA, scale, 1, 0);
      while (drawn == VGA13_ERR_BUSY);
      done = true;
    });
    go = true;
    bool destroyed = false;
    uint16_t page = 0;
    while (!done) {
      if (vga13_get_current_page(h, &page) == VGA13_ERR_BUSY) {
        vga13_destroy(h);
        destroyed = true;
        break;
      }
    }
    caller.join();
    EXPECT_EQ(drawn, VGA13_OK);
    if (destroyed) ++landed;
    else vga13_destroy(h);
  }
  EXPECT_GT(landed, 0u) << "no destroy landed inside the call";
}

}  // namespace
