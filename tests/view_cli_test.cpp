// vga13 view without a display: SDL's dummy video driver gives a window
// that shows nothing, and --screenshot reads its pixels back, so what the
// window holds is checked exactly. tests/view_test.sh checks a real window.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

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
      {kDummy, "--scale 0 pic.v13", 64, "vga13 view: --scale: Value 0 not in range 1 to 16\n"},
      {kDummy, "--page 32 pic.v13", 64, "vga13 view: --page: Value 32 not in range 0 to 31\n"},
      {kDummy, "--driver missing.drv pic.v13", 66, "vga13: cannot read 'missing.drv'"},
      // No display: SDL cannot open a window.
      {"env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11", "pic.v13", 69,
       "vga13: cannot open a window: no video device (SDL: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome o = runView(dir, c.env, c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err.substr(0, std::string(c.says).size()), c.says) << o.err;
    EXPECT_EQ(o.out, "");
  }
}

}  // namespace
}  // namespace vga13
