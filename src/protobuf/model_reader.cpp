/*
 * Rebuilds model values from Protobuf messages whose expressions are flat tables of ExprNode. Each
 * node names its children by index into the same table, and root_id names the top node. A Reader
 * walks from the root through at(). That function checks each index, takes one level of DepthGuard
 * depth, counts the node against a budget sized from the tables' total length, and polls for
 * interrupts. Running out of depth, including through a cycle of ids, raises a DepthLimitError,
 * which guarded() turns into a refusal. The model's own checks walk freshly decoded subtrees
 * again, so charge_checks adds those walks to a second budget. Each decode_* entry makes a fresh
 * Reader, so the budgets cover exactly one message.
 */
#include "protobuf/model_reader.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <span>

#include "model/builders.h"
#include "model/decision_var.h"
#include "model/element.h"
#include "model/placeholder.h"
#include "model/reduction.h"
#include "model/subscript.h"
#include "util/depth.h"
#include "util/interrupt.h"

namespace tarvolin::protobuf {
namespace {

// The reader's fixed messages; none includes the offending value.
namespace msg {
constexpr char kProblemSense[] =
    "failed to decode the input buffer because it did not contain a Protobuf message according "
    "to a problem sense.";
constexpr char kObjective[] =
    "failed to decode the input buffer because it did not contain a Protobuf message according "
    "to an objective function.";
constexpr char kConstraintSense[] =
    "failed to decode the input buffer because it did not contain a Protobuf message according "
    "to a constraint equality.";
constexpr char kRootId[] =
    "failed to decode the input buffer because it contained the invalid ID of an expression node.";
constexpr char kNoKind[] =
    "failed to decode the input buffer because it did not contain valid Protobuf message";
constexpr char kInvalid[] = "invalid message";
constexpr char kNumberType[] =
    "failed to decode the input buffer because it did not contain a Protobuf message according "
    "to the data type of a number literal.";
constexpr char kRangeStart[] =
    "the Expression message does not contain the id of the start of the range";
constexpr char kRangeEnd[] = "the Expression message does not contain the id of the end of the range";
constexpr char kBoundType[] =
    "failed to decode the input buffer because it did not contain a Protobuf message according "
    "to the type of a decision variable bound.";
constexpr char kBoundId[] = "the DecisionVarBound message does not contain the id of the bound";
constexpr char kBoundNotPlaceholder[] = "invalid message: the bound is not a placeholder";
constexpr char kBoundNotSubscript[] = "invalid message: the bound is not a subscripted placeholder";
constexpr char kLowerBound[] = "the DecisionVar message does not contain the lower bound";
constexpr char kUpperBound[] = "the DecisionVar message does not contain the upper bound";
constexpr char kDecisionVarType[] =
    "failed to decode the input buffer because it did not contain valid DecisionVar Protobuf "
    "message";
constexpr char kShapeId[] = "Decision var messsage had an invalid shape element id";
constexpr char kVariableId[] = "Subscript message did not have a valid var id";
constexpr char kSubscriptId[] = "Subscript messsage had an invalid subscript id";
constexpr char kArrayId[] = "the Expression message does not contain the id of the array";
constexpr char kUnaryOperandId[] = "the Expression does not contain the id of the operand";
constexpr char kUnaryKind[] =
    "failed to decode the input buffer because it did not contain valid UnaryOp Protobuf message";
constexpr char kLeftId[] = "the Expression message does not contain the id of the left hand side";
constexpr char kRightId[] =
    "the Expression message does not contain the id of the right hand side";
constexpr char kBinaryKind[] =
    "failed to decode the input buffer because it did not contain valid BinaryOp Protobuf message";
constexpr char kTermId[] = "the Expression message contained an invalid operand id";
constexpr char kCommutativeKind[] =
    "failed to decode the input buffer because it did not contain valid CommutativeOp Protobuf "
    "message";
constexpr char kIndexId[] = "the Expression message does not contain the id of the index";
constexpr char kIndexNotElement[] =
    "failed to decode the input buffer because it did not contain valid Index Protobuf message";
constexpr char kConditionId[] = "the Expression message did not contain the id of the condition";
constexpr char kReductionOperandId[] =
    "the Expression message does not contain the id of the operand";
constexpr char kReductionKind[] =
    "failed to decode the input buffer because it did not contain valid ReductionOp Protobuf "
    "message";
constexpr char kComparisonKind[] =
    "failed to decode the input buffer because it contained an invalid op in a conditional expr "
    "(BinaryOp that is not a logical operator";
constexpr char kLogicalKind[] =
    "failed to decode the input buffer because it contained an invalid op in a conditional expr "
    "(Commutative Op that is not a logical operator";
constexpr char kScalarPlaceholderBound[] = "the placeholder is a scalar";
// Refusals of malformed input that would otherwise crash or corrupt.
constexpr char kLeft[] =
    "failed to decode the input buffer because it did not contain a Protobuf message according "
    "to the left-hand side of a constraint.";
constexpr char kRight[] =
    "failed to decode the input buffer because it did not contain a Protobuf message according "
    "to the right-hand side of a constraint.";
constexpr char kTerm[] =
    "failed to decode the input buffer because it did not contain a Protobuf message according "
    "to the term of a custom penalty term.";
constexpr char kConstraintKey[] =
    "failed to decode the input buffer because a constraint is stored under a name other than "
    "its own.";
constexpr char kPenaltyTermKey[] =
    "failed to decode the input buffer because a custom penalty term is stored under a name "
    "other than its own.";
// kTooDeep and kTooLarge are also recognised by is_table_refusal, which tells the caller that
// reading the same table another way would be refused again.
constexpr char kTooDeep[] =
    "failed to decode the input buffer because its expression nodes refer to each other in a "
    "cycle or nest too deeply.";
constexpr char kTooLarge[] =
    "failed to decode the input buffer because its expression nodes stand for too large a model.";
}  // namespace msg

// Every malformed-input error of the reader carries the ProtobufDeserializationError kind.
Error refusal(const char* message) {
  return Error(ErrorKind::ProtobufDeserializationError, message);
}

using Table = std::span<const pb::ExprNode>;

// Node positions of the ExprNode oneof.
enum NodeKind : std::size_t {
  // These values match the variant index of ExprNode::kind. Position 0 means no kind was set, and
  // such a node is refused wherever it is decoded.
  kKindless = 0, kNumberLit = 1, kPlaceholder = 2, kDecisionVar = 3, kArrayLength = 4,
  kUnaryOp = 5, kBinaryOp = 6, kCommutativeOp = 7, kElement = 8, kSubscript = 9,
  kReductionOp = 10
};

// Counts the nodes of every table in a message, with an absent Expr or forall list counting 0. The
// sum sizes the Reader's budgets before any decoding starts.
std::size_t table_nodes(const pb::Expr* e) { return e ? e->expr_nodes.size() : 0; }
std::size_t table_nodes(const std::optional<pb::Expr>& e) { return table_nodes(e ? &*e : nullptr); }
std::size_t table_nodes(const std::optional<pb::ForallList>& f) {
  return f ? f->expr_nodes.size() : 0;
}
std::size_t table_nodes(const pb::Constraint& c) {
  return table_nodes(c.left) + table_nodes(c.right) + table_nodes(c.forall_list);
}
std::size_t table_nodes(const pb::CustomPenaltyTerm& t) {
  return table_nodes(t.term) + table_nodes(t.forall_list);
}
// A problem's tables are its objective, the left, right and forall tables of each constraint, and
// the term and forall tables of each penalty term.
std::size_t table_nodes(const pb::Problem& p) {
  std::size_t n = table_nodes(p.objective_function);
  for (const auto& [key, c] : p.constraints) n += table_nodes(c);
  for (const auto& [key, t] : p.custom_penalty_terms) n += table_nodes(t);
  return n;
}

class Reader {
 public:
  // An id may be referenced by many parents, so one table node can be decoded many times;
  // max_nodes_ caps that expansion in proportion to the table size. An empty table still gets
  // kMinDecodedNodes. The table size is clamped first so that multiplying by
  // kDecodedNodesPerTableNode and then by kCheckedNodesPerDecodedNode stays within size_t, with
  // headroom left by the extra halving.
  explicit Reader(std::size_t nodes_in_tables) {
    const std::size_t max = std::numeric_limits<std::size_t>::max() / kCheckedNodesPerDecodedNode /
                            kDecodedNodesPerTableNode / 2;
    max_nodes_ = kMinDecodedNodes + std::min(nodes_in_tables, max) * kDecodedNodesPerTableNode;
    max_checked_ = max_nodes_ * kCheckedNodesPerDecodedNode;
  }

