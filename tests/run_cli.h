// Runs the built vga13 command for the command-line tests.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace vga13::test {

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs `ENV vga13 ARGS` in the folder through the shell, standard output and
// error to out.txt and err.txt there; ARGS may redirect standard output
// itself (it comes after those redirections).
inline Outcome runCli(const TempDir& dir, const std::string& args, const std::string& env = "") {
  const std::string command =
      "cd '" + dir.path().string() + "' && " + env + " '" VGA13_CLI "' >out.txt 2>err.txt " + args;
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

}  // namespace vga13::test
