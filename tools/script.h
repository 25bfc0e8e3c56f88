// Scripts of driver calls: one command a line, run against a Host.
#pragma once

#include <filesystem>
#include <functional>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

namespace vga13 {

// A script error: where (script name and line; line 0, for the script as a
// whole, is left out of the message) and what.
struct ScriptError : std::runtime_error {
  // status: the command's exit status for it (see status.h).
  ScriptError(const std::string& where, unsigned line, const std::string& what, int status = 65)
      : std::runtime_error(place(where, line) + ": " + what), line(line), status(status) {}
  // The script file as a whole cannot be read: the message says which and why.
  ScriptError(const std::string& what, int status) : std::runtime_error(what), line(0), status(status) {}
  unsigned line;
  int status;

 private:
  static std::string place(const std::string& where, unsigned line) {
    return line ? where + ":" + std::to_string(line) : where;
  }
};

// The script commands by name, and a summary of them all (their usage and
// what each does) for the help text.
std::vector<std::string_view> scriptCommandNames();
std::string scriptCommandHelp();

class ScriptRunner {
 public:
  // Relative file names in the script are taken from baseDir. script, when
  // given, is the script's own file: no line may write over it.
  ScriptRunner(Host& host, std::ostream& out, std::filesystem::path baseDir, std::filesystem::path script = {});
  // Runs every line; stops at the first bad one with ScriptError. Calls
  // onLine (when set) with each line's number before running it.
  void run(std::istream& in, const std::string& name, const std::function<void(unsigned)>& onLine = {});
  // Runs one line (without its number), throwing std::runtime_error.
  void runLine(const std::string& line);

 private:
  std::filesystem::path resolve(const std::string& file) const;
  // The file an output line names, checked against the script's own.
  std::filesystem::path output(const std::string& command, const std::string& file) const;
  Host& host_;
  std::ostream& out_;
  std::filesystem::path base_;
  std::filesystem::path script_;
};

// Runs a script file; prints call results to out. Throws ScriptError: of
// line 0 when the file cannot be read as a script (with the message and
// status of readInput's refusal, files.h), else for the line that failed
// (one that runs out of memory with status 71).
// progress: show the line reached on a terminal (progress.h).
void runScriptFile(Host& host, const std::filesystem::path& script, std::ostream& out, bool progress = false);

}  // namespace vga13
