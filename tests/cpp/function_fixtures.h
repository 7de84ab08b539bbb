// The compact text of a polynomial function, shared by the function and evaluation tests.
#pragma once

#include <sstream>
#include <string>

#include "interpreter/function.h"

namespace tarvolin::testing {

// "c + a*x1 + b*x1*x2 + ..." over the terms as they stand (normalize first).
inline std::string function_text(const Function& f) {
  std::ostringstream out;
  out << f.constant_term();
  for (const auto& t : f.linear_terms()) out << " + " << t.coefficient << "*x" << t.id;
  for (const auto& t : f.quadratic_terms()) out << " + " << t.coefficient << "*x" << t.row << "*x" << t.column;
  for (const auto& t : f.higher_terms()) {
    out << " + " << t.coefficient;
    for (auto id : t.ids) out << "*x" << id;
  }
  return out.str();
}

}  // namespace tarvolin::testing
