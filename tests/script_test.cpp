// Scripts of driver calls: what each command does, the line a call prints,
// how numbers and addresses are read, and how a bad line stops the run.
#include "tools/script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/fixture.h"
#include "tests/temp_dir.h"
#include "tools/png.h"

namespace vga13 {
namespace {

// A host and a temporary directory to run scripts in.
class ScriptHarness {
 protected:
  explicit ScriptHarness(CpuKind cpu, CpuModel model = CpuModel::I386)
      : host(HostOptions{.cpu = cpu, .strict = true, .model = model}) {}

  // Writes the script into the temporary directory and runs it; returns
  // what it printed.
  std::string run(const std::string& script) {
    std::ostringstream out;
    runScriptFile(host, dir.write("test.vs", script), out);
    return out.str();
  }
  // Runs a script that must fail; returns the error.
  ScriptError fail(const std::string& script) {
    try {
      run(script);
    } catch (const ScriptError& e) {
      return e;
    }
    ADD_FAILURE() << "script ran to the end:\n" << script;
    return ScriptError("", 0, "");
  }
  std::vector<uint8_t> bytes(uint16_t seg, uint16_t off, size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = host.mem().rd8(seg, uint16_t(off + i));
    return v;
  }

  Host host;
  test::TempDir dir;
};

// The script language itself, on the native CPU.
class ScriptTest : public ::testing::Test, public ScriptHarness {
 protected:
  ScriptTest() : ScriptHarness(CpuKind::Native) {}
};

// Scripts whose calls reach the driver, on every CPU.
class ScriptCallTest : public ::testing::TestWithParam<test::CpuVariant>, public ScriptHarness {
 protected:
  ScriptCallTest() : ScriptHarness(GetParam().cpu, GetParam().model) {}
};
VGA13_ALL_CPUS(ScriptCallTest);

using Bytes = std::vector<uint8_t>;

TEST_F(ScriptTest, HostDataCommandsSetPageTableCurrentPageAndFont) {
  run("page 9 0x3456\n"
      "page 31 4660\n"
      "current 5\n"
      "font 0xB000:0x0010\n");
  EXPECT_EQ(host.page(9), 0x3456);
  EXPECT_EQ(host.page(31), 4660);
  EXPECT_EQ(host.currentPage(), 5);
  EXPECT_EQ(host.font(), (FarPointer{0x0010, 0xB000}));
}

TEST_F(ScriptTest, MemoryCommandsWriteWhereTheAddressSays) {
  dir.write("data.bin", Bytes{9, 8, 7, 6, 5});
  run("fill 0xA000:0x0100 6 0xEE\n"
      "poke 0xA000:0x0101 1 0x7f 255 -1 -128\n"
      "pokew 0xA000:0x0200 0x1234 -2 65535\n"
      "load 0xA001:0x0300 data.bin\n");  // 0xA001:0x0300 is 0xA000:0x0310
  EXPECT_EQ(bytes(0xA000, 0x0100, 8), (Bytes{0xEE, 1, 0x7F, 0xFF, 0xFF, 0x80, 0, 0}));
  EXPECT_EQ(bytes(0xA000, 0x0200, 7), (Bytes{0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0}));
  EXPECT_EQ(bytes(0xA000, 0x0310, 6), (Bytes{9, 8, 7, 6, 5, 0}));
}

TEST_F(ScriptTest, OutputCommandsWriteFilesBesideTheScript) {
  host.dac().out(0x3C8, 2);
  for (uint8_t v : {63, 32, 0}) host.dac().out(0x3C9, v);
  run("poke 0xA000:0 1 2 3 4\n"
      "dump 0xA000:1 3 dump.bin\n"
      "dump 0xA000:0 0 empty.bin\n"
      "current 2\n"
      "call FillRect 10 20 12 21 7\n"
      "png 2 page.png\n"
      "dac palette.bin\n");
  EXPECT_EQ(dir.read("dump.bin"), (Bytes{2, 3, 4}));
  EXPECT_EQ(dir.read("empty.bin"), Bytes{});

  IndexedImage img = readIndexedPng((dir / "page.png").string());
  std::span<const uint8_t> page = host.pageBytes(2);
  EXPECT_EQ(img.pixels, Bytes(page.begin(), page.end()));
  EXPECT_EQ(img.pixels[320 * 21 + 12], 7);
  EXPECT_EQ(std::count(img.pixels.begin(), img.pixels.end(), 7), 6);
  ASSERT_EQ(img.palette.size(), 768u);
  EXPECT_EQ(img.palette[6], 255);
  EXPECT_EQ(img.palette[7], 130);

  const auto& dac = host.dac().state();
  EXPECT_EQ(dir.read("palette.bin"), Bytes(dac.begin(), dac.end()));
  EXPECT_EQ(dac[6], 63);
}

TEST_F(ScriptTest, CallLineShowsTheRegistersAfterTheCall) {
  // A no-op leaves every register as the call began.
  host.callRegs().ax = 0xBEEF;
  host.callRegs().dx = 0x00ab;
  host.callRegs().flags |= kFlagCarry;
  EXPECT_EQ(run("call NoOp19\n"), "NoOp19 AX=BEEF DX=00AB CF=1\n");
}

TEST_P(ScriptCallTest, EachCallPrintsOneLine) {
  host.callRegs().dx = 0x1234;
  std::string out =
      run("poke 0x2000:0x0141 0x5A\n"  // page 0, pixel (1, 1)
          "current 0\n"
          "call GetPixel 1 1\n"
          "call ZeroQuery\n"
          "call GetPixel 0 0\n");
  EXPECT_EQ(out,
            "GetPixel AX=005A DX=1234 CF=0\n"
            "ZeroQuery AX=0000 DX=0000 CF=0\n"
            "GetPixel AX=0000 DX=1234 CF=0\n");
}

// Reads back the argument words the last call left on the stack, first
// argument first.
std::vector<uint16_t> stackedArgs(Host& h, size_t n) {
  std::vector<uint16_t> v;
  uint16_t sp = uint16_t(h.callRegs().sp - 2 * n);
  for (size_t k = 0; k < n; ++k) v.push_back(h.mem().rd16(h.callRegs().ss, uint16_t(sp + 2 * k)));
  return v;
}

TEST_P(ScriptCallTest, AnAddressArgumentPassesTwoWordsOffsetFirst) {
  run("call PutBlock 1 2 3 4 0xB000:0x0010\n");
  EXPECT_EQ(stackedArgs(host, 6), (std::vector<uint16_t>{1, 2, 3, 4, 0x0010, 0xB000}));
  run("call PutBlock 0xA:0xB -3 -1 0xCCCC:0xDDDD\n");
  EXPECT_EQ(stackedArgs(host, 6), (std::vector<uint16_t>{0xB, 0xA, 0xFFFD, 0xFFFF, 0xDDDD, 0xCCCC}));
}

TEST_P(ScriptCallTest, NegativeArgumentsReachTheDriverAsTwosComplement) {
  run("current 0\n"
      "call FillRect -10 -32768 2 1 9\n"  // clipped to (0, 0)..(2, 1)
      "call PutPixel -1 0 5\n"            // off the page: nothing
      "call PutPixel 319 -1 5\n");
  std::span<const uint8_t> page = host.pageBytes(0);
  EXPECT_EQ(std::count(page.begin(), page.end(), 9), 6);
  EXPECT_EQ(page[320 + 2], 9);
  EXPECT_EQ(std::count(page.begin(), page.end(), 5), 0);
}

TEST_F(ScriptTest, NumbersInEveryForm) {
  const std::pair<const char*, uint16_t> good[] = {
      {"0", 0},  {"65535", 0xFFFF}, {"00017", 17},      {"-1", 0xFFFF},   {"-32768", 0x8000},
      {"-0", 0}, {"0x0", 0},        {"0xffff", 0xFFFF}, {"0XAbC", 0xABC}, {"0x0001", 1},
  };
  for (const auto& [text, value] : good) {
    SCOPED_TRACE(text);
    run(std::string("pokew 0xA000:0 ") + text + "\n");
    EXPECT_EQ(host.mem().rd16(0xA000, 0), value);
  }
  const std::pair<const char*, const char*> bad[] = {
      {"65536", "does not fit in 16 bits"},
      {"0x10000", "does not fit in 16 bits"},
      {"-32769", "does not fit in 16 bits"},
      {"99999999999", "does not fit in 16 bits"},
      {"12a", "bad number '12a'"},
      {"0x", "bad number '0x'"},
      {"-", "bad number '-'"},
      {"+1", "bad number '+1'"},
      {"1.5", "bad number '1.5'"},
      {"0xG1", "bad number '0xG1'"},
      {"--1", "bad number '--1'"},
      {"0b101", "bad number '0b101'"},
  };
  for (const auto& [text, message] : bad) {
    SCOPED_TRACE(text);
    ScriptError e = fail(std::string("pokew 0xA000:0 ") + text + "\n");
    EXPECT_EQ(e.line, 1u);
    EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
  }
}

TEST_F(ScriptTest, CommentsBlankLinesAndLineEndings) {
  std::string out =
      run("# a whole-line comment\n"
          "\n"
          "   \t  \n"
          "poke 0xA000:0 1 2 # trailing comment 3 4\n"
          "poke 0xA000:2 3#no space before it\r\n"
          "\tpoke   0xA000:3\t4   \r\n"
          "call ZeroQuery # comment after a call\n"
          "#call NoOp19\n"
          "poke 0xA000:4 5");  // no newline at the end
  EXPECT_EQ(bytes(0xA000, 0, 6), (Bytes{1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(out, "ZeroQuery AX=0000 DX=0000 CF=0\n");
}

// Every kind of bad line stops the run at that line, with the script's name
// and the line number in the message, after the lines before it took effect
// and before any line after it does.
TEST_F(ScriptTest, BadLinesStopTheRunNamingTheirLine) {
  dir.write("eighteen.bin", Bytes(18, 0x77));
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"frobnicate 1 2", "unknown command 'frobnicate'"},
      {"poke 0xA000:0 1 2 zz", "bad number 'zz'"},
      {"poke 0xA000:0 256", "out of range"},
      {"poke 0xA000:0 -129", "out of range"},
      {"poke 0xA000:0 0xFFFF", "out of range"},
      {"poke 0xA000:0 65535", "out of range"},
      {"fill 0xA000:0 4 300", "out of range"},
      {"page 1 0x10000", "does not fit in 16 bits"},
      {"page 32 0x3000", "page number 32 is not 0..31"},
      {"png 32 x.png", "page number 32 is not 0..31"},
      {"png 9 x.png", "PageTable word 9 is 0: no such page"},
      {"font 0xB000", "expected SEG:OFF"},
      {"poke 0xA000 1", "expected SEG:OFF"},
      {"font 0xB000:", "bad number ''"},
      {"font :0x10", "bad number ''"},
      {"font 1:2:3", "bad number '2:3'"},
      {"call FlyAway 1", "unknown entry 'FlyAway'"},
      {"call EntryQuery", "unknown entry 'EntryQuery' (the host calls it when it loads the driver)"},
      {"call RowOffsetTable", "unknown entry 'RowOffsetTable' (slot 53 is a table, not an entry)"},
      {"call PageTable", "unknown entry 'PageTable' (slot 1 is an import, not an entry)"},
      // The nearest names, by edits and ignoring case.
      {"call FillRectangle 0 0 1 1 2", "unknown entry 'FillRectangle' (did you mean FillRect?)"},
      {"call fillrect 0 0 1 1 2", "unknown entry 'fillrect' (did you mean FillRect?)"},
      {"call NoOp21", "unknown entry 'NoOp21' (did you mean NoOp20, NoOp24, NoOp25 or NoOp29?)"},
      {"call DrawSpirte 0 0 0 0 0", "(did you mean DrawSprite?)"},
      {"pkoe 0xA000:0 1", "unknown command 'pkoe' (did you mean poke?)"},
      {"Poke 0xA000:0 1", "unknown command 'Poke' (did you mean poke?)"},
      {"dmup 0xA000:0 4 out.bin", "unknown command 'dmup' (did you mean dump?)"},
      {"call FillRect 0 0 1 1", "FillRect takes 5 argument words, got 4"},
      {"call FillRect 0 0 1 1 2 3", "FillRect takes 5 argument words, got 6"},
      {"call FillRect 0 0 1 1 1:2", "FillRect takes 5 argument words, got 6"},
      {"call GetPixel 1 0xA000:0", "GetPixel takes 2 argument words, got 3"},
      {"call ZeroQuery 1", "ZeroQuery takes 0 argument words, got 1"},
      {"call", "wrong number of arguments"},
      {"page 1", "wrong number of arguments"},
      {"page 1 2 3", "wrong number of arguments"},
      {"current", "wrong number of arguments"},
      {"current 1 2", "wrong number of arguments"},
      {"font", "wrong number of arguments"},
      {"poke 0xA000:0", "wrong number of arguments"},
      {"pokew 0xA000:0", "wrong number of arguments"},
      {"fill 0xA000:0 4", "wrong number of arguments"},
      {"load 0xA000:0", "wrong number of arguments"},
      {"dump 0xA000:0 4", "wrong number of arguments"},
      {"png 0", "wrong number of arguments"},
      {"dac", "wrong number of arguments"},
      {"dac a.bin b.bin", "wrong number of arguments"},
      // 0xFFFF:0xFFEF is linear 0x10FFDF: 33 bytes below the end.
      {"fill 0xFFFF:0xFFEF 34 1", "leaves the address space"},
      {"dump 0xFFFF:0xFFEF 34 out.bin", "leaves the address space"},
      {"poke 0xFFFF:0xFFFF 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18", "leaves the address space"},
      {"pokew 0xFFFF:0xFFFE 1 2 3 4 5 6 7 8 9 10", "leaves the address space"},
      {"load 0xFFFF:0xFFFF eighteen.bin", "leaves the address space"},
      {"load 0xA000:0 absent.bin", "cannot read"},
      {"dump 0xA000:0 4 no/such/dir/out.bin", "cannot write"},
      {"png 0 no/such/dir/out.png", "cannot write"},
      {"dac no/such/dir/palette.bin", "cannot write"},
      // A device is refused, never written to or replaced.
      {"dump 0xA000:0 4 /dev/full", "cannot write '/dev/full' (it is a character device, not a regular file)"},
      {"dac /dev/full", "cannot write '/dev/full' (it is a character device, not a regular file)"},
      {"png 0 /dev/full", "cannot write '/dev/full' (it is a character device, not a regular file)"},
      {"load 0xA000:0 /proc/self/mem", "cannot read '/proc/self/mem' (Input/output error)"},
      {"dump 0xA000:0 4 test.vs", "test.vs' is both the script and the output of dump"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    host.mem().fill(linear(0xA000, 0), 16, 0);
    host.mem().fill(linear(0xD000, 0), 4, 0);
    const uint16_t page1 = host.page(1);
    const std::string script = std::string("# before\n") +
                               "poke 0xD000:0 0xA5\n"
                               "\n" +
                               c.line + "\n" + "poke 0xD000:1 0x5A\n";
    ScriptError e = fail(script);
    EXPECT_EQ(e.line, 4u);
    const std::string what = e.what();
    const std::string where = (dir / "test.vs").string() + ":4: ";
    EXPECT_EQ(what.rfind(where, 0), 0u) << what;
    EXPECT_NE(what.find(c.message), std::string::npos) << what;
    EXPECT_EQ(host.mem().rd8(0xD000, 0), 0xA5) << "the line before ran";
    EXPECT_EQ(host.mem().rd8(0xD000, 1), 0) << "the line after did not";
    EXPECT_EQ(bytes(0xA000, 0, 16), Bytes(16, 0)) << "the bad line wrote nothing";
    EXPECT_EQ(host.page(1), page1);
  }
}

TEST_F(ScriptTest, RangesUpToTheEndOfTheAddressSpaceAreAllowed) {
  dir.write("seventeen.bin", Bytes(17, 0x77));
  run("fill 0xFFFF:0xFFEF 33 1\n"
      "dump 0xFFFF:0xFFEF 33 top.bin\n"
      "pokew 0xFFFF:0xFFFF 1 2 3 4 5 6 7 8\n"
      "load 0xFFFF:0xFFFF seventeen.bin\n");
  EXPECT_EQ(dir.read("top.bin"), Bytes(33, 1));
  EXPECT_EQ(host.mem().data()[AddressSpace::size() - 1], 0x77);
}

// The nearest names are looked for only among names of about the word's
// length: a word of 16 MiB is refused at once, with no suggestion, instead of
// a distance table of its length times each name's.
TEST_F(ScriptTest, AHugeUnknownWordIsRefusedWithoutASuggestion) {
  const std::string huge(16 << 20, 'p');
  for (const std::string& line : {huge, "call " + huge}) {
    const std::string what = fail(line + "\n").what();
    EXPECT_EQ(what.substr(what.size() - 2), "p'") << what.substr(0, 80);
  }
}

TEST_F(ScriptTest, CallsBeforeABadLineHavePrintedTheirResults) {
  std::ostringstream out;
  const auto path = dir.write("test.vs", std::string("call ZeroQuery\ncall ZeroQuery 0\n"));
  EXPECT_THROW(runScriptFile(host, path, out), ScriptError);
  EXPECT_EQ(out.str(), "ZeroQuery AX=0000 DX=0000 CF=0\n");
}

TEST_F(ScriptTest, MissingScriptIsAnError) {
  std::ostringstream out;
  try {
    runScriptFile(host, dir / "absent.vs", out);
    ADD_FAILURE() << "nothing thrown";
  } catch (const ScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("absent.vs"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("cannot read"), std::string::npos) << e.what();
    EXPECT_EQ(e.status, 66);
  }
}

}  // namespace
}  // namespace vga13
