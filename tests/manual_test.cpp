// The manual keeps up with the code: in the chapter on the entries every
// slot's name, EntryQuery and Bind have a section of their own, and each
// entry's section names every argument the entry list gives it; the chapter
// on scripts has a row for every script command.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/entry_table.h"
#include "tools/script.h"

namespace vga13 {
namespace {

std::string readText(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text of the section headed "### name", up to the next heading; empty
// when there is none.
std::string section(const std::string& text, std::string_view name) {
  const std::string heading = "\n### " + std::string(name) + "\n";
  const size_t at = text.find(heading);
  if (at == std::string::npos) return "";
  const size_t end = text.find("\n#", at + heading.size());
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(Manual, EverySlotHasASectionNamingItsArguments) {
  const std::string text = readText("docs/manual/entries.md");
  ASSERT_FALSE(text.empty()) << "docs/manual/entries.md is missing";
  std::vector<std::string_view> names = {"EntryQuery", "Bind"};
  for (unsigned slot = 0; slot < kAllSlots; ++slot) names.push_back(slotName(slot));
  for (std::string_view name : names) EXPECT_NE(section(text, name), "") << "no section for " << name;
  for (const EntryDesc& d : entryTable()) {
    const std::string body = section(text, d.name);
    EXPECT_NE(body.find("Slot " + std::to_string(d.slot) + "."), std::string::npos) << d.name << " names its slot";
    std::istringstream arguments{std::string(d.arguments)};
    for (std::string argument; arguments >> argument;)
      EXPECT_NE(body.find("`" + argument + "`"), std::string::npos) << d.name << " names its argument " << argument;
  }
}

TEST(Manual, EveryScriptCommandHasItsRow) {
  const std::string text = readText("docs/manual/scripts.md");
  ASSERT_FALSE(text.empty()) << "docs/manual/scripts.md is missing";
  for (std::string_view name : scriptCommandNames())
    EXPECT_NE(text.find("\n| `" + std::string(name) + " "), std::string::npos) << name;
}

}  // namespace
}  // namespace vga13