  // Runs one entry operation; running out of depth anywhere inside is a
  // malformed table, not a walk the caller asked for.
  template <class F>
  auto guarded(F&& read) -> decltype(read()) {
    // DepthLimitError can be thrown at any nesting level inside read. Catching it here unwinds the
    // whole walk at once and reports kTooDeep.
    try {
      return read();
    } catch (const DepthLimitError&) {
      return refusal(msg::kTooDeep);
    }
  }

  // The root goes through at() like any child, so a root_id past the end of the table is refused
  // with kRootId.
  Result<Expression> expr_as_expression(const pb::Expr& m) {
    return at(m.expr_nodes, m.root_id, msg::kRootId,
              [this, &m](const pb::ExprNode& n) { return expression_node(m.expr_nodes, n); });
  }

  Result<ConditionalExpr> expr_as_condition(const pb::Expr& m) {
    return at(m.expr_nodes, m.root_id, msg::kRootId,
              [this, &m](const pb::ExprNode& n) { return condition_node(m.expr_nodes, n); });
  }

  // Checks the sense before touching any table, refusing values outside 1 to 3. It requires both
  // sides and reads left, right, then the forall list.
  Result<Constraint> constraint(const pb::Constraint& m) {
    ConstraintSense sense;
    switch (pb::enum_member(m.sense, 3)) {
      case 1: sense = ConstraintSense::Equal; break;
      case 2: sense = ConstraintSense::LessThanEqual; break;
      case 3: sense = ConstraintSense::GreaterThanEqual; break;
      default: return refusal(msg::kConstraintSense);
    }
    if (!m.left) return refusal(msg::kLeft);
    const std::size_t mark = nodes_;
    TV_TRY(Expression left, expr_as_expression(*m.left));
    if (!m.right) return refusal(msg::kRight);
    TV_TRY(Expression right, expr_as_expression(*m.right));
    TV_TRY(ForallList forall, forall_list(m.forall_list));
    // Charged before make_constraint runs, so a table too large for its checks is refused before
    // those checks walk it.
    TV_CHECK(charge_checks(mark));
    return make_constraint(m.name, sense, std::move(left), std::move(right), std::move(forall));
  }

