// vga13 view without a display: SDL's dummy video driver gives a window
// that shows nothing, and --screenshot reads its pixels back, so what the
// window holds is checked exactly. tests/view_test.sh checks a real window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/entry_table.h"
#include "host/host.h"
#include "tests/run_cli.h"
#include "tests/temp_dir.h"
#include "tools/png.h"
#include "tools/script.h"

namespace vga13 {
namespace {

using test::Outcome;

// Runs `ENV vga13 view ARGS` in the folder.
Outcome runView(const test::TempDir& dir, const std::string& env, const std::string& args) {
  return test::runCli(dir, "view " + args, env);
}

const char* kDummy = "SDL_VIDEODRIVER=dummy";

// The picture the window must hold: the script run in this process, its
// page through the DAC as RGBA, without the alpha.
std::vector<uint8_t> expectedRgb(const std::string& script, unsigned page, const FrameFormat& format) {
  Host host;
  std::ostringstream out;
  std::istringstream in(script);
  ScriptRunner(host, out, ".").run(in, "script");
  FrameFormat f = format;
  f.pixels = PixelFormat::Rgba;
  std::vector<uint8_t> rgba(frameSize(f).bytes), rgb;
  host.frame(page, rgba, f);
  for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
  return rgb;
}

const std::string kScript =
    "poke 0xA000:3 63 21 0  10 40 63\n"
    "call SetPalette 0xA000:0 1 2\n"
    "call FillRect 10 10 150 90 1\n"
    "call DrawLine 0 199 319 0 2\n"
    "fill 0x3000:0 32000 2\n"  // page 1: its top half
    "current 0\n";

TEST(View, TheWindowHoldsThePageAsTheDacShowsIt) {
  test::TempDir dir;
  dir.write("pic.v13", kScript);
  struct Case {
    const char* args;
    unsigned page;
    FrameFormat format;
  };
  const Case cases[] = {
      {"--scale 1", 0, {PixelFormat::Rgba, 1}},
      {"", 0, {PixelFormat::Rgba, 2}},  // scale 2 by default
      {"--scale 3 --aspect", 0, {PixelFormat::Rgba, 3, true}},
      {"--page 1 --aspect", 1, {PixelFormat::Rgba, 2, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome o = runView(dir, kDummy, std::string("--frames 1 --screenshot shot.png ") + c.args + " pic.v13");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "wrote shot.png\n");
    EXPECT_EQ(o.err, "");
    const RgbImage shot = readPngAsRgb((dir / "shot.png").string());
    const FrameSize size = frameSize(c.format);
    ASSERT_EQ(shot.width, size.width);
    ASSERT_EQ(shot.height, size.height);
    EXPECT_TRUE(shot.pixels == expectedRgb(kScript, c.page, c.format)) << "the window's pixels differ";
  }
}

// A script that fails before any picture: the error on stderr, a black
// window, and the viewer runs on.
TEST(View, AScriptErrorIsReportedAndTheWindowStaysOpen) {
  test::TempDir dir;
  dir.write("bad.v13", "call FillRect 0 0 319 199 4\ncall NoSuchEntry 1\n");
  const Outcome o = runView(dir, kDummy, "--frames 1 --screenshot shot.png --scale 1 bad.v13");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "vga13: bad.v13:2: unknown entry 'NoSuchEntry'\n");
  const RgbImage shot = readPngAsRgb((dir / "shot.png").string());
  ASSERT_EQ(shot.pixels.size(), 320u * 200 * 3);
  EXPECT_EQ(std::count(shot.pixels.begin(), shot.pixels.end(), 0), ptrdiff_t(shot.pixels.size()));
}

TEST(View, RefusesWhatItCannotShow) {
  test::TempDir dir;
  dir.write("pic.v13", kScript);
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    const char* env;
    const char* args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {kDummy, "missing.v13", 66, "vga13: cannot read 'missing.v13' (No such file or directory)\n"},
      {kDummy, "folder", 65, "vga13: 'folder': is a folder, not a script\n"},
      {kDummy, "--scale 0 pic.v13", 64, "vga13 view: --scale: value 0 not in range 1 to 16\n"},
      {kDummy, "--page 32 pic.v13", 64, "vga13 view: --page: value 32 not in range 0 to 31\n"},
      // Without --frames the viewer runs until closed; 0 is no count.
      {kDummy, "--frames 0 pic.v13", 64, "vga13 view: --frames: value 0 not in range 1 to 4294967295\n"},
      {kDummy, "--screenshot pic.v13 pic.v13", 64, "vga13 view: 'pic.v13' is both the script and --screenshot\n"},
      {kDummy, "--driver missing.drv pic.v13", 66, "vga13: cannot read 'missing.drv'"},
      // No display: SDL cannot open a window.
      {"env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11", "pic.v13", 69,
       "vga13: cannot open a window: no video device (SDL: "},
      // Set but empty names no driver: SDL's fallback that shows nothing
      // is no window.
      {"env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=", "--frames 1 pic.v13", 69,
       "vga13: cannot open a window: no display (SDL found only its '"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome o = runView(dir, c.env, c.args);
    EXPECT_EQ(o.status, c.status);
    // SDL's video back ends may print their own lines first.
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
}

// --screenshot replaces only a regular file, and that only when the PNG is
// written whole; a symbolic link stays and the file it names is replaced.
TEST(View, TheScreenshotIsWrittenAsEveryOutputIs) {
  test::TempDir dir;
  dir.write("pic.v13", kScript);
  dir.write("kept.png", "earlier");
  std::filesystem::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("kept.png", dir / "link.png");
  struct Case {
    const char* target;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"folder", 73, "vga13: cannot write 'folder' (it is a folder)\n"},
      {"fifo", 73, "vga13: cannot write 'fifo' (it is a FIFO, not a regular file)\n"},
      {"link.png", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const Outcome o = runView(dir, kDummy, std::string("--frames 1 --scale 1 --screenshot ") + c.target + " pic.v13");
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err, c.says);
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
  ASSERT_TRUE(std::filesystem::is_symlink(dir / "link.png"));
  const RgbImage shot = readPngAsRgb((dir / "kept.png").string());
  EXPECT_TRUE(shot.pixels == expectedRgb(kScript, 0, {PixelFormat::Rgba, 1}));
  EXPECT_EQ(std::filesystem::directory_iterator(dir / "folder"), std::filesystem::directory_iterator());
}

// `vga13 view ARGS` under the dummy driver, in the background, in the folder.
class Background {
 public:
  Background(const test::TempDir& dir, const std::string& args) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string command = "cd '" + dir.path().string() +
                                  "' && SDL_VIDEODRIVER=dummy exec '" VGA13_CLI "' view " + args +
                                  " >out.txt 2>err.txt";
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Background() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void signal(int sig) const { ::kill(pid_, sig); }
  // Waits up to `limit` for the process to end: its exit status, or -1
  // when it is still running or ended by a signal.
  int waitFor(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int raw = 0;
      if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      }
      if (std::chrono::steady_clock::now() >= until) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

// Waits up to `limit` for the condition.
template <typename F>
bool within(std::chrono::milliseconds limit, F condition) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The script runs on a thread of its own: a run that takes many seconds on
// the emulated CPU is abandoned when the script changes (the new picture
// comes long before the old run could have ended), the only pictures
// written are those of finished runs, and a request to close during a run
// (SIGTERM, which SDL turns into the quit a closed window sends) ends the
// viewer at once with status 0.
TEST(View, AChangeOrACloseAbandonsALongRun) {
  test::TempDir dir;
  std::string slow;  // about 10 s on the emulated CPU
  for (int i = 0; i < 4000; ++i) slow += "call FillRect 0 0 319 199 " + std::to_string(1 + i % 200) + "\n";
  const std::string first = "call FillRect 0 0 319 199 4\n", second = "call FillRect 0 0 319 199 9\n";
  const std::vector<uint8_t> firstShot = expectedRgb(first, 0, {PixelFormat::Rgba, 1});
  const std::vector<uint8_t> secondShot = expectedRgb(second, 0, {PixelFormat::Rgba, 1});
  // As an editor saves: a new file renamed over the script.
  auto save = [&](const std::string& text) {
    dir.write("edit.tmp", text);
    std::filesystem::rename(dir / "edit.tmp", dir / "view.v13");
  };
  auto shotIs = [&](const std::vector<uint8_t>& want) {
    try {
      return readPngAsRgb((dir / "shot.png").string()).pixels == want;
    } catch (const std::exception&) {
      return false;  // not there yet
    }
  };
  dir.write("view.v13", first);
  Background viewer(dir, "--cpu real16 --scale 1 --screenshot shot.png view.v13");
  ASSERT_TRUE(within(std::chrono::seconds(10), [&] { return shotIs(firstShot); })) << "the first run was not shown";

  save(slow);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the long run has begun
  save(second);
  EXPECT_TRUE(within(std::chrono::seconds(3), [&] { return shotIs(secondShot); }))
      << "the change did not abandon the long run";

  save(slow);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  viewer.signal(SIGTERM);
  EXPECT_EQ(viewer.waitFor(std::chrono::seconds(2)), 0) << "the viewer did not end during the run";
  EXPECT_TRUE(shotIs(secondShot)) << "a picture of an unfinished run was written";
  const std::vector<uint8_t> err = dir.read("err.txt");
  EXPECT_EQ(std::string(err.begin(), err.end()), "");
}

// A quit while the script is inside one line that runs for seconds (a call
// of code that loops until the emulated CPU's time limit stops it) ends
// the viewer at once: the worker is not waited for.
TEST(View, AQuitDoesNotWaitForALongLine) {
  HostOptions real16;
  real16.cpu = CpuKind::Real16;
  const FarPointer fillRect = Host(real16).driverSlot(findEntry("FillRect")->slot);
  test::TempDir dir;
  char poke[48];  // jmp $ at its first instruction
  std::snprintf(poke, sizeof poke, "poke 0x%04X:0x%04X 0xEB 0xFE\n", fillRect.seg, fillRect.off);
  dir.write("loop.v13", std::string(poke) + "call FillRect 0 0 1 1 1\n");
  Background viewer(dir, "--cpu real16 loop.v13");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  viewer.signal(SIGTERM);
  EXPECT_EQ(viewer.waitFor(std::chrono::seconds(2)), 0) << "the viewer waited for the line to end";
}

}  // namespace
}  // namespace vga13
