/*
 * Converts model expressions, conditions, constraints, penalty terms and problems into the plain
 * schema records. Each expression is walked recursively, and every node goes through a
 * NodeTableBuilder. The builder keys each node by its encoded bytes, so identical subtrees share
 * one id. Because children are interned before their parent, a node only refers to ids already in
 * the table. The message-level functions start a fresh table per Expr or ForallList and draw
 * message ids from the IdSource in a fixed order. Depth guards and a per-thread interrupt poll
 * bound the recursion and let a long write be cancelled.
 */
#include "protobuf/model_writer.h"

#include <bit>

#include "model/builders.h"
#include "protobuf/model_reader.h"
#include "util/depth.h"
#include "util/interrupt.h"

namespace tarvolin::protobuf {

// The encoded node is the key, and try_emplace proposes the current node count as its id. Only a
// new key appends the node, so an id is always the node's position in nodes_. For example, the
// first node gets 0, a later identical node returns 0 and is dropped, and the next distinct node
// gets 1.
std::uint64_t NodeTableBuilder::intern(pb::ExprNode node) {
  std::string key = pb::encode_node(node);
  auto [it, inserted] = ids_.try_emplace(std::move(key), nodes_.size());
  if (inserted) nodes_.push_back(std::move(node));
  return it->second;
}

namespace {

// Schema numbers of the model's kinds. The logarithms come in the reverse
// order of the model's: Log2 4, Log10 5, Ln 6.
std::int32_t unary_kind_number(UnaryOpKind kind) {
  switch (kind) {
    case UnaryOpKind::Abs: return 1;
    case UnaryOpKind::Ceil: return 2;
    case UnaryOpKind::Floor: return 3;
    case UnaryOpKind::Log2: return 4;
    case UnaryOpKind::Log10: return 5;
    case UnaryOpKind::Ln: return 6;
  }
  // Reached only for a value outside the listed enumerators; 0 is the schema's unset number.
  return 0;
}
template <class Kind>
std::int32_t kind_number(Kind kind, std::int32_t first) {
  // Shifts the enumerator's underlying value by the schema offset, so an enumerator with value 2
  // and first 1 is written as 3.
  return static_cast<std::int32_t>(kind) + first;
}

// Reports a model shape the writer refuses, as a ProtobufSerializationError.
Error unwritable(const char* what) {
  return Error(ErrorKind::ProtobufSerializationError,
               std::string("failed to encode ") + what +
                   " because the schema has no form for it that reads back.");
}

// The variable at the bottom of a chain of subscripts.
const SubscriptedVariable& innermost_variable(const PySubscript& s) {
  // Variant index 3 is a subscript whose variable is itself a subscript, so the loop follows the
  // chain until the base is a placeholder, element or decision variable.
  const SubscriptedVariable* v = &s.variable;
  while (v->v.index() == 3) v = &std::get<3>(v->v)->variable;
  return *v;
}

// Ctrl-C is checked every few thousand nodes of one writer call.
thread_local InterruptPoll writer_poll;

// Declared ahead because elements, subscripts and decision variables recurse into one another.
Result<std::uint64_t> serialize_element(NodeTableBuilder& table, const PyElement& e);
Result<std::uint64_t> serialize_subscript(NodeTableBuilder& table, const PySubscript& s);

// A placeholder has no children and cannot fail, so it returns a plain id and takes no depth guard
// or interrupt step.
std::uint64_t serialize_placeholder(NodeTableBuilder& table, const PyPlaceholder& p) {
  pb::ExprNode node;
  node.kind.emplace<pb::Placeholder>(pb::Placeholder{p.name, p.ndim});
  return table.intern(std::move(node));
}

// Shape expressions are interned before the variable node, so their ids come earlier in the table.
Result<std::uint64_t> serialize_decision_var(NodeTableBuilder& table, const DecisionVar& v) {
  pb::DecisionVar message;
  message.type = kind_number(v.kind, 1);
  message.name = v.name;
  for (const Expression& size : v.shape) {
    TV_TRY(std::uint64_t id, serialize_expression(table, size));
    message.shape_ids.push_back(id);
  }
  // Binary variables write neither bound, leaving both optionals empty.
  if (v.kind != DecisionVarKind::Binary) {
    for (const DecisionVarBound* bound : {&v.lower_bound, &v.upper_bound}) {
      pb::Bound b;
      // Bound variant 0 (expression) is written as type 1, variant 1 (placeholder) as type 2, and
      // any other (subscript) as type 3.
      switch (bound->v.index()) {
        case 0: {
          TV_TRY(b.bound_id, serialize_expression(table, *std::get<0>(bound->v)));
          b.type = 1;
          break;
        }
        case 1:
          b.bound_id = serialize_placeholder(table, std::get<1>(bound->v));
          b.type = 2;
          break;
        default: {
          TV_TRY(b.bound_id, serialize_subscript(table, *std::get<2>(bound->v)));
          b.type = 3;
          break;
        }
      }
      (bound == &v.lower_bound ? message.lower_bound : message.upper_bound) = b;
    }
  }
  pb::ExprNode node;
  node.kind.emplace<pb::DecisionVar>(std::move(message));
  return table.intern(std::move(node));
}

Result<std::uint64_t> serialize_element(NodeTableBuilder& table, const PyElement& e) {
  // Direct recursion between elements and subscripts does not pass through serialize_expression,
  // so each level takes its own depth unit here.
  DepthGuard guard;
  pb::Element message;
  message.name = e.name;
  message.ndim = e.ndim;
  const auto& set = e.belong_to.v;
  // Model variant 0 is a range written as pb::Range; a placeholder set is Bound type 1 and an
  // element set is Bound type 2.
  switch (set.index()) {
    case 0: {
      TV_TRY(std::uint64_t start, serialize_expression(table, *std::get<0>(set).start));
      TV_TRY(std::uint64_t end, serialize_expression(table, *std::get<0>(set).end));
      message.belong_to = pb::Range{start, end};
      break;
    }
    case 1:
      message.belong_to = pb::Bound{1, serialize_placeholder(table, std::get<1>(set))};
      break;
    case 2: {
      TV_TRY(std::uint64_t id, serialize_element(table, *std::get<2>(set)));
      message.belong_to = pb::Bound{2, id};
      break;
    }
    default: {
      const PySubscript& s = std::get<3>(set);
      // The bound type names only subscripts of placeholders and elements.
      const std::size_t base = innermost_variable(s).v.index();
      if (base == 2) return unwritable("an element over a subscripted decision variable");
      TV_TRY(std::uint64_t id, serialize_subscript(table, s));
      // Only 0 (placeholder) or 1 (element) can reach this line: decision variables were refused
      // above, and innermost_variable never stops on a subscript. So a subscripted placeholder is
      // type 3 and a subscripted element is type 4.
      message.belong_to = pb::Bound{base == 0 ? 3 : 4, id};
      break;
    }
  }
  pb::ExprNode node;
  node.kind.emplace<pb::Element>(std::move(message));
  return table.intern(std::move(node));
}

Result<std::uint64_t> serialize_subscript(NodeTableBuilder& table, const PySubscript& s) {
  DepthGuard guard;
  pb::Subscript message;
  message.ndim = s.ndim;
  const auto& variable = s.variable.v;
  // Placeholder is type 1, element type 2, decision variable type 3, and a nested subscript type
  // 0.
  switch (variable.index()) {
    case 0:
      message.variable_id = serialize_placeholder(table, std::get<0>(variable));
      message.type = 1;
      break;
    case 1: {
      TV_TRY(message.variable_id, serialize_element(table, *std::get<1>(variable)));
      message.type = 2;
      break;
    }
    case 2: {
      TV_TRY(message.variable_id, serialize_decision_var(table, std::get<2>(variable)));
      message.type = 3;
      break;
    }
    default: {
      TV_TRY(message.variable_id, serialize_subscript(table, *std::get<3>(variable)));
      message.type = 0;
      break;
    }
  }
  // Subscript expressions are interned after the variable, in their given order.
  for (const Expression& item : s.subscripts.items) {
    TV_TRY(std::uint64_t id, serialize_expression(table, item));
    message.subscript_ids.push_back(id);
  }
  pb::ExprNode node;
  node.kind.emplace<pb::Subscript>(std::move(message));
  return table.intern(std::move(node));
}

// No depth guard here: the element case goes through serialize_element and the subscript case
// through serialize_subscript, and each of those takes its own.
Result<std::uint64_t> serialize_array_length(NodeTableBuilder& table, const PyArrayLength& a) {
  pb::ArrayLength message;
  message.axis = a.axis;
  const auto& array = a.array.v;
  switch (array.index()) {
    case 0:
      message.array_id = serialize_placeholder(table, std::get<0>(array));
      message.type = 1;
      break;
    case 1: {
      TV_TRY(message.array_id, serialize_element(table, std::get<1>(array)));
      message.type = 2;
      break;
    }
    default: {
      const PySubscript& s = std::get<2>(array);
      // The reader refuses the length of a subscripted decision variable.
      if (innermost_variable(s).v.index() == 2) {
        return unwritable("an array length over a subscripted decision variable");
      }
      TV_TRY(message.array_id, serialize_subscript(table, s));
      // The type follows the direct variable, not the base: 3 for a placeholder, 4 for an element,
      // and 0 when the variable is itself a subscript. A direct decision variable cannot get here
      // because the check above has already refused it.
      const std::size_t direct = s.variable.v.index();
      message.type = direct == 0 ? 3 : direct == 1 ? 4 : 0;
      break;
    }
  }
  pb::ExprNode node;
  node.kind.emplace<pb::ArrayLength>(message);
  return table.intern(std::move(node));
}

// Terms are interned in order before the operation node. An empty term list yields an operation
// with no term ids.
Result<std::uint64_t> serialize_terms(NodeTableBuilder& table, std::int32_t kind,
                                      const std::vector<Expression>& terms) {
  pb::CommutativeOp message;
  message.kind = kind;
  message.term_ids.reserve(terms.size());
  for (const Expression& term : terms) {
    TV_TRY(std::uint64_t id, serialize_expression(table, term));
    message.term_ids.push_back(id);
  }
  pb::ExprNode node;
  node.kind.emplace<pb::CommutativeOp>(std::move(message));
  return table.intern(std::move(node));
}

Result<std::uint64_t> serialize_commutative_op(NodeTableBuilder& table, const CommutativeOp& op) {
  // Sums and products are flattened only when at least one term carries custom LaTeX; every other
  // operation keeps its terms exactly as given.
  const std::int32_t kind = kind_number(op.kind, 1);
  const bool flattens = op.kind == CommutativeOpKind::Add || op.kind == CommutativeOpKind::Mul;
  bool latex_term = false;
  // The || short-circuits, so custom_latex is not called again after the first hit.
  for (const Expression& term : op.terms) latex_term = latex_term || custom_latex(term).has_value();
  if (!flattens || !latex_term) return serialize_terms(table, kind, op.terms);
  const CommutativeOp flat =
      op.kind == CommutativeOpKind::Add ? flatten_add_terms(op) : flatten_mul_terms(op);
  // When flattening leaves a single term, that term's own node id is returned in place of a
  // one-term operation.
  if (flat.terms.size() == 1) return serialize_expression(table, flat.terms.front());
  return serialize_terms(table, kind, flat.terms);
}

// Interning order is the index element, then the optional condition, then the operand, so the
// reduction node comes last.
Result<std::uint64_t> serialize_reduction(NodeTableBuilder& table, const ReductionOp& op) {
  pb::Index index;
  TV_TRY(index.element_id, serialize_element(table, op.index));
  if (op.condition) {
    TV_TRY(std::uint64_t condition, serialize_conditional_expr(table, *op.condition));
    index.condition_id = condition;
  }
  TV_TRY(std::uint64_t operand, serialize_expression(table, *op.operand));
  pb::ExprNode node;
  node.kind.emplace<pb::ReductionOp>(pb::ReductionOp{kind_number(op.kind, 1), index, operand});
  return table.intern(std::move(node));
}

Result<std::uint64_t> serialize_number(NodeTableBuilder& table, const NumericValue& value) {
  pb::NumberLit message;
  // Integers are type 2, with negative values stored as their two's-complement bit pattern. Floats
  // are type 1, with the float's bit pattern copied unchanged.
  if (value.is_integer()) {
    message.type = 2;
    message.value = static_cast<std::uint64_t>(value.as_integer());
  } else {
    message.type = 1;
    message.value = std::bit_cast<std::uint64_t>(value.as_float());
  }
  pb::ExprNode node;
  node.kind.emplace<pb::NumberLit>(message);
  return table.intern(std::move(node));
}

// Polls the thread's interrupt state; a pending interrupt becomes an error that TV_CHECK returns
// from the calling writer.
Status step() { return writer_poll.step(); }

}  // namespace

Result<std::uint64_t> serialize_expression(NodeTableBuilder& table, const Expression& e) {
  // As many depth units per node as the reader spends per reference, so what
  // is written reads back.
  DepthGuard guard(kReadUnitsPerLevel);
  // One step per expression node, so the interrupt is noticed during deep or wide trees.
  TV_CHECK(step());
  switch (e.kind()) {
    case ExprKind::NumberLit: return serialize_number(table, e.as<PyNumberLit>().value);
    case ExprKind::Placeholder: return serialize_placeholder(table, e.as<PyPlaceholder>());
    case ExprKind::Element: return serialize_element(table, e.as<PyElement>());
    case ExprKind::DecisionVar: return serialize_decision_var(table, e.as<DecisionVar>());
    case ExprKind::Subscript: return serialize_subscript(table, e.as<PySubscript>());
    case ExprKind::ArrayLength: return serialize_array_length(table, e.as<PyArrayLength>());
    case ExprKind::UnaryOp: {
      const UnaryOp& op = e.as<UnaryOp>();
      TV_TRY(std::uint64_t operand, serialize_expression(table, *op.operand));
      pb::ExprNode node;
      node.kind.emplace<pb::UnaryOp>(pb::UnaryOp{unary_kind_number(op.kind), operand});
      return table.intern(std::move(node));
    }
    case ExprKind::BinaryOp: {
      const BinaryOp& op = e.as<BinaryOp>();
      TV_TRY(std::uint64_t left, serialize_expression(table, *op.left));
      TV_TRY(std::uint64_t right, serialize_expression(table, *op.right));
      pb::ExprNode node;
      node.kind.emplace<pb::BinaryOp>(pb::BinaryOp{kind_number(op.kind, 1), left, right});
      return table.intern(std::move(node));
    }
    case ExprKind::CommutativeOp: return serialize_commutative_op(table, e.as<CommutativeOp>());
    case ExprKind::ReductionOp: return serialize_reduction(table, e.as<ReductionOp>());
  }
  // Reached only when the expression kind matches none of the cases above.
  throw InternalFault("unknown expression kind");
}

Result<std::uint64_t> serialize_conditional_expr(NodeTableBuilder& table,
                                                 const ConditionalExpr& c) {
  // Conditions take the same depth units per level as expressions, so a condition that is written
  // can also be read back.
  DepthGuard guard(kReadUnitsPerLevel);
  TV_CHECK(step());
  pb::ExprNode node;
  if (const auto* cmp = std::get_if<ComparisonOp>(&c.v)) {
    TV_TRY(std::uint64_t left, serialize_expression(table, *cmp->left));
    TV_TRY(std::uint64_t right, serialize_expression(table, *cmp->right));
    // A comparison is stored as a BinaryOp node with its kind shifted by 3; a comparison
    // enumerator with value 0 becomes binary kind 3.
    node.kind.emplace<pb::BinaryOp>(pb::BinaryOp{kind_number(cmp->kind, 3), left, right});
  } else {
    const LogicalOp& op = std::get<LogicalOp>(c.v);
    pb::CommutativeOp message;
    // A logical operation is stored as a CommutativeOp with its kind shifted by 5, and its
    // subconditions are interned recursively first.
    message.kind = kind_number(op.kind, 5);
    for (const ConditionalExpr& term : op.terms) {
      TV_TRY(std::uint64_t id, serialize_conditional_expr(table, term));
      message.term_ids.push_back(id);
    }
    node.kind.emplace<pb::CommutativeOp>(std::move(message));
  }
  return table.intern(std::move(node));
}

// ---------------------------------------------------------------- flattening

CommutativeOp flatten_add_terms(const CommutativeOp& sum) {
  // Nested sums are flattened recursively and their terms spliced in through push_add_term. For
  // example, a + (b + c) yields the terms a, b, c before remove_zero_literal_terms runs over the
  // whole list.
  std::vector<Expression> terms;
  for (const Expression& term : sum.terms) {
    const auto* inner = term.get_if<CommutativeOp>();
    if (inner && inner->kind == CommutativeOpKind::Add) {
      for (Expression& t : flatten_add_terms(*inner).terms) push_add_term(terms, std::move(t));
    } else {
      push_add_term(terms, term);
    }
  }
  remove_zero_literal_terms(terms);
  CommutativeOp result;
  result.kind = CommutativeOpKind::Add;
  result.terms = std::move(terms);
  return result;
}

namespace {

// Returns the BinaryOp only when it is a power, else nullptr.
const BinaryOp* as_power(const Expression& e) {
  const auto* op = e.get_if<BinaryOp>();
  return op && op->kind == BinaryOpKind::Pow ? op : nullptr;
}

}  // namespace

CommutativeOp flatten_mul_terms(const CommutativeOp& product) {
  std::vector<Expression> terms;
  const std::vector<Expression>& given = product.terms;
  for (std::size_t i = 0; i < given.size(); ++i) {
    const Expression& term = given[i];
    // Only a power and the power right after it are merged, and only when their bases compare
    // equal: x^a * x^b becomes x^(a+b). Both are consumed, so x^a, x^b, x^c gives x^(a+b), x^c.
    if (const BinaryOp* power = as_power(term)) {
      const BinaryOp* next = i + 1 < given.size() ? as_power(given[i + 1]) : nullptr;
      if (next && *power->left == *next->left) {
        terms.emplace_back(make_binary_op(BinaryOpKind::Pow, *power->left,
                                          add(*power->right, *next->right)));
        ++i;
      } else {
        terms.push_back(term);
      }
      continue;
    }
    const auto* inner = term.get_if<CommutativeOp>();
    // A nested product is flattened recursively. If its first term is a number literal, that
    // literal is moved out and folded into the front of the result.
    if (inner && inner->kind == CommutativeOpKind::Mul) {
      std::vector<Expression> flat = flatten_mul_terms(*inner).terms;
      if (!flat.empty() && flat.front().is<PyNumberLit>()) {
        const NumericValue c = flat.front().as<PyNumberLit>().value;
        // The last term moves into the literal's slot, so the remaining order changes: for terms 2
        // and (3 * x * y), the inner list [3, x, y] becomes [y, x], and the outer literal 2
        // becomes 6, giving [6, y, x].
        if (flat.size() > 1) flat.front() = std::move(flat.back());
        flat.pop_back();
        // Only a literal already at the front is multiplied; otherwise the constant is inserted at
        // position 0, even if a literal sits later in the list.
        if (!terms.empty() && terms.front().is<PyNumberLit>()) {
          NumericValue& first = terms.front().as<PyNumberLit>().value;
          first = numeric_mul(first, c);
        } else {
          terms.insert(terms.begin(), Expression(PyNumberLit{c}));
        }
      }
      for (Expression& t : flat) terms.push_back(std::move(t));
      continue;
    }
    terms.push_back(term);
  }
  CommutativeOp result;
  result.kind = CommutativeOpKind::Mul;
  result.terms = std::move(terms);
  return result;
}

// ---------------------------------------------------------------- messages

Result<pb::Expr> serialize_expr_message(const Expression& expression, IdSource ids) {
  // Each Expr gets its own table, so node ids are positions in this message's expr_nodes. The
  // message id is drawn before any node is written.
  pb::Expr message;
  TV_TRY(message.id, ids());
  NodeTableBuilder table;
  TV_TRY(message.root_id, serialize_expression(table, expression));
  message.expr_nodes = std::move(table).into_nodes();
  return message;
}

Result<pb::Expr> serialize_conditional_expr_message(const ConditionalExpr& condition,
                                                    IdSource ids) {
  // Like the expression message, but the root is a condition.
  pb::Expr message;
  TV_TRY(message.id, ids());
  NodeTableBuilder table;
  TV_TRY(message.root_id, serialize_conditional_expr(table, condition));
  message.expr_nodes = std::move(table).into_nodes();
  return message;
}

Result<pb::ForallList> serialize_forall_list(const ForallList& forall) {
  pb::ForallList message;
  // One table is shared by all indices, so every element and condition id points into the single
  // expr_nodes list. A ForallList draws no id.
  NodeTableBuilder table;
  for (const IndexItem& item : forall.items()) {
    pb::Index index;
    TV_TRY(index.element_id, serialize_element(table, item.element));
    if (item.condition) {
      TV_TRY(std::uint64_t condition, serialize_conditional_expr(table, *item.condition));
      index.condition_id = condition;
    }
    message.indices.push_back(index);
  }
  message.expr_nodes = std::move(table).into_nodes();
  return message;
}

Result<pb::Constraint> serialize_constraint(const Constraint& constraint, IdSource ids) {
  pb::Constraint message;
  // Ids are drawn in order: the constraint first, then the left and the right expression.
  TV_TRY(message.id, ids());
  message.name = constraint.name;
  message.sense = kind_number(constraint.sense, 1);
  TV_TRY(message.left, serialize_expr_message(constraint.left, ids));
  TV_TRY(message.right, serialize_expr_message(constraint.right, ids));
  TV_TRY(message.forall_list, serialize_forall_list(constraint.forall));
  return message;
}

Result<pb::CustomPenaltyTerm> serialize_custom_penalty_term(const CustomPenaltyTerm& term,
                                                            IdSource ids) {
  // Ids are drawn for the term first, then for its expression.
  pb::CustomPenaltyTerm message;
  TV_TRY(message.id, ids());
  message.name = term.name;
  TV_TRY(message.term, serialize_expr_message(term.expression, ids));
  TV_TRY(message.forall_list, serialize_forall_list(term.forall));
  return message;
}

Result<pb::Problem> serialize_problem(const Problem& problem, IdSource ids) {
  pb::Problem message;
  // Ids are drawn in order: the problem, the objective, then each constraint and each penalty term
  // in the iteration order of their model containers.
  TV_TRY(message.id, ids());
  message.name = problem.name;
  message.sense = kind_number(problem.sense, 1);
  TV_TRY(message.objective_function, serialize_expr_message(problem.objective, ids));
  for (const auto& [name, constraint] : problem.constraints) {
    TV_TRY(pb::Constraint c, serialize_constraint(constraint, ids));
    message.constraints.emplace(name, std::move(c));
  }
  for (const auto& [name, term] : problem.custom_penalty_terms) {
    TV_TRY(pb::CustomPenaltyTerm t, serialize_custom_penalty_term(term, ids));
    message.custom_penalty_terms.emplace(name, std::move(t));
  }
  return message;
}

}  // namespace tarvolin::protobuf
