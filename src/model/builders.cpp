/*
 * Builds arithmetic expression trees while folding number literals. Literal arithmetic keeps
 * 64-bit integers exact and switches to double on overflow. add and mul flatten plain sums and
 * products into one term list, and div, pow, modulo and check_unary_operand refuse shapes the
 * model cannot hold. A sum's constant is kept as its last term and a product's as its first
 * factor, which add_constant, push_add_term, mul_constant and take_mul_constant depend on. Nodes
 * that carry custom LaTeX are never extended in place.
 */
#include "model/builders.h"

#include <algorithm>
#include <cmath>

namespace tarvolin {

// ---------------------------------------------------------------- literal arithmetic

NumericValue numeric_add(const NumericValue& a, const NumericValue& b) {
  // Integer pairs use the checked builtin; on overflow, for example 2**62 + 2**62, the sum is
  // recomputed in double and becomes the Float 2**63.
  if (a.is_integer() && b.is_integer()) {
    std::int64_t out = 0;
    if (!__builtin_add_overflow(a.as_integer(), b.as_integer(), &out)) {
      return NumericValue::integer(out);
    }
  }
  // Any Float operand, or an integer overflow, gives a double result; converting a large Integer
  // to double may round it.
  return NumericValue::floating(a.to_double() + b.to_double());
}

NumericValue numeric_sub(const NumericValue& a, const NumericValue& b) {
  if (a.is_integer() && b.is_integer()) {
    std::int64_t out = 0;
    if (!__builtin_sub_overflow(a.as_integer(), b.as_integer(), &out)) {
      return NumericValue::integer(out);
    }
  }
  return NumericValue::floating(a.to_double() - b.to_double());
}

NumericValue numeric_mul(const NumericValue& a, const NumericValue& b) {
  if (a.is_integer() && b.is_integer()) {
    std::int64_t out = 0;
    if (!__builtin_mul_overflow(a.as_integer(), b.as_integer(), &out)) {
      return NumericValue::integer(out);
    }
  }
  return NumericValue::floating(a.to_double() * b.to_double());
}

NumericValue numeric_neg(const NumericValue& a) {
  return numeric_mul(NumericValue::integer(-1), a);
}

// ---------------------------------------------------------------- predicates

namespace {

// Null unless the expression is a number literal; the pointer aims into e and is valid only while
// e is unchanged.
const NumericValue* literal_value(const Expression& e) {
  const auto* lit = e.get_if<PyNumberLit>();
  return lit ? &lit->value : nullptr;
}

bool is_zero_value(const NumericValue& v) {
  // The comparison uses the stored kind, so Float 0.0 and -0.0 both count as zero.
  return v.is_integer() ? v.as_integer() == 0 : v.as_float() == 0.0;
}

bool is_one_value(const NumericValue& v) {
  return v.is_integer() ? v.as_integer() == 1 : v.as_float() == 1.0;
}

// Plain means the given commutative kind with no custom LaTeX; only plain nodes are extended in
// place, so a node with its own LaTeX keeps its terms as they are.
bool is_plain(const Expression& e, CommutativeOpKind kind) {
  const auto* op = e.get_if<CommutativeOp>();
  return op != nullptr && op->kind == kind && !op->custom_latex;
}

bool is_plain_sum(const Expression& e) { return is_plain(e, CommutativeOpKind::Add); }
bool is_plain_product(const Expression& e) { return is_plain(e, CommutativeOpKind::Mul); }

bool is_plain_power(const Expression& e) {
  const auto* op = e.get_if<BinaryOp>();
  return op != nullptr && op->kind == BinaryOpKind::Pow && !op->custom_latex;
}

Expression literal(const NumericValue& v) { return PyNumberLit{v}; }

// A sum whose terms were just changed: one remaining term stands for itself.
Expression settle_sum(Expression sum) {
  // Zero literals are dropped first, so x + 3 with -3 added collapses to x alone rather than the
  // sum [x, 0].
  auto& terms = sum.as<CommutativeOp>().terms;
  remove_zero_literal_terms(terms);
  if (terms.size() == 1) {
    Expression only = std::move(terms.front());
    return only;
  }
  return sum;
}

Expression new_sum(Expression first, Expression second) {
  CommutativeOp op;
  op.kind = CommutativeOpKind::Add;
  op.terms.reserve(2);
  op.terms.push_back(std::move(first));
  op.terms.push_back(std::move(second));
  return op;
}

// Goes through mul_from_terms, so a literal factor is folded and moved to the front, and a factor
// of one is dropped.
Expression new_product(Expression first, Expression second) {
  std::vector<Expression> factors;
  factors.reserve(2);
  factors.push_back(std::move(first));
  factors.push_back(std::move(second));
  return mul_from_terms(std::move(factors));
}

bool sign_bit_set(const NumericValue& v) {
  // For a Float, signbit makes -0.0 count as negative, so pow refuses 0 ** -0.0 as well.
  return v.is_integer() ? v.as_integer() < 0 : std::signbit(v.as_float());
}

bool is_positive_literal(const Expression& e) {
  const NumericValue* v = literal_value(e);
  if (v == nullptr) return false;
  if (v->is_integer()) return v->as_integer() > 0;
  // Both 0.0 and -0.0 fail here, because a Float needs a clear sign bit and a nonzero value.
  return !std::signbit(v->as_float()) && v->as_float() != 0.0;
}

}  // namespace

bool is_number_lit(const Expression& e) { return e.is<PyNumberLit>(); }

bool is_zero_literal(const Expression& e) {
  const NumericValue* v = literal_value(e);
  return v != nullptr && is_zero_value(*v);
}

bool is_one_literal(const Expression& e) {
  const NumericValue* v = literal_value(e);
  return v != nullptr && is_one_value(*v);
}

// ---------------------------------------------------------------- sums

void push_add_term(std::vector<Expression>& terms, Expression term) {
  // A literal term is merged into the constant. Any other term goes just before a trailing
  // literal, so [x, 5] plus y becomes [x, y, 5].
  if (const NumericValue* v = literal_value(term)) {
    add_constant(terms, *v);
    return;
  }
  if (!terms.empty() && is_number_lit(terms.back())) {
    terms.insert(terms.end() - 1, std::move(term));
  } else {
    terms.push_back(std::move(term));
  }
}

// The value is merged into a trailing literal, so [x, 2] plus 3 gives [x, 5]; with no trailing
// literal it is appended, even when it is zero.
void add_constant(std::vector<Expression>& terms, const NumericValue& value) {
  if (!terms.empty()) {
    if (auto* last = terms.back().get_if<PyNumberLit>()) {
      last->value = numeric_add(last->value, value);
      return;
    }
  }
  terms.push_back(literal(value));
}

// The whole list is searched. The found literal is replaced by the last term before popping, so
// [4, a, b] returns 4 and leaves [b, a].
std::optional<NumericValue> take_add_constant(std::vector<Expression>& terms) {
  auto it = std::find_if(terms.begin(), terms.end(), is_number_lit);
  if (it == terms.end()) return std::nullopt;
  NumericValue value = it->as<PyNumberLit>().value;
  if (it != terms.end() - 1) *it = std::move(terms.back());
  terms.pop_back();
  return value;
}

void fold_add_constants(std::vector<Expression>& terms) {
  // The total starts as Integer 0, so an all-integer total stays Integer. Every literal is removed
  // and a single total is appended last unless it is zero, so [2, x, 3.5] gives [x, 5.5].
  NumericValue total = NumericValue::integer(0);
  for (const Expression& t : terms) {
    if (const NumericValue* v = literal_value(t)) total = numeric_add(total, *v);
  }
  std::erase_if(terms, is_number_lit);
  if (!is_zero_value(total)) terms.push_back(literal(total));
}

void remove_zero_literal_terms(std::vector<Expression>& terms) {
  std::erase_if(terms, [](const Expression& t) { return is_zero_literal(t); });
}

CommutativeOp add_from_terms(std::vector<Expression> terms) {
  fold_add_constants(terms);
  remove_zero_literal_terms(terms);
  CommutativeOp op;
  op.kind = CommutativeOpKind::Add;
  op.terms = std::move(terms);
  return op;
}

namespace {

// Both constants are taken out, the right terms are appended, and the combined constant goes last.
// [x, 2] + [y, 3] gives [x, y, 5], and [x, 2] + [y, -2] settles to [x, y].
Expression merge_sums(Expression left, Expression right) {
  auto& lt = left.as<CommutativeOp>().terms;
  auto& rt = right.as<CommutativeOp>().terms;
  std::optional<NumericValue> a = take_add_constant(lt);
  std::optional<NumericValue> b = take_add_constant(rt);
  std::optional<NumericValue> combined = a && b ? std::optional(numeric_add(*a, *b)) : (a ? a : b);
  lt.reserve(lt.size() + rt.size() + 1);
  for (Expression& t : rt) lt.push_back(std::move(t));
  if (combined) lt.push_back(literal(*combined));
  return settle_sum(std::move(left));
}

}  // namespace

Expression add(Expression left, Expression right) {
  // The cases run in order: two literals fold; a zero on either side returns the other side; a
  // literal joins a plain sum's constant; plain sums absorb the other side; only then is a new
  // two-term sum made.
  const NumericValue* lv = literal_value(left);
  const NumericValue* rv = literal_value(right);
  if (lv && rv) return literal(numeric_add(*lv, *rv));
  if (is_zero_literal(left)) return right;
  if (is_zero_literal(right)) return left;
  // A literal paired with a non-sum is put second, so 3 + x builds the sum [x, 3] and keeps the
  // constant last.
  if (lv) {
    if (is_plain_sum(right)) {
      add_constant(right.as<CommutativeOp>().terms, *lv);
      return settle_sum(std::move(right));
    }
    return new_sum(std::move(right), std::move(left));
  }
  if (is_plain_sum(left)) {
    if (rv) {
      add_constant(left.as<CommutativeOp>().terms, *rv);
      return settle_sum(std::move(left));
    }
    if (is_plain_sum(right)) return merge_sums(std::move(left), std::move(right));
    push_add_term(left.as<CommutativeOp>().terms, std::move(right));
    return left;
  }
  if (is_plain_sum(right)) {
    push_add_term(right.as<CommutativeOp>().terms, std::move(left));
    return right;
  }
  return new_sum(std::move(left), std::move(right));
}

Expression sub(Expression left, Expression right) {
  // When both sides are zero literals the result is Integer 0, whatever kind the literals have.
  if (is_zero_literal(right)) {
    if (is_zero_literal(left)) return Expression::integer(0);
    return left;
  }
  if (is_zero_literal(left)) return mul(Expression::integer(-1), std::move(right));
  const NumericValue* lv = literal_value(left);
  const NumericValue* rv = literal_value(right);
  if (lv && rv) return literal(numeric_sub(*lv, *rv));
  // Subtraction adds the product with -1. x - 3 becomes the sum [x, -3], and x - y becomes [x,
  // [-1, y]].
  return add(std::move(left), mul(Expression::integer(-1), std::move(right)));
}

// ---------------------------------------------------------------- products

void mul_constant(std::vector<Expression>& factors, const NumericValue& value) {
  // The constant factor is kept first, so [2, x] times 3 gives [6, x]; with no leading literal the
  // value is inserted at the front.
  if (!factors.empty()) {
    if (auto* first = factors.front().get_if<PyNumberLit>()) {
      first->value = numeric_mul(first->value, value);
      return;
    }
  }
  factors.insert(factors.begin(), literal(value));
}

std::optional<NumericValue> take_mul_constant(std::vector<Expression>& factors) {
  // Only a leading literal counts. The last factor moves into its slot, so [5, x, y] returns 5 and
  // leaves [y, x].
  if (factors.empty() || !is_number_lit(factors.front())) return std::nullopt;
  NumericValue value = factors.front().as<PyNumberLit>().value;
  if (factors.size() > 1) factors.front() = std::move(factors.back());
  factors.pop_back();
  return value;
}

void fold_mul_constants(std::vector<Expression>& factors) {
  // The product starts as Integer 1. All literal factors are multiplied together and removed, then
  // put back first unless the product is one, so [2, x, 3] gives [6, x].
  NumericValue product = NumericValue::integer(1);
  for (const Expression& f : factors) {
    if (const NumericValue* v = literal_value(f)) product = numeric_mul(product, *v);
  }
  std::erase_if(factors, is_number_lit);
  // A zero product (only from stored products holding a zero factor) is kept
  // as a leading zero factor rather than dropped.
  if (!is_one_value(product)) factors.insert(factors.begin(), literal(product));
}

CommutativeOp mul_from_terms(std::vector<Expression> factors) {
  fold_mul_constants(factors);
  CommutativeOp op;
  op.kind = CommutativeOpKind::Mul;
  op.terms = std::move(factors);
  return op;
}

namespace {

// The right constant is multiplied into the left's leading constant before the other factors are
// appended, so [2, x] times [3, y] gives [6, x, y]; the result is not folded again.
Expression merge_products(Expression left, Expression right) {
  auto& lf = left.as<CommutativeOp>().terms;
  auto& rf = right.as<CommutativeOp>().terms;
  if (std::optional<NumericValue> c = take_mul_constant(rf)) mul_constant(lf, *c);
  lf.reserve(lf.size() + rf.size());
  for (Expression& f : rf) lf.push_back(std::move(f));
  return left;
}

}  // namespace

Expression mul(Expression left, Expression right) {
  // The cases run in order: two literals fold; a zero literal on either side gives Integer 0; a
  // one returns the other side; powers with equal bases join; plain products absorb the other
  // side.
  const NumericValue* lv = literal_value(left);
  const NumericValue* rv = literal_value(right);
  if (lv && rv) return literal(numeric_mul(*lv, *rv));
  if (is_zero_literal(left) || is_zero_literal(right)) return Expression::integer(0);
  if (is_one_literal(right)) return left;
  if (is_one_literal(left)) return right;
  if (lv) {
    if (is_plain_product(right)) {
      mul_constant(right.as<CommutativeOp>().terms, *lv);
      return right;
    }
    return new_product(std::move(left), std::move(right));
  }
  // Two plain powers with equal bases become one power whose exponents are summed through add, so
  // x**2 * x**3 gives x**5. This path calls make_binary_op directly, so pow's checks do not run.
  if (is_plain_power(left) && is_plain_power(right) &&
      *left.as<BinaryOp>().left == *right.as<BinaryOp>().left) {
    BinaryOp& l = left.as<BinaryOp>();
    Expression exponent = add(std::move(*l.right), std::move(*right.as<BinaryOp>().right));
    return make_binary_op(BinaryOpKind::Pow, std::move(*l.left), std::move(exponent));
  }
  if (is_plain_product(left)) {
    if (rv) {
      mul_constant(left.as<CommutativeOp>().terms, *rv);
      return left;
    }
    if (is_plain_product(right)) return merge_products(std::move(left), std::move(right));
    left.as<CommutativeOp>().terms.push_back(std::move(right));
    return left;
  }
  // A literal right side is moved to the front, so x * 3 becomes the product [3, x].
  if (rv) return new_product(std::move(right), std::move(left));
  if (is_plain_product(right)) {
    // A non-literal left side joins a plain product at the end, so x * [2, y] gives [2, y, x].
    right.as<CommutativeOp>().terms.push_back(std::move(left));
    return right;
  }
  return new_product(std::move(left), std::move(right));
}

Expression neg(Expression operand) { return mul(Expression::integer(-1), std::move(operand)); }

// ---------------------------------------------------------------- checked nodes

BinaryOp make_binary_op(BinaryOpKind kind, Expression left, Expression right) {
  BinaryOp op;
  op.kind = kind;
  op.left = Box<Expression>(std::move(left));
  op.right = Box<Expression>(std::move(right));
  return op;
}

Result<Expression> div(Expression left, Expression right) {
  // Division multiplies by the power with exponent -1, so pow applies its checks: a divisor
  // containing a decision variable is refused because -1 is not positive. x / 2 becomes [x,
  // 2**-1].
  if (is_zero_literal(right)) return Error::zero_division("division by zero");
  TV_TRY(Expression reciprocal, pow(std::move(right), Expression::integer(-1)));
  return mul(std::move(left), std::move(reciprocal));
}

Result<Expression> pow(Expression base, Expression exponent) {
  // The order of the checks decides which error is reported. With a decision variable x, x**2
  // passes, but x**n with a placeholder n fails because n is not a positive literal.
  if (contains_decision_var(exponent)) {
    return Error::modeling("the exponent contains a decision variable");
  }
  // A NaN exponent would make the node unequal to itself.
  if (const NumericValue* e = literal_value(exponent); e && e->is_float() && std::isnan(e->as_float())) {
    return Error::value("the exponent of a power must not be NaN");
  }
  if (contains_decision_var(base) && !is_positive_literal(exponent)) {
    return Error::modeling("a decision variable can be raised to only a positive power");
  }
  if (is_zero_literal(base)) {
    // Only a literal exponent with its sign bit set is refused here; 0 ** n with a non-literal n
    // is built unchanged.
    if (const NumericValue* e = literal_value(exponent); e && sign_bit_set(*e)) {
      return Error::zero_division("zero cannot be raised to a negative power");
    }
  }
  return Expression(make_binary_op(BinaryOpKind::Pow, std::move(base), std::move(exponent)));
}

Result<Expression> modulo(Expression left, Expression right) {
  // Neither side may hold a decision variable, whereas pow allows one in the base.
  if (contains_decision_var(left) || contains_decision_var(right)) {
    return Error::modeling("the modulo op contains a decision variable");
  }
  if (is_zero_literal(right)) return Error::zero_division("modulo by zero");
  return Expression(make_binary_op(BinaryOpKind::Mod, std::move(left), std::move(right)));
}

Result<UnaryOp> check_unary_operand(UnaryOpKind kind, Expression operand) {
  if (contains_decision_var(operand)) {
    return Error::modeling("the operand of the unary op contains a decision variable");
  }
  UnaryOp op;
  op.kind = kind;
  op.operand = Box<Expression>(std::move(operand));
  return op;
}

// A subscript counts only when its variable is a DecisionVar, and its subscript expressions are
// not searched. Kinds without a case here, such as UnaryOp, give false.
bool contains_decision_var(const Expression& e) {
  DepthGuard guard;
  switch (e.kind()) {
    case ExprKind::DecisionVar: return true;
    case ExprKind::Subscript:
      return std::holds_alternative<DecisionVar>(e.as<PySubscript>().variable.v);
    case ExprKind::BinaryOp: {
      const auto& op = e.as<BinaryOp>();
      return contains_decision_var(*op.left) || contains_decision_var(*op.right);
    }
    case ExprKind::CommutativeOp: {
      const auto& terms = e.as<CommutativeOp>().terms;
      return std::any_of(terms.begin(), terms.end(),
                         [](const Expression& t) { return contains_decision_var(t); });
    }
    case ExprKind::ReductionOp: return contains_decision_var(*e.as<ReductionOp>().operand);
    default: return false;
  }
}

const OptText& custom_latex(const Expression& e) {
  // The static empty text serves the default case, so a reference can also be returned for kinds
  // without a LaTeX field.
  static const OptText none;
  switch (e.kind()) {
    case ExprKind::Placeholder: return e.as<PyPlaceholder>().custom_latex;
    case ExprKind::Element: return e.as<PyElement>().custom_latex;
    case ExprKind::DecisionVar: return e.as<DecisionVar>().custom_latex;
    case ExprKind::ArrayLength: return e.as<PyArrayLength>().custom_latex;
    case ExprKind::UnaryOp: return e.as<UnaryOp>().custom_latex;
    case ExprKind::BinaryOp: return e.as<BinaryOp>().custom_latex;
    case ExprKind::CommutativeOp: return e.as<CommutativeOp>().custom_latex;
    case ExprKind::ReductionOp: return e.as<ReductionOp>().custom_latex;
    default: return none;
  }
}

}  // namespace tarvolin
