// The Constraint and CustomPenaltyTerm classes: constructors with their
// checks in order, field getters, texts and LaTeX rows.
#include <string>
#include <utility>

#include "model/constraint.h"
#include "model/expression_py.h"
#include "model/forall_py.h"
#include "python/classes.h"
#include "python/method_docs.h"

namespace tarvolin::py {
namespace {

// The `forall` argument: absent or None is the empty list.
Result<ForallList> forall_argument(const Args& a, std::size_t i) {
  // Argument slot 2 is the keyword-only forall. Passing forall=None explicitly has the same effect
  // as leaving it out.
  if (!a.given(i) || a[i] == Py_None) return ForallList();
  // The parameter name goes along with any extraction failure, so an error can be attributed to
  // forall.
  return argument("forall", extract_forall_list(a[i]));
}

// The text slots of a class whose repr and str are one text.
template <class Tag, auto Text>
PyObject* text_slot(PyObject* self) {
  return boundary_object([&]() -> Result<Ref> {
    // If self is not of the class, the extraction error is returned before any text is built.
    TV_TRY(auto me, Class<Tag>::extract_ref(self));
    return text_into_py_str(Text(*me));
  });
}

// The row function is a template parameter, so Constraint and CustomPenaltyTerm share this body
// while each supplies its own row.
template <class Tag, auto Row>
PyObject* single_row_latex(PyObject* self, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, Class<Tag>::extract_ref(self));
    // The bare row is wrapped in the four-column array, so _repr_latex_ returns a complete array
    // rather than a row meant to sit inside a larger table.
    return text_into_py_str(single_row_latex_array(Row(*me)));
  });
}

// ---------------------------------------------------------------- Constraint

using ConstraintClass = Class<cls::Constraint>;

// Steps run in order and the first failure stops the rest: argument parsing, name, expression as a
// condition, forall, then the model checks in constraint_from_condition. A bad name is therefore
// reported before a bad expression, and a bad forall before a non-constraint comparison.
PyObject* constraint_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec("Constraint", "__new__", "(name, expression, *, forall=None)");
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(std::string name, argument("name", extract_text(a[0])));
    TV_TRY(ConditionalExpr condition, argument("expression", extract_condition(a[1])));
    TV_TRY(ForallList forall, forall_argument(a, 2));
    TV_TRY(Constraint value,
           constraint_from_condition(std::move(name), std::move(condition), std::move(forall)));
    // The type received by tp_new is passed on, so calling a subclass yields an instance of that
    // subclass.
    return ConstraintClass::new_object_of_type(std::move(value), type);
  });
}

Result<Ref> comparison_of(const Constraint& c) {
  // into_comparison takes its constraint by value and *me is const, so the constraint is copied.
  // Each read of `expression` builds a fresh comparison object from the stored sense and sides.
  return condition_into_py(into_comparison(Constraint(c)));
}

// Taking the test as a function pointer lets is_equality and is_inequality share one slot body.
template <bool (*Test)(const Constraint&)>
PyObject* sense_test(PyObject* self, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, ConstraintClass::extract_ref(self));
    return Ref::boolean(Test(*me));
  });
}

Result<Ref> constraint_sense_into_py(ConstraintSense sense) {
  return Class<cls::ConstraintSense>::into_py_object(sense);
}

// The getter for `expression`: no such field is stored, so the comparison is rebuilt from sense,
// left and right on every access.
PyObject* constraint_expression(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, ConstraintClass::extract_ref(self));
    return comparison_of(*me);
  });
}

// str and repr both point to constraint_repr, so print() and repr() give the same text.
const SlotEntry kConstraintSlots[] = {
    slot(Py_tp_new, &constraint_new),
    slot(Py_tp_str, &text_slot<cls::Constraint, &constraint_repr>),
    slot(Py_tp_repr, &text_slot<cls::Constraint, &constraint_repr>),
};
// Read-only attributes. `left`, `right` and `expression` give the sides as written, with nothing
// moved across the comparison.
const MethodEntry kConstraintMethods[] = {
    getter("name", &field_getter<cls::Constraint, &Constraint::name>),
    getter("sense", &field_copy_getter<cls::Constraint, &Constraint::sense,
                                       &constraint_sense_into_py>),
    getter("left", &field_copy_getter<cls::Constraint, &Constraint::left, &expression_into_py>),
    getter("right", &field_copy_getter<cls::Constraint, &Constraint::right, &expression_into_py>),
    getter("forall",
           &field_copy_getter<cls::Constraint, &Constraint::forall, &forall_list_into_py>),
    getter("expression", &constraint_expression),
    method_noargs("_repr_latex_", &single_row_latex<cls::Constraint, &constraint_latex_row>,
                  docs::kReprLatexMethod),
    method_noargs("is_equality", &sense_test<&is_equality>, "is_equality($self)\n--\n\n"),
    method_noargs("is_inequality", &sense_test<&is_inequality>, "is_inequality($self)\n--\n\n"),
};
const ItemTable kConstraint{kConstraintSlots, kConstraintMethods};
// Attaches the slots and methods above to the Constraint class.
TV_OWN_ITEMS(cls::Constraint, kConstraint);

// ---------------------------------------------------------------- CustomPenaltyTerm

using PenaltyClass = Class<cls::CustomPenaltyTerm>;

// Mirrors constraint_new, but the second argument is extracted as a plain expression and checked
// by penalty_term_from_expression.
PyObject* penalty_term_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec("CustomPenaltyTerm", "__new__",
                              "(name, expression, *, forall=None)");
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(std::string name, argument("name", extract_text(a[0])));
    TV_TRY(Expression expression, argument("expression", extract_expression(a[1])));
    TV_TRY(ForallList forall, forall_argument(a, 2));
    // Any failure from the forall scope or decision-variable check comes back here before an
    // object is created.
    TV_TRY(CustomPenaltyTerm value, penalty_term_from_expression(
                                        std::move(name), std::move(expression), std::move(forall)));
    return PenaltyClass::new_object_of_type(std::move(value), type);
  });
}

const SlotEntry kPenaltySlots[] = {
    slot(Py_tp_new, &penalty_term_new),
    slot(Py_tp_str, &text_slot<cls::CustomPenaltyTerm, &penalty_term_repr>),
    slot(Py_tp_repr, &text_slot<cls::CustomPenaltyTerm, &penalty_term_repr>),
};
// A penalty term has no sense, so its class has no is_equality or is_inequality methods.
const MethodEntry kPenaltyMethods[] = {
    getter("name", &field_getter<cls::CustomPenaltyTerm, &CustomPenaltyTerm::name>),
    getter("expression", &field_copy_getter<cls::CustomPenaltyTerm, &CustomPenaltyTerm::expression,
                                            &expression_into_py>),
    getter("forall", &field_copy_getter<cls::CustomPenaltyTerm, &CustomPenaltyTerm::forall,
                                        &forall_list_into_py>),
    method_noargs("_repr_latex_",
                  &single_row_latex<cls::CustomPenaltyTerm, &penalty_term_latex_row>,
                  docs::kReprLatexMethod),
};
const ItemTable kPenalty{kPenaltySlots, kPenaltyMethods};
// Attaches the slots and methods above to the CustomPenaltyTerm class.
TV_OWN_ITEMS(cls::CustomPenaltyTerm, kPenalty);

}  // namespace
}  // namespace tarvolin::py
