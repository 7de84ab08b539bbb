// Direct constructors of expression trees for tests of the printer and the
// analyses: each node is built exactly as written, without the folding and
// flattening of the builders.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/expression.h"

namespace tarvolin::fixtures {

// Literal leaves; integer and float nodes are distinct, so num(1) and flt(1) differ.
inline Expression num(std::int64_t v) { return Expression::integer(v); }
inline Expression flt(double v) { return Expression::floating(v); }

// Only name and ndim are set; every other field keeps its default, and ndim 0 makes a scalar.
inline PyPlaceholder placeholder(std::string name, std::uint64_t ndim = 0) {
  PyPlaceholder p;
  p.name = std::move(name);
  p.ndim = ndim;
  return p;
}
// Returns the placeholder converted implicitly to an Expression leaf.
inline Expression ph(std::string name) { return placeholder(std::move(name)); }

inline PyRange range(Expression start, Expression end) {
  return PyRange{Box<Expression>(std::move(start)), Box<Expression>(std::move(end))};
}

inline PyElement element(std::string name, BelongTo set, std::uint64_t ndim = 0) {
  PyElement e;
  e.name = std::move(name);
  e.ndim = ndim;
  e.belong_to = std::move(set);
  return e;
}
// An element over the range [start, end).
inline PyElement range_element(std::string name, Expression start, Expression end) {
  // No ndim is passed, so range elements are always scalar.
  return element(std::move(name), BelongTo{range(std::move(start), std::move(end))});
}
// An element over a set has one dimension fewer than the set, clamped at 0: over M with ndim 3 it
// gets ndim 2, and over a scalar set it gets 0.
inline PyElement placeholder_element(std::string name, PyPlaceholder set) {
  const std::uint64_t ndim = set.ndim > 0 ? set.ndim - 1 : 0;
  return element(std::move(name), BelongTo{std::move(set)}, ndim);
}
inline PyElement element_element(std::string name, PyElement set) {
  const std::uint64_t ndim = set.ndim > 0 ? set.ndim - 1 : 0;
  return element(std::move(name), BelongTo{Box<PyElement>(std::move(set))}, ndim);
}

inline DecisionVarBound bound(Expression e) { return DecisionVarBound{Box<Expression>(std::move(e))}; }
inline DecisionVarBound bound(PyPlaceholder p) { return DecisionVarBound{std::move(p)}; }

// An empty shape makes a scalar variable; the default bounds are the literals 0 and 1.
inline DecisionVar var(DecisionVarKind kind, std::string name, std::vector<Expression> shape = {},
                       DecisionVarBound lower = bound(num(0)),
                       DecisionVarBound upper = bound(num(1))) {
  DecisionVar v;
  v.kind = kind;
  v.name = std::move(name);
  v.shape = std::move(shape);
  v.lower_bound = std::move(lower);
  v.upper_bound = std::move(upper);
  return v;
}
inline DecisionVar binary(std::string name, std::vector<Expression> shape = {}) {
  return var(DecisionVarKind::Binary, std::move(name), std::move(shape));
}

// Placeholders and elements report their stored ndim, a decision variable reports the length of
// its shape, and a subscript reports its remaining ndim.
inline std::uint64_t ndim_of(const SubscriptedVariable& v) {
  struct {
    std::uint64_t operator()(const PyPlaceholder& p) const { return p.ndim; }
    std::uint64_t operator()(const Box<PyElement>& e) const { return e->ndim; }
    std::uint64_t operator()(const DecisionVar& d) const { return d.shape.size(); }
    std::uint64_t operator()(const Box<PySubscript>& s) const { return s->ndim; }
  } visitor;
  return std::visit(visitor, v.v);
}

// Builds the node without the checks or merging of the model builders: extra indices clamp ndim to
// 0 instead of failing (base ndim 2 with three items gives 0), and a subscript base stays nested.
inline PySubscript subscript(SubscriptedVariable variable, std::vector<Expression> items) {
  PySubscript s;
  const std::uint64_t m = ndim_of(variable);
  s.ndim = m >= items.size() ? m - items.size() : 0;
  s.variable = std::move(variable);
  s.subscripts.items = std::move(items);
  return s;
}
inline Expression at(PyPlaceholder p, std::vector<Expression> items) {
  return subscript(SubscriptedVariable{std::move(p)}, std::move(items));
}
inline Expression at(DecisionVar v, std::vector<Expression> items) {
  return subscript(SubscriptedVariable{std::move(v)}, std::move(items));
}
inline Expression at(PyElement e, std::vector<Expression> items) {
  return subscript(SubscriptedVariable{Box<PyElement>(std::move(e))}, std::move(items));
}

inline Expression unary(UnaryOpKind kind, Expression operand) {
  return UnaryOp{kind, Box<Expression>(std::move(operand)), std::nullopt};
}
inline Expression binary_op(BinaryOpKind kind, Expression left, Expression right) {
  return BinaryOp{kind, Box<Expression>(std::move(left)), Box<Expression>(std::move(right)),
                  std::nullopt};
}
inline Expression pw(Expression base, Expression exponent) {
  return binary_op(BinaryOpKind::Pow, std::move(base), std::move(exponent));
}
inline Expression md(Expression left, Expression right) {
  return binary_op(BinaryOpKind::Mod, std::move(left), std::move(right));
}
// Terms are kept exactly as given, so nested sums of the same kind stay nested and single-term
// operations are possible.
inline Expression commutative(CommutativeOpKind kind, std::vector<Expression> terms) {
  return CommutativeOp{kind, std::move(terms), std::nullopt};
}
// Two terms taken over without copying, for building deep trees.
inline Expression pair(CommutativeOpKind kind, Expression first, Expression second) {
  std::vector<Expression> terms;
  terms.push_back(std::move(first));
  // Moving keeps building a deep chain linear, because each level takes over the previous tree
  // without copying it.
  terms.push_back(std::move(second));
  return commutative(kind, std::move(terms));
}
inline Expression add(std::vector<Expression> terms) {
  return commutative(CommutativeOpKind::Add, std::move(terms));
}
inline Expression mul(std::vector<Expression> terms) {
  return commutative(CommutativeOpKind::Mul, std::move(terms));
}
inline Expression reduction(ReductionOpKind kind, PyElement index, Expression operand,
                            std::optional<ConditionalExpr> condition = std::nullopt) {
  ReductionOp op;
  op.kind = kind;
  op.index = std::move(index);
  op.condition = std::move(condition);
  op.operand = Box<Expression>(std::move(operand));
  return op;
}
inline Expression sum(PyElement index, Expression operand,
                      std::optional<ConditionalExpr> condition = std::nullopt) {
  return reduction(ReductionOpKind::Sum, std::move(index), std::move(operand), std::move(condition));
}
inline Expression prod(PyElement index, Expression operand,
                       std::optional<ConditionalExpr> condition = std::nullopt) {
  return reduction(ReductionOpKind::Prod, std::move(index), std::move(operand),
                   std::move(condition));
}

inline ComparisonOp cmp(ComparisonOpKind kind, Expression left, Expression right) {
  return ComparisonOp{kind, Box<Expression>(std::move(left)), Box<Expression>(std::move(right)),
                      std::nullopt};
}
inline ConditionalExpr eq(Expression left, Expression right) {
  return cmp(ComparisonOpKind::Equal, std::move(left), std::move(right));
}
inline ConditionalExpr ne(Expression left, Expression right) {
  return cmp(ComparisonOpKind::NotEqual, std::move(left), std::move(right));
}
inline ConditionalExpr logical(LogicalOpKind kind, std::vector<ConditionalExpr> terms) {
  return LogicalOp{kind, std::move(terms), std::nullopt};
}

// Works for any node type that has a custom_latex member.
template <class T>
T with_latex(T node, std::string latex) {
  node.custom_latex = std::move(latex);
  return node;
}
// Sets the LaTeX on whichever node the expression holds; alternatives without a custom_latex
// member are returned unchanged, without error.
inline Expression with_latex(Expression e, std::string latex) {
  std::visit(
      [&](auto& n) {
        if constexpr (requires { n.custom_latex; }) n.custom_latex = latex;
      },
      e.node);
  return e;
}

}  // namespace tarvolin::fixtures
