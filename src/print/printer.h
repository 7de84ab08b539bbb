// The printer of expressions and conditions in three modes.
#pragma once

#include <string>

#include "model/expression.h"

namespace tarvolin {

enum class PrintMode { Str, Repr, Latex };

std::string render_expression(PrintMode mode, const Expression& e);
std::string render_element(PrintMode mode, const PyElement& e);
std::string render_placeholder(PrintMode mode, const PyPlaceholder& p);
std::string render_subscript(PrintMode mode, const PySubscript& s);
std::string render_condition(PrintMode mode, const ConditionalExpr& c);

// Plain-text display of an expression (render_expression in Str mode).
inline std::string fmt(const Expression& e) { return render_expression(PrintMode::Str, e); }

}  // namespace tarvolin
