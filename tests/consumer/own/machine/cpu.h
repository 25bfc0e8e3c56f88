// The consumer's own machine/cpu.h, first on its include path: the
// installed vga13 headers must not take it for theirs, nor it for them.
#pragma once

#define CONSUMER_OWN_CPU_H 1

namespace consumer {
struct Cpu {
  int cores = 1;
};
}  // namespace consumer
