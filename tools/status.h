// How the vga13 command ends: the exit statuses of sysexits.h, and the
// errors that choose them.
//   0   done
//   1   the work failed (e.g. a soak comparison found a difference, the
//       emulated CPU stopped a runaway call)
//   64  usage: an unknown command or option, a missing or extra argument
//   65  an input file is malformed or unsuitable (script line, font, image,
//       palette, sprite, driver file)
//   66  an input file is missing or cannot be read
//   69  something the command needs is not there (a window to open)
//   70  an internal error of vga13 itself
//   71  out of memory: the work needed more memory than there was
//   73  an output file cannot be created
//   74  an output file could not be written in full (e.g. a full disk)
#pragma once

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace vga13 {

namespace status {
constexpr int kFailed = 1;
constexpr int kUsage = 64;
constexpr int kDataErr = 65;
constexpr int kNoInput = 66;
constexpr int kUnavailable = 69;
constexpr int kSoftware = 70;
constexpr int kNoMemory = 71;
constexpr int kCantCreate = 73;
constexpr int kIoErr = 74;
}  // namespace status

// A command line that does not fit the command's usage.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An input file that is missing or cannot be read.
struct MissingInput : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An input file that was read but is malformed or unsuitable.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Something the command needs is not available (no window can be opened).
struct Unavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A command that ran and reports its outcome through the exit status alone
// (it has printed what there is to say).
struct ExitStatus {
  int code;
};

// The exit status for an error that ended a command.
int exitStatusOf(const std::exception& e);

// Throws MissingInput ("cannot read 'PATH' (WHY)") unless the path names
// something that can be opened for reading. A folder passes: the reader
// that expects a file says what is wrong with it.
void requireInput(const std::filesystem::path& path);

}  // namespace vga13
