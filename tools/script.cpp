#include "tools/script.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <new>
#include <sstream>
#include <vector>

#include "tools/files.h"
#ifndef VGA13_SCRIPT_NO_IMAGES
#include "tools/palette.h"
#include "tools/png.h"
#endif
#include "tools/progress.h"
#include "tools/status.h"
#include "tools/suggest.h"

namespace vga13 {
namespace {

struct BadLine : InputError {
  using InputError::InputError;
};

std::vector<std::string> words(const std::string& line) {
  std::string code = line.substr(0, line.find('#'));
  std::istringstream in(code);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A number: decimal 0..65535, or -32768..-1 as 16-bit two's complement, or
// hexadecimal with 0x.
uint16_t number(const std::string& s) {
  auto bad = [&] { return BadLine("bad number '" + s + "'"); };
  if (s.empty()) throw bad();
  size_t i = 0;
  bool negative = false;
  if (s[0] == '-') {
    negative = true;
    i = 1;
  }
  unsigned base = 10;
  if (s.size() > i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) throw bad();
  uint32_t v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    unsigned d;
    if (c >= '0' && c <= '9') d = unsigned(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
    else throw bad();
    v = v * base + d;
    if (v > 0xFFFF) throw BadLine("number '" + s + "' does not fit in 16 bits");
  }
  if (negative) {
    if (v > 0x8000) throw BadLine("number '" + s + "' does not fit in 16 bits");
    v = (0x10000 - v) & 0xFFFF;
  }
  return uint16_t(v);
}

// A byte: 0..255, or -128..-1 as 8-bit two's complement.
uint8_t byteValue(const std::string& s) {
  uint16_t v = number(s);
  bool negative = !s.empty() && s[0] == '-';
  if (negative ? v < 0xFF80 && v != 0 : v > 0xFF) throw BadLine("byte value '" + s + "' is out of range");
  return uint8_t(v);
}

bool isAddress(const std::string& s) { return s.find(':') != std::string::npos; }

FarPointer address(const std::string& s) {
  size_t colon = s.find(':');
  if (colon == std::string::npos) throw BadLine("bad address '" + s + "' (expected SEG:OFF)");
  return FarPointer{number(s.substr(colon + 1)), number(s.substr(0, colon))};
}

// The linear range of count bytes at an address, checked against the end of
// the address space.
uint32_t checkedRange(const FarPointer& at, uint32_t count) {
  uint32_t lin = at.linear();
  if (count > AddressSpace::size() - lin)
    throw BadLine("range of " + std::to_string(count) + " bytes at " + toString(at) + " leaves the address space");
  return lin;
}

// Why a name is no entry a script can call, with the nearest entry names.
std::string unknownEntry(const std::string& name) {
  std::string why = "unknown entry '" + name + "'";
  if (name == "EntryQuery" || name == "Bind") return why + " (the host calls it when it loads the driver)";
  for (unsigned slot = 0; slot < kAllSlots; ++slot)
    if (slotName(slot) == name)
      return why + " (slot " + std::to_string(slot) + (slot < kImportSlots ? " is an import" : " is a table") +
             ", not an entry)";
  std::vector<std::string_view> names;
  for (const EntryDesc& d : entryTable()) names.push_back(d.name);
  return why + didYouMean(name, names);
}

// Where `palette` puts its palette: the last 768 bytes of script memory (a
// palette of N colours takes the first 3*N of them).
[[maybe_unused]] constexpr FarPointer kPaletteAt{0x0000, 0xDFD0};

std::string hex4(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

// Every command: its name, its usage and what it does.
struct Command {
  const char* name;
  const char* usage;
  const char* does;
};
constexpr Command kCommands[] = {
    {"call", "call ENTRY ARG...", "call a driver entry; an address argument passes two words"},
    {"page", "page N SEG", "set PageTable word N (0..31) to segment SEG"},
    {"current", "current N", "set the current page number"},
    {"font", "font SEG:OFF", "point the font pointer at a font in memory"},
    {"poke", "poke SEG:OFF B...", "write bytes"},
    {"pokew", "pokew SEG:OFF W...", "write 16-bit words, low byte first"},
    {"fill", "fill SEG:OFF COUNT B", "write COUNT copies of a byte"},
    {"load", "load SEG:OFF FILE", "copy a file into memory"},
    {"dump", "dump SEG:OFF COUNT FILE", "write COUNT bytes of memory to a file"},
    {"png", "png N FILE", "write page N as a PNG in the current colours"},
    {"palette", "palette FILE", "load a palette file (at DFD0:0000) and set the colours from it"},
    {"dac", "dac FILE", "write the 768 bytes of the colours (6-bit)"},
};

const char* usageOf(const std::string& cmd) {
  for (const Command& c : kCommands)
    if (cmd == c.name) return c.usage;
  return "";
}

#ifdef VGA13_SCRIPT_NO_IMAGES
// A build without the image libraries (the WebAssembly one) has no png and
// palette commands.
std::string noImages(const std::string& cmd) {
  return cmd + " needs the image libraries, which this build of vga13 leaves out" +
         (cmd == "png" ? std::string(" (draw the page from its bytes and the DAC instead)") : std::string());
}
#endif

void expectCount(const std::vector<std::string>& w, size_t n) {
  if (w.size() != n) throw BadLine(std::string("wrong number of arguments; usage: ") + usageOf(w[0]));
}

}  // namespace

std::vector<std::string_view> scriptCommandNames() {
  std::vector<std::string_view> names;
  for (const Command& c : kCommands) names.emplace_back(c.name);
  return names;
}

std::string scriptCommandHelp() {
  std::string out =
      "Script commands (one a line; # starts a comment; numbers are decimal, -32768..65535, or 0x hex):\n";
  for (const Command& c : kCommands) {
    std::string usage = c.usage;
    usage.resize(std::max<size_t>(usage.size() + 1, 26), ' ');
    out += "  " + usage + c.does + "\n";
  }
  return out + "vga13 entries lists the entries and their arguments.\n";
}

ScriptRunner::ScriptRunner(Host& host, std::ostream& out, std::filesystem::path baseDir, std::filesystem::path script)
    : host_(host), out_(out), base_(std::move(baseDir)), script_(std::move(script)) {}

std::filesystem::path ScriptRunner::resolve(const std::string& file) const {
  std::filesystem::path p(file);
  return p.is_absolute() ? p : base_ / p;
}

std::filesystem::path ScriptRunner::output(const std::string& command, const std::string& file) const {
  std::filesystem::path path = resolve(file);
  if (!script_.empty()) requireDistinct({{"the script", script_}}, {{"the output of " + command, path}});
  return path;
}

void ScriptRunner::runLine(const std::string& line) {
  std::vector<std::string> w = words(line);
  if (w.empty()) return;
  const std::string& cmd = w[0];
  AddressSpace& mem = host_.mem();

  if (cmd == "page") {
    expectCount(w, 3);
    uint16_t n = number(w[1]);
    if (n > 31) throw BadLine("page number " + w[1] + " is not 0..31");
    host_.setPage(n, number(w[2]));
  } else if (cmd == "current") {
    expectCount(w, 2);
    host_.setCurrentPage(number(w[1]));
  } else if (cmd == "font") {
    expectCount(w, 2);
    host_.setFont(address(w[1]));
  } else if (cmd == "poke" || cmd == "pokew") {
    if (w.size() < 3) throw BadLine(std::string("wrong number of arguments; usage: ") + usageOf(cmd));
    FarPointer at = address(w[1]);
    std::vector<uint8_t> bytes;
    for (size_t i = 2; i < w.size(); ++i) {
      if (cmd == "poke") {
        bytes.push_back(byteValue(w[i]));
      } else {
        uint16_t v = number(w[i]);
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
      }
    }
    mem.write(checkedRange(at, uint32_t(bytes.size())), bytes);
  } else if (cmd == "fill") {
    expectCount(w, 4);
    FarPointer at = address(w[1]);
    uint16_t count = number(w[2]);
    mem.fill(checkedRange(at, count), count, byteValue(w[3]));
  } else if (cmd == "load") {
    expectCount(w, 3);
    FarPointer at = address(w[1]);
    std::vector<uint8_t> bytes = readInput(resolve(w[2]), InputKind::Data);
    if (bytes.size() > AddressSpace::size()) throw BadLine("'" + w[2] + "' is larger than the address space");
    mem.write(checkedRange(at, uint32_t(bytes.size())), bytes);
  } else if (cmd == "call") {
    if (w.size() < 2) throw BadLine(std::string("wrong number of arguments; usage: ") + usageOf(cmd));
    const EntryDesc* d = findEntry(w[1]);
    if (!d) throw BadLine(unknownEntry(w[1]));
    std::vector<uint16_t> args;
    for (size_t i = 2; i < w.size(); ++i) {
      if (isAddress(w[i])) {
        FarPointer p = address(w[i]);
        args.push_back(p.off);
        args.push_back(p.seg);
      } else {
        args.push_back(number(w[i]));
      }
    }
    if (args.size() != d->words)
      throw BadLine(std::string(d->name) + " takes " + std::to_string(d->words) + " argument words, got " +
                    std::to_string(args.size()) + " (an address counts as two)");
    CallResult r = host_.callSlot(d->slot, args);
    out_ << d->name << " AX=" << hex4(r.ax()) << " DX=" << hex4(r.dx()) << " CF=" << (r.carry() ? 1 : 0) << "\n";
  } else if (cmd == "dump") {
    expectCount(w, 4);
    FarPointer at = address(w[1]);
    uint16_t count = number(w[2]);
    writeFile(output(cmd, w[3]), mem.range(checkedRange(at, count), count));
  } else if (cmd == "png") {
    expectCount(w, 3);
    uint16_t n = number(w[1]);
    if (n > 31) throw BadLine("page number " + w[1] + " is not 0..31");
#ifndef VGA13_SCRIPT_NO_IMAGES
    writePagePng(output(cmd, w[2]).string(), host_.pageBytes(n), host_.dac().state());
#else
    throw BadLine(noImages(cmd));
#endif
  } else if (cmd == "palette") {
    expectCount(w, 2);
#ifndef VGA13_SCRIPT_NO_IMAGES
    const Palette palette = readPalette(resolve(w[1]).string());
    const std::vector<uint8_t> dac = toDac(palette);
    mem.write(kPaletteAt.linear(), dac);
    host_.setPalette(kPaletteAt, 0, uint16_t(palette.size() - 1));
#else
    throw BadLine(noImages(cmd));
#endif
  } else if (cmd == "dac") {
    expectCount(w, 2);
    writeFile(output(cmd, w[1]), host_.dac().state());
  } else {
    throw BadLine("unknown command '" + cmd + "'" + didYouMean(cmd, scriptCommandNames()));
  }
}

void ScriptRunner::run(std::istream& in, const std::string& name, const std::function<void(unsigned)>& onLine) {
  unsigned lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    if (onLine) onLine(lineNo);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    try {
      runLine(line);
    } catch (const ScriptError&) {
      throw;
    } catch (const std::bad_alloc&) {
      throw ScriptError(name, lineNo, "out of memory", status::kNoMemory);
    } catch (const std::exception& e) {
      throw ScriptError(name, lineNo, e.what(), exitStatusOf(e));
    }
  }
}

void runScriptFile(Host& host, const std::filesystem::path& script, std::ostream& out, bool progress) {
  std::vector<uint8_t> bytes;
  try {
    bytes = readInput(script, InputKind::Script);
  } catch (const std::runtime_error& e) {
    throw ScriptError(e.what(), exitStatusOf(e));
  }
  std::istringstream text(std::string(bytes.begin(), bytes.end()));
  ScriptRunner runner(host, out, script.parent_path(), script);
  if (!progress) {
    runner.run(text, script.string());
    return;
  }
  const unsigned long lines = std::count(bytes.begin(), bytes.end(), '\n') + (!bytes.empty() && bytes.back() != '\n');
  Progress shown(script.string(), lines);
  runner.run(text, script.string(), [&](unsigned line) { shown.update(line); });
}

}  // namespace vga13
