// The nine condition classes: the six comparisons and the three logical
// connectives. Both operands of `&`, `|` and `^` are copied whole into a new
// two-term node; nothing is flattened or simplified, so the tree a user wrote
// is the tree that is stored and printed.
#include <string>
#include <utility>

#include "model/expression_protocol_py.h"
#include "model/expression_py.h"
#include "model/operator_py.h"
#include "print/printer.h"
#include "python/classes.h"

namespace tarvolin::py {

// Texts, LaTeX and the truth refusal come from the shared protocol; the
// printer ignores the node's own custom LaTeX, only _repr_latex_ reads it.
struct ComparisonTexts {
  static constexpr unsigned features = protocol::kConditionClass;
  static std::string render(PrintMode mode, const ComparisonOp& value) {
    return render_comparison(mode, value);
  }
  static constexpr auto latex = &ComparisonOp::custom_latex;
};

struct LogicalTexts {
  static constexpr unsigned features = protocol::kConditionClass;
  static std::string render(PrintMode mode, const LogicalOp& value) {
    return render_logical_op(mode, value);
  }
  static constexpr auto latex = &LogicalOp::custom_latex;
};

template <>
struct protocol::Traits<cls::EqualOp> : ComparisonTexts {};
template <>
struct protocol::Traits<cls::NotEqualOp> : ComparisonTexts {};
template <>
struct protocol::Traits<cls::LessThanOp> : ComparisonTexts {};
template <>
struct protocol::Traits<cls::LessThanEqualOp> : ComparisonTexts {};
template <>
struct protocol::Traits<cls::GreaterThanOp> : ComparisonTexts {};
template <>
struct protocol::Traits<cls::GreaterThanEqualOp> : ComparisonTexts {};
template <>
struct protocol::Traits<cls::AndOp> : LogicalTexts {};
template <>
struct protocol::Traits<cls::OrOp> : LogicalTexts {};
template <>
struct protocol::Traits<cls::XorOp> : LogicalTexts {};

namespace {

ConditionalExpr two_terms(LogicalOpKind kind, ConditionalExpr left, ConditionalExpr right) {
  LogicalOp op;
  op.kind = kind;
  op.terms.reserve(2);
  op.terms.push_back(std::move(left));
  op.terms.push_back(std::move(right));
  return ConditionalExpr(std::move(op));
}

// The slot of one class and one connective. Python calls it for `a op b`
// when a is of the class, or when b is and a's type did not handle it. An
// operand that fails the borrow counts as not of the class; once one operand
// is of the class, a wrong other operand is an error, not NotImplemented.
template <class Tag, LogicalOpKind Kind>
PyObject* connective(PyObject* a, PyObject* b) {
  return boundary_object([&]() -> Result<Ref> {
    using C = Class<Tag>;
    if (auto left = C::extract_ref(a); left.ok()) {
      ConditionalExpr first(*left.value());
      TV_TRY(ConditionalExpr second, extract_condition(b));
      return condition_into_py(two_terms(Kind, std::move(first), std::move(second)));
    }
    auto right = C::extract_ref(b);
    if (!right.ok()) return Ref::not_implemented();
    TV_TRY(ConditionalExpr first, extract_condition(a));
    ConditionalExpr second(*right.value());
    return condition_into_py(two_terms(Kind, std::move(first), std::move(second)));
  });
}

template <class Tag>
struct Connectives {
  static inline const SlotEntry slots[] = {
      slot(Py_nb_and, &connective<Tag, LogicalOpKind::And>),
      slot(Py_nb_or, &connective<Tag, LogicalOpKind::Or>),
      slot(Py_nb_xor, &connective<Tag, LogicalOpKind::Xor>),
  };
  static inline const ItemTable table{slots, {}};
};

// ---------------------------------------------------------------- comparisons

template <class Tag>
struct ComparisonSides {
  static inline const MethodEntry methods[] = {
      getter("left", &part_getter<Tag, &ComparisonOp::left, &boxed_expression_into_py>),
      getter("right", &part_getter<Tag, &ComparisonOp::right, &boxed_expression_into_py>),
  };
  static inline const ItemTable table{{}, methods};
};

// ---------------------------------------------------------------- logical nodes

template <class Tag>
struct LogicalTerms {
  static inline const MethodEntry methods[] = {
      getter("terms", &part_getter<Tag, &LogicalOp::terms, &condition_list_into_py>)};
  static inline const ItemTable table{{}, methods};
};

#define TV_COMPARISON(Tag)                                \
  TV_INSTALL_EXPRESSION_PROTOCOL(Tag);                    \
  TV_REGISTER_TABLE(Tag, Connectives<Tag>::table);        \
  TV_REGISTER_TABLE(Tag, ComparisonSides<Tag>::table)

TV_COMPARISON(cls::EqualOp);
TV_COMPARISON(cls::NotEqualOp);
TV_COMPARISON(cls::LessThanOp);
TV_COMPARISON(cls::LessThanEqualOp);
TV_COMPARISON(cls::GreaterThanOp);
TV_COMPARISON(cls::GreaterThanEqualOp);

#undef TV_COMPARISON

#define TV_LOGICAL(Tag)                                   \
  TV_INSTALL_EXPRESSION_PROTOCOL(Tag);                    \
  TV_REGISTER_TABLE(Tag, Connectives<Tag>::table);        \
  TV_REGISTER_TABLE(Tag, LogicalTerms<Tag>::table)

TV_LOGICAL(cls::AndOp);
TV_LOGICAL(cls::OrOp);
TV_LOGICAL(cls::XorOp);

#undef TV_LOGICAL

}  // namespace
}  // namespace tarvolin::py