  Result<CustomPenaltyTerm> penalty_term(const pb::CustomPenaltyTerm& m) {
    if (!m.term) return refusal(msg::kTerm);
    const std::size_t mark = nodes_;
    TV_TRY(Expression term, expr_as_expression(*m.term));
    TV_TRY(ForallList forall, forall_list(m.forall_list));
    TV_CHECK(charge_checks(mark));
    return make_custom_penalty_term(m.name, std::move(term), std::move(forall));
  }

  // The sense must be 1 (Minimize) or 2 (Maximize). Each map entry must be stored under its own
  // name; a mismatch is refused rather than renamed.
  Result<Problem> problem(const pb::Problem& m) {
    ProblemSense sense;
    switch (pb::enum_member(m.sense, 2)) {
      case 1: sense = ProblemSense::Minimize; break;
      case 2: sense = ProblemSense::Maximize; break;
      default: return refusal(msg::kProblemSense);
    }
    if (!m.objective_function) return refusal(msg::kObjective);
    TV_TRY(Expression objective, expr_as_expression(*m.objective_function));
    // Every part is decoded before the problem is built, so a decoding failure leaves no
    // half-assembled problem.
    std::vector<Constraint> constraints;
    for (const auto& [key, message] : m.constraints) {
      if (key != message.name) return refusal(msg::kConstraintKey);
      TV_TRY(Constraint c, constraint(message));
      constraints.push_back(std::move(c));
    }
    std::vector<CustomPenaltyTerm> terms;
    for (const auto& [key, message] : m.custom_penalty_terms) {
      if (key != message.name) return refusal(msg::kPenaltyTermKey);
      TV_TRY(CustomPenaltyTerm t, penalty_term(message));
      terms.push_back(std::move(t));
    }
    // The parts go in as `problem += part` would put them, with its name
    // checks, so one name never stands for two different variables.
    Problem problem = make_problem(m.name, sense);
    TV_CHECK(check_objective_names(problem, objective));
    problem.objective = std::move(objective);
    for (Constraint& c : constraints) TV_CHECK(add_constraint(problem, std::move(c)));
    for (CustomPenaltyTerm& t : terms) TV_CHECK(add_custom_penalty_term(problem, std::move(t)));
    return problem;
  }

