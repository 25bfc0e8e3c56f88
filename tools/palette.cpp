/*
 * Loads and saves colour palettes in several text, binary and image formats, with Palette's flat
 * run of 8-bit R, G, B values as the common form between them. readPalette settles the format from
 * the argument, then the extension, then the content, and hands the bytes to one reader; the
 * readers report bad input through badFile, badLine and badByte, which throw InputError.
 * writePalette validates first, then either encodes the whole file in memory or draws a PNG
 * swatch. Values of 6 bits appear only at the edges: in vga files, in toDac's result and in the
 * table behind defaultPalette.
 */
#include "tools/palette.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "machine/dac.h"
#include "tools/files.h"
#include "tools/image.h"
#include "tools/png.h"
#include "tools/status.h"

namespace vga13 {
namespace {

// The position of a name is the numeric value of its PaletteFormat: paletteFormatName indexes with
// the enumerator and paletteFormatNamed casts the index back. Keep the order the same as the
// enum's.
constexpr const char* kNames[] = {"vga", "rgb", "jasc", "gpl", "act", "png", "image", "riff"};

// The noreturn mark on these three helpers lets functions such as detect and readRiff end in a
// call to one without a return value.
[[noreturn]] void badFile(const std::string& path, const std::string& what) {
  throw InputError("'" + path + "': " + what);
}
// Lines are counted from 1, while badByte below counts offsets from 0.
[[noreturn]] void badLine(const std::string& path, size_t line, const std::string& what) {
  throw InputError("'" + path + "':" + std::to_string(line) + ": " + what);
}
[[noreturn]] void badByte(const std::string& path, size_t offset, const std::string& what) {
  throw InputError("'" + path + "': byte " + std::to_string(offset) + ": " + what);
}

// Text from a file as a message may quote it: printable, at most 24
// characters.
std::string quoted(std::string_view s) {
  std::string out = "'";
  // Control bytes from a damaged file turn into '?', so they cannot disturb the terminal or the
  // message's line.
  for (size_t i = 0; i < s.size() && i < 24; ++i) out += std::isprint(static_cast<unsigned char>(s[i])) ? s[i] : '?';
  return out + (s.size() > 24 ? "...'" : "'");
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The result keeps its dot, so "A.GPL" gives ".gpl", and a name without an extension gives an
// empty string.
std::string extensionOf(const std::string& path) { return lower(std::filesystem::path(path).extension().string()); }

bool isImageExtension(const std::string& ext) {
  return ext == ".pcx" || ext == ".lbm" || ext == ".iff" || ext == ".bmp" || ext == ".gif";
}

// The format an extension names for reading, if it names one.
std::optional<PaletteFormat> formatOfExtension(const std::string& path) {
  // The extension .pal names no format here, so such a file goes on to detect, which tells JASC,
  // RIFF and raw palettes apart by content.
  const std::string ext = extensionOf(path);
  if (ext == ".gpl") return PaletteFormat::Gpl;
  if (ext == ".act") return PaletteFormat::Act;
  if (ext == ".png") return PaletteFormat::Png;
  if (isImageExtension(ext)) return PaletteFormat::Image;
  return std::nullopt;
}

bool startsWith(const std::vector<uint8_t>& bytes, std::string_view text, size_t at = 0) {
  // The length is compared first, so memcmp never reads past the end of a short file.
  return bytes.size() >= at + text.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

// The text after a UTF-8 byte order mark, if the file starts with one.
size_t textStart(const std::vector<uint8_t>& bytes) { return startsWith(bytes, "\xEF\xBB\xBF") ? 3 : 0; }

PaletteFormat detect(const std::string& path, const std::vector<uint8_t>& bytes) {
  const size_t t = textStart(bytes);
  if (startsWith(bytes, "JASC-PAL", t)) return PaletteFormat::Jasc;
  if (startsWith(bytes, "GIMP Palette", t)) return PaletteFormat::Gpl;
  if (startsWith(bytes, "RIFF") && startsWith(bytes, "PAL ", 8)) return PaletteFormat::Riff;
  // Raw data has no signature, so size is tried last, and a text palette that happens to be 768
  // bytes long is still read as text. One byte above 63 rules out vga; an rgb palette whose values
  // all stay at 63 or below is taken for vga unless the format is named.
  if (bytes.size() == 768)
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b <= 63; }) ? PaletteFormat::Vga
                                                                                      : PaletteFormat::Rgb;
  badFile(path, "not a palette vga13 knows (" + std::to_string(bytes.size()) +
                    " bytes): expected JASC-PAL or GIMP Palette text, a RIFF PAL file, or 768 bytes of "
                    "R G B (vga or rgb); --from names the format");
}

// ---- Text formats ----

struct Line {
  size_t number;
  // This view and those in words point into the byte vector given to splitLines, which must
  // outlive the lines.
  std::string_view text;
  std::vector<std::string_view> words;
};

// Blank lines are kept, with no words, so that line numbers match the file. A final newline adds
// no extra line: "a\nb\n" gives two.
std::vector<Line> splitLines(const std::vector<uint8_t>& bytes) {
  std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  all.remove_prefix(textStart(bytes));
  std::vector<Line> lines;
  size_t number = 0;
  while (!all.empty()) {
    const size_t end = all.find('\n');
    std::string_view text = all.substr(0, end);
    all.remove_prefix(end == std::string_view::npos ? all.size() : end + 1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    Line line{++number, text, {}};
    size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      const size_t start = i;
      while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
      // When only blanks were left on the line, i still equals start and no empty word is added.
      if (i > start) line.words.push_back(text.substr(start, i - start));
    }
    lines.push_back(line);
  }
  return lines;
}

// A decimal number 0..limit; `what` names it in a message ("colour value").
unsigned decimal(const std::string& path, size_t line, std::string_view word, unsigned limit, const char* what) {
  if (word.empty() || !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
    badLine(path, line, std::string(what) + " " + quoted(word) + " is not a number");
  unsigned long v = 0;
  for (char c : word) {
    v = v * 10 + unsigned(c - '0');
    // Testing after each digit stops a long number before it can overflow: with a limit of 255,
    // "99999999999" fails at 999. Leading zeros are harmless, so "0255" reads as 255.
    if (v > limit)
      badLine(path, line,
              std::string(what) + " " + std::string(word.substr(0, 24)) + " is above " + std::to_string(limit));
  }
  return unsigned(v);
}

void addColour(Palette& p, const std::string& path, const Line& line) {
  // The caller must have checked that the line has at least three words. Further words, such as a
  // colour name in a GIMP file, are ignored.
  for (size_t i = 0; i < 3; ++i)
    p.rgb.push_back(uint8_t(decimal(path, line.number, line.words[i], 255, "colour value")));
}

Palette readJasc(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::vector<Line> lines = splitLines(bytes);
  // Takes an index from 0 and reports it from 1. When the file is too short, the error points at
  // the first line that is absent.
  auto header = [&](size_t i, std::string_view expected, const char* what) {
    if (lines.size() <= i) badLine(path, lines.size() + 1, std::string("the file ends before ") + what);
    if (lines[i].words.size() != 1 || lines[i].words[0] != expected)
      badLine(path, i + 1, std::string("expected ") + std::string(expected) + ", found " + quoted(lines[i].text));
  };
  header(0, "JASC-PAL", "the JASC-PAL line");
  header(1, "0100", "the version line");
  if (lines.size() < 3) badLine(path, 3, "the file ends before the colour count");
  if (lines[2].words.size() != 1) badLine(path, 3, "expected the colour count, found " + quoted(lines[2].text));
  const unsigned count = decimal(path, 3, lines[2].words[0], 256, "colour count");
  if (count == 0) badLine(path, 3, "the colour count is 0");
  Palette p;
  for (size_t i = 3; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (line.words.empty()) continue;
    // Checked before the colour is added, so the error names the first surplus line. The
    // comparison after the loop can then fail only because there are too few.
    if (p.size() == count)
      badLine(path, line.number, "a colour line past the " + std::to_string(count) + " the count on line 3 gives");
    if (line.words.size() != 3) badLine(path, line.number, "expected three numbers R G B, found " + quoted(line.text));
    addColour(p, path, line);
  }
  if (p.size() != count)
    badLine(path, 3,
            "the count is " + std::to_string(count) + " but " + std::to_string(p.size()) +
                (p.size() == 1 ? " colour line follows" : " colour lines follow"));
  return p;
}

Palette readGpl(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::vector<Line> lines = splitLines(bytes);
  if (lines.empty() || lines[0].words.size() != 2 || lines[0].words[0] != "GIMP" || lines[0].words[1] != "Palette")
    badLine(path, 1, "expected GIMP Palette, found " + quoted(lines.empty() ? "" : lines[0].text));
  Palette p;
  for (size_t i = 1; i < lines.size(); ++i) {
    const Line& line = lines[i];
    // The empty test must come first, since the second half looks at the first word's first
    // character.
    if (line.words.empty() || line.words[0][0] == '#') continue;
    // These header lines are accepted only until the first colour; later on they are treated as
    // colour lines and rejected.
    if (p.rgb.empty() && (line.words[0].starts_with("Name:") || line.words[0].starts_with("Columns:"))) continue;
    if (line.words.size() < 3) badLine(path, line.number, "expected R G B [name], found " + quoted(line.text));
    if (p.size() == 256) badLine(path, line.number, "a 257th colour: a palette holds at most 256");
    addColour(p, path, line);
  }
  if (p.rgb.empty()) badLine(path, lines.size(), "the file ends without a colour line");
  return p;
}

// ---- Byte formats ----

// Checks that the file is `size` bytes long.
void expectSize(const std::string& path, const std::vector<uint8_t>& bytes, size_t size, const char* what) {
  // A short file is reported at its end, a long one at the first byte too many.
  if (bytes.size() < size) badByte(path, bytes.size(), std::string("the file ends early: ") + what);
  if (bytes.size() > size) badByte(path, size, std::string("the file goes on: ") + what);
}

Palette readRaw(const std::string& path, const std::vector<uint8_t>& bytes, bool sixBit) {
  expectSize(path, bytes, 768, sixBit ? "a vga palette is 768 bytes" : "an rgb palette is 768 bytes");
  Palette p;
  p.rgb.resize(768);
  for (size_t i = 0; i < 768; ++i) {
    // Detected files have passed this test already, so it matters when the caller names vga.
    // Larger values are refused here, before to8 widens them from 6 bits.
    if (sixBit && bytes[i] > 63)
      badByte(path, i, "value " + std::to_string(bytes[i]) + " is above 63 (a vga palette holds 6-bit values)");
    p.rgb[i] = sixBit ? to8(bytes[i]) : bytes[i];
  }
  return p;
}

// None of these three readers checks bounds; callers make sure the bytes exist. An act file stores
// its count high byte first and RIFF low byte first: the bytes 01 00 are 256 to be16 but 1 to
// le16.
unsigned be16(const std::vector<uint8_t>& b, size_t at) { return unsigned(b[at]) << 8 | b[at + 1]; }
unsigned le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | unsigned(b[at + 1]) << 8; }
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(le16(b, at)) | uint32_t(le16(b, at + 2)) << 16;
}

Palette readAct(const std::string& path, const std::vector<uint8_t>& bytes) {
  const char* sizes = "an act palette is 768 bytes, or 772 with a colour count";
  // Any size other than 768 is measured against 772, so a file of 770 bytes is reported as ending
  // early.
  if (bytes.size() != 768) expectSize(path, bytes, 772, sizes);
  Palette p;
  size_t count = 256;
  if (bytes.size() == 772) {
    count = be16(bytes, 768);
    if (count == 0) badByte(path, 768, "the colour count is 0");
    if (count > 256) badByte(path, 768, "the colour count " + std::to_string(count) + " is above 256");
  }
  // Entries past the count are padding and are dropped. The two bytes after the count are not
  // looked at.
  p.rgb.assign(bytes.begin(), bytes.begin() + std::ptrdiff_t(3 * count));
  return p;
}

Palette readRiff(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 12 || !startsWith(bytes, "RIFF") || !startsWith(bytes, "PAL ", 8))
    badByte(path, 0, "not a RIFF PAL file (expected \"RIFF\", a size and \"PAL \")");
  // The stored size leaves out the 8 bytes of the RIFF tag and the size itself. The sum is done in
  // 64 bits so that a size near the 32-bit limit cannot wrap round and pass the check below.
  const uint64_t riffEnd = 8 + uint64_t(le32(bytes, 4));
  if (riffEnd > bytes.size())
    badByte(path, 4, "the RIFF size " + std::to_string(riffEnd - 8) + " passes the file's end");
  size_t at = 12;
  // The condition guarantees a full chunk header, a tag and a size of 4 bytes each, before either
  // is read. Bytes after riffEnd are ignored.
  while (at + 8 <= riffEnd) {
    const uint64_t size = le32(bytes, at + 4);
    if (at + 8 + size > riffEnd)
      badByte(path, at + 4, "the chunk of " + std::to_string(size) + " bytes passes the RIFF's end");
    if (!startsWith(bytes, "data", at)) {
      // RIFF pads chunks to an even length without counting the pad byte: a chunk of 5 bytes moves
      // on by 8 + 5 + 1 = 14.
      at += 8 + size + (size & 1);
      continue;
    }
    const size_t data = at + 8;
    if (size < 4) badByte(path, at + 4, "the data chunk is too short for its version and count");
    if (le16(bytes, data) != 0x0300) {
      char v[8];
      std::snprintf(v, sizeof v, "%04X", le16(bytes, data));
      badByte(path, data, std::string("version ") + v + "h, expected 0300h");
    }
    const unsigned count = le16(bytes, data + 2);
    if (count == 0) badByte(path, data + 2, "the colour count is 0");
    if (count > 256) badByte(path, data + 2, "the colour count " + std::to_string(count) + " is above 256");
    // The chunk has 4 bytes of version and count, then 4 per colour, so a size of 12 has room for
    // 2. Spare room is accepted. Without this check the copy below could run past the chunk and
    // the file.
    if (4 + 4 * uint64_t(count) > size)
      badByte(path, data + 2,
              "the count is " + std::to_string(count) + " but the data chunk has room for " +
                  std::to_string((size - 4) / 4) + " colours");
    Palette p;
    // The fourth byte of each entry holds flags and is skipped.
    for (unsigned i = 0; i < count; ++i)
      p.rgb.insert(p.rgb.end(), bytes.begin() + std::ptrdiff_t(data + 4 + 4 * i),
                   bytes.begin() + std::ptrdiff_t(data + 4 + 4 * i + 3));
    return p;
  }
  badByte(path, size_t(riffEnd), "the RIFF ends without a data chunk");
}

