// vga13: runs scripts of driver calls, renders pages, converts artwork,
// fonts and palettes into the driver's formats. status.h lists the exit
// statuses.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "tools/commands.h"
#include "tools/status.h"

namespace {

// A usage error: the message, then the usage of the command it concerns.
int usageError(const CLI::App& app, const std::string& message) {
  std::cout.flush();
  const auto chosen = app.get_subcommands();
  const std::string name = chosen.empty() ? "vga13" : "vga13 " + chosen[0]->get_name();
  std::cerr << name << ": " << message << "\n\n" << app.help();
  return vga13::status::kUsage;
}

int runCommand(int argc, char** argv) {
  CLI::App app("vga13: a display driver for 320x200 in 256 colours, for DOS programs and for yours", "vga13");
  app.set_version_flag("--version", "vga13 " VGA13_VERSION);
  app.require_subcommand(1);
  app.fallthrough(false);
  vga13::cli::addRunCommand(app);
  vga13::cli::addDemoCommand(app);
  vga13::cli::addSoakCommand(app);
  vga13::cli::addWriteDriverCommand(app);
  vga13::cli::addFontCommand(app);
  vga13::cli::addViewCommand(app);
  if (argc > 1 && argv[1][0] != '-' &&
      app.get_subcommands([&](const CLI::App* c) { return c->get_name() == argv[1]; }).empty())
    return usageError(app, std::string("unknown command '") + argv[1] + "'");
  try {
    app.parse(argc, argv);
    return 0;
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    std::cout << app.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    return usageError(app, e.what());
  } catch (const vga13::ExitStatus& s) {
    return s.code;
  } catch (const vga13::UsageError& e) {
    return usageError(app, e.what());
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "vga13: " << e.what() << "\n";
    return vga13::exitStatusOf(e);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int status = runCommand(argc, argv);
  // What was printed (through iostreams, or C's stdio as the soak does) is
  // part of the result: a standard output that cannot take it (a full disk
  // or device) fails the command.
  errno = 0;
  if (!std::cout.flush() || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const std::string why = errno ? std::string(" (") + std::strerror(errno) + ")" : "";
    std::cerr << "vga13: cannot write the standard output" << why << "\n";
    return status ? status : vga13::status::kIoErr;
  }
  return status;
}
