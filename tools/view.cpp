// vga13 view: a window showing a page of a script's run as the DAC shows it,
// run again whenever the script changes on disk.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/frame.h"
#include "tools/commands.h"
#include "tools/files.h"
#include "tools/png.h"
#include "tools/script.h"
#include "tools/status.h"

namespace vga13::cli {
namespace {

namespace fs = std::filesystem;

struct ViewArgs {
  HostOptions host;
  std::string script;
  unsigned scale = 2;
  bool aspect = false;
  int page = -1;  // -1: the script's current page
  unsigned frames = 0;
  std::string screenshot;
};

// The script file as found on disk; any change (an editor's rename puts a
// new file in its place) means run it again.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long mtimeSec = 0, mtimeNsec = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const fs::path& path) {
  struct stat st;
  FileStamp s;
  if (::stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = st.st_size;
  s.mtimeSec = st.st_mtim.tv_sec;
  s.mtimeNsec = st.st_mtim.tv_nsec;
  return s;
}

[[noreturn]] void noWindow(const std::string& what) {
  throw Unavailable("cannot open a window: " + what + " (SDL: " + SDL_GetError() + ")");
}

struct SdlDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};

class Viewer {
 public:
  explicit Viewer(const ViewArgs& args) : args_(args), aspect_(args.aspect) {
    if (args.page >= 0) shownPage_ = unsigned(args.page), chosen_ = true;
  }
  ~Viewer() {
    texture_.reset();
    renderer_.reset();
    window_.reset();
    if (sdl_) SDL_Quit();
  }

  // Runs the script once before any window opens: a driver file or script
  // that cannot be loaded at all ends the command as `run` would.
  void firstRun() {
    stamp_ = stampOf(args_.script);
    auto host = std::make_unique<Host>(args_.host);
    try {
      runOn(*host);
      adopt(std::move(host));
    } catch (const ScriptError& e) {
      if (e.line == 0) throw;
      failed(e.what());
    } catch (const std::exception& e) {
      failed(e.what());
    }
  }

  void open() {
    // The picture is drawn 1:1, so SDL's software renderer puts it in the
    // window as it is (XShm on X11), with no GPU or GL driver involved.
    // SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION in the environment
    // still choose otherwise.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) noWindow("no video device");
    sdl_ = true;
    // With no display SDL falls back on a driver that shows nothing; that
    // one is taken only when asked for by name.
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (!std::getenv("SDL_VIDEODRIVER") && (driver == "offscreen" || driver == "dummy"))
      throw Unavailable("cannot open a window: no display (SDL found only its '" + driver +
                        "' driver, which shows nothing; SDL_VIDEODRIVER=" + driver + " runs without a display)");
    const FrameSize s = frameSize(format());
    window_.reset(SDL_CreateWindow(title().c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, int(s.width),
                                   int(s.height), SDL_WINDOW_SHOWN));
    if (!window_) noWindow("no window");
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
    if (!renderer_) noWindow("no renderer");
  }

  // Shows pictures until a key or the window ends it (or --frames).
  void loop() {
    bool dirty = true;
    Uint64 nextPoll = SDL_GetTicks64() + kPollMs;
    for (;;) {
      // Polled, with a short sleep: SDL 2.26's waiting wakes itself with an
      // X event sent to a window that may already be gone at quit, and
      // Xlib then ends the process (BadWindow in X_SendEvent).
      SDL_Event e;
      bool any = false;
      while (SDL_PollEvent(&e)) {
        any = true;
        switch (handle(e)) {
          case Outcome::Quit: return;
          case Outcome::Redraw: dirty = true; break;
          case Outcome::None: break;
        }
      }
      if (!any) SDL_Delay(10);
      if (SDL_GetTicks64() >= nextPoll) {
        nextPoll = SDL_GetTicks64() + kPollMs;
        const FileStamp now = stampOf(args_.script);
        // A file missing for a moment (deleted, then written anew) is waited
        // for. A change is run once the file has stayed the same for one
        // poll, so that a save written in place (emptied, then written) is
        // read when it is done rather than half-way.
        if (now.exists && now != stamp_) {
          if (now == pending_) {
            stamp_ = now;
            rerun();
            dirty = true;
          } else {
            pending_ = now;
          }
        }
      }
      if (dirty) {
        draw();
        dirty = false;
        if (args_.frames && ++framesShown_ >= args_.frames) return;
      }
    }
  }

