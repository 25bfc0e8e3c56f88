// The tools' output files: a file is reported written only when its open,
// write and close all succeeded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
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

// Reads a whole input file. Throws MissingInput (status.h) when it cannot
// be opened or read; what a folder or an empty file means is the caller's.
std::vector<uint8_t> readInputFile(const std::filesystem::path& path);

// Writes the bytes to the file, checking the open, the write and the close
// (where a full disk or device often first shows). Throws WriteError.
void writeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace vga13
