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
// Nodes a spelled-out negation may copy. Exclusive-ors nested in one another
// would otherwise multiply their expansions level by level.
constexpr std::size_t kMaxExpandedXorNodes = std::size_t{1} << 13;

// Nodes of an expression or condition, counting stops once past `limit`.
std::size_t count_nodes(const Expression& e, std::size_t limit);

std::size_t count_nodes(const ConditionalExpr& c, std::size_t limit) {
  DepthGuard guard;
  std::size_t n = 1;
  if (const auto* cmp = std::get_if<ComparisonOp>(&c.v)) {
    n += count_nodes(*cmp->left, limit);
    if (n <= limit) n += count_nodes(*cmp->right, limit);
    return n;
  }
  for (const ConditionalExpr& t : std::get<LogicalOp>(c.v).terms) {
    if (n > limit) break;
    n += count_nodes(t, limit);
  }
  return n;
}

std::size_t count_nodes(const Expression& e, std::size_t limit) {
  DepthGuard guard;
  std::size_t n = 1;
  const auto add = [&](const Expression& child) {
    if (n <= limit) n += count_nodes(child, limit);
  };
  switch (e.kind()) {
    case ExprKind::UnaryOp: add(*e.as<UnaryOp>().operand); break;
    case ExprKind::BinaryOp:
      add(*e.as<BinaryOp>().left);
      add(*e.as<BinaryOp>().right);
      break;
    case ExprKind::CommutativeOp:
      for (const Expression& t : e.as<CommutativeOp>().terms) add(t);
      break;
    case ExprKind::Subscript:
      for (const Expression& t : e.as<PySubscript>().subscripts.items) add(t);
      break;
    case ExprKind::ReductionOp: {
      const auto& r = e.as<ReductionOp>();
      if (r.condition && n <= limit) n += count_nodes(*r.condition, limit);
      add(*r.operand);
      break;
    }
    default: break;
  }
  return n;
}

// The negation as an exclusive-or whose first term is negated: equivalent,
// and no larger than the input.
ConditionalExpr xor_with_first_negated(std::vector<ConditionalExpr> terms,
                                       ConditionalExpr negated_first) {
  terms.front() = std::move(negated_first);
  LogicalOp op;
  op.kind = LogicalOpKind::Xor;
  op.terms = std::move(terms);
  return op;
}

LogicalOp logical(LogicalOpKind kind, std::vector<ConditionalExpr> terms) {
  LogicalOp op;
  op.kind = kind;
  op.terms = std::move(terms);
  return op;
}

ConditionalExpr negate_xor(std::vector<ConditionalExpr> terms) {
  const std::size_t n = terms.size();
  if (n > kMaxExpandedXorTerms) {
    ConditionalExpr first = negate(std::move(terms.front()));
    return xor_with_first_negated(std::move(terms), std::move(first));
  }
  std::size_t limit = kMaxExpandedXorNodes;
  std::size_t size = 0;
  if (n >= 2) {
    // Each term is copied 2^(n-2) times as it is and as often negated. A
    // negation is never smaller than its term, so the terms alone may decide.
    limit >>= n - 2;
    for (const ConditionalExpr& t : terms) size += count_nodes(t, limit);
    if (2 * size > limit) {
      ConditionalExpr first = negate(std::move(terms.front()));
      return xor_with_first_negated(std::move(terms), std::move(first));
    }
  }
  std::vector<ConditionalExpr> negated;
  negated.reserve(n);
  for (const ConditionalExpr& t : terms) {
    negated.push_back(negate(t));
    size += count_nodes(negated.back(), limit);
  }
  if (n >= 2 && size > limit) {
    return xor_with_first_negated(std::move(terms), std::move(negated.front()));
  }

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
