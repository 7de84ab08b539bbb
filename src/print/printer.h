// The printer of expressions and conditions in three modes: plain text
// (__str__), constructor-like text (__repr__) and LaTeX (_repr_latex_).
//
// One state, one dispatch over the node kinds, one parenthesisation rule
// driven by a stack of frames: a child is judged against the frame of the
// node that prints it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/expression.h"

namespace tarvolin {

enum class PrintMode : std::uint8_t { Str, Repr, Latex };

// The node whose text is being produced: the node kind (the Expression
// variant index, 10 for a comparison, 11 for a logical operation) and its
// sub-kind (operator or variable kind; unused for leaves).
struct OpFrame {
  std::uint8_t kind = 0;
  std::uint8_t sub = 0;
};

inline constexpr std::uint8_t kComparisonFrame = 10;
inline constexpr std::uint8_t kLogicalFrame = 11;

OpFrame frame_of(const Expression& e);

class Printer {
 public:
  explicit Printer(PrintMode mode) : mode_(mode) {}

  PrintMode mode() const { return mode_; }
  const std::string& output() const { return output_; }
  std::string take_output() { return std::move(output_); }

  void push(OpFrame frame) { stack_.push_back(frame); }
  void pop() { stack_.pop_back(); }
  void append(const std::string& text) { output_ += text; }
  void append(const char* text) { output_ += text; }

  // One child expression, parenthesised by the frame on top of the stack.
  void print_expr(const Expression& e);
  // The kind printer of the node, without parentheses or frame.
  void dispatch_expr(const Expression& e);
  // A comparison or logical operation; pushes no frame.
  void print_condition(const ConditionalExpr& c);

  void print_number_lit(const PyNumberLit& n);
  void print_placeholder(const PyPlaceholder& p);
  void print_element(const PyElement& e);
  void print_decision_var(const DecisionVar& v);
  void print_subscript(const PySubscript& s);
  void print_array_length(const PyArrayLength& a);
  void print_unary_op(const UnaryOp& op);
  void print_binary_op(const BinaryOp& op);
  void print_commutative_op(const CommutativeOp& op);
  void print_reduction_op(const ReductionOp& op);
  void print_comparison(const ComparisonOp& op);
  void print_logical_op(const LogicalOp& op);

  // The factors of a product ("- " for a leading -1, then the factors
  // joined by " * " or " \cdot ").
  void print_product_factors(std::span<const Expression> factors);
  // Wraps the text appended since `start` in braces when it already carries
  // one of `scripts` at its top level, so that the script attached next is
  // not a double script: "{d_1}_{i}", not "d_1_{i}".
  void brace_scripted_text(std::size_t start, std::string_view scripts);
  // Removes a trailing "+ " so that a turned term reads " - ".
  void drop_trailing_plus();
  // ", latex='...'" and ", description='...'" of the Repr forms.
  void print_latex_description_tail(const OptText& custom_latex, const OptText& description);

 private:
  bool needs_parentheses(const Expression& e) const;
  void print_add(const CommutativeOp& op);
  void print_decision_var_bound(const DecisionVarBound& b);
  void print_under_neutral_frame(const Expression& e);
  void print_last_index_value(const Expression& end);

  std::vector<OpFrame> stack_;
  std::string output_;
  PrintMode mode_;
};

// Render entries: a fresh printer, the node's own frame, the node's text.
// The typed entries call the kind printer directly (no parentheses for the
// node itself); the generic render_expression judges the node against a
// frame of its own kind, so a top-level power or modulo is parenthesised.
std::string render_expression(PrintMode mode, const Expression& e);
std::string render_number_lit(PrintMode mode, const PyNumberLit& n);
std::string render_placeholder(PrintMode mode, const PyPlaceholder& p);
std::string render_element(PrintMode mode, const PyElement& e);
std::string render_decision_var(PrintMode mode, const DecisionVar& v);
std::string render_subscript(PrintMode mode, const PySubscript& s);
std::string render_array_length(PrintMode mode, const PyArrayLength& a);
std::string render_unary_op(PrintMode mode, const UnaryOp& op);
std::string render_binary_op(PrintMode mode, const BinaryOp& op);
std::string render_commutative_op(PrintMode mode, const CommutativeOp& op);
std::string render_reduction_op(PrintMode mode, const ReductionOp& op);
std::string render_comparison(PrintMode mode, const ComparisonOp& op);
std::string render_logical_op(PrintMode mode, const LogicalOp& op);
std::string render_condition(PrintMode mode, const ConditionalExpr& c);
// The typed entry of the node's payload: what the node's own class prints.
std::string render_typed(PrintMode mode, const Expression& e);

// Plain-text display of an expression (render_expression in Str mode).
inline std::string fmt(const Expression& e) { return render_expression(PrintMode::Str, e); }

// The number text of a literal: decimal integers, floats in their shortest
// round-trip digits without exponent ("2", "0.1", "10000000000000000",
// "0.0000001", "-0", "NaN", "inf", "-inf").
std::string number_text(const NumericValue& v);
// True when the stored value has its sign bit set (negative, or -0.0).
bool number_sign_bit(const NumericValue& v);

// Plain texts of sets as sums and products show them: "[0..N)", a name, or
// a subscript "x[i, j]" (a subscripted base repeats the brackets).
std::string range_text(const PyRange& r);
std::string subscript_text(const PySubscript& s);
std::string belong_to_text(const BelongTo& b);

// One row of a problem's LaTeX decision-variable table, and one bound of it.
std::string decision_var_latex_row(const DecisionVar& v);
std::string decision_var_bound_latex(const DecisionVarBound& b);

}  // namespace tarvolin
