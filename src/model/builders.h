// Arithmetic builders: fold number literals, flatten sums and products, and
// refuse decision variables where the model cannot hold them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/expression.h"
#include "util/error.h"

namespace tarvolin {

// Literal arithmetic. Integer with Integer stays Integer unless the exact
// result leaves 64 bits, in which case the Float result is returned.
NumericValue numeric_add(const NumericValue& a, const NumericValue& b);
NumericValue numeric_sub(const NumericValue& a, const NumericValue& b);
NumericValue numeric_mul(const NumericValue& a, const NumericValue& b);
// Negation; -(-2**63) becomes the Float 2**63.
NumericValue numeric_neg(const NumericValue& a);

bool is_number_lit(const Expression& e);
bool is_zero_literal(const Expression& e);
bool is_one_literal(const Expression& e);

Expression add(Expression left, Expression right);
Expression sub(Expression left, Expression right);
Expression mul(Expression left, Expression right);
Result<Expression> div(Expression left, Expression right);
Result<Expression> pow(Expression base, Expression exponent);
Result<Expression> modulo(Expression left, Expression right);
// Unary minus: the product with the literal -1.
Expression neg(Expression operand);

BinaryOp make_binary_op(BinaryOpKind kind, Expression left, Expression right);
Result<UnaryOp> check_unary_operand(UnaryOpKind kind, Expression operand);
bool contains_decision_var(const Expression& e);

// Term-list operations of sum nodes.
CommutativeOp add_from_terms(std::vector<Expression> terms);
void push_add_term(std::vector<Expression>& terms, Expression term);
void add_constant(std::vector<Expression>& terms, const NumericValue& value);
std::optional<NumericValue> take_add_constant(std::vector<Expression>& terms);
void fold_add_constants(std::vector<Expression>& terms);
void remove_zero_literal_terms(std::vector<Expression>& terms);

// Factor-list operations of product nodes.
CommutativeOp mul_from_terms(std::vector<Expression> factors);
void mul_constant(std::vector<Expression>& factors, const NumericValue& value);
std::optional<NumericValue> take_mul_constant(std::vector<Expression>& factors);
void fold_mul_constants(std::vector<Expression>& factors);

// The node's own custom LaTeX text; absent for literals and subscripts.
const OptText& custom_latex(const Expression& e);

}  // namespace tarvolin