 private:
  // Resolves `id` in the table and decodes the node there with `decode`: one
  // level deeper, one node more.
  template <class F>
  auto at(Table table, std::uint64_t id, const char* bad_id, F&& decode)
      -> decltype(decode(table[0])) {
    // Refuses an out-of-range id before counting anything. The DepthGuard lives until decode
    // returns, so nested calls stack their depth. A node reached from two parents is counted once
    // for each time it is reached.
    if (id >= table.size()) return refusal(bad_id);
    DepthGuard guard(kReadUnitsPerLevel);
    if (++nodes_ > max_nodes_) return refusal(msg::kTooLarge);
    TV_CHECK(poll_.step());
    return decode(table[static_cast<std::size_t>(id)]);
  }

  // The model's checks walk the values decoded since `mark` once more.
  Status charge_checks(std::size_t mark) {
    // For example, with mark 10 and nodes_ 25 after a subtree, 15 is added to checked_. The
    // refusal comes once the running total passes max_checked_.
    checked_ += nodes_ - mark;
    if (checked_ > max_checked_) return refusal(msg::kTooLarge);
    return {};
  }

  Result<Expression> expression_at(Table t, std::uint64_t id, const char* bad_id) {
    return at(t, id, bad_id, [this, t](const pb::ExprNode& n) { return expression_node(t, n); });
  }

  Result<std::vector<Expression>> expressions_at(Table t, const std::vector<std::uint64_t>& ids,
                                                 const char* bad_id) {
    std::vector<Expression> out;
    // The reservation is capped at 1024, so the up-front allocation stays bounded whatever the
    // list length. Longer lists grow as usual.
    out.reserve(std::min<std::size_t>(ids.size(), 1024));
    for (std::uint64_t id : ids) {
      TV_TRY(Expression e, expression_at(t, id, bad_id));
      out.push_back(std::move(e));
    }
    return out;
  }

  // Each kind is read out of line, so a level of a deep table costs only the
  // frames of the kind met there.
  [[gnu::noinline]] Result<Expression> expression_node(Table t, const pb::ExprNode& node) {
    // A node with no kind (position 0), or with any position not listed here, is refused with
    // kNoKind.
    switch (node.kind.index()) {
      case kNumberLit: return number(std::get<pb::NumberLit>(node.kind));
      case kPlaceholder: return scalar_placeholder(std::get<pb::Placeholder>(node.kind));
      case kDecisionVar: return scalar_decision_var(t, std::get<pb::DecisionVar>(node.kind));
      case kArrayLength: return array_length(t, std::get<pb::ArrayLength>(node.kind));
      case kUnaryOp: return unary(t, std::get<pb::UnaryOp>(node.kind));
      case kBinaryOp: return binary(t, std::get<pb::BinaryOp>(node.kind));
      case kCommutativeOp: return commutative(t, std::get<pb::CommutativeOp>(node.kind));
      case kElement: return scalar_element(t, std::get<pb::Element>(node.kind));
      case kSubscript: return scalar_subscript(t, std::get<pb::Subscript>(node.kind));
      case kReductionOp: return reduction(t, std::get<pb::ReductionOp>(node.kind));
      default: return refusal(msg::kNoKind);
    }
  }

  // The scalar_* helpers decode the full value and then pass it to a try_from_* builder, which may
  // refuse it as an Expression.
  [[gnu::noinline]] static Result<Expression> scalar_placeholder(const pb::Placeholder& m) {
    TV_TRY(PyPlaceholder p, placeholder(m));
    return try_from_placeholder(std::move(p));
  }
  [[gnu::noinline]] Result<Expression> scalar_decision_var(Table t, const pb::DecisionVar& m) {
    TV_TRY(DecisionVar v, decision_var(t, m));
    return try_from_decision_var(std::move(v));
  }
  [[gnu::noinline]] Result<Expression> scalar_element(Table t, const pb::Element& m) {
    TV_TRY(PyElement e, element(t, m));
    return try_from_element(std::move(e));
  }
  [[gnu::noinline]] Result<Expression> scalar_subscript(Table t, const pb::Subscript& m) {
    TV_TRY(PySubscript s, subscript(t, m));
    return try_from_subscript(std::move(s));
  }

  // The 64-bit value field holds raw bits. Type 2 reinterprets them as an int64 and type 1 as a
  // double, so no conversion or rounding happens. Any other type is refused.
  [[gnu::noinline]] Result<Expression> number(const pb::NumberLit& m) {
    switch (pb::enum_member(m.type, 2)) {
      case 2: return Expression::integer(std::bit_cast<std::int64_t>(m.value));
      case 1: return Expression::floating(std::bit_cast<double>(m.value));
      default: return refusal(msg::kNumberType);
    }
  }

