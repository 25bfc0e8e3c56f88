// The vga13 command itself: every command whose output cannot be written,
// or that is given a folder where a file belongs, fails with a message naming
// the file and exit status 1, and claims no success.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace vga13 {
namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs `vga13 ARGS` in the folder through the shell, so that ARGS may
// redirect standard output itself.
Outcome runCli(const test::TempDir& dir, const std::string& args) {
  const std::string command =
      "cd '" + dir.path().string() + "' && '" VGA13_CLI "' >out.txt 2>err.txt " + args;
  const int raw = std::system(command.c_str());
  Outcome o;
  if (WIFEXITED(raw)) o.status = WEXITSTATUS(raw);
  auto text = [&](const char* name) {
    std::vector<uint8_t> b = dir.read(name);
    return std::string(b.begin(), b.end());
  };
  o.out = text("out.txt");
  o.err = text("err.txt");
  return o;
}

TEST(Cli, OutputThatCannotBeWrittenIsAnError) {
  test::TempDir dir;
  dir.write("font.bdf", std::string("STARTFONT 2.1\nFONTBOUNDINGBOX 8 8 0 0\nENDFONT\n"));
  dir.write("calls.vs", std::string("call ZeroQuery\n"));
  dir.write("dump.vs", std::string("# to a full device\ndump 0:0 100 /dev/full\n"));
  std::filesystem::create_directory(dir / "batch");
  std::filesystem::create_symlink("/dev/full", dir / "batch" / "DAC.BIN");
  struct Case {
    const char* args;
    const char* says;
  };
  const Case cases[] = {
      {"font font.bdf /dev/full", "vga13: cannot write '/dev/full' (No space left on device)\n"},
      {"write-driver /dev/full", "vga13: cannot write '/dev/full' (No space left on device)\n"},
      {"demo /dev/full", "vga13: cannot write '/dev/full' ("},
      {"demo --batch batch", "vga13: cannot write 'batch/DAC.BIN' (No space left on device)\n"},
      {"run dump.vs", "vga13: dump.vs:2: cannot write '/dev/full' (No space left on device)\n"},
      {"run calls.vs >/dev/full", "vga13: cannot write the standard output (No space left on device)\n"},
      {"soak 1 >/dev/full", "vga13: cannot write the standard output (No space left on device)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome o = runCli(dir, c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err.rfind(c.says, 0), 0u) << o.err;
    EXPECT_EQ(o.out.find("wrote"), std::string::npos) << o.out;
  }
  // The same commands to a writable place succeed.
  for (const char* args : {"font font.bdf f.fnt", "write-driver d.drv", "run calls.vs"}) {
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
    const char* says;
  };
  const Case cases[] = {
      {"run d", "vga13: d: is a folder, not a script\n"},
      {"run --driver d calls.vs", "vga13: d: is a folder, not a driver file\n"},
      {"font d out.fnt", "vga13: d: is a folder, not a font file\n"},
      {"demo --batch plain", "vga13: cannot make the folder 'plain' (Not a directory)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome o = runCli(dir, c.args);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.says);
    EXPECT_EQ(o.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out.fnt"));
}

}  // namespace
}  // namespace vga13
