#include "host/entry_table.h"

namespace vga13 {

const std::vector<EntryDesc>& entryTable() {
  static const std::vector<EntryDesc> table = {
#define VGA13_DESC(slot, name, words, kind) {slot, #name, words, ResultKind::kind},
      VGA13_SLOT_ENTRIES(VGA13_DESC)
#undef VGA13_DESC
  };
  return table;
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