// ---- Images ----

Palette readImagePalette(const std::string& path, PaletteFormat format) {
  const std::vector<uint8_t> bytes = readInput(path, InputKind::Image);
  // Only the png format insists on the signature; with image, the decoder is left to judge the
  // bytes.
  if (format == PaletteFormat::Png && (bytes.size() < 8 || std::memcmp(bytes.data(), "\x89PNG\r\n\x1A\n", 8) != 0))
    badByte(path, 0, "not a PNG (no PNG signature)");
  // A GIF's palette is its first image's colour table, at the table's size.
  const Image img = decodeImage(bytes, path);
  if (!img.indexed) badFile(path, "the " + img.format + " image has no palette (its pixels are colours, not indices)");
  if (img.colours() == 0) badFile(path, "the " + img.format + " image's palette is empty");
  return Palette{img.palette};
}

// ---- Writing ----

void checkPalette(const Palette& p) {
  // The remainder test refuses a partial R G B triple. A bad palette here is a mistake by the
  // calling code, not in an input file, hence invalid_argument and not InputError.
  if (p.rgb.empty() || p.rgb.size() % 3 || p.size() > 256)
    throw std::invalid_argument("a palette holds 1 to 256 colours");
}

// The palette's colours, then black, 256 colours in all.
std::vector<uint8_t> full(const Palette& p) {
  // Relies on checkPalette having run: resize would cut a palette of more than 256 colours.
  std::vector<uint8_t> out = p.rgb;
  out.resize(768, 0);
  return out;
}

