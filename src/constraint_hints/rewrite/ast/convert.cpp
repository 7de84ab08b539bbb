/*
 * Converts model expressions, conditions, decision variables and constraints into rewrite terms,
 * and converts terms or class records back into model values. The forward direction is total: each
 * model node maps to a fixed node kind with its children in fixed positions, which the analysis
 * and the reverse direction rely on. A Placeholder is (name, dtype, jagged, ndim, shape), an
 * Element is (name, ndim, set) and a Subscript is (variable, ndim, subscript list). The reverse
 * direction is partial: each *_from_term returns nullopt as soon as a term has the wrong kind or a
 * child fails, so one bad leaf fails the whole value.
 */
#include "constraint_hints/rewrite/ast/convert.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "model/builders.h"
#include "model/condition.h"
#include "model/subscript.h"
#include "util/depth.h"

namespace tarvolin::hints {

namespace {

// Counts become Float terms; a count above 2^53 may round in the double.
TermPtr count_term(std::uint64_t count) { return float_term(static_cast<double>(count)); }
TermPtr name_term(const std::string& name) { return string_term(name); }

TermPtr placeholder_to_term(const PyPlaceholder& p) {
  // A placeholder without a shape gets Nothing. Each missing axis is also Nothing, so a shape of
  // [None, n] becomes List(Nothing, n).
  TermPtr shape = nothing_term();
  if (p.shape) {
    std::vector<TermPtr> axes;
    axes.reserve(p.shape->size());
    for (const auto& axis : *p.shape) axes.push_back(axis ? expression_to_term(**axis) : nothing_term());
    shape = make_node(Kind::List, std::move(axes));
  }
  // The dtype is stored as its enum code; placeholder_from_term accepts only codes 0 and 1 back.
  TermPtr dtype = p.dtype ? code_term(Kind::DataType, static_cast<std::uint32_t>(*p.dtype)) : nothing_term();
  return make_node(Kind::Placeholder, {name_term(p.name), std::move(dtype), bool_term(p.jagged), count_term(p.ndim),
                                       std::move(shape)});
}

// These are declared ahead because element, subscript and placeholder-shape conversions recurse
// into one another.
TermPtr subscript_to_term(const PySubscript& s);
TermPtr element_to_term(const PyElement& e);

TermPtr belong_to_term(const BelongTo& b) {
  return std::visit(
      [](const auto& v) -> TermPtr {
        using T = std::decay_t<decltype(v)>;
        // The last branch takes the one remaining alternative, the subscripted set.
        if constexpr (std::is_same_v<T, PyRange>) {
          return make_node(Kind::Range, {expression_to_term(*v.start), expression_to_term(*v.end)});
        } else if constexpr (std::is_same_v<T, PyPlaceholder>) {
          return placeholder_to_term(v);
        } else if constexpr (std::is_same_v<T, Box<PyElement>>) {
          return element_to_term(*v);
        } else {
          return subscript_to_term(v);
        }
      },
      b.v);
}

TermPtr element_to_term(const PyElement& e) {
  DepthGuard guard;
  return make_node(Kind::Element, {name_term(e.name), count_term(e.ndim), belong_to_term(e.belong_to)});
}

TermPtr bound_to_term(const DecisionVarBound& b) {
  return std::visit(
      [](const auto& v) -> TermPtr {
        using T = std::decay_t<decltype(v)>;
        // The bound alternatives are an expression, a placeholder and a boxed subscript.
        if constexpr (std::is_same_v<T, Box<Expression>>) {
          return expression_to_term(*v);
        } else if constexpr (std::is_same_v<T, PyPlaceholder>) {
          return placeholder_to_term(v);
        } else {
          return subscript_to_term(*v);
        }
      },
      b.v);
}

TermPtr subscripted_variable_to_term(const SubscriptedVariable& s) {
  return std::visit(
      [](const auto& v) -> TermPtr {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, PyPlaceholder>) {
          return placeholder_to_term(v);
        } else if constexpr (std::is_same_v<T, Box<PyElement>>) {
          return element_to_term(*v);
        } else if constexpr (std::is_same_v<T, DecisionVar>) {
          return decision_var_to_term(v);
        } else {
          return subscript_to_term(*v);
        }
      },
      s.v);
}

TermPtr subscript_to_term(const PySubscript& s) {
  DepthGuard guard;
  // The subscript items always go into a List, even when there is only one item.
  return make_node(Kind::Subscript, {subscripted_variable_to_term(s.variable), count_term(s.ndim),
                                     make_node(Kind::List, expressions_to_terms(s.subscripts.items))});
}

// op(op(t1, t2), t3); one term alone; none gives the identity.
template <class Item, class Convert>
TermPtr fold_terms(Kind kind, const std::vector<Item>& items, TermPtr identity, Convert&& convert) {
  // Builds a left fold. Add over [a, b, c] gives Add(Add(a, b), c), one item gives that item's
  // term alone, and no items give the identity.
  if (items.empty()) return identity;
  TermPtr acc = convert(items.front());
  for (std::size_t i = 1; i < items.size(); ++i) acc = make_node(kind, {std::move(acc), convert(items[i])});
  return acc;
}

// Indexed by the UnaryOpKind value, so that enum must keep this order. expression_from_term maps
// back by the offset from Kind::Abs, which needs these Kind values to be consecutive in the same
// order.
constexpr Kind kUnaryKinds[] = {Kind::Abs, Kind::Ceil, Kind::Floor, Kind::Ln, Kind::Log10, Kind::Log2};
// Indexed by the CommutativeOpKind value. The reverse mapping subtracts Kind::Add, which needs
// these four Kind values to be consecutive in this order.
constexpr Kind kCommutativeKinds[] = {Kind::Add, Kind::Mul, Kind::Min, Kind::Max};

}  // namespace