 private:
  static constexpr Uint64 kPollMs = 100;
  enum class Outcome { None, Redraw, Quit };

  FrameFormat format() const { return {PixelFormat::Argb8888, args_.scale, aspect_}; }

  void runOn(Host& host) {
    std::ostream discard(nullptr);  // the calls' results are not shown
    runScriptFile(host, args_.script, discard);
  }

  void rerun() {
    try {
      auto host = std::make_unique<Host>(args_.host);
      runOn(*host);
      adopt(std::move(host));
    } catch (const std::exception& e) {
      failed(e.what());
    }
    retitle();
  }

  void adopt(std::unique_ptr<Host> host) {
    host_ = std::move(host);
    error_.clear();
    if (!chosen_) shownPage_ = host_->currentPage() & 31;
  }

  void failed(const std::string& what) {
    error_ = what;
    std::cout.flush();
    std::cerr << "vga13: " << what << std::endl;
  }

  bool pageExists(unsigned n) const { return host_ && host_->page(n) != 0; }

  std::string title() const {
    if (!error_.empty()) return "vga13 view: " + error_;
    std::string t = "vga13 view: " + args_.script + ", page " + std::to_string(shownPage_);
    if (!host_) t += " (no picture yet)";
    else if (!pageExists(shownPage_)) t += " (PageTable word is 0: no such page)";
    t += ", x" + std::to_string(args_.scale);
    if (aspect_) t += ", 4:3";
    return t;
  }
  void retitle() {
    if (window_) SDL_SetWindowTitle(window_.get(), title().c_str());
  }

  void showPage(unsigned n) {
    shownPage_ = n;
    chosen_ = true;
    retitle();
  }

  // The next page up or down (step +1 or -1) that has a segment.
  void stepPage(int step) {
    for (int n = int(shownPage_) + step; n >= 0 && n < 32; n += step)
      if (pageExists(unsigned(n))) return showPage(unsigned(n));
  }

  void savePng() {
    if (!pageExists(shownPage_)) return;
    const std::string stem = fs::path(args_.script).stem().string() + "-page" + std::to_string(shownPage_);
    std::string name = stem + ".png";
    for (unsigned k = 2; fs::exists(name); ++k) name = stem + "-" + std::to_string(k) + ".png";
    try {
      writePagePng(name, host_->pageBytes(shownPage_), host_->dac().state());
      std::cout << "wrote " << name << std::endl;
    } catch (const std::exception& e) {
      failed(e.what());
      retitle();
    }
  }

  Outcome handle(const SDL_Event& e) {
    if (e.type == SDL_QUIT) return Outcome::Quit;
    if (e.type == SDL_WINDOWEVENT) {
      const auto w = e.window.event;
      return w == SDL_WINDOWEVENT_EXPOSED || w == SDL_WINDOWEVENT_SIZE_CHANGED || w == SDL_WINDOWEVENT_RESTORED
                 ? Outcome::Redraw
                 : Outcome::None;
    }
    if (e.type != SDL_KEYDOWN) return Outcome::None;
    const SDL_Keycode k = e.key.keysym.sym;
    if (k == SDLK_q || k == SDLK_ESCAPE) return Outcome::Quit;
    if (e.key.repeat && (k == SDLK_a || k == SDLK_s)) return Outcome::None;
    if (k == SDLK_a) {
      aspect_ = !aspect_;
      retitle();
    } else if (k == SDLK_s) {
      savePng();
      return Outcome::None;
    } else if (k == SDLK_PAGEDOWN) {
      stepPage(+1);
    } else if (k == SDLK_PAGEUP) {
      stepPage(-1);
    } else if (k >= SDLK_0 && k <= SDLK_9) {
      showPage(unsigned(k - SDLK_0));
    } else if (k >= SDLK_KP_1 && k <= SDLK_KP_9) {
      showPage(unsigned(k - SDLK_KP_1 + 1));
    } else if (k == SDLK_KP_0) {
      showPage(0);
    } else {
      return Outcome::None;
    }
    return Outcome::Redraw;
  }

