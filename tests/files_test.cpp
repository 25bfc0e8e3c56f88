// The command's files under one rule each. An input is a regular file
// within its kind's limit, checked before it is read: a FIFO, a device, a
// folder, a file too large and a missing file are each refused at once
// with a message naming the file and the exit status the manual gives (docs/manual/tools.md). An output is
// written whole or not at all: a device, a FIFO or a folder is refused and
// kept, a symbolic link is kept and the file it names replaced, a full disk
// keeps the previous file, and an output naming one of the command's
// inputs or other outputs is a usage error with nothing written.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/run_cli.h"
#include "tests/temp_dir.h"

namespace vga13 {
namespace {

namespace fs = std::filesystem;
using test::Outcome;
using test::runCli;

// Every run is bounded: an input that blocks or never ends fails the test
// (status 124) rather than hanging it.
Outcome runBounded(const test::TempDir& dir, const std::string& args) { return runCli(dir, args, "timeout 20"); }

// Replaces {} in the pattern by the name.
std::string with(std::string pattern, const std::string& name) {
  const size_t at = pattern.find("{}");
  return at == std::string::npos ? pattern : pattern.replace(at, 2, name);
}

// A file of `bytes` that takes no disk space.
void sparse(const fs::path& path, uint64_t bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t(bytes)), 0);
  ::close(fd);
}

// The small inputs the commands need beside the one under test.
void writeFixtures(const test::TempDir& dir) {
  dir.write("calls.vs", std::string("call ZeroQuery\n"));
  // The first two colours of the VGA default palette: w.png, drawn from it,
  // encodes with one note only, kIndexZeroNote.
  dir.write("a.gpl", std::string("GIMP Palette\n0 0 0\n0 0 170\n"));
  dir.write("ok.spr", std::vector<uint8_t>{0, 1, 1, 1, 0, 8});
  dir.write("font.bdf", std::string("STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 0\nSTARTCHAR A\nENCODING 65\nBBX 1 1 0 "
                                    "0\nBITMAP\n80\nENDCHAR\nENDFONT\n"));
}

// What sprite encode says of w.png, whose entry 0 is opaque.
const std::string kIndexZeroNote =
    "vga13: 255 pixels of index 0 (#000000) are transparent: index 0 always is in a sprite, though the image marks "
    "nothing transparent (--map maps every colour to the palette, keeping them opaque)\n";

TEST(InputFiles, WhatIsNotARegularFileWithinItsLimitIsRefusedAtOnce) {
  test::TempDir dir;
  writeFixtures(dir);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_directory(dir / "folder");
  struct Kind {
    const char* args;    // {}: the input under test
    const char* script;  // when set: the script `run s.vs` runs, {} its input
    const char* name;
    uint64_t limit;
    const char* limitText;
  };
  constexpr uint64_t MiB = 1 << 20;
  const Kind kinds[] = {
      {"run {}", nullptr, "a script", 64 * MiB, "64 MiB"},
      {"run --driver {} calls.vs", nullptr, "a driver file", MiB, "1 MiB"},
      {"run s.vs", "load 0xA000:0 {}\n", "a data file", MiB + 64 * 1024, "1088 KiB"},
      {"run s.vs", "palette {}\n", "a palette", MiB, "1 MiB"},
      {"palette convert {} o.gpl", nullptr, "a palette", MiB, "1 MiB"},
      {"sprite info {}", nullptr, "a sprite record", 256 * MiB, "256 MiB"},
      {"sprite info ok.spr --cell 0 --index {}", nullptr, "a sheet index", 64 * MiB, "64 MiB"},
      {"sprite encode {} o.spr --run", nullptr, "an image", 256 * MiB, "256 MiB"},
      {"font {} o.fnt", nullptr, "a font", 64 * MiB, "64 MiB"},
  };
  struct Given {
    const char* file;
    int status;
    std::string says;  // {}: the kind's name
  };
  for (const Kind& k : kinds) {
    sparse(dir / "large", k.limit + 1);
    const Given givens[] = {
        {"fifo", 65, "'fifo': is not a regular file (a FIFO), not {}"},
        {"/dev/zero", 65, "'/dev/zero': is not a regular file (a character device), not {}"},
        {"folder", 65, "'folder': is a folder, not {}"},
        {"large", 65,
         "'large': is " + std::to_string(k.limit + 1) + " bytes, larger than {} may be (" + k.limitText + ")"},
        {"missing", 66, "cannot read 'missing' (No such file or directory)"},
    };
    for (const Given& g : givens) {
      const std::string args = with(k.args, g.file);
      SCOPED_TRACE(args + (k.script ? ": " + with(k.script, g.file) : ""));
      if (k.script) dir.write("s.vs", with(k.script, g.file));
      const Outcome o = runBounded(dir, args);
      EXPECT_EQ(o.status, g.status);
      std::string says = "vga13: " + with(g.says, k.name) + "\n";
      if (k.script) says = "vga13: s.vs:1: " + says.substr(7);
      EXPECT_EQ(o.err, says);
      EXPECT_EQ(o.out, "");
    }
  }
  EXPECT_FALSE(fs::exists(dir / "o.gpl"));
  EXPECT_FALSE(fs::exists(dir / "o.spr"));
  EXPECT_FALSE(fs::exists(dir / "o.fnt"));
}