TermPtr decision_var_to_term(const DecisionVar& v) {
  DepthGuard guard;
  // The children are name, shape list, kind code, lower bound and upper bound.
  // decision_var_from_term reads them at these same positions.
  return make_node(Kind::DecisionVar, {name_term(v.name), make_node(Kind::List, expressions_to_terms(v.shape)),
                                       code_term(Kind::DVarKind, static_cast<std::uint32_t>(v.kind)),
                                       bound_to_term(v.lower_bound), bound_to_term(v.upper_bound)});
}

std::vector<TermPtr> expressions_to_terms(const std::vector<Expression>& expressions) {
  std::vector<TermPtr> terms;
  terms.reserve(expressions.size());
  for (const Expression& e : expressions) terms.push_back(expression_to_term(e));
  return terms;
}

TermPtr expression_to_term(const Expression& expression) {
  DepthGuard guard;
  return std::visit(
      [](const auto& v) -> TermPtr {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, PyNumberLit>) {
          return float_term(v.value.to_double());
        } else if constexpr (std::is_same_v<T, PyPlaceholder>) {
          return placeholder_to_term(v);
        } else if constexpr (std::is_same_v<T, PyElement>) {
          return element_to_term(v);
        } else if constexpr (std::is_same_v<T, DecisionVar>) {
          return decision_var_to_term(v);
        } else if constexpr (std::is_same_v<T, PySubscript>) {
          return subscript_to_term(v);
        } else if constexpr (std::is_same_v<T, PyArrayLength>) {
          TermPtr array = std::visit(
              [](const auto& a) -> TermPtr {
                using A = std::decay_t<decltype(a)>;
                if constexpr (std::is_same_v<A, PyPlaceholder>) {
                  return placeholder_to_term(a);
                } else if constexpr (std::is_same_v<A, PyElement>) {
                  return element_to_term(a);
                } else {
                  return subscript_to_term(a);
                }
              },
              v.array.v);
          // The children are the array's term and the axis as a count.
          return make_node(Kind::ArrayLength, {std::move(array), count_term(v.axis)});
        } else if constexpr (std::is_same_v<T, UnaryOp>) {
          return make_node(kUnaryKinds[static_cast<int>(v.kind)], {expression_to_term(*v.operand)});
        } else if constexpr (std::is_same_v<T, BinaryOp>) {
          // Every binary operator that is not Pow becomes Mod.
          return make_node(v.kind == BinaryOpKind::Pow ? Kind::Pow : Kind::Mod,
                           {expression_to_term(*v.left), expression_to_term(*v.right)});
        } else if constexpr (std::is_same_v<T, CommutativeOp>) {
          // The identities of sum, product, min and max, indexed by the commutative kind; an empty
          // Min therefore becomes the Float HUGE_VAL.
          static const double identities[] = {0.0, 1.0, HUGE_VAL, -HUGE_VAL};
          const int k = static_cast<int>(v.kind);
          return fold_terms(kCommutativeKinds[k], v.terms, float_term(identities[k]),
                            [](const Expression& e) { return expression_to_term(e); });
        } else {
          // A reduction becomes (List holding its one index element, the condition or Nothing, the
          // operand). The reverse conversion requires exactly one element in that list.
          TermPtr condition = v.condition ? condition_to_term(*v.condition) : nothing_term();
          return make_node(v.kind == ReductionOpKind::Sum ? Kind::Sum : Kind::Prod,
                           {make_node(Kind::List, {element_to_term(v.index)}), std::move(condition),
                            expression_to_term(*v.operand)});
        }
      },
      expression.node);
}

