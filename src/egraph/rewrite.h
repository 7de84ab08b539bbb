// Rewrites: a named searcher and applier.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "egraph/pattern.h"
#include "egraph/symbol.h"

namespace tarvolin::egraph {

// Pairs an interned name with a shared searcher and applier. The constructor is private, so every
// instance comes from `make` (or `parse`, which calls it) and has passed its variable check;
// `search` forwards to the searcher and `apply` hands the name on to the applier.
template <Language L, class A = NoAnalysis>
class Rewrite {
 public:
  using Graph = EGraph<L, A>;

  // Refuses an applier that reads a variable the searcher does not bind, with
  // the text "Rewrite <name> refers to unbound var ?<var>".
  static Result<Rewrite> make(std::string_view name, std::shared_ptr<const Searcher<L, A>> searcher,
                              std::shared_ptr<const Applier<L, A>> applier) {
    // The check stops at the first applier variable, in the applier's order, that the searcher
    // does not bind.
    const std::vector<Var> bound = searcher->vars();
    for (Var var : applier->vars()) {
      if (std::find(bound.begin(), bound.end(), var) == bound.end()) {
        return Error::value("Rewrite " + std::string(name) + " refers to unbound var " + std::string(var.text()));
      }
    }
    // Interning means rewrites that share a name share a symbol, and the backoff scheduler keys
    // its statistics by that symbol's number, so same-named rules share ban bookkeeping.
    return Rewrite(Symbol::intern(name), std::move(searcher), std::move(applier));
  }

  // A rewrite between two pattern texts.
  static Result<Rewrite> parse(std::string_view name, std::string_view searcher, std::string_view applier)
    requires TextLanguage<L>
  {
    using P = Pattern<L, A>;
    auto from = P::parse(searcher);
    if (!from) return std::move(from).error();
    auto to = P::parse(applier);
    if (!to) return std::move(to).error();
    return make(name, std::make_shared<const P>(std::move(from).value()),
                std::make_shared<const P>(std::move(to).value()));
  }

  Symbol name_symbol() const { return name_; }
  std::string_view name() const { return name_.text(); }
  const Searcher<L, A>& searcher() const { return *searcher_; }
  const Applier<L, A>& applier() const { return *applier_; }

  // `limit` caps substitutions over all classes; the backoff scheduler passes its threshold plus
  // one so it can tell when a rule goes past it.
  std::vector<SearchMatches> search(const Graph& egraph, std::size_t limit = kNoLimit) const {
    return searcher_->search(egraph, limit);
  }
  std::vector<Id> apply(Graph& egraph, const std::vector<SearchMatches>& matches) const {
    // The result joins the changed ids of every substitution, and `Scheduler::apply_rewrite`
    // reports its size as the rule's change count.
    return applier_->apply_matches(egraph, matches, name());
  }

 private:
  Rewrite(Symbol name, std::shared_ptr<const Searcher<L, A>> searcher, std::shared_ptr<const Applier<L, A>> applier)
      : name_(name), searcher_(std::move(searcher)), applier_(std::move(applier)) {}

  Symbol name_;
  std::shared_ptr<const Searcher<L, A>> searcher_;
  std::shared_ptr<const Applier<L, A>> applier_;
};

// Applies `inner` to the substitutions for which `condition` holds, judged
// against the graph as it is when the match is applied.
template <Language L, class A = NoAnalysis>
class ConditionalApplier final : public Applier<L, A> {
 public:
  using Graph = EGraph<L, A>;
  using Condition = std::function<bool(const Graph&, Id eclass, const Subst&)>;

  ConditionalApplier(Condition condition, std::shared_ptr<const Applier<L, A>> inner)
      : condition_(std::move(condition)), inner_(std::move(inner)) {}

  std::vector<Id> apply_one(Graph& egraph, Id eclass, const Subst& subst, std::string_view rule_name) const override {
    // A false condition adds no ids, so that substitution counts as zero changes; earlier
    // applications in the same pass may already have changed the graph it sees.
    if (!condition_(egraph, eclass, subst)) return {};
    return inner_->apply_one(egraph, eclass, subst, rule_name);
  }
  // Only the inner applier's variables are reported, so `Rewrite::make` does not check variables
  // read by the condition.
  std::vector<Var> vars() const override { return inner_->vars(); }

 private:
  Condition condition_;
  std::shared_ptr<const Applier<L, A>> inner_;
};

}  // namespace tarvolin::egraph
