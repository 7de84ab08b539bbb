// The analysis every e-class of a constraint's e-graph carries: its cheapest
// known term or its folded constant, the cost of that term and a coarse type.
// Constants are folded here and nowhere else; every folded constant also
// gets its literal added to its class, so literal patterns match it.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "constraint_hints/rewrite/ast/lang.h"
#include "egraph/egraph.h"

namespace tarvolin::hints {

enum class TypeHint : std::uint8_t { Scalar, Bool, String, Any };

// A constant is held as its literal term: Bool, Float, DataType, DVarKind,
// ComparisonOpKind, Nothing or StringLit leaves, a Range of two Floats, or a
// List of constants.
struct AnalysisData {
  std::uint64_t cost = 0;
  bool is_const = false;
  TermPtr value;
  TypeHint type_hint = TypeHint::Any;
};

// Constants by variant (Bool, Float, List, Range, DataType, ComparisonOpKind,
// StringLit, DVarKind, Nothing), then by value.
std::strong_ordering compare_consts(const Term& a, const Term& b);
// By cost, then terms before constants, then value, then type hint.
std::strong_ordering compare_data(const AnalysisData& a, const AnalysisData& b);
std::string debug_text(const AnalysisData& data);

struct HintAnalysis;
using HintGraph = egraph::EGraph<RewriteLang, HintAnalysis>;

struct HintAnalysis {
  using Data = AnalysisData;
  Data make(const HintGraph& graph, const RewriteLang& node) const;
  // Keeps the smaller record.
  egraph::MergeResult merge(Data& a, Data b) const;
  void modify(HintGraph& graph, egraph::Id id) const;
  std::string describe(const Data& data) const { return debug_text(data); }
};

// The Float constant of a class, if its value is one.
const double* float_constant(const AnalysisData& data);

}  // namespace tarvolin::hints
