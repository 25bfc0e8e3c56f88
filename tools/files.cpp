#include "tools/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/status.h"

namespace vga13 {
namespace fs = std::filesystem;
namespace {

std::string sizeText(uint64_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

[[noreturn]] void cannotRead(const fs::path& path, int why) {
  throw MissingInput("cannot read " + quoted(path) + " (" + std::strerror(why) + ")");
}

const char* fileType(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

// The rule's checks on what fstat or stat found.
void checkStat(const fs::path& path, InputKind kind, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) throw InputError(quoted(path) + ": is a folder, not " + inputKindName(kind));
  if (!S_ISREG(st.st_mode))
    throw InputError(quoted(path) + ": is not a regular file (" + fileType(st.st_mode) + "), not " +
                     inputKindName(kind));
  if (uint64_t(st.st_size) > inputLimit(kind))
    throw InputError(quoted(path) + ": is " + std::to_string(uint64_t(st.st_size)) + " bytes, larger than " +
                     inputKindName(kind) + " may be (" + sizeText(inputLimit(kind)) + ")");
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Checks what the path names before opening it (opening a device can do
// something by itself), opens it without blocking (a FIFO would wait for a
// writer), then checks the file that was opened.
void openChecked(const fs::path& path, InputKind kind, Fd& file, struct stat& st) {
  if (::stat(path.c_str(), &st) != 0) cannotRead(path, errno);
  checkStat(path, kind, st);
  file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (file.fd < 0) cannotRead(path, errno);
  if (::fstat(file.fd, &st) != 0) cannotRead(path, errno);
  checkStat(path, kind, st);
}

// Reads until the end of the file: first the size fstat gave (so that a
// file read whole costs one buffer of its size), then on in pieces, for a
// file that grows while it is read or whose size fstat does not know (as
// in /proc), up to the limit.
std::vector<uint8_t> readOpen(const fs::path& path, InputKind kind, int fd, uint64_t limit, uint64_t expect) {
  auto readSome = [&](uint8_t* into, size_t room) -> size_t {
    for (;;) {
      const ssize_t n = ::read(fd, into, room);
      if (n >= 0) return size_t(n);
      if (errno != EINTR) cannotRead(path, errno);
    }
  };
  std::vector<uint8_t> bytes(size_t(std::min(expect, limit)));
  for (size_t at = 0; at < bytes.size();) {
    const size_t n = readSome(bytes.data() + at, bytes.size() - at);
    if (n == 0) {  // it shrank
      bytes.resize(at);
      return bytes;
    }
    at += n;
  }
  uint8_t piece[65536];
  while (const size_t n = readSome(piece, sizeof piece)) {
    if (n > limit - bytes.size())
      throw InputError(quoted(path) + ": goes on past " + sizeText(limit) + ", larger than " + inputKindName(kind) +
                       " may be");
    bytes.insert(bytes.end(), piece, piece + n);
  }
  return bytes;
}

mode_t newFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mode_t(0666 & ~mask);
  }();
  return mode;
}

// The file an output path names: a symbolic link's final target.
fs::path resolveTarget(const fs::path& path) {
  std::error_code ec;
  fs::path at = path;
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(at, ec)); ++hops) {
    const fs::path to = fs::read_symlink(at, ec);
    if (ec) break;
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
  return at;
}

// The output rule's checks on an existing target (the file a symbolic link
// names); the permission bits its replacement gets.
mode_t checkTarget(const fs::path& path, const fs::path& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return newFileMode();
  if (S_ISDIR(st.st_mode)) throw WriteError(cannotWrite(path, "it is a folder"), status::kCantCreate);
  if (!S_ISREG(st.st_mode))
    throw WriteError(cannotWrite(path, std::string("it is ") + fileType(st.st_mode) + ", not a regular file"),
                     status::kCantCreate);
  // A file its owner made read-only is kept, as opening it would keep it.
  if (::access(target.c_str(), W_OK) != 0)
    throw WriteError(cannotWrite(path, std::strerror(errno)), status::kCantCreate);
  return st.st_mode & 07777;
}

}  // namespace

std::string cannotWrite(const fs::path& path, const std::string& why) {
  return "cannot write '" + path.string() + "' (" + why + ")";
}

const char* inputKindName(InputKind kind) {
  switch (kind) {
    case InputKind::DriverFile: return "a driver file";
    case InputKind::Script: return "a script";
    case InputKind::SpriteRecord: return "a sprite record";
    case InputKind::SheetIndex: return "a sheet index";
    case InputKind::Image: return "an image";
    case InputKind::Palette: return "a palette";
    case InputKind::Font: return "a font";
    case InputKind::Data: return "a data file";
  }
  return "a file";
}

uint64_t inputLimit(InputKind kind) {
  constexpr uint64_t MiB = uint64_t(1) << 20;
  switch (kind) {
    case InputKind::DriverFile: return MiB;
    case InputKind::Script: return 64 * MiB;
    case InputKind::SpriteRecord: return 256 * MiB;
    case InputKind::SheetIndex: return 64 * MiB;
    case InputKind::Image: return 256 * MiB;
    case InputKind::Palette: return MiB;
    case InputKind::Font: return 64 * MiB;
    case InputKind::Data: return MiB + 64 * 1024;
  }
  return MiB;
}

void checkInput(const fs::path& path, InputKind kind) {
  Fd file;
  struct stat st {};
  openChecked(path, kind, file, st);
}

std::vector<uint8_t> readInput(const fs::path& path, InputKind kind) {
  Fd file;
  struct stat st {};
  openChecked(path, kind, file, st);
  return readOpen(path, kind, file.fd, inputLimit(kind), uint64_t(st.st_size));
}

std::vector<uint8_t> readInputFile(const fs::path& path) {
  Fd file;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) cannotRead(path, errno);
  if (!S_ISREG(st.st_mode)) checkStat(path, InputKind::Data, st);
  file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (file.fd < 0) cannotRead(path, errno);
  if (::fstat(file.fd, &st) != 0) cannotRead(path, errno);
  if (!S_ISREG(st.st_mode)) checkStat(path, InputKind::Data, st);
  return readOpen(path, InputKind::Data, file.fd, UINT64_MAX - 1, uint64_t(st.st_size));
}