  // Only name and ndim come from the message; every other placeholder field is left unset.
  static Result<PyPlaceholder> placeholder(const pb::Placeholder& m) {
    return make_placeholder(m.name, m.ndim, std::nullopt, std::nullopt, false, std::nullopt,
                            std::nullopt);
  }

  // The array must be a placeholder, element or subscript node. A kindless node is refused with
  // kNoKind, and any other kind with kInvalid.
  [[gnu::noinline]] Result<Expression> array_length(Table t, const pb::ArrayLength& m) {
    TV_TRY(Array array, at(t, m.array_id, msg::kArrayId,
                           [this, t](const pb::ExprNode& n) -> Result<Array> {
                             switch (n.kind.index()) {
                               case kPlaceholder: {
                                 TV_TRY(PyPlaceholder p,
                                        placeholder(std::get<pb::Placeholder>(n.kind)));
                                 return array_from_placeholder(std::move(p));
                               }
                               case kElement: {
                                 TV_TRY(PyElement e, element(t, std::get<pb::Element>(n.kind)));
                                 return array_from_element(std::move(e));
                               }
                               case kSubscript: {
                                 TV_TRY(PySubscript s,
                                        subscript(t, std::get<pb::Subscript>(n.kind)));
                                 return array_from_subscript(std::move(s));
                               }
                               case kKindless: return refusal(msg::kNoKind);
                               default: return refusal(msg::kInvalid);
                             }
                           }));
    TV_TRY(PyArrayLength length,
           make_array_length(std::move(array), m.axis, std::nullopt, std::nullopt));
    return Expression(std::move(length));
  }

  [[gnu::noinline]] Result<Expression> unary(Table t, const pb::UnaryOp& m) {
    // The operand is decoded before the kind is checked. Its nodes are charged before
    // check_unary_operand inspects it. Kinds 1 to 6 map to Abs, Ceil, Floor, Log2, Log10 and Ln.
    const std::size_t mark = nodes_;
    TV_TRY(Expression operand, expression_at(t, m.operand_id, msg::kUnaryOperandId));
    UnaryOpKind kind;
    switch (pb::enum_member(m.kind, 6)) {
      case 1: kind = UnaryOpKind::Abs; break;
      case 2: kind = UnaryOpKind::Ceil; break;
      case 3: kind = UnaryOpKind::Floor; break;
      case 4: kind = UnaryOpKind::Log2; break;
      case 5: kind = UnaryOpKind::Log10; break;
      case 6: kind = UnaryOpKind::Ln; break;
      default: return refusal(msg::kUnaryKind);
    }
    TV_CHECK(charge_checks(mark));
    TV_TRY(UnaryOp op, check_unary_operand(kind, std::move(operand)));
    return Expression(std::move(op));
  }

  [[gnu::noinline]] Result<Expression> binary(Table t, const pb::BinaryOp& m) {
    BinaryOpKind kind;
    // Only kinds 1 (Pow) and 2 (Mod) are arithmetic. Higher BinaryOp kinds are comparisons,
    // accepted only by condition_node, so an Expr whose root is a comparison fails here.
    switch (pb::enum_member(m.kind, 8)) {
      case 1: kind = BinaryOpKind::Pow; break;
      case 2: kind = BinaryOpKind::Mod; break;
      default: return refusal(msg::kBinaryKind);
    }
    TV_TRY(Expression left, expression_at(t, m.left_id, msg::kLeftId));
    TV_TRY(Expression right, expression_at(t, m.right_id, msg::kRightId));
    return Expression(make_binary_op(kind, std::move(left), std::move(right)));
  }

  [[gnu::noinline]] Result<Expression> commutative(Table t, const pb::CommutativeOp& m) {
    // The terms are decoded before the kind is checked. Add and Mul are built through
    // add_from_terms and mul_from_terms, while Min and Max keep the terms exactly as listed. Kinds
    // 5 and up are logical and are refused here.
    TV_TRY(std::vector<Expression> terms, expressions_at(t, m.term_ids, msg::kTermId));
    switch (pb::enum_member(m.kind, 7)) {
      case 1: return Expression(add_from_terms(std::move(terms)));
      case 2: return Expression(mul_from_terms(std::move(terms)));
      case 3:
      case 4: {
        CommutativeOp op;
        op.kind = m.kind == 3 ? CommutativeOpKind::Min : CommutativeOpKind::Max;
        op.terms = std::move(terms);
        return Expression(std::move(op));
      }
      default: return refusal(msg::kCommutativeKind);
    }
  }

