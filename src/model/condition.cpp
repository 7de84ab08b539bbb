#include "model/condition.h"

#include <algorithm>

#include "analysis/element_scope.h"
#include "model/builders.h"

namespace tarvolin {

namespace {

// Up to this many terms the negation of an exclusive-or is spelled out as the
// disjunction of its even-parity conjunctions (2^(n-1) of them); beyond it the
// equivalent exclusive-or with the first term negated is built instead, so the
// result stays linear in size.
constexpr std::size_t kMaxExpandedXorTerms = 8;

LogicalOp logical(LogicalOpKind kind, std::vector<ConditionalExpr> terms) {
  LogicalOp op;
  op.kind = kind;
  op.terms = std::move(terms);
  return op;
}

ConditionalExpr negate_xor(std::vector<ConditionalExpr> terms) {
  const std::size_t n = terms.size();
  if (n > kMaxExpandedXorTerms) {
    terms.front() = negate(std::move(terms.front()));
    return logical(LogicalOpKind::Xor, std::move(terms));
  }
  std::vector<ConditionalExpr> negated;
  negated.reserve(n);
  for (const ConditionalExpr& t : terms) negated.push_back(negate(t));

  std::vector<ConditionalExpr> conjunctions;
  for (std::size_t k = 0; k <= n; k += 2) {
    // Every k-subset of positions in lexicographic order.
    std::vector<std::size_t> chosen(k);
    for (std::size_t i = 0; i < k; ++i) chosen[i] = i;
    while (true) {
      std::vector<ConditionalExpr> conj;
      conj.reserve(n);
      std::size_t next = 0;
      for (std::size_t pos = 0; pos < n; ++pos) {
        if (next < k && chosen[next] == pos) {
          conj.push_back(terms[pos]);
          ++next;
        } else {
          conj.push_back(negated[pos]);
        }
      }
      conjunctions.push_back(logical(LogicalOpKind::And, std::move(conj)));
      // Advance to the next combination.
      std::size_t i = k;
      while (i > 0 && chosen[i - 1] == n - k + (i - 1)) --i;
      if (i == 0) break;
      ++chosen[i - 1];
      for (std::size_t j = i; j < k; ++j) chosen[j] = chosen[j - 1] + 1;
    }
  }
  return logical(LogicalOpKind::Or, std::move(conjunctions));
}

}  // namespace

ComparisonOp make_comparison(ComparisonOpKind kind, Expression left, Expression right) {
  ComparisonOp op;
  op.kind = kind;
  op.left = Box<Expression>(std::move(left));
  op.right = Box<Expression>(std::move(right));
  return op;
}

ComparisonOp negate(ComparisonOp comparison) {
  static constexpr ComparisonOpKind opposite[] = {
      ComparisonOpKind::NotEqual,    ComparisonOpKind::Equal,
      ComparisonOpKind::GreaterThanEqual, ComparisonOpKind::GreaterThan,
      ComparisonOpKind::LessThanEqual, ComparisonOpKind::LessThan};
  comparison.kind = opposite[static_cast<int>(comparison.kind)];
  comparison.custom_latex.reset();
  return comparison;
}

ConditionalExpr negate(ConditionalExpr condition) {
  DepthGuard guard;
  if (auto* cmp = std::get_if<ComparisonOp>(&condition.v)) return negate(std::move(*cmp));
  LogicalOp& op = std::get<LogicalOp>(condition.v);
  switch (op.kind) {
    case LogicalOpKind::And:
    case LogicalOpKind::Or: {
      std::vector<ConditionalExpr> terms;
      terms.reserve(op.terms.size());
      for (ConditionalExpr& t : op.terms) terms.push_back(negate(std::move(t)));
      return logical(op.kind == LogicalOpKind::And ? LogicalOpKind::Or : LogicalOpKind::And,
                     std::move(terms));
    }
    case LogicalOpKind::Xor:
      break;
  }
  return negate_xor(std::move(op.terms));
}

bool contains_decision_var(const ConditionalExpr& condition) {
  DepthGuard guard;
  if (const auto* cmp = std::get_if<ComparisonOp>(&condition.v)) {
    return contains_decision_var(*cmp->left) || contains_decision_var(*cmp->right);
  }
  const auto& terms = std::get<LogicalOp>(condition.v).terms;
  return std::any_of(terms.begin(), terms.end(),
                     [](const ConditionalExpr& t) { return contains_decision_var(t); });
}

ElementScope element_names(const ConditionalExpr& condition) {
  ElementScopeVisitor visitor;
  visitor.walk_condition(condition);
  return visitor.take();
}

bool is_disjoint(const ElementSet& a, const ElementSet& b) {
  const ElementSet& small = a.size() <= b.size() ? a : b;
  const ElementSet& large = a.size() <= b.size() ? b : a;
  return std::none_of(small.begin(), small.end(),
                      [&large](const PyElement& e) { return large.count(e) > 0; });
}

bool is_subset(const ElementSet& a, const ElementSet& b) {
  if (a.size() > b.size()) return false;
  return std::all_of(a.begin(), a.end(), [&b](const PyElement& e) { return b.count(e) > 0; });
}

bool set_equal(const ElementSet& a, const ElementSet& b) {
  return a.size() == b.size() && is_subset(a, b);
}

}  // namespace tarvolin
