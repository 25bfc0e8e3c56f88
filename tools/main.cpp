// vga13: runs scripts of driver calls and renders pages as PNG.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "../host/builtin_image.h"
#include "../host/host.h"
#include "demo.h"
#include "files.h"
#include "font.h"
#include "soak.h"
#include "../scene/scene.h"
#include "script.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  vga13 run [--cpu native|real16] [--driver FILE] SCRIPT\n"
    "      run a script of driver calls\n"
    "  vga13 demo [--cpu native|real16] [--driver FILE] [OUT.png]\n"
    "      render the demo scene (default demo.png)\n"
    "  vga13 demo --batch DIR [--cpu native|real16] [--driver FILE]\n"
    "      render the scene and run the soak, writing SCREEN.BIN, DAC.BIN and\n"
    "      SOAK.TXT as the DOS program's batch mode does\n"
    "  vga13 soak N [--cpu native|real16] [--no-extensions] [--seed S]\n"
    "      run N operations of the random soak and print its CRC-32\n"
    "  vga13 soak N --compare [--native-only] [--seed S]\n"
    "      run them on every CPU in lockstep; name the first that differs\n"
    "  vga13 write-driver FILE\n"
    "      write the driver file\n"
    "  vga13 font FONT OUT\n"
    "      convert a PSF or BDF font (.gz too) into the driver's font layout\n";

int usage() {
  std::cerr << kUsage;
  return 2;
}

bool parseCpu(const std::string& name, vga13::CpuKind& kind) {
  if (name == "native") {
    kind = vga13::CpuKind::Native;
    return true;
  }
  if (name == "real16") {
    kind = vga13::CpuKind::Real16;
    return true;
  }
  return false;
}

int runCommand(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    return args.empty() ? 2 : 0;
  }
  try {
    const std::string cmd = args[0];
    vga13::HostOptions options;
    std::vector<std::string> rest;
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--cpu" && i + 1 < args.size()) {
        if (!parseCpu(args[++i], options.cpu)) {
          std::cerr << "vga13: unknown CPU '" << args[i] << "' (known: native, real16)\n";
          return 2;
        }
      } else if (args[i] == "--no-extensions") {
        options.extensions = false;
      } else if (args[i] == "--driver" && i + 1 < args.size()) {
        options.driverFile = args[++i];
      } else {
        rest.push_back(args[i]);
      }
    }
    if (cmd == "run") {
      if (rest.size() != 1) return usage();
      vga13::Host host(options);
      vga13::runScriptFile(host, rest[0], std::cout);
      return 0;
    }
    if (cmd == "demo" && !rest.empty() && rest[0] == "--batch") {
      if (rest.size() != 2) return usage();
      vga13::renderDemoFiles(rest[1], options);
      std::cout << "wrote SCREEN.BIN, DAC.BIN and SOAK.TXT in " << rest[1] << "\n";
      return 0;
    }
    if (cmd == "demo") {
      if (rest.size() > 1) return usage();
      std::string out = rest.empty() ? "demo.png" : rest[0];
      vga13::renderDemo(out, options);
      std::cout << "wrote " << out << "\n";
      return 0;
    }
    if (cmd == "soak") {
      bool compare = false, emulated = true;
      uint32_t seed = vga13::scene::kSoakSeed;
      std::vector<std::string> numbers;
      for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == "--compare") compare = true;
        else if (rest[i] == "--native-only") emulated = false;
        else if (rest[i] == "--seed" && i + 1 < rest.size()) seed = uint32_t(std::stoul(rest[++i], nullptr, 0));
        else numbers.push_back(rest[i]);
      }
      if (numbers.size() != 1 || numbers[0].find_first_not_of("0123456789") != std::string::npos) return usage();
      const uint32_t ops = uint32_t(std::stoul(numbers[0]));
      if (!compare) {
        const uint32_t crc = vga13::soakCrc(options, ops, seed);
        std::printf("soak: %u operations on %s%s, CRC-32 %08X\n", ops, vga13::cpuKindName(options.cpu),
                    options.extensions ? "" : " without extensions", crc);
        return 0;
      }
      const auto variants = vga13::soakVariants(emulated);
      const vga13::SoakComparison c = vga13::compareSoak(variants, ops, seed);
      if (c.firstDiffering) {
        std::printf("soak: operation %u: %s\n", *c.firstDiffering, c.what.c_str());
        return 1;
      }
      for (size_t i = 0; i < variants.size(); ++i)
        std::printf("soak: %u operations on %s, CRC-32 %08X\n", ops, variants[i].name.c_str(), c.crcs[i]);
      std::printf("soak: identical on every CPU\n");
      return 0;
    }
    if (cmd == "write-driver") {
      if (rest.size() != 1) return usage();
      vga13::writeFile(rest[0], vga13::builtinDriverFile());
      return 0;
    }
    if (cmd == "font") {
      if (rest.size() != 2) return usage();
      vga13::DriverFont font = vga13::convertFontFile(rest[0]);
      vga13::writeFile(rest[1], font.bytes);
      std::cout << "wrote " << rest[1] << ": width " << font.width << ", height " << font.height << ", "
                << font.mapped << " of 128 codes from the font, " << font.bytes.size() << " bytes\n";
      return 0;
    }
    return usage();
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "vga13: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int status = runCommand(std::vector<std::string>(argv + 1, argv + argc));
  // What was printed (through iostreams, or C's stdio as the soak does) is
  // part of the result: a standard output that cannot take it (a full disk
  // or device) fails the command.
  errno = 0;
  if (!std::cout.flush() || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const std::string why = errno ? std::string(" (") + std::strerror(errno) + ")" : "";
    std::cerr << "vga13: cannot write the standard output" << why << "\n";
    return 1;
  }
  return status;
}
