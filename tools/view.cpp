// vga13 view: a window showing a page of a script's run as the DAC shows it,
// run again whenever the script changes on disk.
//
// Two threads. The window's thread opens the window at once, answers keys
// and the window's events, watches the script file and draws; a worker
// thread runs the script, each run on a fresh Host that only the worker
// touches. A finished run hands the window copies of its pages and DAC (a
// Picture) under the worker's mutex, so the window only ever shows a run
// that ended, never one half-drawn. A change to the script abandons the run
// in progress between two lines and starts a new one; quitting abandons it
// the same way, and a worker stuck inside one long line is left behind.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <png.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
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
using Clock = std::chrono::steady_clock;

struct ViewArgs {
  HostOptions host;
  std::string script;
  unsigned scale = 2;
  bool aspect = false;
  int page = -1;        // -1: the script's current page
  unsigned frames = 0;  // 0: until closed (--frames takes 1 and up)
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

// What a finished run leaves to show: its PageTable, a copy of each page
// it names, the DAC, and the current page.
struct Picture {
  std::array<uint16_t, 32> words{};
  std::map<uint16_t, std::vector<uint8_t>> pages;  // by segment
  std::array<uint8_t, 768> dac{};
  unsigned current = 0;
  Isa isa = kBestIsa;  // the host's level, for the frame conversion

  bool has(unsigned n) const { return words[n & 31] != 0; }
  // The 64,000 bytes of page n, which has().
  std::span<const uint8_t> page(unsigned n) const { return pages.at(words[n & 31]); }
};

Picture pictureOf(Host& host) {
  Picture p;
  for (unsigned n = 0; n < 32; ++n) {
    p.words[n] = host.page(n);
    if (p.words[n] && !p.pages.count(p.words[n])) {
      const std::span<const uint8_t> bytes = host.pageBytes(n);
      p.pages.emplace(p.words[n], std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
  }
  p.dac = host.dac().state();
  p.current = host.currentPage() & 31;
  p.isa = host.isa();
  return p;
}

// How a run ended: drawn (a picture) or failed (a message).
struct RunOutcome {
  unsigned run = 0;  // the request it answers
  std::shared_ptr<const Picture> picture;
  std::string error;
  double seconds = 0;
};

// Thrown between two lines of a run that is no longer wanted. Not an
// std::exception, so nothing on the way takes it for a script error.
struct Abandoned {};

// Runs the script on a thread of its own. The window's thread asks for a
// run (request) and collects outcomes (collect); the two meet only under
// the mutex, and what passes is the script's text and host in, a copied
// Picture out. The state is shared with the thread, so that a thread left
// behind at quit (see stop) never touches freed memory.
class ScriptWorker {
 public:
  // Starts the thread on run 1 with a host and script text already
  // prepared (the first run's failures to start end the command).
  ScriptWorker(const ViewArgs& args, std::unique_ptr<Host> host, std::string text) : state_(std::make_shared<State>()) {
    state_->options = args.host;
    state_->script = args.script;
    state_->firstHost = std::move(host);
    state_->firstText = std::move(text);
    state_->requested = 1;
    thread_ = std::thread([s = state_] { work(*s); });
  }
  ~ScriptWorker() { stop(std::chrono::milliseconds(100)); }
  ScriptWorker(const ScriptWorker&) = delete;
  ScriptWorker& operator=(const ScriptWorker&) = delete;

  // Asks for a new run of the file as it is now; a run in progress is
  // abandoned at its next line. Answers the new run's number.
  unsigned request() {
    std::lock_guard lock(state_->mutex);
    const unsigned run = ++state_->requested;
    state_->wake.notify_all();
    return run;
  }

  // The outcome of the latest run asked for, once it has ended.
  std::optional<RunOutcome> collect() {
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->done, std::nullopt);
  }

  // Asks the thread to end and waits for it up to `wait`. Answers whether
  // it ended (and was joined); otherwise it is left running inside one
  // long line, on its own host and its own share of the state.
  bool stop(std::chrono::milliseconds wait) {
    if (!thread_.joinable()) return true;
    std::unique_lock lock(state_->mutex);
    state_->quit = true;
    state_->wake.notify_all();
    const bool ended = state_->wake.wait_for(lock, wait, [&] { return state_->exited; });
    lock.unlock();
    if (ended) thread_.join();
    else thread_.detach();
    return ended;
  }

 private:
  struct State {
    HostOptions options;
    fs::path script;
    std::unique_ptr<Host> firstHost;
    std::string firstText;
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<unsigned> requested{0};
    std::atomic<bool> quit{false};
    bool exited = false;
    std::optional<RunOutcome> done;
  };

  static void work(State& s) {
    unsigned ran = 0;
    for (;;) {
      std::unique_lock lock(s.mutex);
      s.wake.wait(lock, [&] { return s.quit || s.requested != ran; });
      if (s.quit) {
        s.exited = true;  // under the lock, as stop() reads it
        s.wake.notify_all();
        return;
      }
      const unsigned run = s.requested;
      std::unique_ptr<Host> host = std::move(s.firstHost);
      std::string text = std::exchange(s.firstText, {});
      lock.unlock();
      std::optional<RunOutcome> outcome = runOnce(s, run, std::move(host), std::move(text));
      lock.lock();
      ran = run;
      if (outcome && s.requested == run) s.done = std::move(outcome);
    }
  }

  // One run; nothing when it was abandoned.
  static std::optional<RunOutcome> runOnce(State& s, unsigned run, std::unique_ptr<Host> host, std::string text) {
    const Clock::time_point start = Clock::now();
    RunOutcome o;
    o.run = run;
    try {
      if (!host) {
        const std::vector<uint8_t> bytes = readInput(s.script, InputKind::Script);
        text.assign(bytes.begin(), bytes.end());
        host = std::make_unique<Host>(s.options);
      }
      std::istringstream in(text);
      std::ostream discard(nullptr);  // the calls' results are not shown
      ScriptRunner(*host, discard, s.script.parent_path()).run(in, s.script.string(), [&](unsigned) {
        if (s.quit || s.requested != run) throw Abandoned{};
      });
      o.picture = std::make_shared<const Picture>(pictureOf(*host));
    } catch (const Abandoned&) {
      return std::nullopt;
    } catch (const std::bad_alloc&) {
      o.error = "out of memory";
    } catch (const std::exception& e) {
      o.error = e.what();
    }
    o.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return o;
  }

  std::shared_ptr<State> state_;
  std::thread thread_;
};

[[noreturn]] void noWindow(const std::string& what) {
  throw Unavailable("cannot open a window: " + what + " (SDL: " + SDL_GetError() + ")");
}

// An RGB PNG of the pixels, in memory.
std::vector<uint8_t> rgbPng(unsigned width, unsigned height, std::span<const uint8_t> rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_get_memory_size(image, size, 0, rgb.data(), 0, nullptr))
    throw PngError(std::string("cannot make a PNG (") + image.message + ")");
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr))
    throw PngError(std::string("cannot make a PNG (") + image.message + ")");
  bytes.resize(size);
  return bytes;
}

