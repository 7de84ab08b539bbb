/*
 * Carries out the top-down walk of Replacer. Each inner expression is first offered to the
 * expression callback through ask_about_inner, and it is rebuilt from its walked children only
 * when no differing answer comes back. Leaves go to replace_leaf, where any answer is taken. Typed
 * positions (a subscript's variable, an array length's array, a reduction's index, a forall item's
 * element) go to their own callbacks and are never walked below. Conditions follow the same
 * offer-then-rebuild order in walk_condition. Rebuilt nodes pass through the noinline builders,
 * and replace_problem applies the walk to every part of a problem and composes a new one.
 */
#include "analysis/replace.h"

#include <memory>

#include "model/builders.h"
#include "model/condition.h"
#include "model/subscript.h"
#include "util/depth.h"

// Expression values are large (most of a kilobyte), so the recursive steps keep
// answers and replaced children on the heap and leave the building of a node,
// with its by-value builder arguments, to functions outside the recursion
// (noinline keeps their frames off the recursive path). A level of the walk
// then costs about as much stack as one of the other walks.
#define TV_NOINLINE [[gnu::noinline]]

namespace tarvolin {
namespace {

// Makes the value right in heap memory: the prvalue `make()` returns
// initialises the new object directly, with no temporary on the stack.
template <class T, class Make>
std::unique_ptr<T> on_heap(Make&& make) {
  return std::unique_ptr<T>(new T(make()));
}

TV_NOINLINE Result<Expression> build_unary(UnaryOpKind kind, std::vector<Expression>& kids) {
  // kids holds exactly the one operand that replace_children appended. check_unary_operand may
  // refuse it, and TV_TRY then returns that failure in place of a node.
  TV_TRY(UnaryOp rebuilt, check_unary_operand(kind, std::move(kids[0])));
  return Expression(std::move(rebuilt));
}

// The checking builders, so a replaced power or modulo obeys the same rules as
// one written by hand.
TV_NOINLINE Result<Expression> build_binary(BinaryOpKind kind, std::vector<Expression>& kids) {
  // Every kind other than Pow goes to modulo. kids holds the left then the right side, in the
  // order replace_children appended them.
  if (kind == BinaryOpKind::Pow) return pow(std::move(kids[0]), std::move(kids[1]));
  return modulo(std::move(kids[0]), std::move(kids[1]));
}

TV_NOINLINE Result<Expression> build_commutative(CommutativeOpKind kind,
                                                 std::vector<Expression>& kids) {
  // The terms are moved in as replaced and in their original order, with no builder call, so this
  // step cannot fail.
  CommutativeOp rebuilt;
  rebuilt.kind = kind;
  rebuilt.terms = std::move(kids);
  return Expression(std::move(rebuilt));
}

TV_NOINLINE Result<Expression> build_reduction(ReductionOpKind kind, PyElement& index,
                                               std::optional<ConditionalExpr>& condition,
                                               std::vector<Expression>& kids) {
  // The index and condition are the already replaced ones; condition is empty when the original
  // reduction had none.
  TV_TRY(ReductionOp rebuilt, make_reduction(kind, std::move(index), std::move(condition),
                                             std::move(kids[0])));
  return Expression(std::move(rebuilt));
}

// The subscript base of the variable (which refuses a scalar), then the
// checked subscripts; the node must be scalar.
TV_NOINLINE Result<Expression> build_subscript(SubscriptBase& variable,
                                               std::vector<Expression>& kids) {
  // Alternatives 0, 1 and 2 follow the order of SubscriptBase. A refused base is returned before
  // any subscript is checked.
  Result<SubscriptedVariable> base =
      variable.index() == 0 ? subscripted_variable_from_placeholder(std::move(std::get<0>(variable)))
      : variable.index() == 1
          ? subscripted_variable_from_element(std::move(std::get<1>(variable)))
          : subscripted_variable_from_decision_var(std::move(std::get<2>(variable)));
  if (!base.ok()) return std::move(base).error();
  TV_TRY(std::vector<Expression> checked, check_subscripts(std::move(kids)));
  TV_TRY(PySubscript rebuilt, make_subscript(std::move(*base), std::move(checked)));
  // The final step can still fail, so the result is passed on as it is.
  return try_from_subscript(std::move(rebuilt));
}

TV_NOINLINE ConditionalExpr build_comparison(ComparisonOpKind kind, std::vector<Expression>& kids) {
  // The comparison is wrapped directly: unlike the other builders, nothing here can report a
  // failure.
  return ConditionalExpr(make_comparison(kind, std::move(kids[0]), std::move(kids[1])));
}

}  // namespace

// On success the adapted callback always gives a present answer, so an inner node is replaced
// unless the answer equals it. A failure passes through unchanged.
std::function<Result<std::optional<Expression>>(Expression&)> answer_every_expression(
    std::function<Result<Expression>(const Expression&)> answer) {
  return [answer = std::move(answer)](Expression& node) -> Result<std::optional<Expression>> {
    TV_TRY(Expression replaced, answer(node));
    return std::optional<Expression>(std::move(replaced));
  };
}

std::function<Result<std::optional<ConditionalExpr>>(ConditionalExpr&)> answer_every_condition(
    std::function<Result<ConditionalExpr>(const ConditionalExpr&)> answer) {
  return [answer = std::move(answer)](
             ConditionalExpr& node) -> Result<std::optional<ConditionalExpr>> {
    TV_TRY(ConditionalExpr replaced, answer(node));
    return std::optional<ConditionalExpr>(std::move(replaced));
  };
}

// Every kind not listed returns true, so it goes to ask_about_inner and then rebuild, which throws
// for a kind it has no case for.
bool replace_walks_below(const Expression& node) {
  switch (node.kind()) {
    case ExprKind::NumberLit:
    case ExprKind::Placeholder:
    case ExprKind::Element:
    case ExprKind::DecisionVar:
      return false;
    default:
      return true;
  }
}

Result<PyPlaceholder> Replacer::replace_placeholder(const PyPlaceholder& p) {
  return callbacks_.placeholder(p);
}

Result<PyElement> Replacer::replace_element(const PyElement& e) { return callbacks_.element(e); }

// The leaf test comes first because a leaf's answer is always taken. A non-null result from
// ask_about_inner is either the replacement or a fatal error. The guard lives through the whole
// step, including every nested walk below this node.
Result<Expression> Replacer::walk(Expression& node) {
  DepthGuard guard;
  if (!replace_walks_below(node)) return replace_leaf(node);
  if (auto replaced = ask_about_inner(node)) return std::move(*replaced);
  return rebuild(node);
}

TV_NOINLINE std::unique_ptr<Result<Expression>> Replacer::ask_about_inner(Expression& node) {
  auto answer =
      on_heap<Result<std::optional<Expression>>>([&] { return callbacks_.expression(node); });
  if (!answer->ok()) {
    // A failure that is not fatal means "not replaced", so null sends walk on to rebuild the node
    // from its children.
    if (!fatal(answer->error())) return nullptr;
    return std::make_unique<Result<Expression>>(std::move(*answer).error());
  }
  // answer points to a Result holding an optional, hence the three dereferences. A replacer that
  // returns a node equal to the one it was given does not stop the walk: the children are still
  // replaced.
  if (!**answer || ***answer == node) return nullptr;
  return std::make_unique<Result<Expression>>(std::move(***answer));
}

TV_NOINLINE Result<Expression> Replacer::replace_leaf(Expression& node) {
  // On a leaf every failure is returned, fatal or not. An empty answer keeps the leaf itself,
  // moved out unchanged.
  TV_TRY(std::optional<Expression> answer, callbacks_.expression(node));
  return answer ? std::move(*answer) : std::move(node);
}

Status Replacer::replace_children(std::initializer_list<Expression*> children,
                                  std::vector<Expression>& out) {
  // Capacity is added on top of what out already holds, because commutative terms and subscripts
  // call this once per item on the same vector.
  out.reserve(out.size() + children.size());
  for (Expression* child : children) {
    auto replaced = on_heap<Result<Expression>>([&] { return walk(*child); });
    // The first failure ends the loop. Children appended before it stay in out, but every caller
    // returns the error and drops the vector.
    if (!replaced->ok()) return std::move(*replaced).error();
    out.push_back(std::move(**replaced));
  }
  return {};
}

Result<Expression> Replacer::rebuild(Expression& node) {
  std::vector<Expression> kids;
  switch (node.kind()) {
    case ExprKind::Subscript:
      // These three kinds hold typed positions and need their own callbacks, so they do not share
      // the generic children path.
      return replace_subscript(node.as<PySubscript>());
    case ExprKind::ArrayLength:
      return replace_array_length(node.as<PyArrayLength>());
    case ExprKind::UnaryOp: {
      auto& op = node.as<UnaryOp>();
      TV_CHECK(replace_children({op.operand.get()}, kids));
      return build_unary(op.kind, kids);
    }
    case ExprKind::BinaryOp: {
      auto& op = node.as<BinaryOp>();
      TV_CHECK(replace_children({op.left.get(), op.right.get()}, kids));
      return build_binary(op.kind, kids);
    }
    case ExprKind::CommutativeOp: {
      auto& op = node.as<CommutativeOp>();
      // Reserved once up front, because each term is passed to replace_children in its own call.
      kids.reserve(op.terms.size());
      for (Expression& term : op.terms) TV_CHECK(replace_children({&term}, kids));
      return build_commutative(op.kind, kids);
    }
    case ExprKind::ReductionOp:
      return replace_reduction_op(node.as<ReductionOp>());
    default:
      // Leaves are answered by the replacer alone.
      throw InternalFault("replace: a leaf reached the rebuild step");
  }
}

TV_NOINLINE Result<SubscriptBase> Replacer::replace_subscript_base(const PySubscript& s) {
  // The variable stays a variable of its own class: a typed position.
  const auto& variable = s.variable.v;
  // Alternative 3 never reaches this switch, since replace_subscript refuses it first. So the
  // default branch only sees a decision variable.
  switch (variable.index()) {
    case 0: {
      TV_TRY(PyPlaceholder p, callbacks_.placeholder(std::get<0>(variable)));
      return SubscriptBase{std::move(p)};
    }
    case 1: {
      TV_TRY(PyElement e, callbacks_.element(*std::get<1>(variable)));
      return SubscriptBase{std::move(e)};
    }
    default: {
      TV_TRY(DecisionVar v, callbacks_.decision_var(std::get<2>(variable)));
      return SubscriptBase{std::move(v)};
    }
  }
}

TV_NOINLINE Result<Expression> Replacer::replace_subscript(PySubscript& s) {
  // A subscripted variable used as the variable is refused before any callback runs.
  if (s.variable.v.index() == 3) {
    return Error::modeling("Subscripted variable with subscript is not supported");
  }
  // The variable is replaced before the subscripts, so the replacer sees it first, and a failed
  // base stops the walk before any subscript is visited.
  auto base = on_heap<Result<SubscriptBase>>([&] { return replace_subscript_base(s); });
  if (!base->ok()) return std::move(*base).error();
  std::vector<Expression> kids;
  kids.reserve(s.subscripts.items.size());
  for (Expression& item : s.subscripts.items) TV_CHECK(replace_children({&item}, kids));
  return build_subscript(**base, kids);
}

TV_NOINLINE Result<Expression> Replacer::replace_array_length(PyArrayLength& a) {
  const auto& array = a.array.v;
  // Each of the three branches overwrites this initial error before it is read.
  Result<Array> replaced = Error::runtime("no array");
  switch (array.index()) {
    case 0: {
      TV_TRY(PyPlaceholder p, callbacks_.placeholder(std::get<0>(array)));
      replaced = array_from_placeholder(std::move(p));
      break;
    }
    case 1: {
      TV_TRY(PyElement e, callbacks_.element(std::get<1>(array)));
      replaced = array_from_element(std::move(e));
      break;
    }
    default: {
      TV_TRY(PySubscript s, callbacks_.subscript(std::get<2>(array)));
      replaced = array_from_subscript(std::move(s));
      break;
    }
  }
  // A converter that refuses the replaced object, for example one of the wrong shape, ends the
  // step here.
  if (!replaced.ok()) return std::move(replaced).error();
  // An unchanged array keeps the node whole, description and LaTeX included.
  if (*replaced == a.array) return Expression(std::move(a));
  // The axis is carried over, but description and LaTeX are passed as empty, so a changed array
  // yields a node without them.
  TV_TRY(PyArrayLength rebuilt,
         make_array_length(std::move(*replaced), a.axis, std::nullopt, std::nullopt));
  return Expression(std::move(rebuilt));
}

TV_NOINLINE Result<Expression> Replacer::replace_reduction_op(ReductionOp& op) {
  // The order is index, then condition, then operand. A failure at any step returns before the
  // later ones are offered.
  auto index = on_heap<Result<PyElement>>([&] { return callbacks_.element(op.index); });
  if (!index->ok()) return std::move(*index).error();
  std::optional<ConditionalExpr> condition;
  // Only a present condition is walked; an absent one stays empty and reaches make_reduction as
  // such.
  if (op.condition) {
    TV_TRY(condition, walk_condition(*op.condition));
  }
  std::vector<Expression> kids;
  TV_CHECK(replace_children({op.operand.get()}, kids));
  return build_reduction(op.kind, **index, condition, kids);
}

Result<ConditionalExpr> Replacer::walk_condition(ConditionalExpr& node) {
  DepthGuard guard;
  {
    Result<std::optional<ConditionalExpr>> answer = callbacks_.condition(node);
    if (!answer.ok()) {
      if (fatal(answer.error())) return std::move(answer).error();
    } else if (*answer && !(**answer == node)) {
      return std::move(**answer);
    }
  }
  // Both sides of a comparison are expression positions, so they go through the full expression
  // walk.
  if (auto* cmp = std::get_if<ComparisonOp>(&node.v)) {
    std::vector<Expression> kids;
    TV_CHECK(replace_children({cmp->left.get(), cmp->right.get()}, kids));
    return build_comparison(cmp->kind, kids);
  }
  // Any condition that is not a comparison is read as a logical operation; std::get throws if v
  // holds another alternative.
  auto& logical = std::get<LogicalOp>(node.v);
  LogicalOp rebuilt;
  rebuilt.kind = logical.kind;
  rebuilt.terms.reserve(logical.terms.size());
  // Each term is offered and walked in turn, and the first failure ends the rebuild.
  for (ConditionalExpr& term : logical.terms) {
    TV_TRY(ConditionalExpr replaced, walk_condition(term));
    rebuilt.terms.push_back(std::move(replaced));
  }
  return ConditionalExpr(std::move(rebuilt));
}

Result<IndexItem> Replacer::replace_index_item(IndexItem item) {
  IndexItem replaced;
  // The element is a typed position: the callback's answer is taken whatever it is, and its
  // failure is returned.
  TV_TRY(replaced.element, callbacks_.element(item.element));
  if (item.condition) {
    TV_TRY(replaced.condition, walk_condition(*item.condition));
  }
  return replaced;
}

Result<ForallList> Replacer::replace_forall(const ForallList& forall) {
  std::vector<IndexItem> items;
  items.reserve(forall.size());
  for (const IndexItem& item : forall.items()) {
    TV_TRY(IndexItem replaced, replace_index_item(item));
    items.push_back(std::move(replaced));
  }
  // The items are checked again as a list, so a replacement that breaks a forall rule fails here.
  return make_forall_list(std::move(items));
}

Result<Constraint> Replacer::replace_constraint(Constraint c) {
  // Left side, then right side, then forall items. The name and sense are copied unchanged.
  TV_TRY(Expression left, walk(c.left));
  TV_TRY(Expression right, walk(c.right));
  TV_TRY(ForallList forall, replace_forall(c.forall));
  return make_constraint(c.name, c.sense, std::move(left), std::move(right), std::move(forall));
}

Result<CustomPenaltyTerm> Replacer::replace_penalty_term(CustomPenaltyTerm t) {
  TV_TRY(Expression expression, walk(t.expression));
  TV_TRY(ForallList forall, replace_forall(t.forall));
  return make_custom_penalty_term(t.name, std::move(expression), std::move(forall));
}

Result<Problem> Replacer::replace_problem(Problem problem) {
  // The new problem starts from the name and sense only. Every part is then added through the
  // checking calls below.
  Problem result = make_problem(problem.name, problem.sense);
  TV_TRY(Expression objective, walk(problem.objective));
  // Set as it is, not added onto the zero of a new problem, so the objective
  // keeps the shape the replacer gave it.
  TV_CHECK(check_objective_names(result, objective));
  result.objective = std::move(objective);
  for (auto& [name, c] : problem.constraints) {
    // c is moved out of the by-value copy, so the caller's problem is not touched.
    TV_TRY(Constraint replaced, replace_constraint(std::move(c)));
    // Each constraint goes through the same name checks as any other addition; a clash ends the
    // whole replacement.
    TV_CHECK(add_constraint(result, std::move(replaced)));
  }
  for (auto& [name, t] : problem.custom_penalty_terms) {
    TV_TRY(CustomPenaltyTerm replaced, replace_penalty_term(std::move(t)));
    TV_CHECK(add_custom_penalty_term(result, std::move(replaced)));
  }
  return result;
}

}  // namespace tarvolin