  [[gnu::noinline]] Result<Expression> reduction(Table t, const pb::ReductionOp& m) {
    // The index is required. It is decoded and charged before the operand is read. Kind 1 gives
    // Sum and kind 2 gives Prod.
    if (!m.index) return refusal(msg::kIndexId);
    const std::size_t mark = nodes_;
    TV_TRY(IndexItem item, index(t, *m.index));
    TV_CHECK(charge_checks(mark));
    TV_TRY(Expression operand, expression_at(t, m.operand_id, msg::kReductionOperandId));
    ReductionOpKind kind;
    switch (pb::enum_member(m.kind, 2)) {
      case 1: kind = ReductionOpKind::Sum; break;
      case 2: kind = ReductionOpKind::Prod; break;
      default: return refusal(msg::kReductionKind);
    }
    TV_TRY(ReductionOp op, make_reduction(kind, std::move(item.element), std::move(item.condition),
                                          std::move(operand)));
    return Expression(std::move(op));
  }

  [[gnu::noinline]] Result<ConditionalExpr> condition_node(Table t, const pb::ExprNode& node) {
    switch (node.kind.index()) {
      case kKindless: return refusal(msg::kNoKind);
      // Comparison kinds start at BinaryOp kind 3, which is subtracted: kind 3 becomes
      // ComparisonOpKind 0 and kind 4 becomes 1.
      case kBinaryOp: {
        const auto& m = std::get<pb::BinaryOp>(node.kind);
        const std::int32_t kind = pb::enum_member(m.kind, 8);
        if (kind < 3) return refusal(msg::kComparisonKind);
        TV_TRY(Expression left, expression_at(t, m.left_id, msg::kLeftId));
        TV_TRY(Expression right, expression_at(t, m.right_id, msg::kRightId));
        return ConditionalExpr(make_comparison(static_cast<ComparisonOpKind>(kind - 3),
                                               std::move(left), std::move(right)));
      }
      case kCommutativeOp: {
        const auto& m = std::get<pb::CommutativeOp>(node.kind);
        const std::int32_t kind = pb::enum_member(m.kind, 7);
        // Logical kinds start at CommutativeOp kind 5: kind 5 becomes LogicalOpKind 0 and kind 6
        // becomes 1. Each term is itself read as a condition through at(), one level deeper.
        if (kind < 5) return refusal(msg::kLogicalKind);
        LogicalOp op;
        op.kind = static_cast<LogicalOpKind>(kind - 5);
        for (std::uint64_t id : m.term_ids) {
          TV_TRY(ConditionalExpr term,
                 at(t, id, msg::kTermId,
                    [this, t](const pb::ExprNode& n) { return condition_node(t, n); }));
          op.terms.push_back(std::move(term));
        }
        return ConditionalExpr(std::move(op));
      }
      // No other node kind can head a condition.
      default: return refusal(msg::kBinaryKind);
    }
  }

  [[gnu::noinline]] Result<PyElement> element(Table t, const pb::Element& m) {
    BelongTo set;
    const std::size_t mark = nodes_;
    // The element's set is either a range, whose start and end are decoded as expressions, or a
    // bound. A bound node must be a placeholder, element or subscript. A set of neither form is
    // refused.
    if (const auto* range = std::get_if<pb::Range>(&m.belong_to)) {
      TV_TRY(Expression start, expression_at(t, range->start_id, msg::kRangeStart));
      TV_TRY(Expression end, expression_at(t, range->end_id, msg::kRangeEnd));
      TV_CHECK(charge_checks(mark));
      TV_TRY(PyRange r, make_range(std::move(start), std::move(end)));
      set.v = std::move(r);
    } else if (const auto* bound = std::get_if<pb::Bound>(&m.belong_to)) {
      TV_TRY(set, at(t, bound->bound_id, msg::kRangeStart,
                     [this, t](const pb::ExprNode& n) -> Result<BelongTo> {
                       switch (n.kind.index()) {
                         case kPlaceholder: {
                           TV_TRY(PyPlaceholder p, placeholder(std::get<pb::Placeholder>(n.kind)));
                           return belong_to_from_placeholder(std::move(p));
                         }
                         case kElement: {
                           TV_TRY(PyElement e, element(t, std::get<pb::Element>(n.kind)));
                           return belong_to_from_element(std::move(e));
                         }
                         case kSubscript: {
                           TV_TRY(PySubscript s, subscript(t, std::get<pb::Subscript>(n.kind)));
                           return belong_to_from_subscript(std::move(s));
                         }
                         case kKindless: return refusal(msg::kNoKind);
                         default: return refusal(msg::kInvalid);
                       }
                     }));
    } else {
      return refusal(msg::kNoKind);
    }
    // The element's remaining fields are left unset.
    return make_element(m.name, std::move(set), std::nullopt, std::nullopt);
  }

