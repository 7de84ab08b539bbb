// Small builders for operand tests: placeholders, elements, variables and
// conditions made through the model's own constructors.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/builders.h"
#include "model/condition.h"
#include "model/decision_var.h"
#include "model/element.h"
#include "model/expression.h"
#include "model/placeholder.h"
#include "model/subscript.h"

namespace tarvolin::testing {

inline Expression lit(std::int64_t v) { return Expression::integer(v); }
inline Expression flt(double v) { return Expression::floating(v); }

template <class T>
T unwrap(Result<T> r) {
  if (!r.ok()) {
    ADD_FAILURE() << describe_with_causes(r.error());
    throw std::runtime_error("unexpected error");
  }
  return std::move(r).value();
}

// A scalar is made the way a name-only placeholder is: ndim 0 with an empty shape.
inline PyPlaceholder placeholder(const std::string& name, std::uint64_t ndim = 0) {
  std::optional<std::uint64_t> given;
  if (ndim != 0) given = ndim;
  return unwrap(make_placeholder(name, given, std::nullopt, std::nullopt, false, std::nullopt,
                                 std::nullopt));
}

// An element over the range [0, end).
inline PyElement range_element(const std::string& name, Expression end) {
  return make_element(name, BelongTo{unwrap(make_range(lit(0), std::move(end)))}, std::nullopt,
                      std::nullopt);
}
inline PyElement range_element(const std::string& name, std::int64_t end = 10) {
  return range_element(name, lit(end));
}

inline PyElement element_over(const std::string& name, PyPlaceholder set) {
  return make_element(name, unwrap(belong_to_from_placeholder(std::move(set))), std::nullopt,
                      std::nullopt);
}

inline DecisionVar binary(const std::string& name, std::vector<Expression> shape = {}) {
  return unwrap(make_binary_var(name, std::move(shape), std::nullopt, std::nullopt));
}

inline Expression sub_of(const PyPlaceholder& p, std::vector<Expression> subscripts) {
  return Expression(unwrap(subscript_placeholder(p, std::move(subscripts))));
}
inline Expression sub_of(const DecisionVar& v, std::vector<Expression> subscripts) {
  return Expression(unwrap(subscript_decision_var(v, std::move(subscripts))));
}

inline ConditionalExpr cmp(ComparisonOpKind kind, Expression left, Expression right) {
  return ConditionalExpr(make_comparison(kind, std::move(left), std::move(right)));
}

// Checks that a result failed with the given kind and message.
template <class T>
void expect_error(const Result<T>& r, ErrorKind kind, const std::string& message) {
  ASSERT_FALSE(r.ok()) << "expected: " << message;
  EXPECT_EQ(r.error().kind, kind) << r.error().message;
  EXPECT_EQ(r.error().message, message);
}

}  // namespace tarvolin::testing
