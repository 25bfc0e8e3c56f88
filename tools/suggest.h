// The nearest names to a word that names nothing, for the "did you mean"
// note of an unknown command or entry.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vga13 {

// The names nearest to word by edit distance (case-insensitive; swapping two
// neighbouring letters counts as one edit), in the order given; none when
// even the nearest needs more edits than half the word's letters (at least
// two are allowed). At most four.
std::vector<std::string_view> nearestNames(std::string_view word, const std::vector<std::string_view>& names);

// " (did you mean A?)", " (did you mean A or B?)", " (did you mean A, B or
// C?)", or "" when no name is near.
std::string didYouMean(std::string_view word, const std::vector<std::string_view>& names);

}  // namespace vga13
