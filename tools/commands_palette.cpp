// The palette commands: palette convert, palette show.
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "tools/commands.h"
#include "tools/files.h"
#include "tools/palette.h"
#include "tools/status.h"

namespace vga13::cli {
namespace {

// A --from or --to option: one of the format names, or empty for "from the
// file's name or content". The help and the refusal of an unknown name list
// the formats the option offers: --to leaves out image, which can only be
// read (and is refused saying so).
CLI::Option* addFormatOption(CLI::App& command, const char* name, std::string& into, const char* help,
                             bool writing = false) {
  std::string list;
  for (const std::string& f : paletteFormatNames())
    if (!writing || f != paletteFormatName(PaletteFormat::Image)) list += (list.empty() ? "" : ",") + f;
  // The list is captured by value because the validator runs during parsing, after this function
  // has returned. It accepts whatever paletteFormatNamed knows, so --to image passes here although
  // the list leaves it out, and is not reported as an unknown name.
  CLI::Validator known(
      [list](std::string& v) { return paletteFormatNamed(v) ? std::string() : v + " not in {" + list + "}"; },
      "{" + list + "}");
  return command.add_option(name, into, help)->check(known)->type_name("FORMAT");
}

std::string colours(size_t n) { return std::to_string(n) + (n == 1 ? " colour" : " colours"); }

// Reads the palette, noting when 768 bytes of values 0..63 were taken as
// 6-bit by their content alone: a dark 8-bit palette looks the same.
Palette readNoting(const std::string& path, std::optional<PaletteFormat> format, PaletteSource& source) {
  Palette p = readPalette(path, format, &source);
  // The note is for a format chosen by content, and then only when the choice was vga. Flushing
  // std::cout first keeps earlier output ahead of the note when both streams share a terminal.
  if (source.byContent && source.format == PaletteFormat::Vga) {
    std::cout.flush();
    std::cerr << "vga13: '" << path
              << "': 768 bytes all 0..63, taken as vga (6-bit); if they are 8-bit values, --from rgb reads them "
                 "so (--from vga takes them without this note)\n";
  }
  return p;
}

std::optional<PaletteFormat> formatOf(const std::string& name) {
  if (name.empty()) return std::nullopt;
  return paletteFormatNamed(name);
}

// A swatch cell's side: 1..1024 pixels, in decimal.
unsigned cellSide(const std::string& v) {
  // At most four digits keeps std::stoul far from overflow, and 0 stands for malformed text so
  // that one range test refuses everything. "0016" gives 16, while "01024" has five characters and
  // is refused, as are "+8" and the empty string.
  const bool digits =
      !v.empty() && v.size() <= 4 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  const unsigned n = digits ? unsigned(std::stoul(v)) : 0;
  if (n < 1 || n > 1024) throw UsageError("--cell: '" + v + "' is not a side of 1..1024 pixels");
  return n;
}

}  // namespace

void addPaletteCommand(CLI::App& app) {
  CLI::App* palette = app.add_subcommand("palette", "convert palettes between formats, or draw one as a swatch");
  palette->require_subcommand(1);

  struct ConvertArgs {
    std::string in, out, from, to;
  };
  // The options store into this struct and the callback reads it, both after addPaletteCommand has
  // returned. The callback's copy of the shared pointer keeps it alive; a plain local would leave
  // them with a dangling address.
  auto c = std::make_shared<ConvertArgs>();
  CLI::App* convert = palette->add_subcommand(
      "convert", "convert a palette: vga, rgb, jasc, gpl, act, riff, png, or the palette of an indexed image");
  convert->add_option("IN", c->in, "the palette to read")->required();
  convert->add_option("OUT", c->out, "the palette to write")->required();
  addFormatOption(*convert, "--from", c->from,
                  "the format of IN (default: from its extension, or for .pal and other names its content)");
  addFormatOption(*convert, "--to", c->to,
                  "the format of OUT (default: from its extension; .pal is jasc, "
                  "names without a known extension vga)",
                  true);
  convert->callback([c] {
    // The output format is settled, the paths are compared and the output is checked before the
    // input is read, so a bad OUT is refused before any work is done. formatOf turns an option
    // that was not given into nullopt, which leaves the choice to the file's name or content.
    const PaletteFormat to = paletteFormatForWriting(c->out, formatOf(c->to));
    requireDistinct({{"the palette", c->in}}, {{"the output", c->out}});
    checkOutput(c->out);
    PaletteSource source;
    const Palette p = readNoting(c->in, formatOf(c->from), source);
    writePalette(c->out, p, to);
    std::cout << "read " << c->in << ": " << colours(p.size()) << ", " << paletteFormatLabel(source.format) << "\n";
    std::cout << "wrote " << c->out << ": " << colours(writtenColours(to, p)) << ", " << paletteFormatLabel(to) << "\n";
  });

  struct ShowArgs {
    std::string in, out, from;
    unsigned cell = 16;
  };
  auto s = std::make_shared<ShowArgs>();
  CLI::App* show = palette->add_subcommand(
      "show", "draw a palette as a 16x16 grid of colour cells, an indexed PNG with the palette as its own");
  show->add_option("FILE", s->in, "the palette")->required();
  show->add_option("OUT", s->out, "the PNG to write")->required();
  addFormatOption(*show, "--from", s->from, "the format of FILE (default: from its name or content)");
  // The text goes through cellSide while the command line is parsed, so a bad side is refused
  // before the callback touches a file. Without the option, cell stays 16.
  show->add_option_function<std::string>(
          "--cell", [s](const std::string& v) { s->cell = cellSide(v); },
          "the side of a cell in pixels, 1..1024 (default 16)")
      ->type_name("N");
  show->callback([s] {
    requireDistinct({{"the palette", s->in}}, {{"the output", s->out}});
    checkOutput(s->out);
    PaletteSource source;
    const Palette p = readNoting(s->in, formatOf(s->from), source);
    writePaletteSwatch(s->out, p, s->cell);
    // Sixteen cells each way: the default cell of 16 gives 256x256 pixels, the largest, 1024,
    // gives 16384x16384.
    const unsigned side = 16 * s->cell;
    std::cout << "wrote " << s->out << ": " << colours(p.size()) << ", " << side << "x" << side << " pixels\n";
  });
}

}  // namespace vga13::cli
