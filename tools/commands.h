// The vga13 command's subcommands. Each add* function registers one command
// (or a group of them) on the application; a command runs in its callback
// and reports failure by throwing (status.h chooses the exit status) or,
// when it has already said what is wrong, by throwing ExitStatus.
#pragma once

#include <CLI/CLI.hpp>

#include "host/host.h"

namespace vga13::cli {

// --cpu native|real16|real16-8086, --driver FILE and --no-extensions, into options.
void addHostOptions(CLI::App& command, HostOptions& options);
// Checks what addHostOptions read (the driver file must be readable).
void checkHostOptions(const HostOptions& options);

void addRunCommand(CLI::App& app);
void addEntriesCommand(CLI::App& app);
void addDemoCommand(CLI::App& app);
void addSoakCommand(CLI::App& app);
void addWriteDriverCommand(CLI::App& app);
void addFontCommand(CLI::App& app);
void addPaletteCommand(CLI::App& app);
void addSpriteCommand(CLI::App& app);
void addViewCommand(CLI::App& app);

}  // namespace vga13::cli
