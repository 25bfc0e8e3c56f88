// Fuzz target `script`: a script through the parser and runner on the native
// CPU. File names are kept inside a temporary folder: every `load`, `dump`,
// `png`, `dac` and `palette` line has its file name cut down to a plain name
// there (letters, digits, '.', '-', '_'; never "." or ".."), and the folder is
// emptied after each input. The budget: 64 lines and 16 calls an input.
// Errors the runner reports (ScriptError) are expected; anything else that
// escapes is a finding.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tools/script.h"

using namespace vga13;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kMaxLines = 64;
constexpr unsigned kMaxCalls = 16;

const fs::path& folder() {
  static const fs::path dir = [] {
    std::string t = (fs::temp_directory_path() / "vga13-fuzz-script-XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    return fs::path(t);
  }();
  return dir;
}

std::string plainName(const std::string& w) {
  std::string out;
  for (char ch : w)
    if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-' || ch == '_') out += ch;
  if (out.empty() || out == "." || out == "..") out = "f";
  return out.substr(0, 32);
}

// The script with file names sandboxed, or empty when over the budget.
bool sandbox(const std::string& text, std::string& out) {
  std::istringstream in(text);
  unsigned lines = 0, calls = 0;
  for (std::string line; std::getline(in, line);) {
    if (++lines > kMaxLines) return false;
    std::string code = line.substr(0, line.find('#'));
    std::istringstream words(code);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (!w.empty()) {
      const std::string& cmd = w[0];
      if (cmd == "call" && ++calls > kMaxCalls) return false;
      if ((cmd == "load" || cmd == "dump" || cmd == "png" || cmd == "dac" || cmd == "palette") && w.size() >= 2) {
        w.back() = plainName(w.back());
        line.clear();
        for (const std::string& x : w) line += x + " ";
      }
    }
    out += line + "\n";
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string script;
  if (!sandbox(std::string(reinterpret_cast<const char*>(data), size), script)) return 0;
  static Host* host = nullptr;
  delete host;  // a fresh host for every input: its heap and DAC start over
  host = new Host;
  std::ostringstream out;
  std::istringstream in(script);
  ScriptRunner runner(*host, out, folder());
  try {
    runner.run(in, "fuzz");
  } catch (const ScriptError&) {
  }
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder(), ec)) fs::remove_all(e.path(), ec);
  return 0;
}
