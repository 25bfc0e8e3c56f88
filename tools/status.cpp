/*
 * Turns the exception that ended a command into its process exit status by testing its dynamic
 * type, and checks input paths up front so that an unreadable one gives status 66.
 */
#include "tools/status.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "host/host.h"
#include "machine/mz.h"
#include "tools/files.h"
#include "tools/font.h"
#include "tools/png.h"
#include "tools/script.h"

namespace vga13 {

int exitStatusOf(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return status::kNoMemory;
  if (dynamic_cast<const UsageError*>(&e)) return status::kUsage;
  if (dynamic_cast<const MissingInput*>(&e)) return status::kNoInput;
  if (dynamic_cast<const Unavailable*>(&e)) return status::kUnavailable;
  // Write and script errors carry their own status, chosen where they are thrown.
  if (auto* w = dynamic_cast<const WriteError*>(&e)) return w->status;
  if (auto* s = dynamic_cast<const ScriptError*>(&e)) return s->status;
  if (dynamic_cast<const InputError*>(&e) || dynamic_cast<const FontError*>(&e) || dynamic_cast<const PngError*>(&e) ||
      dynamic_cast<const DriverError*>(&e) || dynamic_cast<const MzError*>(&e))
    return status::kDataErr;
  // Any other type, such as a plain std::runtime_error, ends as 1.
  return status::kFailed;
}

void requireInput(const std::filesystem::path& path) {
  // Nothing is opened here, so a later open can still fail.
  if (::access(path.c_str(), R_OK) != 0)
    throw MissingInput("cannot read '" + path.string() + "' (" + std::strerror(errno) + ")");
}

}  // namespace vga13
