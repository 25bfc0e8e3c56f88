#include "host/entry_table.h"

#include <algorithm>

namespace vga13 {
namespace {

// The argument words that a list of argument names stands for.
constexpr unsigned namedWords(std::string_view names) {
  unsigned words = 0;
  for (size_t at = 0; at < names.size();) {
    const size_t end = std::min(names.find(' ', at), names.size());
    const std::string_view name = names.substr(at, end - at);
    words += name.ends_with(":far") ? 2 : 1;
    at = end + 1;
  }
  return words;
}

struct NamedArguments {
  Slot slot;
  std::string_view names;
};
constexpr NamedArguments kArguments[] = {
#define VGA13_ARGUMENT_NAMES(name, names) {Slot::name, names},
    VGA13_ENTRY_ARGUMENTS(VGA13_ARGUMENT_NAMES)
#undef VGA13_ARGUMENT_NAMES
};

// "?" for an entry missing from VGA13_ENTRY_ARGUMENTS, which the check below
// refuses.
constexpr std::string_view argumentNames(Slot slot) {
  for (const NamedArguments& a : kArguments)
    if (a.slot == slot) return a.names;
  return "?";
}

#define VGA13_CHECK_NAMES(slot, name, words, kind)                                        \
  static_assert(argumentNames(Slot::name) != "?", #name ": its arguments are not named"); \
  static_assert(namedWords(argumentNames(Slot::name)) == (words),                         \
                #name ": its argument names and its argument words disagree");
VGA13_SLOT_ENTRIES(VGA13_CHECK_NAMES)
#undef VGA13_CHECK_NAMES

}  // namespace

const std::vector<EntryDesc>& entryTable() {
  static const std::vector<EntryDesc> table = {
#define VGA13_DESC(slot, name, words, kind) {slot, #name, words, ResultKind::kind, argumentNames(Slot::name)},
      VGA13_SLOT_ENTRIES(VGA13_DESC)
#undef VGA13_DESC
  };
  return table;
}

std::string_view resultKindName(ResultKind kind) {
  switch (kind) {
    case ResultKind::None: return "none";
    case ResultKind::Ax: return "AX";
    case ResultKind::DxAx: return "DX:AX";
    case ResultKind::AxClobbered: return "none (AX changed)";
    case ResultKind::Carry: return "carry";
    case ResultKind::EntryQuery: return "BX, AX";
  }
  return "?";
}

const EntryDesc* findEntry(std::string_view name) {
  for (const EntryDesc& d : entryTable())
    if (d.name == name) return &d;
  return nullptr;
}

const EntryDesc* entryAtSlot(unsigned slot) {
  for (const EntryDesc& d : entryTable())
    if (d.slot == slot) return &d;
  return nullptr;
}

std::string_view slotName(unsigned slot) {
  if (const EntryDesc* d = entryAtSlot(slot)) return d->name;
#define VGA13_SLOT_NAME(s, name) \
  if (slot == (s)) return #name;
  VGA13_IMPORT_SLOTS(VGA13_SLOT_NAME)
  VGA13_DATA_SLOTS(VGA13_SLOT_NAME)
#undef VGA13_SLOT_NAME
  return {};
}

}  // namespace vga13
