#include "egraph/search.h"

#include <algorithm>
#include <cctype>

#include "util/error.h"

namespace tarvolin::egraph {

std::optional<Var> Var::parse(std::string_view text) {
  if (text.size() < 2 || text.front() != '?') return std::nullopt;
  const bool word = std::all_of(text.begin() + 1, text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
  });
  if (!word) return std::nullopt;
  return Var(Symbol::intern(text));
}

void Subst::insert(Var var, Id id) {
  for (auto& [bound, value] : bindings_) {
    if (bound == var) {
      value = id;
      return;
    }
  }
  bindings_.emplace_back(var, id);
}

std::optional<Id> Subst::get(Var var) const {
  for (const auto& [bound, value] : bindings_) {
    if (bound == var) return value;
  }
  return std::nullopt;
}

Id Subst::operator[](Var var) const {
  if (auto id = get(var)) return *id;
  throw InternalFault("pattern variable " + std::string(var.text()) + " is not bound");
}

std::size_t count_substs(const std::vector<SearchMatches>& matches) {
  std::size_t count = 0;
  for (const SearchMatches& match : matches) count += match.substs.size();
  return count;
}

}  // namespace tarvolin::egraph