std::string textOf(const Palette& p, const char* line) {
  std::string out;
  char buf[32];
  for (size_t i = 0; i < p.size(); ++i) {
    // The format string must take exactly three numbers, and a line must fit in buf; the longest
    // one used, "255 255 255" with its line end, needs 14 bytes with the terminator.
    std::snprintf(buf, sizeof buf, line, p.rgb[3 * i], p.rgb[3 * i + 1], p.rgb[3 * i + 2]);
    out += buf;
  }
  return out;
}

std::vector<uint8_t> encode(const std::string& path, const Palette& p, PaletteFormat format) {
  std::string text;
  switch (format) {
    case PaletteFormat::Vga: {
      std::vector<uint8_t> out = full(p);
      for (uint8_t& v : out) v = to6(v);
      return out;
    }
    case PaletteFormat::Rgb: return full(p);
    case PaletteFormat::Act: {
      std::vector<uint8_t> out = full(p);
      // A full palette is left at 768 bytes, since readAct takes that size to mean 256 colours. A
      // shorter one gets the count high byte first, and as it is below 256 the high byte is 0.
      if (p.size() < 256) out.insert(out.end(), {0, uint8_t(p.size()), 0xFF, 0xFF});  // no transparent colour
      return out;
    }
    case PaletteFormat::Jasc:
      // The text lines end as the paint programs that made the format write them.
      text = "JASC-PAL\r\n0100\r\n" + std::to_string(p.size()) + "\r\n" + textOf(p, "%u %u %u\r\n");
      break;
    case PaletteFormat::Gpl:
      // The palette is named after the file: "art/sky.gpl" gets the name "sky".
      text = "GIMP Palette\nName: " + std::filesystem::path(path).stem().string() + "\nColumns: 16\n#\n" +
             textOf(p, "%3u %3u %3u\n");
      break;
    case PaletteFormat::Riff: {
      // For 2 colours data is 4 + 8 = 12 and riff is 4 + 8 + 12 = 24, which makes a file of 32
      // bytes. The data size is a multiple of 4, so no pad byte is needed.
      const uint32_t data = 4 + 4 * uint32_t(p.size());
      const uint32_t riff = 4 + 8 + data;
      std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
      auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
      };
      put32(riff);
      out.insert(out.end(), {'P', 'A', 'L', ' ', 'd', 'a', 't', 'a'});
      put32(data);
      // Version 0300h and the count go out low byte first, so 256 colours are written as 00 01.
      out.insert(out.end(), {0x00, 0x03, uint8_t(p.size()), uint8_t(p.size() >> 8)});
      for (size_t i = 0; i < p.size(); ++i)
        out.insert(out.end(), {p.rgb[3 * i], p.rgb[3 * i + 1], p.rgb[3 * i + 2], 0});
      return out;
    }
    // writePalette lets neither format get here: it sends Png to the swatch writer, and
    // paletteFormatForWriting refuses Image.
    case PaletteFormat::Png:
    case PaletteFormat::Image: break;
  }
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

