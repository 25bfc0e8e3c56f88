#include "tools/suggest.h"

#include <algorithm>
#include <cctype>

namespace vga13 {
namespace {

char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

// Edits (insert, delete, replace, swap of neighbours) from a to b, ignoring case.
size_t distance(std::string_view a, std::string_view b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
  for (size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j) {
      const size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[n][m];
}

}  // namespace

std::vector<std::string_view> nearestNames(std::string_view word, const std::vector<std::string_view>& names) {
  const size_t allowed = std::max<size_t>(2, word.size() / 2);
  size_t best = allowed + 1;
  std::vector<std::string_view> out;
  for (std::string_view name : names) {
    // The lengths' difference is a lower bound: words far longer than every
    // name (a script line of one huge word) are never measured at all.
    const size_t apart = word.size() > name.size() ? word.size() - name.size() : name.size() - word.size();
    if (apart > allowed) continue;
    const size_t d = distance(word, name);
    if (d > allowed) continue;
    if (d < best) {
      best = d;
      out.clear();
    }
    if (d == best && out.size() < 4) out.push_back(name);
  }
  return out;
}

std::string didYouMean(std::string_view word, const std::vector<std::string_view>& names) {
  const std::vector<std::string_view> near = nearestNames(word, names);
  if (near.empty()) return "";
  std::string out = " (did you mean ";
  for (size_t i = 0; i < near.size(); ++i) {
    if (i > 0) out += i + 1 == near.size() ? " or " : ", ";
    out += near[i];
  }
  return out + "?)";
}

}  // namespace vga13
