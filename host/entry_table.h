// The driver's entries by name, for hosts and scripts.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "driver/frame/entries.h"

namespace vga13 {

struct EntryDesc {
  unsigned slot;
  std::string_view name;
  unsigned words;  // argument words
  ResultKind kind;
  // The arguments by name, first first, separated by spaces; a name ending
  // in ":far" is a far pointer of two words (entry_list.h).
  std::string_view arguments;
};

const std::vector<EntryDesc>& entryTable();  // slots 7..53 that hold entries
const EntryDesc* findEntry(std::string_view name);
const EntryDesc* entryAtSlot(unsigned slot);
std::string_view slotName(unsigned slot);  // any slot 0..53
// How a result kind reads in listings: "none", "AX", "DX:AX", "none (AX changed)".
std::string_view resultKindName(ResultKind kind);

}  // namespace vga13
