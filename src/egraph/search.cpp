/*
 * Parses pattern variables and implements the lookups of substitutions, which scan bindings
 * linearly by symbol number, first through the inline slots and then through the overflow vector.
 * It also totals substitutions across a search's matches, the figure the backoff scheduler
 * compares with its threshold.
 */
#include "egraph/search.h"

#include <algorithm>
#include <cctype>

#include "util/error.h"

namespace tarvolin::egraph {

std::optional<Var> Var::parse(std::string_view text) {
  // Rejects an empty string and a lone "?"; "?x_1" passes, "?a-b" fails on the hyphen below.
  if (text.size() < 2 || text.front() != '?') return std::nullopt;
  const bool word = std::all_of(text.begin() + 1, text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
  });
  if (!word) return std::nullopt;
  // The symbol keeps the leading "?", so `text()` returns "?x" for "?x".
  return Var(Symbol::intern(text));
}

void Subst::insert(Var var, Id id) {
  const std::uint32_t symbol = var.symbol().number();
  for (std::size_t i = 0; i < count_; ++i) {
    // Rebinding overwrites in place, so the variable keeps its original position and `count_` is
    // unchanged.
    if (at(i).first == symbol) {
      at(i).second = id;
      return;
    }
  }
  // The first eight bindings fill the inline slots and later ones go to `more_`; `at(9)` reads
  // `more_[1]`.
  if (count_ < kInline) {
    few_[count_] = {symbol, id};
  } else {
    more_.push_back({symbol, id});
  }
  ++count_;
}

std::optional<Id> Subst::get(Var var) const {
  const std::uint32_t symbol = var.symbol().number();
  for (std::size_t i = 0; i < count_; ++i) {
    if (at(i).first == symbol) return at(i).second;
  }
  return std::nullopt;
}

Id Subst::operator[](Var var) const {
  if (auto id = get(var)) return *id;
  throw InternalFault("pattern variable " + std::string(var.text()) + " is not bound");
}

std::pair<Var, Id> Subst::binding(std::size_t i) const {
  if (i >= count_) throw InternalFault("substitution index out of range");
  // Rebuilds the variable from the stored symbol number.
  return {Var::from_symbol(*Symbol::from_number(at(i).first)), at(i).second};
}

bool operator==(const Subst& a, const Subst& b) {
  // Comparison is positional: the same bindings made in a different order are unequal.
  if (a.count_ != b.count_) return false;
  for (std::size_t i = 0; i < a.count_; ++i) {
    if (a.at(i) != b.at(i)) return false;
  }
  return true;
}

std::size_t count_substs(const std::vector<SearchMatches>& matches) {
  std::size_t count = 0;
  // Counts substitutions, not classes: two classes with three substitutions each give six.
  for (const SearchMatches& match : matches) count += match.substs.size();
  return count;
}

}  // namespace tarvolin::egraph
