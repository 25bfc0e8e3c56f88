// bounce: what an engine does with vga13 every frame. Balls move over a
// background the driver drew once; each frame the background is copied to
// the back page, the balls are drawn on it (every third with a shadow
// through a shade table, every third recoloured through a remap table), a
// frame counter is written in the 8x8 font, and the page is presented in an
// SDL2 window through the DAC as 32-bit pixels.
//
//   bounce [--frames N] [--headless] [--scale S] [--cpu native|real16]
//
// --headless renders without a window and prints the mean frame time;
// --frames N (1 or more) stops after N frames (with or without a window).
// A value that is not a whole number in range is a usage error (64).
#include <SDL.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/host.h"
#include "scene/fonts.h"

namespace {

constexpr unsigned kBackground = 2;  // pair 1: the background, drawn once
constexpr unsigned kBack = 4;        // pair 2: the frame being drawn

// A shaded ball, 32x32, as a RunSprite: greys 16..31, transparent corners
// as counted runs.
std::vector<uint8_t> ballRecord() {
  std::vector<uint8_t> r = {0, 32, 4, 32};
  for (int y = 0; y < 32; ++y) {
    int run = 0;
    auto flush = [&] {
      for (; run > 0; run -= 255) r.insert(r.end(), {0, uint8_t(run > 255 ? 255 : run)});
      run = 0;
    };
    for (int x = 0; x < 32; ++x) {
      const int dx = 2 * x - 31, dy = 2 * y - 31;
      if (dx * dx + dy * dy > 31 * 31) {
        ++run;
        continue;
      }
      flush();
      const int light = (x - 10) * (x - 10) + (y - 10) * (y - 10);
      r.push_back(uint8_t(31 - std::min(15, light / 40)));
    }
    flush();
  }
  return r;
}

struct Ball {
  int x, y, dx, dy;
};

struct Options {
  long frames = -1;  // -1: until the window is closed
  bool headless = false;
  unsigned scale = 2;
  vga13::CpuKind cpu = vga13::CpuKind::Native;
};

// A whole decimal number from lo to hi, nothing before or after it.
bool number(const char* text, long lo, long hi, long& value) {
  const char* end = text + std::strlen(text);
  long v = 0;
  const auto [at, ec] = std::from_chars(text, end, v);
  if (ec != std::errc() || at != end || v < lo || v > hi) return false;
  value = v;
  return true;
}

// Reads the options; on a bad one, says what is wrong in `why`.
bool parse(int argc, char** argv, Options& o, std::string& why) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--headless") {
      o.headless = true;
      continue;
    }
    if (a != "--frames" && a != "--scale" && a != "--cpu") {
      why = "unknown option '" + a + "'";
      return false;
    }
    if (!value) {
      why = a + " needs a value";
      return false;
    }
    ++i;
    long n = 0;
    if (a == "--frames") {
      if (!number(value, 1, std::numeric_limits<long>::max(), n)) {
        why = "--frames: '" + std::string(value) + "' is not a number of frames (1 or more)";
        return false;
      }
      o.frames = n;
    } else if (a == "--scale") {
      if (!number(value, 1, long(vga13::kMaxFrameScale), n)) {
        why = "--scale: '" + std::string(value) + "' is not 1.." + std::to_string(vga13::kMaxFrameScale);
        return false;
      }
      o.scale = unsigned(n);
    } else if (std::string(value) == "real16") {
      o.cpu = vga13::CpuKind::Real16;
    } else if (std::string(value) == "native") {
      o.cpu = vga13::CpuKind::Native;
    } else {
      why = "--cpu: '" + std::string(value) + "' is not native or real16";
      return false;
    }
  }
  if (o.headless && o.frames < 0) {
    why = "--headless needs --frames N";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (std::string why; !parse(argc, argv, opt, why)) {
    std::fprintf(stderr,
                 "bounce: %s\n"
                 "usage: bounce [--frames N] [--headless] [--scale 1..16] [--cpu native|real16]\n"
                 "       (N: 1 or more; --headless needs --frames N)\n",
                 why.c_str());
    return 64;
  }
  try {
    vga13::HostOptions ho;
    ho.cpu = opt.cpu;
    vga13::Host host(ho);
    // Words 2k and 2k+1 name one buffer: the drawers take the even page of a
    // pair, CopyPage reads the odd one.
    for (unsigned k = 0; k < 4; ++k) host.setPage(2 * k + 1, host.page(2 * k));

    // The background, once: a sky of bands, the ground, a grid of lines.
    host.setCurrentPage(kBackground);
    host.clearPage();
    for (int band = 0; band < 10; ++band)
      host.fillRect(0, int16_t(band * 12), 319, int16_t(band * 12 + 11), uint16_t(104 + band));
    host.fillRect(0, 120, 319, 199, 2);
    for (int x = -320; x < 640; x += 40) host.drawLine(160, 120, int16_t(x), 199, 10);
    host.setLineClip(0, 0, 319, 199);

    // The data the frames use, placed once in far memory.
    const vga13::FarPointer ball = host.place(ballRecord());
    const vga13::FarPointer font = host.place(std::span(vga13::scene::kFontVga8x8));
    std::vector<uint8_t> palette(host.dac().state().begin(), host.dac().state().end());
    const vga13::FarPointer pal = host.place(palette);
    std::vector<uint8_t> warm(256);
    for (int c = 0; c < 256; ++c) warm[c] = uint8_t(c >= 16 && c < 32 ? 40 + (c - 16) / 2 : c);  // greys to hues
    const vga13::FarPointer warmTable = host.place(warm);
    // The shade table: each colour's nearest match at 140/256 of its
    // brightness. SetRemapTable copies a table into the driver's RemapTable,
    // so the two tables are kept here and set before each use.
    const vga13::FarPointer remap = host.buildShadeTable(pal, {}, 0, 140);
    std::vector<uint8_t> shade(256);
    for (unsigned c = 0; c < 256; ++c) shade[c] = host.mem().rd8(remap.seg, uint16_t(remap.off + c));
    const vga13::FarPointer shadeTable = host.place(shade);
    host.setFont(font);
    host.setSpriteClip(0, 40, 0, 200);

    std::vector<Ball> balls;
    balls.reserve(12);
    for (int i = 0; i < 12; ++i) balls.push_back({(i * 53) % 280, (i * 37) % 160, 1 + i % 3, 1 + (i + 1) % 2});

    const vga13::FrameFormat format{vga13::PixelFormat::Argb8888, opt.scale, true};
    const vga13::FrameSize size = vga13::frameSize(format);
    std::vector<uint8_t> pixels(size.bytes);

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    if (!opt.headless) {
      if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bounce: no window: %s\n", SDL_GetError());
        return 69;
      }
      window = SDL_CreateWindow("vga13 bounce", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(size.width),
                                int(size.height), 0);
      renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
      if (!renderer && window) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
      texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             int(size.width), int(size.height))
                         : nullptr;
      if (!texture) {
        std::fprintf(stderr, "bounce: no window: %s\n", SDL_GetError());
        SDL_Quit();
        return 69;
      }
    }

    using Clock = std::chrono::steady_clock;
    Clock::duration drawing{};
    long frame = 0;
    for (bool running = true; running && (opt.frames < 0 || frame < opt.frames); ++frame) {
      const auto start = Clock::now();
      host.copyPage(kBackground, kBack);
      host.setCurrentPage(kBack);
      for (size_t i = 0; i < balls.size(); ++i) {
        Ball& b = balls[i];
        b.x += b.dx;
        b.y += b.dy;
        if (b.x < -8 || b.x > 296) b.dx = -b.dx;
        if (b.y < -8 || b.y > 176) b.dy = -b.dy;
        if (i % 3 == 0) {  // a shadow first, then the ball
          host.setRemapTable(shadeTable);
          host.setShadowMode(1);
          host.setRemapPasses(1);
          host.drawSprite(kBack, ball, int16_t(b.x + 6), int16_t(b.y + 6));
          host.setShadowMode(0);
          host.setRemapPasses(0);
        }
        if (i % 3 == 1) {
          host.setRemapTable(warmTable);
          host.setRemapPasses(1);
          host.drawSprite(kBack, ball, int16_t(b.x), int16_t(b.y));
          host.setRemapPasses(0);
        } else {
          host.drawSprite(kBack, ball, int16_t(b.x), int16_t(b.y));
        }
      }
      const std::string counter = "frame " + std::to_string(frame);
      const vga13::FarPointer text = host.placeString(counter);
      host.drawText(text, 4, 4, 15, 0);
      host.release(text);
      host.frame(kBack, pixels, format);
      drawing += Clock::now() - start;

      if (!opt.headless) {
        SDL_UpdateTexture(texture, nullptr, pixels.data(), int(size.pitch));
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        for (SDL_Event e; SDL_PollEvent(&e);) {
          if (e.type == SDL_QUIT) running = false;
          if (e.type == SDL_KEYDOWN && (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_q)) running = false;
        }
      }
    }
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    if (!opt.headless) SDL_Quit();
    const double mean = frame ? std::chrono::duration<double, std::micro>(drawing).count() / double(frame) : 0;
    std::printf("bounce: %ld frames on %s, mean frame time %.1f us (drawing and conversion, %ux%u pixels)\n", frame,
                vga13::cpuKindName(opt.cpu), mean, size.width, size.height);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bounce: %s\n", e.what());
    return 1;
  }
}