  [[gnu::noinline]] Result<DecisionVar> decision_var(Table t, const pb::DecisionVar& m) {
    const std::size_t mark = nodes_;
    TV_TRY(std::vector<Expression> shape, expressions_at(t, m.shape_ids, msg::kShapeId));
    const std::int32_t type = pb::enum_member(m.type, 5);
    DecisionVar variable;
    // Type 1 is binary: its bounds are fixed to 0 and 1, and any bounds in the message are not
    // read. Other types need both bounds, which are decoded before a type below 2 is refused. Type
    // t maps to DecisionVarKind t - 1, so type 2 gives kind 1.
    if (type == 1) {
      variable = make_unchecked_var(DecisionVarKind::Binary, m.name, std::move(shape),
                                    bound_from_expression(Expression::integer(0)),
                                    bound_from_expression(Expression::integer(1)));
    } else {
      if (!m.lower_bound) return refusal(msg::kLowerBound);
      TV_TRY(DecisionVarBound lower, bound(t, *m.lower_bound));
      if (!m.upper_bound) return refusal(msg::kUpperBound);
      TV_TRY(DecisionVarBound upper, bound(t, *m.upper_bound));
      if (type < 2) return refusal(msg::kDecisionVarType);
      variable = make_unchecked_var(static_cast<DecisionVarKind>(type - 1), m.name,
                                    std::move(shape), std::move(lower), std::move(upper));
    }
    // The model never holds a variable with a decision variable in its shape
    // or bounds; a decoded one is held to the same.
    TV_CHECK(charge_checks(mark));
    TV_CHECK(check_decision_var(variable));
    return variable;
  }

  [[gnu::noinline]] Result<DecisionVarBound> bound(Table t, const pb::Bound& m) {
    // Type 1 is any expression. Type 2 is a placeholder node, refused with a modeling error when
    // its ndim is 0. Type 3 is a subscript node. Any other type is refused.
    switch (m.type) {
      case 1: {
        TV_TRY(Expression e, expression_at(t, m.bound_id, msg::kBoundId));
        return bound_from_expression(std::move(e));
      }
      case 2:
        return at(t, m.bound_id, msg::kBoundId,
                  [](const pb::ExprNode& n) -> Result<DecisionVarBound> {
                    if (n.kind.index() != kPlaceholder) return refusal(msg::kBoundNotPlaceholder);
                    TV_TRY(PyPlaceholder p, placeholder(std::get<pb::Placeholder>(n.kind)));
                    if (p.ndim == 0) return Error::modeling(msg::kScalarPlaceholderBound);
                    DecisionVarBound b;
                    b.v.emplace<1>(std::move(p));
                    return b;
                  });
      case 3:
        return at(t, m.bound_id, msg::kBoundId,
                  [this, t](const pb::ExprNode& n) -> Result<DecisionVarBound> {
                    if (n.kind.index() != kSubscript) return refusal(msg::kBoundNotSubscript);
                    TV_TRY(PySubscript s, subscript(t, std::get<pb::Subscript>(n.kind)));
                    return bound_from_subscript(std::move(s));
                  });
      default: return refusal(msg::kBoundType);
    }
  }