TermPtr condition_to_term(const ConditionalExpr& condition) {
  DepthGuard guard;
  if (const auto* c = std::get_if<ComparisonOp>(&condition.v)) {
    // The children are the comparison code, left and right; condition_from_term accepts codes 0 to
    // 5 back.
    return make_node(Kind::ComparisonExpr, {code_term(Kind::ComparisonOpKind, static_cast<std::uint32_t>(c->kind)),
                                            expression_to_term(*c->left), expression_to_term(*c->right)});
  }
  const auto& l = std::get<LogicalOp>(condition.v);
  static const Kind kinds[] = {Kind::And, Kind::Or, Kind::Xor};
  // An empty And becomes true; an empty Or or Xor becomes false.
  return fold_terms(kinds[static_cast<int>(l.kind)], l.terms, bool_term(l.kind == LogicalOpKind::And),
                    [](const ConditionalExpr& c) { return condition_to_term(c); });
}

TermPtr forall_item_to_term(const PyElement& element, const std::optional<ConditionalExpr>& condition) {
  return make_node(Kind::Forall, {element_to_term(element), condition ? condition_to_term(*condition) : nothing_term()});
}

// A constraint becomes (sense as a comparison code, left, right, List of Forall(element, condition
// or Nothing)), with the forall items in their stored order.
TermPtr constraint_to_term(const Constraint& constraint) {
  std::vector<TermPtr> foralls;
  foralls.reserve(constraint.forall.size());
  for (const IndexItem& item : constraint.forall.items()) foralls.push_back(forall_item_to_term(item.element, item.condition));
  return make_node(Kind::Constraint,
                   {code_term(Kind::ComparisonOpKind, static_cast<std::uint32_t>(comparison_kind(constraint.sense))),
                    expression_to_term(constraint.left), expression_to_term(constraint.right),
                    make_node(Kind::List, std::move(foralls))});
}

// ---------------------------------------------------------------- from terms

