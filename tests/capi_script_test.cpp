// vga13_run_script: a script's lines on a host through the C interface,
// with what they print, and a bad line's number and message.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "capi/vga13.h"
#include "tests/temp_dir.h"

namespace {

struct Host {
  Host() { EXPECT_EQ(vga13_create(nullptr, &h), VGA13_OK); }
  ~Host() { vga13_destroy(h); }
  uint16_t pixel(int16_t x, int16_t y) {
    uint16_t c = 0xFFFF;
    EXPECT_EQ(vga13_get_pixel(h, x, y, &c), VGA13_OK);
    return c;
  }
  vga13_host* h = nullptr;
};

vga13_status run(Host& host, const std::string& text, const char* folder, unsigned* line, const char** output) {
  return vga13_run_script(host.h, text.data(), text.size(), folder, line, output);
}

TEST(CapiScript, RunsTheLinesAndGivesWhatTheyPrint) {
  Host host;
  unsigned line = 99;
  const char* output = nullptr;
  // CR LF lines, a comment, and no newline after the last line.
  ASSERT_EQ(
      run(host, "call ClearPage\r\n# a comment\ncall FillRect 1 1 5 5 7\ncall GetPixel 3 3", nullptr, &line, &output),
      VGA13_OK);
  EXPECT_EQ(line, 0u);
  EXPECT_STREQ(output,
               "ClearPage AX=0000 DX=0000 CF=0\nFillRect AX=0000 DX=0000 CF=0\nGetPixel AX=0007 DX=0000 CF=0\n");
  EXPECT_EQ(host.pixel(1, 1), 7);
  EXPECT_EQ(host.pixel(6, 6), 0);
  // The out pointers may be NULL, and an empty script does nothing.
  EXPECT_EQ(vga13_run_script(host.h, nullptr, 0, nullptr, nullptr, nullptr), VGA13_OK);
  EXPECT_EQ(vga13_run_script(host.h, nullptr, 3, nullptr, nullptr, nullptr), VGA13_ERR_ARGUMENT);
  EXPECT_EQ(vga13_run_script(nullptr, "", 0, nullptr, nullptr, nullptr), VGA13_ERR_ARGUMENT);
}

TEST(CapiScript, ABadLineStopsTheScriptWithItsNumber) {
  Host host;
  struct Case {
    std::string script;
    unsigned line;
    const char* message;
  } cases[] = {
      {"call FillRect 0 0 9 9 4\n\ncall FillRct 1 2\ncall FillRect 0 0 9 9 5\n", 3,
       "script:3: unknown entry 'FillRct' (did you mean FillRect?)"},
      {"call FillRect 0 0 9 9 4\ncall FillRect 0 0 9 9\n", 2,
       "script:2: FillRect takes 5 argument words, got 4 (an address counts as two)"},
      {"call FillRect 0 0 9 9 4\nload 0xA000:0 missing.bin\n", 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    unsigned line = 0;
    const char* output = nullptr;
    ASSERT_EQ(run(host, "call ClearPage\n", nullptr, nullptr, nullptr), VGA13_OK);
    EXPECT_EQ(run(host, c.script, nullptr, &line, &output), VGA13_ERR_SCRIPT);
    EXPECT_EQ(line, c.line);
    if (c.message) EXPECT_STREQ(vga13_last_error(), c.message);
    EXPECT_NE(std::strstr(vga13_last_error(), ("script:" + std::to_string(c.line) + ": ").c_str()), nullptr);
    EXPECT_STREQ(output, "FillRect AX=0000 DX=0000 CF=0\n");  // the line before it ran
    EXPECT_EQ(host.pixel(0, 0), 4);
  }
}

TEST(CapiScript, FileNamesAreTakenFromTheFolder) {
  vga13::test::TempDir dir;
  std::ofstream(dir.path() / "block.bin", std::ios::binary) << "\x09\x09\x09\x09";
  Host host;
  ASSERT_EQ(run(host, "load 0xA000:0 block.bin\ncall PutBlock 0 0 4 1 0xA000:0\ndump 0xA000:0 2 out.bin\n",
                dir.path().c_str(), nullptr, nullptr),
            VGA13_OK);
  EXPECT_EQ(host.pixel(3, 0), 9);
  std::ifstream out(dir.path() / "out.bin", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), {}), "\x09\x09");
}

}  // namespace
