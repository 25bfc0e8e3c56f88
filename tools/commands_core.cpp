// The commands that run the driver: run, demo, soak, write-driver, font.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "host/builtin_image.h"
#include "host/isa.h"
#include "scene/scene.h"
#include "tools/commands.h"
#include "tools/demo/demo.h"
#include "tools/demo/soak.h"
#include "tools/files.h"
#include "tools/font.h"
#include "tools/script.h"
#include "tools/status.h"

namespace vga13::cli {

void addHostOptions(CLI::App& command, HostOptions& options) {
  command
      .add_option_function<std::string>(
          "--cpu",
          [&options](const std::string& name) {
            options.cpu = name == "native" ? CpuKind::Native : CpuKind::Real16;
            options.model = name == "real16-8086" ? CpuModel::I8086 : CpuModel::I386;
          },
          "the CPU that runs the driver: native (this machine's), real16 (the driver file on an "
          "emulated 16-bit CPU, a 386) or real16-8086 (the same refusing every instruction an 8086 lacks or "
          "runs differently); default native")
      ->check(CLI::IsMember({"native", "real16", "real16-8086"}))
      ->type_name("CPU");
  command.add_option("--driver", options.driverFile, "load this driver file instead of the built-in one")
      ->type_name("FILE");
  CLI::Option* isa =
      command
          .add_option_function<std::string>(
              "--isa", [&options](const std::string& name) { options.isa = *parseIsa(name); },
              "the highest instruction-set level the native CPU's driver may use: portable, sse2, ssse3, avx2 or "
              "avx512; the CPU's own report and VGA13_ISA lower it; default avx512")
          ->check(CLI::IsMember({"portable", "sse2", "ssse3", "avx2", "avx512"}))
          ->type_name("LEVEL");
  command
      .add_flag_callback(
          "--no-extensions", [&options] { options.extensions = false; }, "the same as --isa portable")
      ->excludes(isa);
}

void checkHostOptions(const HostOptions& options) {
  if (!options.driverFile.empty()) checkInput(options.driverFile, InputKind::DriverFile);
}

void addRunCommand(CLI::App& app) {
  struct Args {
    HostOptions host;
    std::string script;
    bool progress = false;
  };
  auto a = std::make_shared<Args>();
  CLI::App* cmd = app.add_subcommand("run", "run a script of driver calls, printing each call's result");
  addHostOptions(*cmd, a->host);
  cmd->add_flag("--progress", a->progress, "show the line reached on a terminal");
  cmd->add_option("SCRIPT", a->script, "the script")->required();
  cmd->footer("\n" + scriptCommandHelp());
  cmd->callback([a] {
    checkHostOptions(a->host);
    checkInput(a->script, InputKind::Script);
    Host host(a->host);
    runScriptFile(host, a->script, std::cout, a->progress);
  });
}

void addEntriesCommand(CLI::App& app) {
  CLI::App* cmd = app.add_subcommand(
      "entries", "list the driver's entries: slot, name, argument words (by name) and where the result lands");
  cmd->callback([] {
    std::printf("%-4s  %-33s  %-5s  %-17s  %s\n", "slot", "entry", "words", "result", "arguments");
    for (const EntryDesc& d : entryTable()) {
      char line[160];
      std::snprintf(line, sizeof line, "%4u  %-33.*s  %5u  %-17.*s  %.*s", d.slot, int(d.name.size()), d.name.data(),
                    d.words, int(resultKindName(d.kind).size()), resultKindName(d.kind).data(), int(d.arguments.size()),
                    d.arguments.data());
      std::string text = line;
      text.erase(text.find_last_not_of(' ') + 1);
      std::printf("%s\n", text.c_str());
    }
    std::printf("\nA name ending in :far is a far pointer: two words, offset first (SEG:OFF in a script).\n");
    std::printf("Slots the host fills before Bind:");
    for (unsigned slot = 0; slot < kImportSlots; ++slot)
      std::printf(" %u %.*s", slot, int(slotName(slot).size()), slotName(slot).data());
    std::printf("\nTables:");
    for (unsigned slot = kImportSlots; slot < kAllSlots; ++slot)
      if (!entryAtSlot(slot)) std::printf(" %u %.*s", slot, int(slotName(slot).size()), slotName(slot).data());
    std::printf("\nCalled by the host while loading: EntryQuery (offset 0), Bind (at the offset EntryQuery gives).\n");
  });
}

void addDemoCommand(CLI::App& app) {
  struct Args {
    HostOptions host;
    std::string out = "demo.png";
    std::string batch;
  };
  auto a = std::make_shared<Args>();
  CLI::App* cmd = app.add_subcommand("demo", "render the demo scene as a PNG, or its batch files");
  addHostOptions(*cmd, a->host);
  CLI::Option* batch =
      cmd->add_option("--batch", a->batch,
                      "render the scene and run the soak, writing SCREEN.BIN, DAC.BIN and SOAK.TXT in DIR as the DOS "
                      "program's batch mode does");
  batch->type_name("DIR");
  cmd->add_option("OUT", a->out, "the PNG to write (default demo.png)")->excludes(batch);
  cmd->callback([a] {
    checkHostOptions(a->host);
    if (!a->batch.empty()) {
      renderDemoFiles(a->batch, a->host);
      std::cout << "wrote SCREEN.BIN, DAC.BIN and SOAK.TXT in " << a->batch << "\n";
    } else {
      renderDemo(a->out, a->host);
      std::cout << "wrote " << a->out << "\n";
    }
  });
}

namespace {

// The soak's operation count: decimal, 0..4294967295.
uint32_t operationCount(const std::string& v) {
  const bool digits =
      !v.empty() && v.size() <= 10 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || std::stoull(v) > 0xFFFFFFFFu)
    throw UsageError("N: '" + v + "' is not a number of operations (0..4294967295)");
  return uint32_t(std::stoull(v));
}

}  // namespace