namespace {

std::optional<std::uint64_t> count_from_term(const Term& t) {
  if (t.kind != Kind::Float) return std::nullopt;
  const double x = t.leaf.number;
  // Accepts only non-negative integral Floats below 2^64. NaN fails the first test, 2.5 fails the
  // trunc test, and -0.0 passes as 0.
  if (!(x >= 0.0) || x >= 18446744073709551616.0 || x != std::trunc(x)) return std::nullopt;
  return static_cast<std::uint64_t>(x);
}

std::optional<std::string> name_from_term(const Term& t) {
  if (t.kind != Kind::StringLit) return std::nullopt;
  // A StringLit leaf holds a code that name_text resolves back to the text.
  return std::string(name_text(t.leaf.code));
}

std::optional<PyPlaceholder> placeholder_from_term(const Term& t) {
  if (t.kind != Kind::Placeholder) return std::nullopt;
  PyPlaceholder p;
  auto name = name_from_term(*t.children[0]);
  auto ndim = count_from_term(*t.children[3]);
  // The name, the ndim count and a Bool jagged flag must all be present, or the whole placeholder
  // fails.
  if (!name || !ndim || t.children[2]->kind != Kind::Bool) return std::nullopt;
  p.name = std::move(*name);
  p.ndim = *ndim;
  p.jagged = t.children[2]->leaf.code != 0;
  const Term& dtype = *t.children[1];
  // A dtype code above 1, or any kind other than DataType or Nothing, fails the placeholder.
  if (dtype.kind == Kind::DataType && dtype.leaf.code <= 1) {
    p.dtype = static_cast<DataType>(dtype.leaf.code);
  } else if (dtype.kind != Kind::Nothing) {
    return std::nullopt;
  }
  const Term& shape = *t.children[4];
  if (shape.kind != Kind::Nothing) {
    std::vector<std::optional<Box<Expression>>> axes;
    const auto add_axis = [&](const Term& axis) {
      if (axis.kind == Kind::Nothing) {
        axes.emplace_back();
        return true;
      }
      auto e = expression_from_term(axis);
      if (!e) return false;
      axes.emplace_back(Box<Expression>(std::move(*e)));
      return true;
    };
    // A List gives one axis per item. Any other kind is taken as a single axis, which happens when
    // a shape class's value is not a List.
    if (shape.kind == Kind::List) {
      for (const TermPtr& axis : shape.children) {
        if (!add_axis(*axis)) return std::nullopt;
      }
    } else if (!add_axis(shape)) {
      return std::nullopt;
    }
    p.shape = std::move(axes);
  }
  return p;
}

std::optional<PySubscript> subscript_from_term(const Term& t);

std::optional<std::vector<Expression>> subscripts_from_term(const Term& t) {
  auto items = expressions_from_term(t);
  if (!items) return std::nullopt;
  // Converted items must also pass check_subscripts, or the subscript fails.
  auto checked = check_subscripts(std::move(*items));
  if (!checked) return std::nullopt;
  return std::move(checked).value();
}

std::optional<SubscriptedVariable> subscripted_variable_from_term(const Term& t) {
  // Each converter checks the node kind first, so at most one of these three can match a term.
  if (auto p = placeholder_from_term(t)) return SubscriptedVariable{std::move(*p)};
  if (auto v = decision_var_from_term(t)) return SubscriptedVariable{std::move(*v)};
  if (auto e = element_from_term(t)) return SubscriptedVariable{Box<PyElement>(std::move(*e))};
  return std::nullopt;
}

std::optional<PySubscript> subscript_from_term(const Term& t) {
  if (t.kind != Kind::Subscript) return std::nullopt;
  DepthGuard guard;
  auto variable = subscripted_variable_from_term(*t.children[0]);
  auto ndim = count_from_term(*t.children[1]);
  if (!variable || !ndim) return std::nullopt;
  // The items are converted only after the variable and ndim have converted.
  auto subscripts = subscripts_from_term(*t.children[2]);
  if (!subscripts) return std::nullopt;
  PySubscript s;
  s.variable = std::move(*variable);
  s.ndim = *ndim;
  s.subscripts.items = std::move(*subscripts);
  return s;
}

// Negates a literal in place: 5 gives -5, 2.5 gives -2.5, and the integer -2^63 gives the float
// 2^63. Any other operand becomes a product with the integer -1.
std::optional<Expression> neg_from_term(const Term& child) {
  auto e = expression_from_term(child);
  if (!e) return std::nullopt;
  if (auto* lit = e->get_if<PyNumberLit>()) {
    NumericValue& n = lit->value;
    if (!n.is_integer()) {
      n = NumericValue::floating(-n.as_float());
    } else if (n.as_integer() == std::numeric_limits<std::int64_t>::min()) {
      // 2^63 has no 64-bit integer; its float is exact.
      n = NumericValue::floating(9223372036854775808.0);
    } else {
      n = NumericValue::integer(-n.as_integer());
    }
    return e;
  }
  return mul(Expression::integer(-1), std::move(*e));
}

template <class Op>
std::optional<Op> binary_children(const Term& t) {
  // The left side converts first; the right side is not tried when the left one fails.
  auto l = expression_from_term(*t.children[0]);
  if (!l) return std::nullopt;
  auto r = expression_from_term(*t.children[1]);
  if (!r) return std::nullopt;
  Op op;
  op.left = Box<Expression>(std::move(*l));
  op.right = Box<Expression>(std::move(*r));
  return op;
}

}  // namespace

// For example, 3.0 gives the integer 3, and -2^63 gives the smallest integer. 3.5, infinities, NaN
// and 2^63 stay floating.
NumericValue number_from_float(double value) {
  // Only integral values within the 64-bit range: a saturated 2^63 - 1 would
  // read back as 2^63 and change the number.
  if (!std::isfinite(value) || value - std::trunc(value) != 0.0 || value < -9223372036854775808.0 ||
      value >= 9223372036854775808.0) {
    return NumericValue::floating(value);
  }
  return NumericValue::integer(static_cast<std::int64_t>(value));
}

