/*
 * Renders expression trees as plain text, as constructor-like repr text or as LaTeX, by recursive
 * descent in a Printer that appends to one output string. The Printer keeps a stack of OpFrames,
 * each holding a node's variant index and its operator kind; print_expr decides parentheses by
 * comparing the node with the frame on top, then pushes the node's own frame while its children
 * print, so every child sees its parent. The render_* entries make a Printer, push a frame for the
 * root, run one print method and take the text. Plain set texts and LaTeX table rows for decision
 * variables follow at the end.
 */
#include "print/printer.h"

#include <cctype>
#include <cmath>
#include <string_view>

#include "model/builders.h"
#include "model/element.h"
#include "print/number_text.h"
#include "util/depth.h"

namespace tarvolin {
namespace {

// Joins several lambdas into one callable with all their overloads, so std::visit can take one
// lambda per variant alternative.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// frame_of stores the node variant's index as the frame kind while these constants use ExprKind
// values, so the ExprKind enumerators must stay in the order of the node variant's alternatives.
constexpr std::uint8_t frame_kind(ExprKind k) { return static_cast<std::uint8_t>(k); }
template <class K>
constexpr std::uint8_t sub_kind(K k) { return static_cast<std::uint8_t>(k); }

constexpr std::uint8_t kUnary = frame_kind(ExprKind::UnaryOp);
constexpr std::uint8_t kBinary = frame_kind(ExprKind::BinaryOp);
constexpr std::uint8_t kCommutative = frame_kind(ExprKind::CommutativeOp);
constexpr std::uint8_t kReduction = frame_kind(ExprKind::ReductionOp);

const char* kind_word(DecisionVarKind k) {
  switch (k) {
    case DecisionVarKind::Binary: return "Binary";
    case DecisionVarKind::Integer: return "Integer";
    case DecisionVarKind::Continuous: return "Continuous";
    case DecisionVarKind::SemiInteger: return "SemiInteger";
    case DecisionVarKind::SemiContinuous: return "SemiContinuous";
  }
  // Reached only for a value outside the listed enumerators, which then prints as an empty word.
  return "";
}

const char* latex_kind_text(DecisionVarKind k) {
  switch (k) {
    case DecisionVarKind::Binary: return "binary";
    case DecisionVarKind::Integer: return "integer";
    case DecisionVarKind::Continuous: return "continuous";
    case DecisionVarKind::SemiInteger: return "semi-integer";
    case DecisionVarKind::SemiContinuous: return "semi-continuous";
  }
  return "";
}

bool is_minus_one(const NumericValue& v) {
  // An integer literal compares exactly with -1; a float literal matches only -1.0.
  return v.is_integer() ? v.as_integer() == -1 : v.as_float() == -1.0;
}

// The number text of a negative literal without its sign.
std::string magnitude_text(const NumericValue& v) {
  // E.g. -3 gives "3" and -2.5 gives "2.5"; callers print their own "- " in front.
  std::string text = number_text(v);
  if (!text.empty() && text.front() == '-') text.erase(0, 1);
  return text;
}

// The leading literal of a product, when there is one.
const PyNumberLit* leading_coefficient(const Expression& e) {
  // Only a Mul with at least one term qualifies, and only when its first term is a number literal,
  // e.g. -2 * x yields the -2 literal.
  const auto* mul = e.get_if<CommutativeOp>();
  if (mul == nullptr || mul->kind != CommutativeOpKind::Mul || mul->terms.empty()) return nullptr;
  return mul->terms.front().get_if<PyNumberLit>();
}

// True when a LaTeX text carries one of `scripts` ("_" or "^") outside every
// brace group and \left...\right pair, so that a script attached to the
// whole text would be a double script. Escaped characters ("\_") do not count.
bool has_top_level_script(std::string_view text, std::string_view scripts) {
  // Unbalanced closing braces and \right commands are ignored rather than driving the counts below
  // zero.
  int braces = 0;
  int delimiters = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (c == '\\') {
      std::size_t end = k + 1;
      while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
      const std::string_view command = text.substr(k + 1, end - k - 1);
      if (command == "left") ++delimiters;
      if (command == "right" && delimiters > 0) --delimiters;
      // A control word ends at its last letter; a control symbol is one character.
      k = command.empty() ? k + 1 : end - 1;
    } else if (c == '{') {
      ++braces;
    } else if (c == '}') {
      if (braces > 0) --braces;
    } else if (braces == 0 && delimiters == 0 && scripts.find(c) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------- numbers

std::string number_text(const NumericValue& v) {
  // Integers print as plain decimal; floats use the display form, which never has an exponent,
  // e.g. 2.0 prints "2".
  return v.is_integer() ? int_text(v.as_integer()) : float_display_text(v.as_float());
}

bool number_sign_bit(const NumericValue& v) {
  // -0.0 has its sign bit set, so it counts as negative here although it equals zero.
  return v.is_integer() ? v.as_integer() < 0 : std::signbit(v.as_float());
}

// ---------------------------------------------------------------- frames

OpFrame frame_of(const Expression& e) {
  OpFrame f;
  // The frame kind is the alternative's index; the sub kind is set only for the five node types
  // below that carry an operator or variable kind, the others keep the default.
  f.kind = static_cast<std::uint8_t>(e.node.index());
  std::visit(Overloaded{
                 [&](const DecisionVar& v) { f.sub = sub_kind(v.kind); },
                 [&](const UnaryOp& op) { f.sub = sub_kind(op.kind); },
                 [&](const BinaryOp& op) { f.sub = sub_kind(op.kind); },
                 [&](const CommutativeOp& op) { f.sub = sub_kind(op.kind); },
                 [&](const ReductionOp& op) { f.sub = sub_kind(op.kind); },
                 [](const auto&) {},
             },
             e.node);
  return f;
}

bool Printer::needs_parentheses(const Expression& e) const {
  // With no enclosing frame there is nothing to bind tighter, so no parentheses.
  if (stack_.empty()) return false;
  const OpFrame top = stack_.back();
  const OpFrame node = frame_of(e);

  const bool is_pow = node.kind == kBinary && node.sub == sub_kind(BinaryOpKind::Pow);
  const bool is_mod = node.kind == kBinary && node.sub == sub_kind(BinaryOpKind::Mod);
  const bool is_add = node.kind == kCommutative && node.sub == sub_kind(CommutativeOpKind::Add);
  const bool is_mul = node.kind == kCommutative && node.sub == sub_kind(CommutativeOpKind::Mul);
  const bool is_reduction = node.kind == kReduction;

  if (top.kind == kUnary) {
    // The plain forms of the unary operations enclose their operand already;
    // the LaTeX logarithms do not.
    if (mode_ != PrintMode::Latex) return false;
    // The LaTeX logarithms print "\ln x" with no closing bracket, so an operand with an operator
    // needs its own parentheses, e.g. "\ln \left(x + y\right)".
    const bool is_log = top.sub == sub_kind(UnaryOpKind::Ln) ||
                        top.sub == sub_kind(UnaryOpKind::Log10) ||
                        top.sub == sub_kind(UnaryOpKind::Log2);
    return is_log && (is_pow || is_mod || is_add || is_mul || is_reduction);
  }

  const bool top_pow = top.kind == kBinary && top.sub == sub_kind(BinaryOpKind::Pow);
  const bool top_binary = top.kind == kBinary;
  const bool top_mul = top.kind == kCommutative && top.sub == sub_kind(CommutativeOpKind::Mul);
  const bool top_reduction = top.kind == kReduction;

  // Pow under Pow on either side or under a reduction: "(x ** y) ** z". Mod and Add under any
  // binary, a product or a reduction: "(a + b) * c". Mul only under a binary: "(a * b) ** c". A
  // reduction only under Pow. Under Add, Min or Max nothing is parenthesized.
  if (is_pow) return top_pow || top_reduction;
  if (is_mod || is_add) return top_binary || top_mul || top_reduction;
  if (is_mul) return top_binary;
  if (is_reduction) return top_pow;
  return false;
}

// ---------------------------------------------------------------- shared operations

void Printer::print_expr(const Expression& e) {
  // One guard per level of print_expr, the main path of the recursion.
  DepthGuard guard;
  if (mode_ == PrintMode::Latex) {
    // A node's custom LaTeX replaces its whole rendering, with no parentheses and no frame pushed.
    if (const OptText& latex = custom_latex(e)) {
      output_ += *latex;
      return;
    }
  }
  const bool parens = needs_parentheses(e);
  if (parens) output_ += mode_ == PrintMode::Latex ? "\\left(" : "(";
  // Pushed only after needs_parentheses has compared the node with its parent, so the node's
  // children are judged against this node.
  push(frame_of(e));
  dispatch_expr(e);
  pop();
  if (parens) output_ += mode_ == PrintMode::Latex ? "\\right)" : ")";
}

void Printer::dispatch_expr(const Expression& e) {
  std::visit(Overloaded{
                 [&](const PyNumberLit& n) { print_number_lit(n); },
                 [&](const PyPlaceholder& p) { print_placeholder(p); },
                 [&](const PyElement& el) { print_element(el); },
                 [&](const DecisionVar& v) { print_decision_var(v); },
                 [&](const PySubscript& s) { print_subscript(s); },
                 [&](const PyArrayLength& a) { print_array_length(a); },
                 [&](const UnaryOp& op) { print_unary_op(op); },
                 [&](const BinaryOp& op) { print_binary_op(op); },
                 [&](const CommutativeOp& op) { print_commutative_op(op); },
                 [&](const ReductionOp& op) { print_reduction_op(op); },
             },
             e.node);
}

void Printer::print_condition(const ConditionalExpr& c) {
  DepthGuard guard;
  std::visit(Overloaded{
                 [&](const ComparisonOp& op) { print_comparison(op); },
                 [&](const LogicalOp& op) { print_logical_op(op); },
             },
             c.v);
}

// The last value of an index over a range: the end minus 1, folded where the
// end is a literal. Out of line, so the temporary tree stays off the frames of
// the recursive printers.
[[gnu::noinline]] void Printer::print_last_index_value(const Expression& end) {
  // Builds end - 1 and prints it as a standalone expression, e.g. a range [0..N) gives "N - 1" as
  // the sum's upper limit.
  print_under_neutral_frame(sub(end, Expression::integer(1)));
}

void Printer::print_under_neutral_frame(const Expression& e) {
  // A NumberLit frame matches none of the tests in needs_parentheses, so the expression prints
  // bare; used where braces already group it.
  push(OpFrame{frame_kind(ExprKind::NumberLit), 0});
  print_expr(e);
  pop();
}

void Printer::print_latex_description_tail(const OptText& latex, const OptText& description) {
  // The texts go in verbatim between single quotes, e.g. ", latex='x_{1}'".
  if (latex) output_ += ", latex='" + *latex + "'";
  if (description) output_ += ", description='" + *description + "'";
}

void Printer::brace_scripted_text(std::size_t start, std::string_view scripts) {
  // Wraps everything written since start in braces when it carries a top-level script, e.g. base
  // "x_i" with a subscript becomes "{x_i}_{j}" rather than the double script "x_i_{j}".
  if (!has_top_level_script(std::string_view(output_).substr(start), scripts)) return;
  output_.insert(start, 1, '{');
  output_ += '}';
}

void Printer::drop_trailing_plus() {
  // Turns "x + " into "x " so a negative term can follow as "- 3", giving "x - 3"; when no "+ "
  // ends the output, as for a first term, nothing is removed.
  if (output_.size() >= 2 && output_.compare(output_.size() - 2, 2, "+ ") == 0) {
    output_.resize(output_.size() - 2);
  }
}

// ---------------------------------------------------------------- operands

void Printer::print_number_lit(const PyNumberLit& n) {
  const std::string text = number_text(n.value);
  switch (mode_) {
    case PrintMode::Str:
      output_ += text;
      break;
    case PrintMode::Repr:
      output_ += "NumberLit(value=" + text + ")";
      break;
    case PrintMode::Latex:
      // Negative literals, including -0.0, get plain parentheses in LaTeX, e.g. "x^{(-2)}" or "3
      // \cdot (-1)".
      if (number_sign_bit(n.value)) {
        output_ += "(" + text + ")";
      } else {
        output_ += text;
      }
      break;
  }
}

void Printer::print_placeholder(const PyPlaceholder& p) {
  switch (mode_) {
    case PrintMode::Str:
      output_ += p.name;
      break;
    case PrintMode::Repr:
      output_ += "Placeholder(name='" + p.name + "', ndim=" + uint_text(p.ndim);
      print_latex_description_tail(p.custom_latex, p.description);
      output_ += ")";
      break;
    case PrintMode::Latex:
      output_ += p.custom_latex ? *p.custom_latex : p.name;
      break;
  }
}

void Printer::print_element(const PyElement& e) {
  switch (mode_) {
    case PrintMode::Str:
      output_ += e.name;
      break;
    case PrintMode::Latex:
      output_ += e.custom_latex ? *e.custom_latex : e.name;
      break;
    case PrintMode::Repr: {
      DepthGuard guard;
      // The repr of the set the element belongs to: a range as "(start, end)", otherwise the repr
      // of the placeholder, element or subscript.
      output_ += "Element(name='" + e.name + "', belong_to=";
      std::visit(Overloaded{
                     [&](const PyRange& r) {
                       output_ += "(";
                       print_expr(*r.start);
                       output_ += ", ";
                       print_expr(*r.end);
                       output_ += ")";
                     },
                     [&](const PyPlaceholder& p) { print_placeholder(p); },
                     [&](const Box<PyElement>& inner) { print_element(*inner); },
                     [&](const PySubscript& s) { print_subscript(s); },
                 },
                 e.belong_to.v);
      print_latex_description_tail(e.custom_latex, e.description);
      output_ += ")";
      break;
    }
  }
}

void Printer::print_decision_var_bound(const DecisionVarBound& b) {
  std::visit(Overloaded{
                 [&](const Box<Expression>& e) { print_expr(*e); },
                 [&](const PyPlaceholder& p) { print_placeholder(p); },
                 [&](const Box<PySubscript>& s) { print_subscript(*s); },
             },
             b.v);
}

void Printer::print_decision_var(const DecisionVar& v) {
  switch (mode_) {
    case PrintMode::Str:
      output_ += v.name;
      break;
    case PrintMode::Latex:
      output_ += v.custom_latex ? *v.custom_latex : v.name;
      break;
    case PrintMode::Repr: {
      // E.g. "IntegerVar(name='x', shape=[N], lower_bound=0, upper_bound=10)"; binary variables
      // print no bounds.
      output_ += kind_word(v.kind);
      output_ += "Var(name='" + v.name + "', shape=[";
      for (std::size_t i = 0; i < v.shape.size(); ++i) {
        if (i > 0) output_ += ", ";
        print_expr(v.shape[i]);
      }
      output_ += "]";
      if (v.kind != DecisionVarKind::Binary) {
        output_ += ", lower_bound=";
        print_decision_var_bound(v.lower_bound);
        output_ += ", upper_bound=";
        print_decision_var_bound(v.upper_bound);
      }
      print_latex_description_tail(v.custom_latex, v.description);
      output_ += ")";
      break;
    }
  }
}

void Printer::print_subscript(const PySubscript& s) {
  DepthGuard guard;
  if (mode_ == PrintMode::Latex && s.custom_latex) {
    output_ += *s.custom_latex;
    return;
  }
  // Remembers where the base starts so that brace_scripted_text wraps exactly the base and not
  // earlier output.
  const std::size_t base_start = output_.size();
  std::visit(Overloaded{
                 [&](const PyPlaceholder& p) { print_placeholder(p); },
                 [&](const Box<PyElement>& e) { print_element(*e); },
                 [&](const DecisionVar& v) { print_decision_var(v); },
                 [&](const Box<PySubscript>& inner) { print_subscript(*inner); },
             },
             s.variable.v);
  // Both script signs count, since a base such as "x^2" followed by "_{i}" would also be
  // ambiguous.
  if (mode_ == PrintMode::Latex) brace_scripted_text(base_start, "_^");
  output_ += mode_ == PrintMode::Latex ? "_{" : "[";
  for (std::size_t i = 0; i < s.subscripts.items.size(); ++i) {
    if (i > 0) output_ += ", ";
    print_expr(s.subscripts.items[i]);
  }
  output_ += mode_ == PrintMode::Latex ? "}" : "]";
}

void Printer::print_array_length(const PyArrayLength& a) {
  auto print_array = [&] {
    std::visit(Overloaded{
                   [&](const PyPlaceholder& p) { print_placeholder(p); },
                   [&](const PyElement& e) { print_element(e); },
                   [&](const PySubscript& s) { print_subscript(s); },
               },
               a.array.v);
  };
  switch (mode_) {
    case PrintMode::Str:
      output_ += "len(";
      print_array();
      output_ += ", " + uint_text(a.axis) + ")";
      break;
    case PrintMode::Repr:
      output_ += "ArrayLength(array=";
      print_array();
      output_ += ", axis=" + uint_text(a.axis);
      print_latex_description_tail(a.custom_latex, a.description);
      output_ += ")";
      break;
    case PrintMode::Latex:
      output_ += "\\mathrm{len}\\left(";
      print_array();
      output_ += ", " + uint_text(a.axis) + "\\right)";
      break;
  }
}

// ---------------------------------------------------------------- operators

void Printer::print_unary_op(const UnaryOp& op) {
  // Str prints abs as "|x|" and the other operations as function calls; LaTeX uses sized
  // delimiters, except the logarithms, which get no closing text and rely on needs_parentheses.
  const bool latex = mode_ == PrintMode::Latex;
  const char* open = "";
  const char* close = "";
  switch (op.kind) {
    case UnaryOpKind::Abs:
      if (mode_ == PrintMode::Str) {
        open = "|";
        close = "|";
      } else if (mode_ == PrintMode::Repr) {
        open = "abs(";
        close = ")";
      } else {
        open = "\\left| ";
        close = " \\right|";
      }
      break;
    case UnaryOpKind::Ceil:
      open = latex ? "\\left\\lceil " : "ceil(";
      close = latex ? " \\right\\rceil" : ")";
      break;
    case UnaryOpKind::Floor:
      open = latex ? "\\left\\lfloor " : "floor(";
      close = latex ? " \\right\\rfloor" : ")";
      break;
    case UnaryOpKind::Ln:
      open = latex ? "\\ln " : "ln(";
      close = latex ? "" : ")";
      break;
    case UnaryOpKind::Log10:
      open = latex ? "\\log_{10} " : "log10(";
      close = latex ? "" : ")";
      break;
    case UnaryOpKind::Log2:
      open = latex ? "\\log_{2} " : "log2(";
      close = latex ? "" : ")";
      break;
  }
  output_ += open;
  print_expr(*op.operand);
  output_ += close;
}

void Printer::print_binary_op(const BinaryOp& op) {
  const bool latex = mode_ == PrintMode::Latex;
  // Remembers where the base starts so that brace_scripted_text can brace a base that already has
  // a superscript.
  const std::size_t left_start = output_.size();
  print_expr(*op.left);
  if (op.kind == BinaryOpKind::Pow) {
    if (latex) {
      // The exponent goes inside braces, so it prints under a neutral frame and needs no
      // parentheses, e.g. "x^{a + b}".
      brace_scripted_text(left_start, "^");
      output_ += "^{";
      print_under_neutral_frame(*op.right);
      output_ += "}";
      return;
    }
    output_ += " ** ";
  } else {
    output_ += latex ? " \\bmod " : " % ";
  }
  print_expr(*op.right);
}

void Printer::print_product_factors(std::span<const Expression> factors) {
  if (!factors.empty()) {
    // A leading -1 becomes a unary minus: the factors -1, x, y print as "- x * y"; with only -1
    // the output is just "- ".
    if (const auto* lit = factors.front().get_if<PyNumberLit>(); lit && is_minus_one(lit->value)) {
      output_ += "- ";
      factors = factors.subspan(1);
    }
  }
  const char* joiner = mode_ == PrintMode::Latex ? " \\cdot " : " * ";
  for (std::size_t i = 0; i < factors.size(); ++i) {
    if (i > 0) output_ += joiner;
    print_expr(factors[i]);
  }
}

// Rewrites negative terms as subtraction: x + (-3) gives "x - 3", x + (-2) * y gives "x - 2 * y",
// x + (-1) * y gives "x - y". Repr rewrites only a -1 coefficient, and a LaTeX term with custom
// LaTeX prints as is, since its text replaces the whole term.
void Printer::print_add(const CommutativeOp& op) {
  const char* joiner = mode_ == PrintMode::Latex ? " \\cdot " : " * ";
  for (std::size_t i = 0; i < op.terms.size(); ++i) {
    const Expression& term = op.terms[i];
    if (i > 0) output_ += " + ";

    if (mode_ != PrintMode::Repr && !(mode_ == PrintMode::Latex && custom_latex(term))) {
      if (const auto* lit = term.get_if<PyNumberLit>(); lit && number_sign_bit(lit->value)) {
        drop_trailing_plus();
        output_ += "- " + magnitude_text(lit->value);
        continue;
      }
      if (const PyNumberLit* coef = leading_coefficient(term);
          coef && number_sign_bit(coef->value)) {
        const auto& factors = term.as<CommutativeOp>().terms;
        // The factors after the coefficient, which is printed separately as its magnitude.
        std::span<const Expression> rest(factors.data() + 1, factors.size() - 1);
        drop_trailing_plus();
        output_ += "- ";
        if (!is_minus_one(coef->value)) {
          output_ += magnitude_text(coef->value);
          if (!rest.empty()) output_ += joiner;
        }
        // The term's Mul frame is pushed because its factors print here without going through
        // print_expr for the term itself, so an Add factor still gets parentheses, e.g. "x - 2 *
        // (a + b)".
        push(frame_of(term));
        print_product_factors(rest);
        pop();
        continue;
      }
    } else if (mode_ == PrintMode::Repr) {
      // Same rewrite as for a -1 coefficient above: x + (-1) * y gives "x - y" in repr as well.
      if (const PyNumberLit* coef = leading_coefficient(term); coef && is_minus_one(coef->value)) {
        const auto& factors = term.as<CommutativeOp>().terms;
        drop_trailing_plus();
        output_ += "- ";
        push(frame_of(term));
        print_product_factors(std::span<const Expression>(factors.data() + 1, factors.size() - 1));
        pop();
        continue;
      }
    }
    print_expr(term);
  }
}

void Printer::print_commutative_op(const CommutativeOp& op) {
  const bool latex = mode_ == PrintMode::Latex;
  switch (op.kind) {
    case CommutativeOpKind::Add:
      print_add(op);
      return;
    case CommutativeOpKind::Mul:
      print_product_factors(op.terms);
      return;
    case CommutativeOpKind::Min:
    case CommutativeOpKind::Max: {
      const bool is_min = op.kind == CommutativeOpKind::Min;
      // Min and Max print as function calls; their comma-separated arguments never need
      // parentheses.
      if (latex) {
        output_ += is_min ? "\\min\\left(" : "\\max\\left(";
      } else {
        output_ += is_min ? "min(" : "max(";
      }
      for (std::size_t i = 0; i < op.terms.size(); ++i) {
        if (i > 0) output_ += ", ";
        print_expr(op.terms[i]);
      }
      output_ += latex ? "\\right)" : ")";
      return;
    }
  }
}

void Printer::print_reduction_op(const ReductionOp& op) {
  const bool is_sum = op.kind == ReductionOpKind::Sum;
  switch (mode_) {
    case PrintMode::Repr:
      output_ += is_sum ? "sum(" : "prod(";
      print_element(op.index);
      output_ += ", ";
      if (op.condition) {
        print_condition(*op.condition);
        output_ += ", ";
      }
      print_expr(*op.operand);
      output_ += ")";
      return;

    case PrintMode::Str:
      output_ += is_sum ? "sum(" : "prod(";
      // The index and its set print as plain text with no repr, e.g. "sum(i in [0..N), x[i])".
      output_ += op.index.name + " in " + belong_to_text(op.index.belong_to);
      if (op.condition) {
        output_ += " s.t. ";
        print_condition(*op.condition);
      }
      output_ += ", ";
      print_expr(*op.operand);
      output_ += ")";
      return;

    case PrintMode::Latex: {
      // A range index gives "\sum_{i = 0}^{N - 1} x_{i}"; a set index gives "\sum_{i \in S}
      // x_{i}"; a condition turns the lower part into a substack, e.g. "\sum_{\substack{i = 0\\i
      // \neq j}}^{N - 1} ...".
      output_ += is_sum ? "\\sum_{" : "\\prod_{";
      // The substack opened here is closed in whichever branch below prints the condition.
      if (op.condition) output_ += "\\substack{";
      print_element(op.index);
      if (const auto* range = std::get_if<PyRange>(&op.index.belong_to.v)) {
        output_ += " = ";
        print_expr(*range->start);
        if (op.condition) {
          output_ += "\\\\";
          print_condition(*op.condition);
          output_ += "}";
        }
        output_ += "}^{";
        print_last_index_value(*range->end);
        output_ += "} ";
      } else {
        output_ += " \\in ";
        std::visit(Overloaded{
                       [&](const PyRange&) {},
                       [&](const PyPlaceholder& p) { output_ += p.name; },
                       [&](const Box<PyElement>& e) { output_ += e->name; },
                       [&](const PySubscript& s) { print_subscript(s); },
                   },
                   op.index.belong_to.v);
        if (op.condition) {
          output_ += "\\\\";
          print_condition(*op.condition);
          output_ += "}}";
        } else {
          output_ += "}";
        }
        output_ += " ";
      }
      print_expr(*op.operand);
      return;
    }
  }
}

void Printer::print_comparison(const ComparisonOp& op) {
  const bool latex = mode_ == PrintMode::Latex;
  const char* text = "";
  switch (op.kind) {
    case ComparisonOpKind::Equal: text = latex ? " = " : " == "; break;
    case ComparisonOpKind::NotEqual: text = latex ? " \\neq " : " != "; break;
    case ComparisonOpKind::LessThan: text = " < "; break;
    case ComparisonOpKind::LessThanEqual: text = latex ? " \\leq " : " <= "; break;
    case ComparisonOpKind::GreaterThan: text = " > "; break;
    case ComparisonOpKind::GreaterThanEqual: text = latex ? " \\geq " : " >= "; break;
  }
  print_expr(*op.left);
  output_ += text;
  print_expr(*op.right);
}

void Printer::print_logical_op(const LogicalOp& op) {
  // Indexed by [op.kind][mode_], so LogicalOpKind must keep the values 0 to 2 in the row order and
  // PrintMode the values 0 to 2 in the column order of this table.
  static constexpr const char* kSeparators[3][3] = {
      {" and ", " & ", " \\land "},
      {" or ", " | ", " \\lor "},
      {" xor ", " ^ ", " \\oplus "},
  };
  const char* separator =
      kSeparators[static_cast<std::size_t>(op.kind)][static_cast<std::size_t>(mode_)];
  for (std::size_t i = 0; i < op.terms.size(); ++i) {
    if (i > 0) output_ += separator;
    print_condition(op.terms[i]);
  }
}

// ---------------------------------------------------------------- render entries

namespace {

template <class Node, class Print>
std::string render_with(PrintMode mode, OpFrame frame, const Node& node, Print print) {
  // The root's frame is pushed before the print method runs, so needs_parentheses compares the
  // root with its own frame.
  Printer printer(mode);
  printer.push(frame);
  (printer.*print)(node);
  return printer.take_output();
}

constexpr OpFrame leaf_frame(ExprKind k) { return OpFrame{frame_kind(k), 0}; }

}  // namespace

std::string render_expression(PrintMode mode, const Expression& e) {
  return render_with(mode, frame_of(e), e, &Printer::print_expr);
}

std::string render_number_lit(PrintMode mode, const PyNumberLit& n) {
  return render_with(mode, leaf_frame(ExprKind::NumberLit), n, &Printer::print_number_lit);
}

std::string render_placeholder(PrintMode mode, const PyPlaceholder& p) {
  return render_with(mode, leaf_frame(ExprKind::Placeholder), p, &Printer::print_placeholder);
}

std::string render_element(PrintMode mode, const PyElement& e) {
  return render_with(mode, leaf_frame(ExprKind::Element), e, &Printer::print_element);
}

std::string render_decision_var(PrintMode mode, const DecisionVar& v) {
  return render_with(mode, OpFrame{frame_kind(ExprKind::DecisionVar), sub_kind(v.kind)}, v,
                     &Printer::print_decision_var);
}

std::string render_subscript(PrintMode mode, const PySubscript& s) {
  return render_with(mode, leaf_frame(ExprKind::Subscript), s, &Printer::print_subscript);
}

std::string render_array_length(PrintMode mode, const PyArrayLength& a) {
  return render_with(mode, leaf_frame(ExprKind::ArrayLength), a, &Printer::print_array_length);
}

std::string render_unary_op(PrintMode mode, const UnaryOp& op) {
  return render_with(mode, OpFrame{kUnary, sub_kind(op.kind)}, op, &Printer::print_unary_op);
}

std::string render_binary_op(PrintMode mode, const BinaryOp& op) {
  return render_with(mode, OpFrame{kBinary, sub_kind(op.kind)}, op, &Printer::print_binary_op);
}

std::string render_commutative_op(PrintMode mode, const CommutativeOp& op) {
  return render_with(mode, OpFrame{kCommutative, sub_kind(op.kind)}, op,
                     &Printer::print_commutative_op);
}

std::string render_reduction_op(PrintMode mode, const ReductionOp& op) {
  return render_with(mode, OpFrame{kReduction, sub_kind(op.kind)}, op,
                     &Printer::print_reduction_op);
}

std::string render_comparison(PrintMode mode, const ComparisonOp& op) {
  return render_with(mode, OpFrame{kComparisonFrame, sub_kind(op.kind)}, op,
                     &Printer::print_comparison);
}

std::string render_logical_op(PrintMode mode, const LogicalOp& op) {
  return render_with(mode, OpFrame{kLogicalFrame, sub_kind(op.kind)}, op,
                     &Printer::print_logical_op);
}

std::string render_condition(PrintMode mode, const ConditionalExpr& c) {
  return std::visit(Overloaded{
                        [&](const ComparisonOp& op) { return render_comparison(mode, op); },
                        [&](const LogicalOp& op) { return render_logical_op(mode, op); },
                    },
                    c.v);
}

// Calls dispatch_expr directly, so the root skips the parentheses check and custom LaTeX, and only
// its children are printed through print_expr.
std::string render_typed(PrintMode mode, const Expression& e) {
  Printer printer(mode);
  printer.push(frame_of(e));
  printer.dispatch_expr(e);
  return printer.take_output();
}

// ---------------------------------------------------------------- plain set texts

std::string range_text(const PyRange& r) {
  // A half-open range as "[start..end)", e.g. "[0..N)".
  return "[" + fmt(*r.start) + ".." + fmt(*r.end) + ")";
}

// Plain text from names only, never custom LaTeX, e.g. "x[i, j]"; a nested subscript recurses,
// with a guard on each level.
std::string subscript_text(const PySubscript& s) {
  DepthGuard guard;
  std::string text = std::visit(Overloaded{
                                    [](const PyPlaceholder& p) { return p.name; },
                                    [](const Box<PyElement>& e) { return e->name; },
                                    [](const DecisionVar& v) { return v.name; },
                                    [](const Box<PySubscript>& inner) {
                                      return subscript_text(*inner);
                                    },
                                },
                                s.variable.v);
  text += "[";
  for (std::size_t i = 0; i < s.subscripts.items.size(); ++i) {
    if (i > 0) text += ", ";
    text += fmt(s.subscripts.items[i]);
  }
  text += "]";
  return text;
}

std::string belong_to_text(const BelongTo& b) {
  return std::visit(Overloaded{
                        [](const PyRange& r) { return range_text(r); },
                        [](const PyPlaceholder& p) { return p.name; },
                        [](const Box<PyElement>& e) { return e->name; },
                        [](const PySubscript& s) { return subscript_text(s); },
                    },
                    b.v);
}

// ---------------------------------------------------------------- problem table texts

std::string decision_var_bound_latex(const DecisionVarBound& b) {
  return std::visit(Overloaded{
                        [](const Box<Expression>& e) {
                          // An expression bound uses its custom LaTeX if it has one, otherwise its
                          // full LaTeX rendering.
                          if (const OptText& latex = custom_latex(*e)) return *latex;
                          return render_expression(PrintMode::Latex, *e);
                        },
                        [](const PyPlaceholder& p) { return p.custom_latex ? *p.custom_latex : p.name; },
                        [](const Box<PySubscript>& s) {
                          return s->custom_latex ? *s->custom_latex
                                                 : render_subscript(PrintMode::Latex, *s);
                        },
                    },
                    b.v);
}

// One block of a LaTeX table: name, "2\text{-dim integer variable}", an optional escaped
// description, and for non-binary variables two further rows for the lower and upper bounds; the
// row ends with "\\".
std::string decision_var_latex_row(const DecisionVar& v) {
  std::string row = "& " + (v.custom_latex ? *v.custom_latex : v.name) + " & " +
                    uint_text(v.shape.size()) + "\\text{-dim " + latex_kind_text(v.kind) +
                    " variable}";
  if (v.description) row += "& \\text{" + escape_latex(*v.description) + "}";
  if (v.kind != DecisionVarKind::Binary) {
    row += "\\\\ & & \\text{lower bound: }" + decision_var_bound_latex(v.lower_bound) +
           " & \\\\ & & \\text{upper bound: }" + decision_var_bound_latex(v.upper_bound) + " & ";
  }
  row += "\\\\";
  return row;
}

}  // namespace tarvolin
