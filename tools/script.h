// Scripts of driver calls: one command a line, run against a Host.
#pragma once

#include <filesystem>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

#include "../host/host.h"

namespace vga13 {

// A script error: where (script name and line; line 0, for the script as a
// whole, is left out of the message) and what.
struct ScriptError : std::runtime_error {
  ScriptError(const std::string& where, unsigned line, const std::string& what)
      : std::runtime_error(place(where, line) + ": " + what), line(line) {}
  unsigned line;

 private:
  static std::string place(const std::string& where, unsigned line) {
    return line ? where + ":" + std::to_string(line) : where;
  }
};

class ScriptRunner {
 public:
  // Relative file names in the script are taken from baseDir.
  ScriptRunner(Host& host, std::ostream& out, std::filesystem::path baseDir);
  // Runs every line; stops at the first bad one with ScriptError.
  void run(std::istream& in, const std::string& name);
  // Runs one line (without its number), throwing std::runtime_error.
  void runLine(const std::string& line);

 private:
  std::filesystem::path resolve(const std::string& file) const;
  Host& host_;
  std::ostream& out_;
  std::filesystem::path base_;
};

// Runs a script file; prints call results to out. Throws ScriptError.
void runScriptFile(Host& host, const std::filesystem::path& script, std::ostream& out);

}  // namespace vga13