std::optional<DecisionVar> decision_var_from_term(const Term& t) {
  if (t.kind != Kind::DecisionVar) return std::nullopt;
  DepthGuard guard;
  auto name = name_from_term(*t.children[0]);
  // The kind code must lie in 0 to 4, one code per decision variable kind.
  if (!name || t.children[2]->kind != Kind::DVarKind || t.children[2]->leaf.code > 4) return std::nullopt;
  // A shape List gives its items; a single non-List term gives a one-entry shape.
  auto shape = expressions_from_term(*t.children[1]);
  if (!shape) return std::nullopt;
  // The lower bound comes from child 3 and the upper bound from child 4, matching
  // decision_var_to_term.
  auto lower = bound_from_term(*t.children[3]);
  if (!lower) return std::nullopt;
  auto upper = bound_from_term(*t.children[4]);
  if (!upper) return std::nullopt;
  DecisionVar v;
  v.name = std::move(*name);
  v.shape = std::move(*shape);
  v.kind = static_cast<DecisionVarKind>(t.children[2]->leaf.code);
  v.lower_bound = std::move(*lower);
  v.upper_bound = std::move(*upper);
  return v;
}

std::optional<PyElement> element_from_term(const Term& t) {
  if (t.kind != Kind::Element) return std::nullopt;
  DepthGuard guard;
  auto name = name_from_term(*t.children[0]);
  auto ndim = count_from_term(*t.children[1]);
  if (!name || !ndim) return std::nullopt;
  const Term& b = *t.children[2];
  BelongTo belong_to;
  // The set is tried as a range, then a placeholder, an element and a subscript. Each converter
  // rejects any other kind, so the order only decides which branch runs.
  if (b.kind == Kind::Range) {
    auto start = expression_from_term(*b.children[0]);
    // The end is converted only when the start has converted.
    auto end = start ? expression_from_term(*b.children[1]) : std::nullopt;
    if (!end) return std::nullopt;
    belong_to.v = PyRange{Box<Expression>(std::move(*start)), Box<Expression>(std::move(*end))};
  } else if (auto p = placeholder_from_term(b)) {
    belong_to.v = std::move(*p);
  } else if (auto e = element_from_term(b)) {
    belong_to.v = Box<PyElement>(std::move(*e));
  } else if (auto s = subscript_from_term(b)) {
    belong_to.v = std::move(*s);
  } else {
    return std::nullopt;
  }
  PyElement e;
  e.name = std::move(*name);
  e.ndim = *ndim;
  e.belong_to = std::move(belong_to);
  return e;
}

std::optional<DecisionVarBound> bound_from_term(const Term& t) {
  // Placeholder and subscript terms map to their own alternatives before the general expression
  // case, so they are not wrapped in an Expression.
  if (auto p = placeholder_from_term(t)) return DecisionVarBound{std::move(*p)};
  if (auto s = subscript_from_term(t)) return DecisionVarBound{Box<PySubscript>(std::move(*s))};
  if (auto e = expression_from_term(t)) return DecisionVarBound{Box<Expression>(std::move(*e))};
  return std::nullopt;
}