const char* paletteFormatName(PaletteFormat f) { return kNames[size_t(f)]; }

std::optional<PaletteFormat> paletteFormatNamed(const std::string& name) {
  for (size_t i = 0; i < std::size(kNames); ++i)
    if (name == kNames[i]) return PaletteFormat(i);
  return std::nullopt;
}

const std::vector<std::string>& paletteFormatNames() {
  // Built once on first use and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::vector<std::string> names(std::begin(kNames), std::end(kNames));
  return names;
}

std::string paletteFormatLabel(PaletteFormat f) {
  if (f == PaletteFormat::Vga) return "vga (6-bit)";
  if (f == PaletteFormat::Rgb) return "rgb (8-bit)";
  return paletteFormatName(f);
}

Palette readPalette(const std::string& path, std::optional<PaletteFormat> format, PaletteSource* source) {
  PaletteSource ignored;
  // Lets the code below record its findings without testing for a null source each time.
  PaletteSource& said = source ? *source : ignored;
  if (!format) format = formatOfExtension(path);
  if (format == PaletteFormat::Png || format == PaletteFormat::Image) {
    checkInput(path, InputKind::Image);
    said.format = *format;
    return readImagePalette(path, *format);
  }
  // No palette file of the byte and text formats comes near the palette
  // limit (1 MiB); a longer one is refused before it is read in full.
  const std::vector<uint8_t> bytes = readInput(path, InputKind::Palette);
  if (!format) {
    format = detect(path, bytes);
    said.byContent = true;
  }
  // Recorded before the reader runs, so the caller can still tell which format was tried if the
  // reader throws.
  said.format = *format;
  switch (*format) {
    case PaletteFormat::Vga: return readRaw(path, bytes, true);
    case PaletteFormat::Rgb: return readRaw(path, bytes, false);
    case PaletteFormat::Jasc: return readJasc(path, bytes);
    case PaletteFormat::Gpl: return readGpl(path, bytes);
    case PaletteFormat::Act: return readAct(path, bytes);
    case PaletteFormat::Riff: return readRiff(path, bytes);
    case PaletteFormat::Png:
    case PaletteFormat::Image: break;
  }
  throw std::logic_error("unknown palette format");
}

