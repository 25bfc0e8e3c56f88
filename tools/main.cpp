// vga13: runs scripts of driver calls, renders pages, converts artwork,
// fonts and palettes into the driver's formats. status.h lists the exit
// statuses.
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/commands.h"
#include "tools/manual.h"
#include "tools/status.h"
#include "tools/suggest.h"

namespace {

// A usage error: the message, then the usage of the command it concerns
// (`about`, reached from the application through `path`, e.g. "vga13
// palette").
int usageError(const CLI::App& about, const std::string& path, const std::string& message) {
  std::cout.flush();
  const std::string prev = path.size() > about.get_name().size() ? path.substr(0, path.rfind(' ')) : "";
  std::cerr << path << ": " << message << "\n\n" << about.help(prev);
  return vga13::status::kUsage;
}

// A message of CLI11's in the tool's style, starting lower-case ("a
// subcommand is required"), also after an option's name ("--n: value ..."),
// while a name it starts with ("SCRIPT is required", "N is required")
// stays as it is: only a word of capital and small letters, or "A", is
// lowered.
std::string toolStyle(std::string m) {
  auto lowerAt = [&m](size_t i) {
    const bool word = i + 1 < m.size() && std::isupper(static_cast<unsigned char>(m[i])) &&
                      std::islower(static_cast<unsigned char>(m[i + 1]));
    if (word || m.compare(i, 2, "A ") == 0) m[i] = char(std::tolower(static_cast<unsigned char>(m[i])));
  };
  lowerAt(0);
  if (m.starts_with("-"))
    if (const size_t colon = m.find(": "); colon != std::string::npos) lowerAt(colon + 2);
  return m;
}

// The deepest command the parse chose, and its path.
const CLI::App& chosen(const CLI::App& app, std::string& path) {
  const CLI::App* at = &app;
  path = "vga13";
  for (auto subs = at->get_subcommands(); !subs.empty(); subs = at->get_subcommands()) {
    at = subs[0];
    path += " " + at->get_name();
  }
  return *at;
}

// A word where a command belongs that names none: refused before parsing,
// with the usage of the level it was given at.
bool unknownCommand(const CLI::App& app, int argc, char** argv, int& status) {
  const CLI::App* level = &app;
  std::string path = "vga13";
  for (int i = 1; i < argc && argv[i][0] != '-'; ++i) {
    const auto all = level->get_subcommands([](const CLI::App*) { return true; });
    if (all.empty()) return false;
    const auto named = level->get_subcommands([&](const CLI::App* c) { return c->get_name() == argv[i]; });
    if (named.empty()) {
      std::vector<std::string_view> names;
      names.reserve(all.size());
      for (const CLI::App* c : all) names.emplace_back(c->get_name());
      status = usageError(*level, path,
                          std::string("unknown command '") + argv[i] + "'" + vga13::didYouMean(argv[i], names));
      return true;
    }
    level = named[0];
    path += " " + level->get_name();
  }
  return false;
}

int runCommand(int argc, char** argv) {
  CLI::App app("vga13: a display driver for 320x200 in 256 colours, for DOS programs and for yours", "vga13");
  // Set before the commands are added: they take the help flag's text.
  app.set_help_flag("-h,--help", "print this help and exit");
  app.set_version_flag("--version", "vga13 " VGA13_VERSION, "print the version and exit");
  app.require_subcommand(1);
  app.fallthrough(false);
  // The manual page's commands and the bash completion, for the build.
  vga13::cli::addManualCommand(app);
  vga13::cli::addRunCommand(app);
  vga13::cli::addEntriesCommand(app);
  vga13::cli::addDemoCommand(app);
  vga13::cli::addSoakCommand(app);
  vga13::cli::addWriteDriverCommand(app);
  vga13::cli::addFontCommand(app);
  vga13::cli::addPaletteCommand(app);
  vga13::cli::addSpriteCommand(app);
  vga13::cli::addViewCommand(app);
  if (int status = 0; unknownCommand(app, argc, argv, status)) return status;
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
    std::string path;
    const CLI::App& about = chosen(app, path);
    return usageError(about, path, toolStyle(e.what()));
  } catch (const vga13::ExitStatus& s) {
    return s.code;
  } catch (const vga13::UsageError& e) {
    std::string path;
    const CLI::App& about = chosen(app, path);
    return usageError(about, path, e.what());
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << "vga13: out of memory\n";
    return vga13::status::kNoMemory;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "vga13: " << e.what() << "\n";
    return vga13::exitStatusOf(e);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file size limit (ulimit -f) a write fails with EFBIG, as on a
  // full disk, rather than the signal ending the command with a temporary
  // file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  int status = 0;
  try {
    status = runCommand(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("vga13: out of memory\n", stderr);
    return vga13::status::kNoMemory;
  } catch (const std::exception& e) {  // while the commands were being set up
    std::fprintf(stderr, "vga13: %s\n", e.what());
    return vga13::status::kSoftware;
  } catch (...) {
    std::fputs("vga13: internal error\n", stderr);
    return vga13::status::kSoftware;
  }
  // What was printed (through iostreams, or C's stdio as the soak does) is
  // part of the result: a standard output that cannot take it (a full disk
  // or device) fails the command.
  errno = 0;
  if (!std::cout.flush() || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    const int why = errno;
    std::fprintf(stderr, "vga13: cannot write the standard output%s%s%s\n", why ? " (" : "",
                 why ? std::strerror(why) : "", why ? ")" : "");
    return status ? status : vga13::status::kIoErr;
  }
  return status;
}
