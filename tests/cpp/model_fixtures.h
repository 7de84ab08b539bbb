// Small constructors and a compact structural rendering shared by the model tests.
#pragma once

#include <string>

#include "model/builders.h"
#include "model/condition.h"
#include "model/expression.h"
#include "print/number_text.h"

namespace tarvolin::testing {

inline Expression I(std::int64_t v) { return Expression::integer(v); }
inline Expression F(double v) { return Expression::floating(v); }

// Built field by field rather than through make_placeholder, so nothing is validated. Only ndim 0
// gets an engaged empty shape; a higher ndim leaves the shape absent.
inline Expression P(const std::string& name, std::uint64_t ndim = 0) {
  PyPlaceholder p;
  p.name = name;
  p.ndim = ndim;
  if (ndim == 0) p.shape.emplace();
  return p;
}

// A binary variable whose bounds are set directly to the literals 0 and 1; no shape is set here.
inline DecisionVar binary_var(const std::string& name) {
  DecisionVar v;
  v.name = name;
  v.kind = DecisionVarKind::Binary;
  v.lower_bound.v = Box<Expression>(Expression::integer(0));
  v.upper_bound.v = Box<Expression>(Expression::integer(1));
  return v;
}
inline Expression V(const std::string& name) { return binary_var(name); }

// The range always starts at literal 0; the end is taken by value and moved in.
inline PyElement element(const std::string& name, Expression end) {
  PyElement e;
  e.name = name;
  e.belong_to.v = PyRange{Box<Expression>(I(0)), Box<Expression>(std::move(end))};
  return e;
}
// E ranges over [0, N), with N a scalar placeholder built by P.
inline Expression E(const std::string& name) { return element(name, P("N")); }

inline Expression Pow(Expression b, Expression e) {
  return make_binary_op(BinaryOpKind::Pow, std::move(b), std::move(e));
}

inline ConditionalExpr cmp(ComparisonOpKind k, Expression l, Expression r) {
  return make_comparison(k, std::move(l), std::move(r));
}

// Integer literals print bare, floats with a point ("3", "3.0"); sums as
// +[..], products as *[..], powers as (b^e).
inline std::string show(const Expression& e) {
  // Only the kinds listed below have a rendering. Anything else, such as subscripts or reductions,
  // prints "?", so two different trees of those kinds compare equal under show.
  switch (e.kind()) {
    case ExprKind::NumberLit: {
      const NumericValue& v = e.as<PyNumberLit>().value;
      return v.is_integer() ? int_text(v.as_integer()) : float_debug_text(v.as_float());
    }
    case ExprKind::Placeholder: return e.as<PyPlaceholder>().name;
    case ExprKind::Element: return e.as<PyElement>().name;
    case ExprKind::DecisionVar: return e.as<DecisionVar>().name;
    case ExprKind::BinaryOp: {
      const auto& op = e.as<BinaryOp>();
      // Every BinaryOp kind other than Pow prints with "%".
      return "(" + show(*op.left) + (op.kind == BinaryOpKind::Pow ? "^" : "%") +
             show(*op.right) + ")";
    }
    case ExprKind::CommutativeOp: {
      const auto& op = e.as<CommutativeOp>();
      // Any CommutativeOp kind other than Add, Min and Max included, prints as a product "*[...]".
      std::string out = op.kind == CommutativeOpKind::Add ? "+[" : "*[";
      for (std::size_t i = 0; i < op.terms.size(); ++i) {
        out += (i ? ", " : "") + show(op.terms[i]);
      }
      return out + "]";
    }
    default: return "?";
  }
}

// Only CommutativeOp and BinaryOp nodes take the text; any other node comes back unchanged.
inline Expression with_latex(Expression e, const std::string& latex) {
  if (auto* op = e.get_if<CommutativeOp>()) op->custom_latex = latex;
  if (auto* op = e.get_if<BinaryOp>()) op->custom_latex = latex;
  return e;
}

}  // namespace tarvolin::testing
