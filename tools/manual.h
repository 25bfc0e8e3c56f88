// The command line's own description, written from the commands as they are
// registered: the manual page's section on the commands (roff) and the bash
// completion. The build writes both through the hidden command
// `vga13 manual man|bash`, so neither can fall behind the commands.
#pragma once

#include <CLI/CLI.hpp>
#include <ostream>

namespace vga13::cli {

// Every visible command under app, depth first: a subsection with its usage
// and description, its arguments and options, and its footer.
void writeManCommands(const CLI::App& app, std::ostream& out);
// A bash completion function for app: commands, subcommands, options, and
// the choices or file names an option's value takes.
void writeBashCompletion(const CLI::App& app, std::ostream& out);
// The hidden command `manual man|bash` on app, writing to standard output.
void addManualCommand(CLI::App& app);

}  // namespace vga13::cli
