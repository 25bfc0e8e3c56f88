// Progress of long work on a terminal: "LABEL: DONE/TOTAL" on standard error,
// rewritten in place, and cleared when the work ends. Silent when standard
// error is not a terminal, so that logs and pipes get only the results.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace vga13 {

class Progress {
 public:
  Progress(std::string label, unsigned long total, bool wanted = true)
      : label_(std::move(label)), total_(total), on_(wanted && ::isatty(2)) {}
  ~Progress() {
    if (on_ && shown_) std::fprintf(stderr, "\r\033[K");
  }
  // Reports that `done` of the total are finished; draws at most 10 times a
  // second.
  void update(unsigned long done) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && done < total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    std::fprintf(stderr, "\r%s: %lu/%lu\033[K", label_.c_str(), done, total_);
    std::fflush(stderr);
  }

 private:
  std::string label_;
  unsigned long total_;
  bool on_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace vga13