std::string duration(double seconds) {
  char buf[32];
  if (seconds < 1) std::snprintf(buf, sizeof buf, "%.0f ms", seconds * 1000);
  else std::snprintf(buf, sizeof buf, "%.1f s", seconds);
  return buf;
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
  ~Viewer() { close(); }

  // Reads the script and makes the first run's host before any window
  // opens: a script or driver file that cannot be used at all ends the
  // command as `run` would. The run itself goes to the worker.
  void start() {
    stamp_ = stampOf(args_.script);
    const std::vector<uint8_t> bytes = readInput(args_.script, InputKind::Script);
    auto host = std::make_unique<Host>(args_.host);
    worker_ = std::make_unique<ScriptWorker>(args_, std::move(host), std::string(bytes.begin(), bytes.end()));
    requested_ = 1;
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
    // one is taken only when asked for by name (an empty SDL_VIDEODRIVER
    // asks for none).
    const std::string driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((!asked || !*asked) && (driver == "offscreen" || driver == "dummy"))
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
      // Xlib then ends the process (BadWindow in X_SendEvent). The sleep
      // also bounds how long a key waits: 10 ms.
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
      if (std::optional<RunOutcome> o = worker_->collect(); o && o->run == requested_) {
        adopt(*o);
        dirty = true;
      }
      if (!any && !dirty) SDL_Delay(10);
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
            requested_ = worker_->request();
            retitle();
          } else {
            pending_ = now;
          }
        }
      }
      if (dirty) {
        draw();
        dirty = false;
        // Only a picture of a run that ended counts (and is written by
        // --screenshot): the window drawn while the script runs does not.
        if (!running()) {
          if (!args_.screenshot.empty()) screenshot();
          if (args_.frames && ++framesShown_ >= args_.frames) return;
        }
      }
    }
  }

  // Closes the window, then asks the worker to stop. A worker still inside
  // one long line a tenth of a second later is left behind: answers false.
  bool close() {
    texture_.reset();
    renderer_.reset();
    window_.reset();
    if (sdl_) SDL_Quit(), sdl_ = false;
    return !worker_ || worker_->stop(std::chrono::milliseconds(100));
  }

 private:
  static constexpr Uint64 kPollMs = 100;
  enum class Outcome { None, Redraw, Quit };

  FrameFormat format() const { return {PixelFormat::Argb8888, args_.scale, aspect_}; }

  bool running() const { return requested_ != answered_; }

  void adopt(const RunOutcome& o) {
    answered_ = o.run;
    seconds_ = o.seconds;
    if (o.picture) {
      picture_ = o.picture;
      error_.clear();
      if (!chosen_) shownPage_ = picture_->current;
    } else {
      error_ = o.error;
      std::cout.flush();
      std::cerr << "vga13: " << error_ << std::endl;
    }
    retitle();
  }

  bool pageExists(unsigned n) const { return picture_ && picture_->has(n); }

  // "vga13 view: SCRIPT, page N, x2 - drawn in 12 ms", "... - running...",
  // or the last run's error. In ASCII: Xlib's conversion of a title beyond
  // ASCII keeps locale tables that nothing frees, which leak checkers report.
  std::string title() const {
    if (!error_.empty() && !running()) return "vga13 view: " + error_;
    std::string t = "vga13 view: " + args_.script + ", page " + std::to_string(shownPage_);
    if (!picture_) t += " (no picture yet)";
    else if (!pageExists(shownPage_)) t += " (PageTable word is 0: no such page)";
    t += ", x" + std::to_string(args_.scale);
    if (aspect_) t += ", 4:3";
    if (running()) t += " - running...";
    else t += " - drawn in " + duration(seconds_);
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
      writePagePng(name, picture_->page(shownPage_), picture_->dac);
      std::cout << "wrote " << name << std::endl;
    } catch (const std::exception& e) {
      error_ = e.what();
      std::cout.flush();
      std::cerr << "vga13: " << error_ << std::endl;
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
      f.isa = picture_->isa;
      renderFrame(picture_->page(shownPage_), picture_->dac, out, f);
    } else {
      const uint32_t black = 0xFF000000u;
      for (unsigned y = 0; y < s.height; ++y)
        for (unsigned x = 0; x < s.width; ++x) std::memcpy(out.data() + size_t(pitch) * y + 4 * x, &black, 4);
    }
    SDL_UnlockTexture(texture_.get());
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    shown_ = SDL_Rect{0, 0, int(s.width), int(s.height)};
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &shown_);
    // Read back before presenting: after SDL_RenderPresent the back
    // buffer's contents are undefined.
    if (!args_.screenshot.empty()) readBack();
    SDL_RenderPresent(renderer_.get());
  }

  void readBack() {
    rgb_.resize(size_t(shown_.w) * shown_.h * 3);
    if (SDL_RenderReadPixels(renderer_.get(), &shown_, SDL_PIXELFORMAT_RGB24, rgb_.data(), shown_.w * 3) != 0)
      throw std::runtime_error(std::string("cannot read the window's pixels back (SDL: ") + SDL_GetError() + ")");
  }

  // The window's pixels as the renderer held them at the last draw, as an
  // RGB PNG, under the rule of every output (tools/files.h): whole or not
  // at all, never in place of a folder, device or FIFO.
  void screenshot() {
    writeFile(args_.screenshot, rgbPng(unsigned(shown_.w), unsigned(shown_.h), rgb_));
    std::cout << "wrote " << args_.screenshot << std::endl;
  }

  const ViewArgs& args_;
  bool aspect_;
  unsigned shownPage_ = 0;
  bool chosen_ = false;  // the page was chosen (--page or a key), not taken from the script
  std::unique_ptr<ScriptWorker> worker_;
  unsigned requested_ = 0;                  // the latest run asked for
  unsigned answered_ = 0;                   // the latest run whose outcome was adopted
  std::shared_ptr<const Picture> picture_;  // the last run that succeeded
  std::string error_;                       // why the last run failed
  double seconds_ = 0;                      // how long the last run took
  FileStamp stamp_;
  FileStamp pending_;  // a change seen at the last poll, not yet run
  unsigned framesShown_ = 0;
  bool sdl_ = false;
  std::unique_ptr<SDL_Window, SdlDeleter> window_;
  std::unique_ptr<SDL_Renderer, SdlDeleter> renderer_;
  std::unique_ptr<SDL_Texture, SdlDeleter> texture_;
  unsigned textureWidth_ = 0, textureHeight_ = 0;
  SDL_Rect shown_{};
  std::vector<uint8_t> rgb_;  // the last draw read back, for --screenshot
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
  cmd->add_option("--frames", a->frames,
                  "quit after showing N pictures of finished runs (1 and up; without it: until closed)")
      ->check(CLI::Range(1u, std::numeric_limits<unsigned>::max()))
      ->type_name("N");
  cmd->add_option("--screenshot", a->screenshot,
                  "after each picture of a finished run, write the window's pixels to FILE as an RGB PNG")
      ->type_name("FILE");
  cmd->add_option("SCRIPT", a->script, "the script")->required();
  cmd->footer(
      "Keys: PageUp/PageDown or 0-9 show another page, A toggles 4:3, S writes the shown page as a PNG "
      "in the current folder, Q or Escape quits. The title says whether the script is running, drawn or "
      "failed. The script is one for vga13 run: vga13 run --help lists its commands.");
  cmd->callback([a] {
    checkHostOptions(a->host);
    requireInput(a->script);
    if (!a->screenshot.empty()) {
      std::vector<NamedFile> inputs{{"the script", a->script}};
      if (!a->host.driverFile.empty()) inputs.push_back({"--driver", a->host.driverFile});
      requireDistinct(inputs, {{"--screenshot", a->screenshot}});
      checkOutput(a->screenshot);  // a target that cannot be written is refused before the run
    }
    Viewer viewer(*a);
    viewer.start();
    viewer.open();
    viewer.loop();
    if (!viewer.close()) {
      // The worker is inside one long line of the script: the process ends
      // without it rather than keep the closed window's user waiting.
      std::cout.flush();
      std::cerr.flush();
      std::fflush(nullptr);
      std::_Exit(0);
    }
  });
}

}  // namespace vga13::cli