PaletteFormat paletteFormatForWriting(const std::string& path, std::optional<PaletteFormat> format) {
  // An empty optional does not equal Image, so only an explicit request fails here.
  if (format == PaletteFormat::Image) throw UsageError("image palettes can only be read; choose another format");
  if (format) return *format;
  const std::string ext = extensionOf(path);
  // Unlike in reading, .pal settles the format here, as there is no content to go by. An extension
  // that matches none of these tests, or none at all, ends in raw vga bytes.
  if (ext == ".pal") return PaletteFormat::Jasc;
  if (ext == ".gpl") return PaletteFormat::Gpl;
  if (ext == ".act") return PaletteFormat::Act;
  if (ext == ".png") return PaletteFormat::Png;
  if (isImageExtension(ext))
    throw UsageError("'" + path + "': vga13 does not write " + ext + " images; name a format with --to");
  return PaletteFormat::Vga;
}

size_t writtenColours(PaletteFormat format, const Palette& palette) {
  // These two formats have no place for a count, so encode's black padding becomes part of the
  // palette when the file is read back.
  return format == PaletteFormat::Vga || format == PaletteFormat::Rgb ? 256 : palette.size();
}

void writePalette(const std::string& path, const Palette& palette, std::optional<PaletteFormat> format) {
  checkPalette(palette);
  const PaletteFormat f = paletteFormatForWriting(path, format);
  if (f == PaletteFormat::Png) return writePaletteSwatch(path, palette);
  writeFile(path, encode(path, palette, f));
}