  // Puts the shown page (black when there is none) in the window at 1:1,
  // resizing the window when the frame's size changed.
  void draw() {
    const FrameSize s = frameSize(format());
    if (!texture_ || s.width != textureWidth_ || s.height != textureHeight_) {
      texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                       int(s.width), int(s.height)));
      if (!texture_) noWindow("no texture");
      textureWidth_ = s.width;
      textureHeight_ = s.height;
      SDL_SetWindowSize(window_.get(), int(s.width), int(s.height));
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) != 0) noWindow("texture not writable");
    std::span<uint8_t> out(static_cast<uint8_t*>(pixels), size_t(pitch) * s.height);
    FrameFormat f = format();
    f.pitch = size_t(pitch);
    if (pageExists(shownPage_)) {
      host_->frame(shownPage_, out, f);
    } else {
      const uint32_t black = 0xFF000000u;
      for (unsigned y = 0; y < s.height; ++y)
        for (unsigned x = 0; x < s.width; ++x) std::memcpy(out.data() + size_t(pitch) * y + 4 * x, &black, 4);
    }
    SDL_UnlockTexture(texture_.get());
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    const SDL_Rect at{0, 0, int(s.width), int(s.height)};
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &at);
    if (!args_.screenshot.empty()) screenshot(at);
    SDL_RenderPresent(renderer_.get());
  }

  // The window's pixels as the renderer holds them, as an RGB PNG; written
  // beside the file and renamed over it, so a reader never sees half of one.
  void screenshot(const SDL_Rect& at) {
    std::vector<uint8_t> rgb(size_t(at.w) * at.h * 3);
    if (SDL_RenderReadPixels(renderer_.get(), &at, SDL_PIXELFORMAT_RGB24, rgb.data(), at.w * 3) != 0)
      throw std::runtime_error(std::string("cannot read the window's pixels back (SDL: ") + SDL_GetError() + ")");
    const std::string temp = args_.screenshot + ".part";
    writeRgbPng(temp, unsigned(at.w), unsigned(at.h), rgb);
    std::error_code ec;
    fs::rename(temp, args_.screenshot, ec);
    if (ec) {
      fs::remove(temp, ec);
      throw WriteError(cannotWrite(args_.screenshot, ec.message()), status::kCantCreate);
    }
    std::cout << "wrote " << args_.screenshot << std::endl;
  }

  const ViewArgs& args_;
  bool aspect_;
  unsigned shownPage_ = 0;
  bool chosen_ = false;         // the page was chosen (--page or a key), not taken from the script
  std::unique_ptr<Host> host_;  // the last run that succeeded
  std::string error_;           // why the last run failed
  FileStamp stamp_;
  FileStamp pending_;  // a change seen at the last poll, not yet run
  unsigned framesShown_ = 0;
  bool sdl_ = false;
  std::unique_ptr<SDL_Window, SdlDeleter> window_;
  std::unique_ptr<SDL_Renderer, SdlDeleter> renderer_;
  std::unique_ptr<SDL_Texture, SdlDeleter> texture_;
  unsigned textureWidth_ = 0, textureHeight_ = 0;
};

}  // namespace

void addViewCommand(CLI::App& app) {
  auto a = std::make_shared<ViewArgs>();
  CLI::App* cmd = app.add_subcommand(
      "view", "show a script's page in a window as the DAC shows it, running the script again when it changes");
  addHostOptions(*cmd, a->host);
  cmd->add_option("--scale", a->scale, "each page pixel as an NxN square (default 2)")
      ->check(CLI::Range(1u, kMaxFrameScale))
      ->type_name("N");
  cmd->add_flag("--aspect", a->aspect, "start with the 4:3 picture a CRT showed (200 rows as 240); A toggles it");
  cmd->add_option("--page", a->page, "show PageTable word N first (default: the script's current page)")
      ->check(CLI::Range(0, 31))
      ->type_name("N");
  cmd->add_option("--frames", a->frames, "quit after showing N pictures (0, the default: run until closed)")
      ->type_name("N");
  cmd->add_option("--screenshot", a->screenshot,
                  "after each picture shown, write the window's pixels to FILE as an RGB PNG")
      ->type_name("FILE");
  cmd->add_option("SCRIPT", a->script, "the script")->required();
  cmd->footer(
      "Keys: PageUp/PageDown or 0-9 show another page, A toggles 4:3, S writes the shown page as a PNG "
      "in the current folder, Q or Escape quits.");
  cmd->callback([a] {
    checkHostOptions(a->host);
    requireInput(a->script);
    Viewer viewer(*a);
    viewer.firstRun();
    viewer.open();
    viewer.loop();
  });
}

}  // namespace vga13::cli