std::optional<Expression> expression_from_term(const Term& t) {
  DepthGuard guard;
  switch (t.kind) {
    // Integral Floats come back as integer literals, others as floating ones.
    case Kind::Float: return Expression(PyNumberLit{number_from_float(t.leaf.number)});
    case Kind::Placeholder: {
      auto p = placeholder_from_term(t);
      if (!p) return std::nullopt;
      return Expression(std::move(*p));
    }
    case Kind::Element: {
      auto e = element_from_term(t);
      if (!e) return std::nullopt;
      return Expression(std::move(*e));
    }
    case Kind::DecisionVar: {
      auto v = decision_var_from_term(t);
      if (!v) return std::nullopt;
      return Expression(std::move(*v));
    }
    case Kind::Subscript: {
      auto s = subscript_from_term(t);
      if (!s) return std::nullopt;
      return Expression(std::move(*s));
    }
    case Kind::ArrayLength: {
      const Term& a = *t.children[0];
      auto axis = count_from_term(*t.children[1]);
      if (!axis) return std::nullopt;
      Array array;
      if (auto p = placeholder_from_term(a)) {
        array.v = std::move(*p);
      } else if (auto e = element_from_term(a)) {
        array.v = std::move(*e);
      } else if (auto s = subscript_from_term(a)) {
        array.v = std::move(*s);
      } else {
        return std::nullopt;
      }
      PyArrayLength length;
      length.array = std::move(array);
      length.axis = *axis;
      return Expression(std::move(length));
    }
    case Kind::Abs: case Kind::Ceil: case Kind::Floor: case Kind::Ln: case Kind::Log10: case Kind::Log2: {
      auto operand = expression_from_term(*t.children[0]);
      if (!operand) return std::nullopt;
      UnaryOp op;
      // The UnaryOpKind is the offset from Kind::Abs, so Ceil gives 1 and Log2 gives 5.
      op.kind = static_cast<UnaryOpKind>(static_cast<int>(t.kind) - static_cast<int>(Kind::Abs));
      op.operand = Box<Expression>(std::move(*operand));
      return Expression(std::move(op));
    }
    case Kind::Pow: case Kind::Mod: {
      auto op = binary_children<BinaryOp>(t);
      if (!op) return std::nullopt;
      op->kind = t.kind == Kind::Pow ? BinaryOpKind::Pow : BinaryOpKind::Mod;
      return Expression(std::move(*op));
    }
    case Kind::Add: case Kind::Mul: case Kind::Min: case Kind::Max: {
      auto l = expression_from_term(*t.children[0]);
      if (!l) return std::nullopt;
      auto r = expression_from_term(*t.children[1]);
      if (!r) return std::nullopt;
      CommutativeOp op;
      // A binary node becomes a CommutativeOp of two terms. Add(Add(a, b), c) comes back as nested
      // operators rather than one operator of three terms.
      op.kind = static_cast<CommutativeOpKind>(static_cast<int>(t.kind) - static_cast<int>(Kind::Add));
      op.terms.push_back(std::move(*l));
      op.terms.push_back(std::move(*r));
      return Expression(std::move(op));
    }
    case Kind::Sum: case Kind::Prod: {
      auto index = elements_from_term(*t.children[0]);
      // The index list must hold exactly one element.
      if (!index || index->size() != 1) return std::nullopt;
      ReductionOp op;
      op.kind = t.kind == Kind::Sum ? ReductionOpKind::Sum : ReductionOpKind::Prod;
      op.index = std::move(index->front());
      if (t.children[1]->kind != Kind::Nothing) {
        auto condition = condition_from_term(*t.children[1]);
        if (!condition) return std::nullopt;
        op.condition = std::move(*condition);
      }
      auto operand = expression_from_term(*t.children[2]);
      if (!operand) return std::nullopt;
      op.operand = Box<Expression>(std::move(*operand));
      return Expression(std::move(op));
    }
    // Neg and Recip have no model node of their own. -x is built by neg_from_term and 1/x through
    // div, and a failure of div fails the term.
    case Kind::Neg: return neg_from_term(*t.children[0]);
    case Kind::Recip: {
      auto e = expression_from_term(*t.children[0]);
      if (!e) return std::nullopt;
      auto divided = div(Expression::floating(1.0), std::move(*e));
      if (!divided) return std::nullopt;
      return std::move(divided).value();
    }
    // Lists, Bool, Range, StringLit and the other leaf kinds are not expressions.
    default: return std::nullopt;
  }
}

std::optional<ConditionalExpr> condition_from_term(const Term& t) {
  DepthGuard guard;
  switch (t.kind) {
    case Kind::ComparisonExpr: {
      const Term& kind = *t.children[0];
      if (kind.kind != Kind::ComparisonOpKind || kind.leaf.code > 5) return std::nullopt;
      // A comparison needs both sides; one that does not convert fails it.
      auto l = expression_from_term(*t.children[1]);
      if (!l) return std::nullopt;
      auto r = expression_from_term(*t.children[2]);
      if (!r) return std::nullopt;
      ComparisonOp op;
      op.kind = static_cast<ComparisonOpKind>(kind.leaf.code);
      op.left = Box<Expression>(std::move(*l));
      op.right = Box<Expression>(std::move(*r));
      return ConditionalExpr(std::move(op));
    }
    case Kind::Not: {
      auto c = condition_from_term(*t.children[0]);
      if (!c) return std::nullopt;
      // Not is applied through negate rather than kept as a node.
      return negate(std::move(*c));
    }
    case Kind::And: case Kind::Or: case Kind::Xor: {
      auto l = condition_from_term(*t.children[0]);
      if (!l) return std::nullopt;
      auto r = condition_from_term(*t.children[1]);
      if (!r) return std::nullopt;
      LogicalOp op;
      // The LogicalOpKind is the offset from Kind::And, which needs And, Or and Xor to be
      // consecutive in that order.
      op.kind = static_cast<LogicalOpKind>(static_cast<int>(t.kind) - static_cast<int>(Kind::And));
      op.terms.push_back(std::move(*l));
      op.terms.push_back(std::move(*r));
      return ConditionalExpr(std::move(op));
    }
    case Kind::Bool: {
      LogicalOp op;
      // True becomes an empty And and false an empty Or, matching the identities that
      // condition_to_term gives to empty lists.
      op.kind = t.leaf.code ? LogicalOpKind::And : LogicalOpKind::Or;
      return ConditionalExpr(std::move(op));
    }
    default: return std::nullopt;
  }
}

