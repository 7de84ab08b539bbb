/*
 * Computes the polynomial degree of an expression tree by recursion. compute_degree stores the
 * node's degree in info.degree and raises max_degree, while node_degree chooses the rule for each
 * node kind. Terms of sums, products, minima and maxima are measured in a fresh DegreeInfo through
 * measure_term, so their degrees don't overwrite the parent's, but their flags and maxima still
 * propagate. The predicates read only max_degree and the two flags.
 */
#include "analysis/degree.h"

#include <cmath>

#include "util/depth.h"

namespace tarvolin {
namespace {

void raise_max(DegreeInfo& info, double degree) {
  // Any comparison with NaN is false, so a NaN maximum is replaced by the next degree instead of
  // sticking.
  if (std::isnan(info.max_degree) || degree > info.max_degree) info.max_degree = degree;
}

// A term of a sum, product, minimum or maximum is measured on its own; its
// flags and maximal degree still reach the parent.
double measure_term(DegreeInfo& parent, const Expression& term) {
  DegreeInfo info;
  compute_degree(info, term);
  parent.dynamic = parent.dynamic || info.dynamic;
  parent.non_polynomial = parent.non_polynomial || info.non_polynomial;
  raise_max(parent, info.max_degree);
  return info.degree;
}

bool is_natural_number(double v) { return std::isfinite(v) && v >= 0.0 && std::floor(v) == v; }

double node_degree(DegreeInfo& info, const Expression& node) {
  switch (node.kind()) {
    case ExprKind::NumberLit:
    case ExprKind::Placeholder:
    case ExprKind::Element:
    case ExprKind::ArrayLength:
    case ExprKind::UnaryOp:
      return 0.0;
    case ExprKind::DecisionVar:
      return 1.0;
    case ExprKind::Subscript:
      // Alternative 2 of the subscripted variable is a decision variable, so x[i] has degree 1;
      // subscripted placeholders and elements have degree 0.
      return node.as<PySubscript>().variable.v.index() == 2 ? 1.0 : 0.0;

    case ExprKind::BinaryOp: {
      const auto& op = node.as<BinaryOp>();
      // Both sides are measured into `info`, and the result is the right side's degree. For x % 3
      // the result is 0, but max_degree was already raised to 1 by x, so the whole expression
      // still counts as linear.
      if (op.kind == BinaryOpKind::Mod) {
        compute_degree(info, *op.left);
        compute_degree(info, *op.right);
        return info.degree;
      }
      // The other binary operator is a power, and its left side is the base.
      compute_degree(info, *op.left);
      const double base = info.degree;
      const auto* exponent = op.right->get_if<PyNumberLit>();
      if (exponent == nullptr) {
        info.dynamic = true;
        return base;
      }
      const double value = exponent->value.to_double();
      // A constant base stays polynomial with any exponent. x**2 gives 2, while x**0.5 gives 0.5
      // and sets non_polynomial.
      if (base != 0.0 && !is_natural_number(value)) info.non_polynomial = true;
      return base * value;
    }

    case ExprKind::CommutativeOp: {
      const auto& op = node.as<CommutativeOp>();
      if (op.kind == CommutativeOpKind::Mul) {
        // Starting from -0.0, a product's degree is the sum of its terms' degrees: x*y gives 2,
        // and an empty product gives -0.0, which equals 0.0.
        double total = -0.0;
        for (const Expression& term : op.terms) total += measure_term(info, term);
        return total;
      }
      // Sums, minima and maxima take their greatest term; with no terms the result stays at
      // -infinity.
      double greatest = -std::numeric_limits<double>::infinity();
      for (const Expression& term : op.terms) {
        const double d = measure_term(info, term);
        if (d > greatest) greatest = d;
      }
      return greatest;
    }

    case ExprKind::ReductionOp: {
      const auto& op = node.as<ReductionOp>();
      compute_degree(info, *op.operand);
      const double operand = info.degree;
      if (op.kind == ReductionOpKind::Sum) return operand;
      // A product over a range with literal bounds multiplies by end - start: a product of x over
      // range(1, 4) gives 3.
      if (const auto* range = std::get_if<PyRange>(&op.index.belong_to.v)) {
        const auto* start = range->start->get_if<PyNumberLit>();
        const auto* end = range->end->get_if<PyNumberLit>();
        if (start != nullptr && end != nullptr) {
          return operand * (end->value.to_double() - start->value.to_double());
        }
      }
      info.dynamic = true;
      return operand;
    }
  }
  return 0.0;
}

}  // namespace

void compute_degree(DegreeInfo& info, const Expression& node) {
  DepthGuard guard;
  const double degree = node_degree(info, node);
  info.degree = degree;
  raise_max(info, degree);
}

DegreeInfo measure_degree(const Expression& node) {
  DegreeInfo info;
  compute_degree(info, node);
  return info;
}

bool is_linear(const DegreeInfo& info) {
  // The comparison is exact against max_degree, so a constant expression, whose maximum is 0, is
  // neither linear, quadratic nor higher order.
  return !info.dynamic && !info.non_polynomial && info.max_degree == 1.0;
}
bool is_quadratic(const DegreeInfo& info) {
  return !info.dynamic && !info.non_polynomial && info.max_degree == 2.0;
}
bool is_higher_order(const DegreeInfo& info) {
  return !info.dynamic && !info.non_polynomial && info.max_degree > 2.0;
}
bool is_dynamic_degree(const DegreeInfo& info) { return info.dynamic; }

bool is_linear(const Expression& e) { return is_linear(measure_degree(e)); }
bool is_quadratic(const Expression& e) { return is_quadratic(measure_degree(e)); }
bool is_higher_order(const Expression& e) { return is_higher_order(measure_degree(e)); }
bool is_dynamic_degree(const Expression& e) { return is_dynamic_degree(measure_degree(e)); }

}  // namespace tarvolin
