// The Problem class: constructor, field getters, the sense setter, `+=`,
// used_placeholders and the LaTeX table.
#include <string>
#include <utility>
#include <vector>

#include "analysis/visitors.h"
#include "model/expression_py.h"
#include "model/problem.h"
#include "python/classes.h"
#include "python/method_docs.h"

namespace tarvolin::py {
namespace {

using ProblemClass = Class<cls::Problem>;

Result<ProblemSense> extract_sense(PyObject* object) {
  return argument("sense", Class<cls::ProblemSense>::extract_clone(object));
}

// Builds a Problem whose objective is the integer 0, with no constraints or penalty terms.
PyObject* problem_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    // The published signature is "(name, *, sense)"; sense may be left out.
    static const ArgSpec spec("Problem", "__new__", "(name, *, sense=None)");
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(std::string name, argument("name", extract_text(a[0])));
    // Minimize is the default when sense is left out.
    ProblemSense sense = ProblemSense::Minimize;
    if (a.given(1)) {
      TV_TRY(sense, extract_sense(a[1]));
    }
    return ProblemClass::new_object_of_type(make_problem(std::move(name), sense), type);
  });
}

Result<Ref> sense_into_py(ProblemSense sense) {
  return Class<cls::ProblemSense>::into_py_object(sense);
}

// A new dict from name to a new object of the part's class, in name order.
template <class Tag, class Map>
Result<Ref> parts_into_py_dict(const Map& parts) {
  // Each call builds a fresh dict of fresh objects, so editing the result does not change the
  // problem.
  Ref dict = check_api(PyDict_New());
  // Polls for Python signals once per part, so a long conversion can be interrupted midway.
  InterruptPoll poll(&check_python_signals);
  for (const auto& [name, part] : parts) {
    TV_CHECK(poll.step());
    TV_TRY(Ref object, Class<Tag>::into_py_object(part));
    Ref key = text_into_py_str(name);
    // On a failed insert the Python error is captured, and the partly filled dict is released with
    // its Ref.
    if (PyDict_SetItem(dict.get(), key.get(), object.get()) < 0) return capture_python_error();
  }
  return dict;
}

Result<Ref> constraints_into_py(const ConstraintMap& constraints) {
  return parts_into_py_dict<cls::Constraint>(constraints);
}

Result<Ref> penalty_terms_into_py(const PenaltyTermMap& terms) {
  return parts_into_py_dict<cls::CustomPenaltyTerm>(terms);
}

// problem += other: an expression joins the objective, a Constraint or a
// CustomPenaltyTerm is stored under its name. The conversions are tried in
// that order; only a failure that must end the search is passed on.
PyObject* problem_inplace_add(PyObject* self, PyObject* other) {
  return boundary_object([&]() -> Result<Ref> {
    // If self cannot be borrowed mutably, NotImplemented is returned instead of an error, leaving
    // Python to decide what happens next.
    auto borrow = ProblemClass::extract_mut(self);
    if (!borrow.ok()) return Ref::not_implemented();
    Problem& problem = **borrow;

    Result<Expression> expression = extract_expression(other);
    if (expression.ok()) {
      // Returns self with a new reference, so `problem += x` keeps the same object. A name
      // conflict propagates as an error, and the problem is left unchanged.
      TV_CHECK(add_to_objective(problem, std::move(*expression), &check_python_signals));
      return Ref::borrow(self);
    }
    // Only a fatal conversion failure ends the search here. Any other failure falls through and
    // the Constraint class is tried next, which means an expression-like object never reaches the
    // later branches.
    if (is_fatal(expression.error())) return std::move(expression).error();

    // The constraint is cloned out of the Python object, so later edits to that object do not
    // reach the stored copy.
    Result<Constraint> constraint = Class<cls::Constraint>::extract_clone(other);
    if (constraint.ok()) {
      TV_CHECK(add_constraint(problem, std::move(*constraint), &check_python_signals));
      return Ref::borrow(self);
    }

    Result<CustomPenaltyTerm> term = Class<cls::CustomPenaltyTerm>::extract_clone(other);
    if (term.ok()) {
      TV_CHECK(add_custom_penalty_term(problem, std::move(*term), &check_python_signals));
      return Ref::borrow(self);
    }
    // Reached only when none of the three conversions succeeds.
    return Error::type("unsupported operand type(s) for +=");
  });
}

PyObject* used_placeholders(PyObject* self, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, ProblemClass::extract_ref(self));
    // The placeholders come back keyed by name. The list follows that map's order, and each entry
    // is moved into its new Python object.
    PlaceholderMap placeholders = collect_used_placeholders(*me);
    std::vector<Ref> items;
    items.reserve(placeholders.size());
    InterruptPoll poll(&check_python_signals);
    for (auto& [name, p] : placeholders) {
      TV_CHECK(poll.step());
      TV_TRY(Ref object, Class<cls::Placeholder>::into_py_object(std::move(p)));
      items.push_back(std::move(object));
    }
    return list_from_refs(std::move(items));
  });
}

PyObject* repr_latex(PyObject* self, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, ProblemClass::extract_ref(self));
    // Any failure, such as an interrupt, propagates as a Python exception rather than a partial
    // string.
    TV_TRY(std::string latex, problem_latex(*me, &check_python_signals));
    return text_into_py_str(latex);
  });
}

const SlotEntry kSlots[] = {
    slot(Py_tp_new, &problem_new),
    slot(Py_nb_inplace_add, &problem_inplace_add),
};
// Only sense has a setter. The name and the parts change only through the constructor and `+=`.
const MethodEntry kMethods[] = {
    getter("name", &field_getter<cls::Problem, &Problem::name>),
    getter("sense", &field_copy_getter<cls::Problem, &Problem::sense, &sense_into_py>),
    setter("sense", &field_setter<cls::Problem, &Problem::sense, &extract_sense>),
    getter("objective",
           &field_copy_getter<cls::Problem, &Problem::objective, &expression_into_py>),
    getter("constraints",
           &field_copy_getter<cls::Problem, &Problem::constraints, &constraints_into_py>),
    getter("custom_penalty_terms", &field_copy_getter<cls::Problem, &Problem::custom_penalty_terms,
                                                      &penalty_terms_into_py>),
    method_noargs("_repr_latex_", &repr_latex, docs::kReprLatexMethod),
    method_noargs("used_placeholders", &used_placeholders, "used_placeholders($self)\n--\n\n"),
};
const ItemTable kTable{kSlots, kMethods};
TV_OWN_ITEMS(cls::Problem, kTable);

}  // namespace
}  // namespace tarvolin::py
