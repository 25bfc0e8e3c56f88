// The vga13 command itself: its exit statuses (those of sysexits.h), its
// help and usage errors, and commands whose output cannot be written or that
// are given a folder where a file belongs: each fails with a message naming
// the file and claims no success.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "host/entry_table.h"
#include "tests/run_cli.h"
#include "tests/temp_dir.h"
#include "tools/script.h"

namespace vga13 {
namespace {

using test::Outcome;
using test::runCli;

TEST(Cli, OutputThatCannotBeWrittenIsAnError) {
  test::TempDir dir;
  dir.write("font.bdf", std::string("STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 0\nSTARTCHAR A\nENCODING 65\nBBX 1 1 0 "
                                    "0\nBITMAP\n80\nENDCHAR\nENDFONT\n"));
  dir.write("calls.vs", std::string("call ZeroQuery\n"));
  dir.write("dump.vs", std::string("# to a full device\ndump 0:0 100 /dev/full\n"));
  dir.write("a.gpl", std::string("GIMP Palette\n1 2 3\n"));
  std::filesystem::create_directory(dir / "batch");
  std::filesystem::create_symlink("/dev/full", dir / "batch" / "DAC.BIN");
  struct Case {
    const char* args;
    int status;
    const char* says;
  };
  // A device is not a regular file: refused, never written to or replaced
  // (a real full disk is in files_test.cpp).
  const char* device = "(it is a character device, not a regular file)\n";
  const Case cases[] = {
      {"font font.bdf /dev/full", 73, device},
      {"write-driver /dev/full", 73, device},
      {"write-driver nodir/d.drv", 73, "vga13: cannot write 'nodir/d.drv' (No such file or directory)\n"},
      {"demo /dev/full", 73, device},
      {"demo nodir/a.png", 73, "vga13: cannot write 'nodir/a.png' (No such file or directory)\n"},
      {"demo --batch batch", 73,
       "vga13: cannot write 'batch/DAC.BIN' (it is a character device, not a regular file)\n"},
      {"run dump.vs", 73,
       "vga13: dump.vs:2: cannot write '/dev/full' (it is a character device, not a regular file)\n"},
      {"run calls.vs >/dev/full", 74, "vga13: cannot write the standard output (No space left on device)\n"},
      {"soak 1 >/dev/full", 74, "vga13: cannot write the standard output (No space left on device)\n"},
      {"palette convert a.gpl /dev/full --to vga", 73, device},
      {"palette show a.gpl nodir/s.png", 73, "vga13: cannot write 'nodir/s.png' (No such file or directory)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome o = runCli(dir, c.args);
    EXPECT_EQ(o.status, c.status);
    const std::string says = c.says == device ? "vga13: cannot write '/dev/full' " + std::string(device) : c.says;
    EXPECT_EQ(o.err.rfind(says, 0), 0u) << o.err;
    EXPECT_EQ(o.out.find("wrote"), std::string::npos) << o.out;
  }
  // The batch's files are replaced together: none when one cannot be.
  EXPECT_FALSE(std::filesystem::exists(dir / "batch" / "SCREEN.BIN"));
  // The same commands to a writable place succeed.
  for (const char* args : {"font font.bdf f.fnt", "write-driver d.drv", "run calls.vs", "palette show a.gpl s.png"}) {
    SCOPED_TRACE(args);
    Outcome o = runCli(dir, args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
  }
}

TEST(Cli, AFolderWhereAFileBelongsIsAnError) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "d");
  dir.write("calls.vs", std::string("call ZeroQuery\n"));
  dir.write("plain", std::string("a file"));
  struct Case {
    const char* args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"run d", 65, "vga13: 'd': is a folder, not a script\n"},
      {"run --driver d calls.vs", 65, "vga13: 'd': is a folder, not a driver file\n"},
      {"font d out.fnt", 65, "vga13: 'd': is a folder, not a font\n"},
      {"demo --batch plain", 73, "vga13: cannot make the folder 'plain' (Not a directory)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome o = runCli(dir, c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err, c.says);
    EXPECT_EQ(o.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out.fnt"));
}

TEST(Cli, HelpAndVersionGoToStandardOutput) {
  test::TempDir dir;
  for (const char* args :
       {"--help", "--version", "run --help", "entries --help", "demo --help", "soak --help", "font --help",
        "write-driver --help", "palette --help", "palette convert --help", "palette show --help"}) {
    SCOPED_TRACE(args);
    Outcome o = runCli(dir, args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_NE(o.out.find(std::string(args) == "--version" ? "vga13 " : "Usage: vga13"), std::string::npos) << o.out;
  }
}

// run --help ends with every script command and its usage; entries lists
// every entry with its slot, argument words, result and argument names, then
// the imports and the tables.
TEST(Cli, TheToolListsItsScriptCommandsAndEntries) {
  test::TempDir dir;
  const Outcome help = runCli(dir, "run --help");
  EXPECT_EQ(help.status, 0);
  for (const char* line : {"\n  call ENTRY ARG... ", "\n  page N SEG ", "\n  poke SEG:OFF B... ",
                           "\n  dump SEG:OFF COUNT FILE ", "\n  palette FILE ", "\n  dac FILE "})
    EXPECT_NE(help.out.find(line), std::string::npos) << line;
  for (std::string_view name : scriptCommandNames())
    EXPECT_NE(help.out.find("\n  " + std::string(name) + " "), std::string::npos) << name;

  const Outcome listed = runCli(dir, "entries");
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.err, "");
  // Runs of spaces read as one.
  std::string text;
  for (char c : listed.out)
    if (c != ' ' || (!text.empty() && text.back() != ' ' && text.back() != '\n')) text += c;
  for (const char* line :
       {"\n22 FillRect 5 none x1 y1 x2 y2 colour\n", "\n23 GetPixel 2 AX x y\n",
        "\n12 BuildShadeTable 6 DX:AX palette:far copy:far reference factor\n",
        "\n43 ShrinkPackedSprite 4 none (AX changed) src:far dst:far\n", "\n52 DrawText 6 none text:far x y fg bg\n",
        "\n14 ClearPage 0 none\n", " 0 FontRef 1 PageTable 2 CurrentPageRef 3 AllocBlock", " 53 RowOffsetTable\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  for (const EntryDesc& d : entryTable())
    EXPECT_NE(text.find("\n" + std::to_string(d.slot) + " " + std::string(d.name) + " "), std::string::npos) << d.name;
}

// The help says what each option offers and does, in the tool's own style.
TEST(Cli, HelpTextsOfferWhatTheCommandsTake) {
  test::TempDir dir;
  struct Case {
    const char* args;
    std::vector<std::string> says, saysNot;
  };
  const Case cases[] = {
      {"--help",
       {"  -h,--help                   print this help and exit\n", "  --version                   print the version"},
       {"Print", "Display"}},
      {"palette convert --help",
       {"--to FORMAT:{vga,rgb,jasc,gpl,act,png,riff}\n", "--from FORMAT:{vga,rgb,jasc,gpl,act,png,image,riff}\n",
        "print this help"},
       {"Print"}},
      {"sprite encode --help", {"an indexed image keeps its indices", "indexed ones with --map, are mapped"}, {}},
      {"font --help", {"the driver's font layout, which holds codes 0..127\n"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome o = runCli(dir, c.args);
    EXPECT_EQ(o.status, 0);
    for (const std::string& s : c.says) EXPECT_NE(o.out.find(s), std::string::npos) << s << "\n" << o.out;
    for (const std::string& s : c.saysNot) EXPECT_EQ(o.out.find(s), std::string::npos) << s << "\n" << o.out;
  }
}

TEST(Cli, ExitStatusSaysWhatWentWrong) {
  test::TempDir dir;
  dir.write("calls.vs", std::string("call ZeroQuery\n"));
  dir.write("bad.vs", std::string("call ZeroQuery\nfill 0:0 1\n"));
  dir.write("missing.vs", std::string("load 0:0 nothere.bin\n"));
  dir.write("bad.bdf", std::string("STARTFONT 2.1\n"));
  dir.write("bad.drv", std::string("MZ"));
  dir.write("a.gpl", std::string("GIMP Palette\n1 2 3\n"));
  dir.write("bad.pal", std::string("JASC-PAL\n0100\n1\n1 2 300\n"));
  struct Case {
    const char* args;
    int status;
    const char* says;  // the start of standard error
  };
  const Case cases[] = {
      // Usage errors: the message, then the command's usage.
      {"", 64, "vga13: a subcommand is required"},
      {"paint", 64, "vga13: unknown command 'paint'\n"},
      {"rnu calls.vs", 64, "vga13: unknown command 'rnu' (did you mean run?)\n"},
      {"entires", 64, "vga13: unknown command 'entires' (did you mean entries?)\n"},
      {"palette conert a.gpl o.gpl", 64, "vga13 palette: unknown command 'conert' (did you mean convert?)\n"},
      {"run", 64, "vga13 run: SCRIPT is required"},
      {"run calls.vs extra.vs", 64, "vga13 run: the following argument was not expected: extra.vs"},
      {"run --bogus calls.vs", 64, "vga13 run: the following argument was not expected: --bogus"},
      {"run --cpu z80 calls.vs", 64, "vga13 run: --cpu: z80 not in {native,real16,real16-8086}"},
      {"write-driver --cpu native d.drv", 64, "vga13 write-driver: the following arguments were not expected:"},
      {"soak x", 64, "vga13 soak: N: 'x' is not a number of operations (0..4294967295)"},
      {"soak ''", 64, "vga13 soak: N: '' is not a number of operations (0..4294967295)"},
      {"soak 10 --no-extensions --isa avx2", 64, "vga13 soak: --isa excludes --no-extensions"},
      {"soak 1 --seed 0x1FFFFFFFF", 64, "vga13 soak: --seed: '0x1FFFFFFFF' is not a 32-bit number"},
      {"soak 1 --native-only", 64, "vga13 soak: --native-only requires --compare"},
      {"soak 1 --extra-driver x.drv", 64, "vga13 soak: --extra-driver requires --compare"},
      {"soak 1 --compare --native-only --extra-driver x.drv", 64, "vga13 soak: --native-only excludes --extra-driver"},
      {"soak", 64, "vga13 soak: N is required"},
      {"soak 1 --seed", 64, "vga13 soak: --seed: 1 required S missing"},
      {"demo a.png --batch d", 64, "vga13 demo: --batch excludes OUT"},
      {"palette", 64, "vga13 palette: a subcommand is required"},
      {"palette frob", 64, "vga13 palette: unknown command 'frob'"},
      {"palette convert a.gpl o.x --to foo", 64,
       "vga13 palette convert: --to: foo not in {vga,rgb,jasc,gpl,act,png,riff}"},
      {"palette convert a.gpl o.x --from foo", 64,
       "vga13 palette convert: --from: foo not in {vga,rgb,jasc,gpl,act,png,image,riff}"},
      {"palette convert a.gpl o.x --to image", 64, "vga13 palette convert: image palettes can only be read"},
      {"palette convert a.gpl o.gif", 64,
       "vga13 palette convert: 'o.gif': vga13 does not write .gif images; name a format"},
      {"palette show a.gpl o.png --cell 1025", 64,
       "vga13 palette show: --cell: '1025' is not a side of 1..1024 pixels"},
      {"palette show a.gpl o.png --cell abc", 64, "vga13 palette show: --cell: 'abc' is not a side of 1..1024 pixels"},
      // Inputs that are missing, then inputs that are malformed.
      {"run nothere.vs", 66, "vga13: cannot read 'nothere.vs' (No such file or directory)\n"},
      {"run --driver nothere.drv calls.vs", 66, "vga13: cannot read 'nothere.drv' (No such file or directory)\n"},
      {"font nothere.bdf f.fnt", 66, "vga13: cannot read 'nothere.bdf' (No such file or directory)\n"},
      {"run missing.vs", 66, "vga13: missing.vs:1: cannot read '"},
      {"run bad.vs", 65, "vga13: bad.vs:2: wrong number of arguments; usage: fill SEG:OFF COUNT B\n"},
      {"font bad.bdf f.fnt", 65, "vga13: bad.bdf: "},
      {"run --driver bad.drv calls.vs", 65, "vga13: "},
      {"palette convert nothere.pal o.gpl", 66, "vga13: cannot read 'nothere.pal' (No such file or directory)\n"},
      {"palette show bad.pal o.png", 65, "vga13: 'bad.pal':4: colour value 300 is above 255\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome o = runCli(dir, c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err.rfind(c.says, 0), 0u) << o.err;
    if (c.status == 64) EXPECT_NE(o.err.find("Usage: vga13"), std::string::npos) << o.err;
  }
}

// font notes the glyphs it leaves out (codes past 127), and refuses a font
// that has none for codes 0..127.
TEST(Cli, FontSaysWhatItLeavesOut) {
  test::TempDir dir;
  auto bdf = [](std::initializer_list<int> codes) {
    std::string s = "STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 0\n";
    for (int c : codes) s += "STARTCHAR g\nENCODING " + std::to_string(c) + "\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n";
    return s + "ENDFONT\n";
  };
  dir.write("ascii.bdf", bdf({65, 66}));
  dir.write("one.bdf", bdf({65, 200}));
  dir.write("more.bdf", bdf({65, 128, 255, -1}));
  dir.write("none.bdf", bdf({128, 300}));
  struct Case {
    const char* args;
    int status;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"font ascii.bdf f.fnt", 0, "wrote f.fnt: width 1, height 1, 2 of 128 codes from the font, 262 bytes\n", ""},
      {"font one.bdf f.fnt", 0, "wrote f.fnt: width 1, height 1, 1 of 128 codes from the font, 262 bytes\n",
       "vga13: 1 of the font's 2 glyphs has no code in 0..127 and is left out: a driver font holds codes 0..127 "
       "only\n"},
      {"font more.bdf f.fnt", 0, "wrote f.fnt: width 1, height 1, 1 of 128 codes from the font, 262 bytes\n",
       "vga13: 3 of the font's 4 glyphs have no code in 0..127 and are left out: a driver font holds codes 0..127 "
       "only\n"},
      {"font none.bdf n.fnt", 65, "",
       "vga13: none.bdf: no glyph for a code in 0..127 (2 glyphs, all with other codes)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome o = runCli(dir, c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "n.fnt"));
}

// --cpu picks the emulated CPU's model: a driver file whose EntryQuery
// begins with a 186 instruction (push 0x72; pop bx) runs as a 386 and is
// refused as an 8086, which runs the file's 8086 code.
TEST(Cli, TheCpuOptionPicksTheEmulatedProcessor) {
  test::TempDir dir;
  std::vector<uint8_t> file = dir.read(VGA13_MINIMAL_DRIVER);  // an absolute path
  dir.write("plain.drv", file);
  const uint8_t push186[] = {0x6A, 0x72, 0x5B};
  std::copy(std::begin(push186), std::end(push186), file.begin() + 512 + 221);
  dir.write("186.drv", file);
  dir.write("calls.vs", std::string("call BuildShadeTable 0:0 0:0 0 0\n"));
  struct Case {
    const char* args;
    int status;
    const char* out;
    const char* err;  // the start of standard error
  };
  const Case cases[] = {
      {"--cpu real16 --driver plain.drv", 0, "BuildShadeTable AX=250A DX=0100 CF=0\n", ""},
      {"--cpu real16-8086 --driver plain.drv", 0, "BuildShadeTable AX=250A DX=0100 CF=0\n", ""},
      {"--cpu real16 --driver 186.drv", 0, "BuildShadeTable AX=250A DX=0100 CF=0\n", ""},
      {"--cpu real16-8086 --driver 186.drv", 1, "",
       "vga13: emulated CPU stopped: 8086 mode: `push 0x72` at 0100:00DD: opcode 6Ah needs a 186"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome o = runCli(dir, std::string("run ") + c.args + " calls.vs");
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err.rfind(c.err, 0), 0u) << o.err;
  }
}

// palette convert says what it read and wrote: the colours and the format
// (a raw vga palette always holds 256). 768 bytes all 0..63 that only their
// content made 6-bit come with a note: a dark 8-bit palette looks the same.
TEST(Cli, PaletteCommandsSayWhatTheyReadAndWrote) {
  test::TempDir dir;
  dir.write("four.gpl", std::string("GIMP Palette\n0 0 0\n255 0 0\n0 255 0\n0 0 255\n"));
  std::vector<uint8_t> dark(768);
  for (size_t i = 0; i < dark.size(); ++i) dark[i] = uint8_t(i % 64);
  dir.write("dark.pal", dark);
  dir.write("dark", dark);
  const std::string darkNote =
      " 768 bytes all 0..63, taken as vga (6-bit); if they are 8-bit values, --from rgb reads "
      "them so (--from vga takes them without this note)\n";
  struct Case {
    const char* args;
    const char* says;
    std::string err;
    const char* file;
    size_t bytes;
  };
  const Case cases[] = {
      {"palette convert four.gpl four.pal", "read four.gpl: 4 colours, gpl\nwrote four.pal: 4 colours, jasc\n", "",
       "four.pal", 0},
      {"palette convert four.pal four.dat",
       "read four.pal: 4 colours, jasc\nwrote four.dat: 256 colours, vga (6-bit)\n", "", "four.dat", 768},
      {"palette convert four.gpl four.act", "read four.gpl: 4 colours, gpl\nwrote four.act: 4 colours, act\n", "",
       "four.act", 772},
      {"palette convert --from vga four.dat x.pal --to riff",
       "read four.dat: 256 colours, vga (6-bit)\nwrote x.pal: 256 colours, riff\n", "", "x.pal", 1048},
      {"palette convert dark.pal d.gpl", "read dark.pal: 256 colours, vga (6-bit)\nwrote d.gpl: 256 colours, gpl\n",
       "vga13: 'dark.pal':" + darkNote, nullptr, 0},
      {"palette convert dark d.gpl", "read dark: 256 colours, vga (6-bit)\nwrote d.gpl: 256 colours, gpl\n",
       "vga13: 'dark':" + darkNote, nullptr, 0},
      {"palette convert --from rgb dark.pal d.gpl",
       "read dark.pal: 256 colours, rgb (8-bit)\nwrote d.gpl: 256 colours, gpl\n", "", nullptr, 0},
      {"palette convert --from vga dark.pal d.gpl",
       "read dark.pal: 256 colours, vga (6-bit)\nwrote d.gpl: 256 colours, gpl\n", "", nullptr, 0},
      {"palette show four.gpl four.png --cell 2", "wrote four.png: 4 colours, 32x32 pixels\n", "", "four.png", 0},
      {"palette show dark.pal d.png --cell 1", "wrote d.png: 256 colours, 16x16 pixels\n",
       "vga13: 'dark.pal':" + darkNote, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome o = runCli(dir, c.args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, c.says);
    if (c.bytes) EXPECT_EQ(dir.read(c.file).size(), c.bytes);
  }
  // Read as 8-bit, the dark palette keeps its values.
  EXPECT_EQ(runCli(dir, "palette convert --from rgb dark.pal d.rgb --to rgb").status, 0);
  EXPECT_EQ(dir.read("d.rgb"), dark);
  const std::string pal = [&] {
    const std::vector<uint8_t> b = dir.read("four.pal");
    return std::string(b.begin(), b.end());
  }();
  EXPECT_EQ(pal, "JASC-PAL\r\n0100\r\n4\r\n0 0 0\r\n255 0 0\r\n0 255 0\r\n0 0 255\r\n");
}

}  // namespace
}  // namespace vga13