// What each output command writes, {} the output under test.
struct Writer {
  const char* args;
  const char* script;  // when set: the script `run w.vs` runs, {} its output
};
const Writer kWriters[] = {
    {"write-driver {}", nullptr},
    {"font font.bdf {}", nullptr},
    {"palette convert a.gpl {} --to vga", nullptr},
    {"palette show a.gpl {}", nullptr},
    {"sprite encode w.png {} --packed", nullptr},
    {"sprite decode ok.spr {}", nullptr},
    {"run w.vs", "dump 0:0 100 {}\n"},
    {"run w.vs", "png 0 {}\n"},
};

// Runs the writer with its output at `target`, in a folder with the inputs.
Outcome write(const test::TempDir& dir, const Writer& w, const std::string& target) {
  if (w.script) dir.write("w.vs", with(w.script, target));
  return runBounded(dir, with(w.args, target));
}

std::string textOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files in a folder: no temporary file is left behind.
std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputFiles, WhatIsNotARegularFileIsRefusedAndKept) {
  test::TempDir dir;
  writeFixtures(dir);
  ASSERT_EQ(runCli(dir, "palette show a.gpl w.png --cell 1").status, 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_directory(dir / "folder");
  struct Target {
    const char* path;
    const char* why;
  };
  const Target targets[] = {
      {"/dev/full", "it is a character device, not a regular file"},
      {"fifo", "it is a FIFO, not a regular file"},
      {"folder", "it is a folder"},
  };
  for (const Writer& w : kWriters) {
    for (const Target& t : targets) {
      SCOPED_TRACE(with(w.args, t.path) + (w.script ? ": " + with(w.script, t.path) : ""));
      const Outcome o = write(dir, w, t.path);
      EXPECT_EQ(o.status, 73);
      std::string says =
          "vga13: " + std::string(w.script ? "w.vs:1: " : "") + "cannot write '" + t.path + "' (" + t.why + ")\n";
      EXPECT_EQ(o.err, says);
      EXPECT_EQ(o.out.find("wrote"), std::string::npos) << o.out;
    }
    // A symbolic link is kept; the file it names is replaced.
    SCOPED_TRACE(w.args);
    dir.write("real", std::string("old"));
    fs::remove(dir / "link");
    fs::create_symlink("real", dir / "link");
    const Outcome o = write(dir, w, "link");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_NE(textOf(dir / "real"), "old");
  }
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

// A folder on a 16 KiB file system, filled up; skipped where it cannot be
// mounted (not root, or no tmpfs).
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir / "tiny");
    if (::mount("tmpfs", (dir / "tiny").c_str(), "tmpfs", 0, "size=16k") != 0)
      GTEST_SKIP() << "cannot mount a 16 KiB tmpfs (" << std::strerror(errno) << "): needs root";
    mounted = true;
  }
  void TearDown() override {
    if (mounted) ::umount2((dir / "tiny").c_str(), MNT_DETACH);
  }
  // Writes `old` to tiny/NAME, then fills the rest of the disk.
  void keep(const std::string& name, const std::string& old) {
    dir.write("tiny/" + name, old);
    std::FILE* f = std::fopen((dir / "tiny" / "filler").c_str(), "wb");
    ASSERT_TRUE(f);
    const std::vector<char> block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }
  test::TempDir dir;
  bool mounted = false;
};

TEST_F(FullDisk, AFailedWriteKeepsThePreviousFile) {
  writeFixtures(dir);
  ASSERT_EQ(runCli(dir, "palette show a.gpl w.png --cell 1").status, 0);
  keep("keep", "the previous file");
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(with(w.args, "tiny/keep") + (w.script ? ": " + with(w.script, "tiny/keep") : ""));
    const Outcome o = write(dir, w, "tiny/keep");
    EXPECT_EQ(o.status, 74);
    const std::string note = std::string(w.args).starts_with("sprite encode") ? kIndexZeroNote : "";
    EXPECT_EQ(o.err, note + "vga13: " + std::string(w.script ? "w.vs:1: " : "") +
                         "cannot write 'tiny/keep' (No space left on device)\n");
    EXPECT_EQ(textOf(dir / "tiny" / "keep"), "the previous file");
    EXPECT_EQ(filesIn(dir / "tiny"), (std::vector<std::string>{"filler", "keep"}));
  }
}