  [[gnu::noinline]] Result<PySubscript> subscript(Table t, const pb::Subscript& m) {
    // The subscripted base may be a placeholder, an element, a decision variable or another
    // subscript. The base is decoded in full before the subscript items are read.
    TV_TRY(SubscriptedVariable variable,
           at(t, m.variable_id, msg::kVariableId,
              [this, t](const pb::ExprNode& n) -> Result<SubscriptedVariable> {
                switch (n.kind.index()) {
                  case kPlaceholder: {
                    TV_TRY(PyPlaceholder p, placeholder(std::get<pb::Placeholder>(n.kind)));
                    return subscripted_variable_from_placeholder(std::move(p));
                  }
                  case kElement: {
                    TV_TRY(PyElement e, element(t, std::get<pb::Element>(n.kind)));
                    return subscripted_variable_from_element(std::move(e));
                  }
                  case kDecisionVar: {
                    TV_TRY(DecisionVar v, decision_var(t, std::get<pb::DecisionVar>(n.kind)));
                    return subscripted_variable_from_decision_var(std::move(v));
                  }
                  case kSubscript: {
                    TV_TRY(PySubscript s, subscript(t, std::get<pb::Subscript>(n.kind)));
                    return subscripted_variable_from_subscript(std::move(s));
                  }
                  case kKindless: return refusal(msg::kNoKind);
                  default: return refusal(msg::kInvalid);
                }
              }));
    const std::size_t mark = nodes_;
    TV_TRY(std::vector<Expression> items, expressions_at(t, m.subscript_ids, msg::kSubscriptId));
    // Checked here and again when a subscript of a subscript is merged.
    checked_ += nodes_ - mark;
    // Together with the line above, the items' nodes count twice; for example, four nodes decoded
    // here add eight to checked_.
    TV_CHECK(charge_checks(mark));
    // The result of check_subscripts replaces the items before they are passed to make_subscript.
    TV_TRY(items, check_subscripts(std::move(items)));
    return make_subscript(std::move(variable), std::move(items));
  }

  // The index must point at an element node. An optional condition id is read as a condition.
  [[gnu::noinline]] Result<IndexItem> index(Table t, const pb::Index& m) {
    TV_TRY(PyElement element_value,
           at(t, m.element_id, msg::kIndexId, [this, t](const pb::ExprNode& n) -> Result<PyElement> {
             if (n.kind.index() != kElement) return refusal(msg::kIndexNotElement);
             return element(t, std::get<pb::Element>(n.kind));
           }));
    IndexItem item{std::move(element_value), std::nullopt};
    if (m.condition_id) {
      TV_TRY(item.condition,
             at(t, *m.condition_id, msg::kConditionId,
                [this, t](const pb::ExprNode& n) { return condition_node(t, n); }));
    }
    return item;
  }

  Result<ForallList> forall_list(const std::optional<pb::ForallList>& m) {
    // An absent forall list is an empty one. A present list has its own node table, shared by all
    // of its indices.
    if (!m) return ForallList();
    const Table t = m->expr_nodes;
    const std::size_t mark = nodes_;
    std::vector<IndexItem> items;
    for (const pb::Index& i : m->indices) {
      TV_TRY(IndexItem item, index(t, i));
      items.push_back(std::move(item));
    }
    TV_CHECK(charge_checks(mark));
    return make_forall_list(std::move(items));
  }

  // nodes_ counts every node reached through at(), and checked_ sums the nodes charged for the
  // model's checks. Both only grow during one Reader's life.
  std::size_t nodes_ = 0;
  std::size_t max_nodes_ = 0;
  std::size_t checked_ = 0;
  std::size_t max_checked_ = 0;
  // Stepped once per node in at(), so a long decode can be interrupted.
  InterruptPoll poll_;
};

}  // namespace

// Each entry sizes a fresh Reader from the message's tables and runs the walk under guarded().
Result<Problem> decode_problem(const pb::Problem& message) {
  Reader reader(table_nodes(message));
  return reader.guarded([&] { return reader.problem(message); });
}

Result<Constraint> decode_constraint(const pb::Constraint& message) {
  Reader reader(table_nodes(message));
  return reader.guarded([&] { return reader.constraint(message); });
}

Result<CustomPenaltyTerm> decode_custom_penalty_term(const pb::CustomPenaltyTerm& message) {
  Reader reader(table_nodes(message));
  return reader.guarded([&] { return reader.penalty_term(message); });
}

Result<Expression> decode_expr_as_expression(const pb::Expr& message) {
  Reader reader(table_nodes(&message));
  return reader.guarded([&] { return reader.expr_as_expression(message); });
}

// Recognises the two refusals about the table's shape, too deep and too large, by their messages.
bool is_table_refusal(const Error& error) {
  return error.kind == ErrorKind::ProtobufDeserializationError &&
         (error.message == msg::kTooDeep || error.message == msg::kTooLarge);
}

// Called by model_from_protobuf after the expression reading of the same Expr has failed. A fresh
// Reader is used, so the counts from that failed attempt do not carry over.
Result<ConditionalExpr> decode_expr_as_condition(const pb::Expr& message) {
  Reader reader(table_nodes(&message));
  return reader.guarded([&] { return reader.expr_as_condition(message); });
}

}  // namespace tarvolin::protobuf
