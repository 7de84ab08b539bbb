// Provisional plain-text printer; the full three-mode printer replaces it.
#include "print/printer.h"

#include "model/debug_text.h"

namespace tarvolin {

namespace {

std::string join(const std::vector<Expression>& items, const char* sep, PrintMode mode) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += render_expression(mode, items[i]);
  }
  return out;
}

}  // namespace

std::string render_element(PrintMode, const PyElement& e) { return e.name; }
std::string render_placeholder(PrintMode, const PyPlaceholder& p) { return p.name; }
std::string render_subscript(PrintMode, const PySubscript& s) { return display_text(s); }

std::string render_expression(PrintMode mode, const Expression& e) {
  DepthGuard guard;
  switch (e.kind()) {
    case ExprKind::NumberLit: return display_text(e.as<PyNumberLit>().value);
    case ExprKind::Placeholder: return e.as<PyPlaceholder>().name;
    case ExprKind::Element: return e.as<PyElement>().name;
    case ExprKind::DecisionVar: return e.as<DecisionVar>().name;
    case ExprKind::Subscript: return display_text(e.as<PySubscript>());
    case ExprKind::ArrayLength: return "len(...)";
    case ExprKind::UnaryOp: {
      static const char* const names[] = {"abs", "ceil", "floor", "ln", "log10", "log2"};
      const auto& op = e.as<UnaryOp>();
      return std::string(names[static_cast<int>(op.kind)]) + "(" +
             render_expression(mode, *op.operand) + ")";
    }
    case ExprKind::BinaryOp: {
      const auto& op = e.as<BinaryOp>();
      return render_expression(mode, *op.left) + (op.kind == BinaryOpKind::Pow ? " ** " : " % ") +
             render_expression(mode, *op.right);
    }
    case ExprKind::CommutativeOp: {
      const auto& op = e.as<CommutativeOp>();
      switch (op.kind) {
        case CommutativeOpKind::Add: return join(op.terms, " + ", mode);
        case CommutativeOpKind::Mul: return join(op.terms, " * ", mode);
        case CommutativeOpKind::Min: return "min(" + join(op.terms, ", ", mode) + ")";
        case CommutativeOpKind::Max: return "max(" + join(op.terms, ", ", mode) + ")";
      }
      return {};
    }
    case ExprKind::ReductionOp: {
      const auto& op = e.as<ReductionOp>();
      return std::string(op.kind == ReductionOpKind::Sum ? "sum" : "prod") + "(" + op.index.name +
             ", " + render_expression(mode, *op.operand) + ")";
    }
  }
  return {};
}

std::string render_condition(PrintMode mode, const ConditionalExpr& c) {
  DepthGuard guard;
  if (const auto* cmp = std::get_if<ComparisonOp>(&c.v)) {
    static const char* const ops[] = {" == ", " != ", " < ", " <= ", " > ", " >= "};
    return render_expression(mode, *cmp->left) + ops[static_cast<int>(cmp->kind)] +
           render_expression(mode, *cmp->right);
  }
  const auto& op = std::get<LogicalOp>(c.v);
  static const char* const joiners[] = {" and ", " or ", " xor "};
  std::string out;
  for (std::size_t i = 0; i < op.terms.size(); ++i) {
    if (i) out += joiners[static_cast<int>(op.kind)];
    out += render_condition(mode, op.terms[i]);
  }
  return out;
}

}  // namespace tarvolin