TEST_F(FullDisk, ASheetAndItsIndexAreReplacedTogetherOrNotAtAll) {
  writeFixtures(dir);
  ASSERT_EQ(runCli(dir, "palette show a.gpl w.png --cell 1").status, 0);
  dir.write("s.spr", std::string("old records"));
  keep("s.idx", "old index");
  const Outcome o = runBounded(dir, "sprite encode w.png s.spr --run --grid 8x8 --index tiny/s.idx");
  EXPECT_EQ(o.status, 74);
  EXPECT_EQ(o.err, kIndexZeroNote + "vga13: cannot write 'tiny/s.idx' (No space left on device)\n");
  EXPECT_EQ(textOf(dir / "s.spr"), "old records");
  EXPECT_EQ(textOf(dir / "tiny" / "s.idx"), "old index");
  EXPECT_EQ(filesIn(dir / "tiny"), (std::vector<std::string>{"filler", "s.idx"}));
}

// Past a file size limit the write fails as on a full disk, and the
// previous file is kept.
TEST(OutputFiles, AFileSizeLimitKeepsThePreviousFile) {
  test::TempDir dir;
  fs::create_directory(dir / "out");
  dir.write("out/d.drv", std::string("the previous file"));
  const Outcome o = runCli(dir, "write-driver out/d.drv", "ulimit -f 2 &&");
  EXPECT_EQ(o.status, 74);
  EXPECT_EQ(o.err, "vga13: cannot write 'out/d.drv' (File too large)\n");
  EXPECT_EQ(textOf(dir / "out" / "d.drv"), "the previous file");
  EXPECT_EQ(filesIn(dir / "out"), std::vector<std::string>{"d.drv"});
}

TEST(OutputFiles, AnOutputNamingAnInputOrAnotherOutputIsAUsageError) {
  test::TempDir dir;
  writeFixtures(dir);
  ASSERT_EQ(runCli(dir, "palette show a.gpl w.png --cell 1").status, 0);
  dir.write("s.vs", std::string("dump 0:0 4 s.vs\n"));
  fs::create_symlink("w.png", dir / "alias.png");
  const std::vector<std::string> kept = {"a.gpl", "w.png", "ok.spr", "font.bdf", "s.vs"};
  std::vector<std::string> before;
  for (const std::string& f : kept) before.push_back(textOf(dir / f));
  struct Case {
    const char* args;
    const char* says;  // after "vga13 COMMAND: " or "vga13: "
  };
  const Case cases[] = {
      {"sprite encode w.png s.spr --run --grid 8x8 --index s.spr", "'s.spr' is both the output and --index"},
      {"sprite encode w.png s.spr --run --grid 8x8 --index w.png", "'w.png' is both the image and --index"},
      {"sprite encode w.png w.png --run", "'w.png' is both the image and the output"},
      {"sprite encode w.png alias.png --run", "'alias.png' is both the image and the output"},
      {"sprite encode w.png a.gpl --run --palette a.gpl", "'a.gpl' is both --palette and the output"},
      {"sprite decode ok.spr ok.spr", "'ok.spr' is both the record and the output"},
      {"palette convert a.gpl ./a.gpl", "'./a.gpl' is both the palette and the output"},
      {"palette show w.png w.png", "'w.png' is both the palette and the output"},
      {"font font.bdf font.bdf", "'font.bdf' is both the font and the output"},
      {"run s.vs", "s.vs:1: 's.vs' is both the script and the output of dump"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome o = runBounded(dir, c.args);
    EXPECT_EQ(o.status, 64);
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(textOf(dir / kept[i]), before[i]) << kept[i];
  EXPECT_FALSE(fs::exists(dir / "s.spr"));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// Under an address-space limit, a record file within its kind's limit but
// larger than the memory left ends the command with its own status.
TEST(OutOfMemory, EndsTheCommandSayingSo) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory needs an unlimited address space";
  test::TempDir dir;
  sparse(dir / "big.spr", 250u << 20);
  const Outcome o = runCli(dir, "sprite info big.spr", "ulimit -v 150000 &&");
  EXPECT_EQ(o.status, 71);
  EXPECT_EQ(o.err, "vga13: out of memory\n");
  EXPECT_EQ(o.out, "");
}

}  // namespace
}  // namespace vga13
