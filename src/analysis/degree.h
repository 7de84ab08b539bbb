// Polynomial degree of an expression in its decision variables, behind
// is_linear, is_quadratic, is_higher_order and is_dynamic_degree.
#pragma once

#include <limits>

#include "model/expression.h"

namespace tarvolin {

struct DegreeInfo {
  // Degree of the node measured last.
  double degree = 0.0;
  // Greatest degree met in this measure, the terms of sums and products
  // included.
  double max_degree = -std::numeric_limits<double>::infinity();
  // The degree depends on instance data (a non-literal exponent, a product
  // over a set without literal bounds); never cleared.
  bool dynamic = false;
  // A base holding decision variables is raised to a fractional or negative
  // power: the expression is no polynomial; never cleared.
  bool non_polynomial = false;
};

// Measures `node` into `info`: afterwards `degree` is the node's degree,
// `max_degree` has been raised by every node measured, and the flags are set
// if any node set them.
void compute_degree(DegreeInfo& info, const Expression& node);
DegreeInfo measure_degree(const Expression& node);

bool is_linear(const DegreeInfo& info);
bool is_quadratic(const DegreeInfo& info);
bool is_higher_order(const DegreeInfo& info);
bool is_dynamic_degree(const DegreeInfo& info);

bool is_linear(const Expression& e);
bool is_quadratic(const Expression& e);
bool is_higher_order(const Expression& e);
bool is_dynamic_degree(const Expression& e);

}  // namespace tarvolin