void writePaletteSwatch(const std::string& path, const Palette& palette, unsigned cell) {
  checkPalette(palette);
  // The upper bound keeps side at 16384 or less, and the pixel buffer at 256 MiB or less.
  if (cell < 1 || cell > 1024) throw std::invalid_argument("a swatch cell is 1 to 1024 pixels");
  const unsigned side = 16 * cell;
  std::vector<uint8_t> pixels(size_t(side) * side);
  for (unsigned y = 0; y < side; ++y)
    for (unsigned x = 0; x < side; ++x) {
      // The swatch is 16 squares by 16, numbered along the rows: with a cell of 8, pixel x = 20, y
      // = 9 lies in column 2 of row 1, which is colour 18.
      const unsigned i = (y / cell) * 16 + x / cell;
      // Squares past the palette's end use index 0, so they show the first colour and no pixel
      // refers to an entry the PNG's palette lacks.
      pixels[size_t(y) * side + x] = i < palette.size() ? uint8_t(i) : 0;
    }
  writeIndexedPng(path, side, side, pixels, palette.rgb);
}

std::vector<uint8_t> toDac(const Palette& palette) {
  // The result is as long as the palette itself; a short palette is not padded to 256 colours.
  std::vector<uint8_t> out(palette.rgb.size());
  std::transform(palette.rgb.begin(), palette.rgb.end(), out.begin(), to6);
  return out;
}

Palette defaultPalette() {
  const std::array<uint8_t, 768>& dac = defaultVgaPalette();
  Palette p;
  p.rgb.resize(768);
  // Widens the 6-bit DAC values so that the result can be used like a palette read from a file.
  std::transform(dac.begin(), dac.end(), p.rgb.begin(), to8);
  return p;
}

}  // namespace vga13
