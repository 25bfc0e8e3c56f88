// Typed far calls of every entry, generated from the entry list, for any
// host: the DOS kit, the scene's hosts. Freestanding C++20.
#pragma once

#include <stdint.h>

#include "driver/frame/entry_list.h"

namespace vga13::calls {

// A far pointer: offset, then segment, as it lies in memory.
struct Far {
  uint16_t off = 0;
  uint16_t seg = 0;
  bool null() const { return off == 0 && seg == 0; }
};

// Where an entry's result lands. Entries with no result return nothing;
// AX results come back as a word, DX:AX results as a Far.
namespace result {
struct None {
  using Type = void;
  static void from(uint32_t) {}
};
struct Ax {
  using Type = uint16_t;
  static uint16_t from(uint32_t r) { return uint16_t(r); }
};
struct AxClobbered : None {};
struct DxAx {
  using Type = Far;
  static Far from(uint32_t r) { return Far{uint16_t(r), uint16_t(r >> 16)}; }
};
}  // namespace result

namespace detail {
// A far pointer of any host's own type: offset and segment words.
template <class T>
concept FarLike = requires(T t) {
  t.off;
  t.seg;
};
template <class T>
constexpr unsigned wordsOf() {
  return FarLike<T> ? 2 : 1;
}
template <class T>
inline uint16_t* put(uint16_t* w, T v) {
  if constexpr (FarLike<T>) {
    w[0] = v.off;
    w[1] = v.seg;
    return w + 2;
  } else {
    w[0] = uint16_t(v);  // a number: its low 16 bits
    return w + 1;
  }
}
}  // namespace detail

// NOLINTBEGIN(bugprone-macro-parentheses): `kind` names a type.
// One typed call for every entry, generated from the entry list: the number
// of argument words is checked when the call is compiled. Derived provides
// `uint32_t callSlot(uint8_t slot, const uint16_t* words, uint8_t count)`,
// which far-calls the entry in the host's slot and returns DX:AX.
template <class Derived>
class TypedCalls {
 public:
#define VGA13_TYPED_CALL(slot, name, words, kind)                                                        \
  template <class... A>                                                                                  \
  typename result::kind::Type name(A... a) {                                                             \
    static_assert((0u + ... + detail::wordsOf<A>()) == words, #name " takes " #words " argument words"); \
    uint16_t w[words + 1] = {};                                                                          \
    [[maybe_unused]] uint16_t* p = w;                                                                    \
    ((p = detail::put(p, a)), ...);                                                                      \
    return result::kind::from(static_cast<Derived*>(this)->callSlot(slot, w, words));                    \
  }
  VGA13_SLOT_ENTRIES(VGA13_TYPED_CALL)
#undef VGA13_TYPED_CALL
};
// NOLINTEND(bugprone-macro-parentheses)

}  // namespace vga13::calls
