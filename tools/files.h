// The tools' input and output files, under one rule each.
//
// An input is a regular file (a symbolic link is followed) no larger than
// the limit of its kind, checked before anything is read: a folder, a
// device, a FIFO or a socket is refused, and so is a file that is or grows
// larger than its limit while it is read.
//
// An output is written whole or not at all: the bytes go to a temporary
// file in the target's folder, which replaces the target only once it is
// written, flushed and closed, so a failed write keeps what was there. An
// existing target that is not a regular file (a folder, device, FIFO or
// socket) is refused and never replaced; a symbolic link is kept, and the
// file it names is replaced.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vga13 {

// An output file that could not be written; the message names it and says
// why. status: 73 when it could not be created, 74 when writing it failed.
struct WriteError : std::runtime_error {
  explicit WriteError(const std::string& what, int status = 74) : std::runtime_error(what), status(status) {}
  int status;
};

// "cannot write 'PATH' (WHY)".
std::string cannotWrite(const std::filesystem::path& path, const std::string& why);

// What an input file holds. Each kind has its name (as in "is a folder,
// not a script") and its size limit.
enum class InputKind {
  DriverFile,    // 1 MiB: the image must fit below 1 MiB
  Script,        // 64 MiB
  SpriteRecord,  // 256 MiB: a file of records, a sheet's output
  SheetIndex,    // 64 MiB
  Image,         // 256 MiB
  Palette,       // 1 MiB
  Font,          // 64 MiB (a compressed font: the file; its data has its own limit)
  Data,          // 1 MiB + 64 KiB: a script's `load`, at most the address space
};
// "a driver file", "a script", "a sprite record", "a sheet index",
// "an image", "a palette", "a font", "a data file".
const char* inputKindName(InputKind kind);
uint64_t inputLimit(InputKind kind);

// Checks that PATH may be read as KIND, without reading it: throws
// MissingInput ("cannot read 'PATH' (WHY)", status 66) when it is missing or
// cannot be opened, and InputError (status 65) when it is a folder ("'PATH':
// is a folder, not a script"), is not a regular file ("'PATH': is not a
// regular file (a FIFO)") or is larger than the kind's limit.
void checkInput(const std::filesystem::path& path, InputKind kind);

// Reads a whole input file under the rule above: checkInput's errors, and
// MissingInput when reading fails part way. The bytes are read from the
// file that was checked (opened first, then checked), so a path swapped
// for a FIFO in between cannot block the read.
std::vector<uint8_t> readInput(const std::filesystem::path& path, InputKind kind);

// Reads a whole input file of any size that checkInput would pass as a
// regular file; kept for callers that check the size themselves.
std::vector<uint8_t> readInputFile(const std::filesystem::path& path);

// Checks, before any work, that PATH could be written as an output: throws
// the WriteError (73) writeFile would for a target that is not a regular
// file or cannot be written, or whose folder is missing or cannot take a
// new file. Writing may still fail later (74).
void checkOutput(const std::filesystem::path& path);

// Writes the bytes to the file, whole or not at all (see above). Throws
// WriteError: 73 when the target is not a regular file or its folder
// cannot take a new file, 74 when writing, flushing or closing failed.
void writeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);
inline void writeFile(const std::filesystem::path& path, const std::string& text) {
  writeFile(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Several outputs of one command, replaced together: every temporary file
// is written first, and the targets are replaced only when all of them
// were written, so a failure in any keeps every target as it was.
class OutputSet {
 public:
  OutputSet() = default;
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;
  ~OutputSet();  // removes temporary files not yet committed

  // Writes the bytes to a temporary file beside PATH. Throws WriteError.
  void add(const std::filesystem::path& path, std::span<const uint8_t> bytes);
  void add(const std::filesystem::path& path, const std::string& text) {
    add(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  // Replaces every target by its temporary file. Throws WriteError.
  void commit();

 private:
  struct Pending {
    std::filesystem::path target, temp;
  };
  std::vector<Pending> pending_;
};

// One file a command names, with what names it ("--index", "the output").
struct NamedFile {
  std::string role;
  std::filesystem::path path;
};
// Throws UsageError (status 64) when an output names the same file as an
// input or as another output ("--index 's.spr' is also the output"). Files
// are the same when they are one file on disk, or when their paths resolve
// to one path; outputs that do not exist yet are compared by path.
void requireDistinct(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs);

}  // namespace vga13