// A non-List term gives a one-item vector; an empty List gives an empty vector.
std::optional<std::vector<Expression>> expressions_from_term(const Term& t) {
  std::vector<Expression> out;
  if (t.kind != Kind::List) {
    auto e = expression_from_term(t);
    if (!e) return std::nullopt;
    out.push_back(std::move(*e));
    return out;
  }
  out.reserve(t.children.size());
  for (const TermPtr& item : t.children) {
    auto e = expression_from_term(*item);
    if (!e) return std::nullopt;
    out.push_back(std::move(*e));
  }
  return out;
}

std::optional<std::vector<PyElement>> elements_from_term(const Term& t) {
  std::vector<PyElement> out;
  if (t.kind != Kind::List) {
    auto e = element_from_term(t);
    if (!e) return std::nullopt;
    out.push_back(std::move(*e));
    return out;
  }
  for (const TermPtr& item : t.children) {
    auto e = element_from_term(*item);
    if (!e) return std::nullopt;
    out.push_back(std::move(*e));
  }
  return out;
}

// ---------------------------------------------------------------- class values

std::optional<std::string> name_from_value(const AnalysisData& data) { return name_from_term(*data.value); }

// A constant converts only as one Float or a List of Floats: a folded List(2, 3) gives the
// literals 2 and 3, while a nested list or a Bool fails.
std::optional<std::vector<Expression>> expressions_from_value(const AnalysisData& data) {
  if (!data.is_const) return expressions_from_term(*data.value);
  const Term& c = *data.value;
  std::vector<Expression> out;
  if (c.kind == Kind::Float) {
    out.push_back(PyNumberLit{number_from_float(c.leaf.number)});
    return out;
  }
  if (c.kind != Kind::List) return std::nullopt;
  for (const TermPtr& item : c.children) {
    if (item->kind != Kind::Float) return std::nullopt;
    out.push_back(PyNumberLit{number_from_float(item->leaf.number)});
  }
  return out;
}

std::optional<DecisionVarBound> bound_from_value(const AnalysisData& data) {
  if (!data.is_const) return bound_from_term(*data.value);
  // A constant bound must be a Float, which becomes a number literal.
  if (data.value->kind != Kind::Float) return std::nullopt;
  return DecisionVarBound{Box<Expression>(Expression(PyNumberLit{number_from_float(data.value->leaf.number)}))};
}

// The outer nullopt means failure, and an empty inner value means no condition (Nothing). A
// constant converts only when it is Bool, through the empty And or Or.
std::optional<std::optional<ConditionalExpr>> condition_from_value(const AnalysisData& data) {
  const Term& t = *data.value;
  if (t.kind == Kind::Nothing) return std::optional<ConditionalExpr>();
  if (data.is_const && t.kind != Kind::Bool) return std::nullopt;
  auto c = condition_from_term(t);
  if (!c) return std::nullopt;
  return std::optional<ConditionalExpr>(std::move(*c));
}

std::optional<std::vector<PyElement>> elements_from_value(const AnalysisData& data) {
  if (!data.is_const) return elements_from_term(*data.value);
  // A constant converts only when it is the empty List, which gives no elements.
  if (data.value->kind == Kind::List && data.value->children.empty()) return std::vector<PyElement>{};
  return std::nullopt;
}

std::optional<DecisionVarKind> kind_from_value(const AnalysisData& data) {
  // The leaf code is read whether or not the record is a constant; codes above 4 fail.
  if (data.value->kind != Kind::DVarKind || data.value->leaf.code > 4) return std::nullopt;
  return static_cast<DecisionVarKind>(data.value->leaf.code);
}

}  // namespace tarvolin::hints
