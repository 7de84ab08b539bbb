// Pattern variables, substitutions, matches, and the two halves of a rewrite:
// the searcher that finds matches and the applier that acts on them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "egraph/egraph.h"
#include "egraph/symbol.h"

namespace tarvolin::egraph {

// A pattern variable, identified by its written form: "?" and a name of
// letters, digits and underscores.
class Var {
 public:
  static std::optional<Var> parse(std::string_view text);
  // The variable of a symbol handed out by `parse`.
  static Var from_symbol(Symbol symbol) { return Var(symbol); }
  std::string_view text() const { return symbol_.text(); }
  Symbol symbol() const { return symbol_; }
  friend bool operator==(Var, Var) = default;

 private:
  explicit Var(Symbol symbol) : symbol_(symbol) {}
  Symbol symbol_;
};

// The classes bound to the variables of one match, in the order in which
// they were bound. Up to eight bindings are held inline, so a match costs no
// allocation of its own.
class Subst {
 public:
  // Not defaulted: a vector of fresh substitutions would clear every slot.
  Subst() {}  // NOLINT(modernize-use-equals-default)
  // Only the bindings made are copied: the inline slots past them are left
  // unset.
  Subst(const Subst& other) : more_(other.more_), count_(other.count_) { copy_few(other); }
  Subst(Subst&& other) noexcept : more_(std::move(other.more_)), count_(other.count_) { copy_few(other); }
  Subst& operator=(const Subst& other) {
    if (this != &other) {
      more_ = other.more_;
      count_ = other.count_;
      copy_few(other);
    }
    return *this;
  }
  Subst& operator=(Subst&& other) noexcept {
    if (this != &other) {
      more_ = std::move(other.more_);
      count_ = other.count_;
      copy_few(other);
    }
    return *this;
  }
  ~Subst() = default;

  // Binds `var` (replacing an earlier binding).
  void insert(Var var, Id id);
  // Binds `var`, which must not be bound yet (a matcher's distinct variables).
  void append(Var var, Id id) {
    const Binding binding{var.symbol().number(), id};
    if (count_ < kInline) {
      few_[count_] = binding;
    } else {
      more_.push_back(binding);
    }
    ++count_;
  }
  std::optional<Id> get(Var var) const;
  // A lookup that must succeed: an unbound variable is an internal fault.
  Id operator[](Var var) const;

  std::size_t size() const { return count_; }
  // The i-th binding.
  std::pair<Var, Id> binding(std::size_t i) const;

  friend bool operator==(const Subst& a, const Subst& b);

 private:
  // Symbol number, class. A plain struct, so unset slots cost nothing.
  struct Binding {
    std::uint32_t first;
    Id second;
    friend bool operator==(const Binding&, const Binding&) = default;
  };
  static constexpr std::size_t kInline = 8;
  const Binding& at(std::size_t i) const { return i < kInline ? few_[i] : more_[i - kInline]; }
  Binding& at(std::size_t i) { return i < kInline ? few_[i] : more_[i - kInline]; }

  void copy_few(const Subst& other) {
    std::copy_n(other.few_.begin(), count_ < kInline ? count_ : kInline, few_.begin());
  }

  std::array<Binding, kInline> few_;  // the first min(count_, kInline) are set
  std::vector<Binding> more_;
  std::uint32_t count_ = 0;
};

// The substitutions found in one class.
struct SearchMatches {
  Id eclass;
  std::vector<Subst> substs;
};

inline constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

std::size_t count_substs(const std::vector<SearchMatches>& matches);

template <Language L, class A>
class Searcher {
 public:
  virtual ~Searcher() = default;
  // The matches in one class, at most `limit` substitutions; nothing when
  // none. The graph must be rebuilt.
  virtual std::optional<SearchMatches> search_class(const EGraph<L, A>& egraph, Id eclass,
                                                    std::size_t limit = kNoLimit) const = 0;
  // The matches in every class that can match, in ascending class id order,
  // at most `limit` substitutions in all.
  virtual std::vector<SearchMatches> search(const EGraph<L, A>& egraph, std::size_t limit = kNoLimit) const = 0;
  // The variables bound by a match, in order of first occurrence.
  virtual std::vector<Var> vars() const = 0;
};

template <Language L, class A>
class Applier {
 public:
  virtual ~Applier() = default;
  // Acts on one substitution of a match in `eclass`; returns the ids of the
  // classes it changed (empty when it added nothing new).
  virtual std::vector<Id> apply_one(EGraph<L, A>& egraph, Id eclass, const Subst& subst,
                                    std::string_view rule_name) const = 0;
  // Acts on all matches of one search, in order.
  virtual std::vector<Id> apply_matches(EGraph<L, A>& egraph, const std::vector<SearchMatches>& matches,
                                        std::string_view rule_name) const {
    std::vector<Id> changed;
    for (const SearchMatches& match : matches) {
      for (const Subst& subst : match.substs) {
        std::vector<Id> ids = apply_one(egraph, match.eclass, subst, rule_name);
        changed.insert(changed.end(), ids.begin(), ids.end());
      }
    }
    return changed;
  }
  // The variables the applier reads from a substitution.
  virtual std::vector<Var> vars() const { return {}; }
};

}  // namespace tarvolin::egraph