void addSoakCommand(CLI::App& app) {
  struct Args {
    HostOptions host;
    uint32_t ops = 0;
    std::string seed;
    bool compare = false;
    bool nativeOnly = false;
    std::string extraDriver;
  };
  auto a = std::make_shared<Args>();
  CLI::App* cmd = app.add_subcommand(
      "soak", "run N operations of the random soak and print its CRC-32, or compare every CPU in lockstep");
  addHostOptions(*cmd, a->host);
  cmd->add_option_function<std::string>(
         "N", [a](const std::string& v) { a->ops = operationCount(v); }, "the number of operations")
      ->required()
      ->type_name("UINT");
  CLI::Option* compare =
      cmd->add_flag("--compare", a->compare, "run on every CPU in lockstep and name the first operation that differs");
  CLI::Option* nativeOnly =
      cmd->add_flag("--native-only", a->nativeOnly, "with --compare, leave the emulated CPU out")->needs(compare);
  cmd->add_option("--extra-driver", a->extraDriver,
                  "with --compare, also run this driver file on the emulated CPU as a 386 in strict mode")
      ->type_name("FILE")
      ->needs(compare)
      ->excludes(nativeOnly);
  cmd->add_option("--seed", a->seed, "the soak's seed (decimal or 0x hexadecimal)")->type_name("S");
  cmd->callback([a] {
    uint32_t seed = scene::kSoakSeed;
    if (!a->seed.empty()) {
      size_t used = 0;
      unsigned long long v = 0;
      try {
        v = std::stoull(a->seed, &used, 0);
      } catch (const std::exception&) {
      }
      if (used != a->seed.size() || v > 0xFFFFFFFFu || a->seed[0] == '-')
        throw UsageError("--seed: '" + a->seed + "' is not a 32-bit number");
      seed = uint32_t(v);
    }
    checkHostOptions(a->host);
    if (!a->compare) {
      const uint32_t crc = soakCrc(a->host, a->ops, seed);
      const Isa level = a->host.extensions ? chooseIsa(a->host.isa) : Isa::Portable;
      if (a->host.cpu == CpuKind::Native)
        std::printf("soak: %u operations on native at %s, CRC-32 %08X\n", a->ops, isaName(level), crc);
      else
        std::printf("soak: %u operations on %s, CRC-32 %08X\n", a->ops,
                    a->host.model == CpuModel::I8086 ? "real16-8086" : cpuKindName(a->host.cpu), crc);
      return;
    }
    if (!a->extraDriver.empty()) checkInput(a->extraDriver, InputKind::DriverFile);
    const auto variants = soakVariants(!a->nativeOnly, a->extraDriver);
    const SoakComparison c = compareSoak(variants, a->ops, seed);
    if (c.firstDiffering) {
      std::printf("soak: operation %u: %s\n", *c.firstDiffering, c.what.c_str());
      throw ExitStatus{status::kFailed};
    }
    for (size_t i = 0; i < variants.size(); ++i)
      std::printf("soak: %u operations on %s, CRC-32 %08X\n", a->ops, variants[i].name.c_str(), c.crcs[i]);
    std::printf("soak: identical on every CPU\n");
  });
}

void addWriteDriverCommand(CLI::App& app) {
  auto out = std::make_shared<std::string>();
  CLI::App* cmd = app.add_subcommand("write-driver", "write the driver file (vga13.drv) for DOS programs");
  cmd->add_option("FILE", *out, "where to write it")->required();
  cmd->callback([out] { writeFile(*out, builtinDriverFile()); });
}

void addFontCommand(CLI::App& app) {
  struct Args {
    std::string in, out;
  };
  auto a = std::make_shared<Args>();
  CLI::App* cmd = app.add_subcommand(
      "font", "convert a PSF or BDF font (.gz too) into the driver's font layout, which holds codes 0..127");
  cmd->add_option("FONT", a->in, "the PSF 1, PSF 2 or BDF font")->required();
  cmd->add_option("OUT", a->out, "the driver font to write")->required();
  cmd->callback([a] {
    requireDistinct({{"the font", a->in}}, {{"the output", a->out}});
    checkOutput(a->out);
    DriverFont font = convertFontFile(a->in);
    if (font.outside) {
      std::cout.flush();
      std::cerr << "vga13: " << font.outside << " of the font's " << font.glyphs << " glyphs "
                << (font.outside == 1 ? "has" : "have") << " no code in 0..127 and "
                << (font.outside == 1 ? "is" : "are") << " left out: a driver font holds codes 0..127 only\n";
    }
    writeFile(a->out, font.bytes);
    std::cout << "wrote " << a->out << ": width " << font.width << ", height " << font.height << ", " << font.mapped
              << " of 128 codes from the font, " << font.bytes.size() << " bytes\n";
  });
}

}  // namespace vga13::cli
