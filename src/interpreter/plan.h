// A function body compiled once for evaluation at many bindings of its
// elements (the points of a forall list, the terms of a large sum): element
// names become frame slots, placeholders become views into the instance data,
// and scalar arithmetic runs on a flat node list with no lookup by name.
//
// A plan does exactly what the tree walker does, in the same order: the same
// floating-point operations, the same terms appended in the same order, the
// same decision-variable registrations. Kinds of nodes it does not cover are
// handed to the walker in place. Whenever something would fail (an index out
// of range, a missing placeholder, any error of the walker), the run stops
// and reports it; the caller then evaluates the point again with the walker,
// which meets the same error at the same place and reports it. Until then
// the plan has only done what the walker does on its way to that error.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "interpreter/function.h"
#include "interpreter/interpreter.h"
#include "model/expression.h"
#include "util/error.h"

namespace tarvolin {

// Nodes whose function is the constant of their scalar value: they never hold
// a decision variable that could count.
bool is_scalar_node(const Expression& e);

class FunctionPlan {
 public:
  // acc += scale * f(e) by the tree walker, with the interpreter's element
  // stack holding the bindings of the point.
  using Walk = Status (*)(void* context, const Expression& e, double scale, Function& acc);

  // The plan of `e` with `bound` names in frame slots 0.. (a repeated name:
  // the last one wins, as on the element stack). Nothing when the body is too
  // deep, or uses an element that is neither bound here nor by a sum inside.
  static std::optional<FunctionPlan> compile(Interpreter& interpreter, const Expression& e,
                                             std::span<const std::string_view> bound);

  // acc += f(e) with the bound names at `values` (also bound on the element
  // stack by the caller). False: stopped, `acc` is garbage and the caller
  // evaluates the point with the walker. An error is the walker's own (or the
  // interrupt check's), met where the walker meets it: it is the answer.
  // Whether a run reads the element stack: else the caller need not bind
  // the names there unless the run stops.
  bool walks() const { return walks_; }

  Result<bool> run(Interpreter& interpreter, const ValueView* values, Function& acc, Walk walk,
                   void* context);

 private:
  enum class Op : std::uint8_t {
    // scalars
    Const, Fail, Slot, Data, SlotData, Unary, Pow, Mod, Add, Mul, Min, Max, ScalarWalk,
    // functions: acc += scale * f
    FConst, FVar, FVarSub, FAdd, FProduct, FPower, FSum, FWalk,
    // conditions
    Compare, Logical,
  };
  struct Node {
    Op op = Op::Const;
    std::uint8_t kind = 0;  // unary, comparison or logical kind
    std::uint32_t first = 0;  // children: kids_[first, first + count)
    std::uint32_t count = 0;
    std::uint32_t slot = 0;
    std::int32_t lone = -1;  // FProduct: the position of the factor that is no scalar
    std::int32_t scratch = -1;  // FProduct over a function: its buffer in scratch_; FPower: two
    std::int32_t condition = -1;  // FSum
    std::int32_t range_start = -1, range_end = -1;  // FSum over a range: scalar nodes
    bool fused = false;  // FSum: its terms can run in one loop (Runner::fused)
    double value = 0.0;
    ValueView view;
    const Expression* expr = nullptr;
    const DecisionVar* var = nullptr;
    const BelongTo* belong_to = nullptr;
    std::uint32_t binary_entry = UINT32_MAX;  // a registered binary variable's entry
    std::size_t memo_entry = SIZE_MAX;  // another kind's entry, once its bounds are remembered
  };

  // A fused sum's body: at most this many subscripts per read and factors.
  static constexpr std::uint32_t kMaxFusedAxes = 8;
  static constexpr std::uint32_t kMaxFusedFactors = 4;

  static double fold_start(Op op);  // Add, Mul, Min, Max
  static double fold_step(Op op, double acc, double x);

  class Compiler;
  struct Runner;

  std::vector<Node> nodes_;
  std::vector<std::uint32_t> kids_;
  std::vector<ValueView> frame_;
  std::vector<Function> scratch_;  // one per node that needs it: no node runs inside itself
  std::vector<std::string_view> slot_names_;  // of the slots sums bind
  std::vector<std::uint64_t> kept_;  // positions kept by the conditions of the sums in progress
  std::size_t bound_count_ = 0;
  std::uint32_t root_ = 0;
  bool walks_ = false;  // some node goes to the walker: sums bind on the element stack too
};

}  // namespace tarvolin
