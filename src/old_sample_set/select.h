// Picking the samples at given positions out of per-sample lists.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "print/number_text.h"
#include "util/error.h"

namespace tarvolin::legacy {

// The message of a position beyond a per-sample list; `what` names the list.
inline Error position_error(std::uint64_t position, std::string_view what, std::size_t size) {
  return Error::value("sample position " + uint_text(position) + " is out of range of " +
                      std::string(what) + " with " + uint_text(size) + " samples");
}

// The items at the positions, in order; ValueError when one is out of range.
// An empty list holds no samples at all (the field was not recorded) and
// stays empty.
template <class T>
Result<std::vector<T>> pick_samples(const std::vector<T>& items,
                                    const std::vector<std::uint64_t>& positions,
                                    std::string_view what) {
  std::vector<T> out;
  if (items.empty()) return out;
  out.reserve(positions.size());
  for (std::uint64_t p : positions) {
    if (p >= items.size()) return position_error(p, what, items.size());
    out.push_back(items[static_cast<std::size_t>(p)]);
  }
  return out;
}

// The same for every name of a map; `what` + the quoted name names the list.
template <class T>
Result<std::map<std::string, std::vector<T>>> pick_named_samples(
    const std::map<std::string, std::vector<T>>& map, const std::vector<std::uint64_t>& positions,
    std::string_view what) {
  std::map<std::string, std::vector<T>> out;
  for (const auto& [name, items] : map) {
    TV_TRY(auto picked, pick_samples(items, positions, std::string(what) + " '" + name + "'"));
    out.emplace_hint(out.end(), name, std::move(picked));
  }
  return out;
}

}  // namespace tarvolin::legacy