void checkOutput(const fs::path& path) {
  const fs::path target = resolveTarget(path);
  checkTarget(path, target);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    throw WriteError(cannotWrite(path, std::strerror(errno)), status::kCantCreate);
}

void writeFile(const fs::path& path, std::span<const uint8_t> bytes) {
  OutputSet out;
  out.add(path, bytes);
  out.commit();
}

OutputSet::~OutputSet() {
  for (const Pending& p : pending_) ::unlink(p.temp.c_str());
}

void OutputSet::add(const fs::path& path, std::span<const uint8_t> bytes) {
  const fs::path target = resolveTarget(path);
  const mode_t mode = checkTarget(path, target);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string leaf = ".";
  leaf += target.filename().string();
  leaf += ".XXXXXX";
  std::string name = (folder / leaf).string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) throw WriteError(cannotWrite(path, std::strerror(errno)), status::kCantCreate);
  pending_.push_back({target, name});
  auto fail = [&](int why) {
    ::close(fd);
    ::unlink(name.c_str());
    pending_.pop_back();
    throw WriteError(cannotWrite(path, std::strerror(why)), status::kIoErr);
  };
  if (::fchmod(fd, mode) != 0) fail(errno);
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : ENOSPC);
    at += size_t(n);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) fail(errno);
  if (::close(fd) != 0) {
    const int why = errno;
    ::unlink(name.c_str());
    pending_.pop_back();
    throw WriteError(cannotWrite(path, std::strerror(why)), status::kIoErr);
  }
}

void OutputSet::commit() {
  while (!pending_.empty()) {
    const Pending p = pending_.front();
    if (::rename(p.temp.c_str(), p.target.c_str()) != 0)
      throw WriteError(cannotWrite(p.target, std::strerror(errno)), status::kIoErr);
    pending_.erase(pending_.begin());
  }
}

void requireDistinct(const std::vector<NamedFile>& inputs, const std::vector<NamedFile>& outputs) {
  auto same = [](const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec) && !ec) return true;
    const fs::path ca = fs::weakly_canonical(a, ec);
    if (ec) return false;
    const fs::path cb = fs::weakly_canonical(b, ec);
    return !ec && ca == cb;
  };
  for (size_t i = 0; i < outputs.size(); ++i) {
    const NamedFile& out = outputs[i];
    for (const NamedFile& in : inputs)
      if (same(out.path, in.path)) throw UsageError(quoted(out.path) + " is both " + in.role + " and " + out.role);
    for (size_t j = 0; j < i; ++j)
      if (same(out.path, outputs[j].path))
        throw UsageError(quoted(out.path) + " is both " + outputs[j].role + " and " + out.role);
  }
}

}  // namespace vga13
