// The five decision-variable classes: construction with names, shapes and
// bounds, attributes, subscripting, and the expression protocol with the
// variables' own division rules.
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/bound_py.h"
#include "model/decision_var.h"
#include "model/expression_protocol_py.h"
#include "model/expression_py.h"
#include "model/subscript.h"
#include "model/subscript_key_py.h"
#include "python/classes.h"

namespace tarvolin::py {
namespace {

// ---------------------------------------------------------------- arguments

// None is "not given"; anything else must be a str.
Result<OptText> extract_optional_text(PyObject* object) {
  // An empty OptText leaves latex or description unset in the record.
  if (object == Py_None) return OptText();
  TV_TRY(std::string text, extract_text(object));
  return OptText(std::move(text));
}

// None is no shape; otherwise a sequence of scalar expressions.
Result<std::optional<std::vector<Expression>>> extract_shape(PyObject* object) {
  // None gives an absent shape and an empty sequence gives an empty one; check_shape turns both
  // into zero entries.
  if (object == Py_None) return std::optional<std::vector<Expression>>();
  TV_TRY(std::vector<Expression> entries, extract_sequence(object, &extract_expression));
  return std::optional<std::vector<Expression>>(std::move(entries));
}

// ---------------------------------------------------------------- constructors

// BinaryVar(name, *, shape=None, latex=None, description=None)
PyObject* binary_var_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // Built once, on the first call, from the class's constructor argument spec.
  static const ArgSpec spec = constructor_arg_spec<cls::BinaryVar>();
  // The lambda's Result<Ref> becomes the PyObject* handed back to Python.
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(Args a, spec.parse(args, kwargs));
    // a[0] is read directly, while optional arguments go through or_none. Each extraction is
    // wrapped by argument() with its argument name.
    TV_TRY(std::string name, argument("name", extract_text(a[0])));
    TV_TRY(auto shape, argument("shape", extract_shape(a.or_none(1))));
    TV_TRY(OptText latex, argument("latex", extract_optional_text(a.or_none(2))));
    TV_TRY(OptText description, argument("description", extract_optional_text(a.or_none(3))));
    TV_TRY(DecisionVar variable, make_binary_var(std::move(name), std::move(shape),
                                                 std::move(latex), std::move(description)));
    // Uses the type tp_new was called with rather than a fixed class.
    return Class<cls::BinaryVar>::new_object_of_type(std::move(variable), type);
  });
}

// Class(name, *, shape=None, lower_bound, upper_bound, latex=None, description=None)
template <class Tag, DecisionVarKind Kind>
PyObject* bounded_var_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // A function-local static in a template: one spec per class tag.
  static const ArgSpec spec = constructor_arg_spec<Tag>();
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(std::string name, argument("name", extract_text(a[0])));
    TV_TRY(auto shape, argument("shape", extract_shape(a.or_none(1))));
    // Both bounds are read with a[], not or_none, like the required name. Every argument is
    // extracted before make_bounded_var runs, so a conversion failure is reported before any shape
    // or rank check.
    TV_TRY(DecisionVarBound lower, argument("lower_bound", extract_bound(a[2])));
    TV_TRY(DecisionVarBound upper, argument("upper_bound", extract_bound(a[3])));
    TV_TRY(OptText latex, argument("latex", extract_optional_text(a.or_none(4))));
    TV_TRY(OptText description, argument("description", extract_optional_text(a.or_none(5))));
    TV_TRY(DecisionVar variable,
           make_bounded_var(Kind, std::move(name), std::move(shape), std::move(lower),
                            std::move(upper), std::move(latex), std::move(description)));
    return Class<Tag>::new_object_of_type(std::move(variable), type);
  });
}

// ---------------------------------------------------------------- attributes

template <class Tag>
struct Attributes {
  static PyObject* name(PyObject* self, void*) {
    return boundary_object([&]() -> Result<Ref> {
      // extract_ref fails when self is not an object of the tag's class.
      TV_TRY(auto me, Class<Tag>::extract_ref(self));
      return text_into_py_str(me->name);
    });
  }
  // The description, or "" when none was given.
  static PyObject* description(PyObject* self, void*) {
    return boundary_object([&]() -> Result<Ref> {
      TV_TRY(auto me, Class<Tag>::extract_ref(self));
      // An absent description and an empty one both read as "".
      return text_into_py_str(me->description ? *me->description : std::string());
    });
  }
  static PyObject* ndim(PyObject* self, void*) {
    return boundary_object([&]() -> Result<Ref> {
      TV_TRY(auto me, Class<Tag>::extract_ref(self));
      // ndim is the number of shape entries.
      return u64_into_py(me->shape.size());
    });
  }
  // A new tuple of new objects, one per shape entry.
  static PyObject* shape(PyObject* self, void*) {
    return boundary_object([&]() -> Result<Ref> {
      TV_TRY(auto me, Class<Tag>::extract_ref(self));
      // The copy lets each entry be moved into expression_into_py while the stored record stays
      // whole; the first failed conversion drops the tuple built so far.
      std::vector<Expression> entries = me->shape;
      std::vector<Ref> items;
      items.reserve(entries.size());
      for (Expression& entry : entries) {
        TV_TRY(Ref item, expression_into_py(std::move(entry)));
        items.push_back(std::move(item));
      }
      return tuple_from_refs(std::move(items));
    });
  }
  static PyObject* lower_bound(PyObject* self, void*) {
    return boundary_object([&]() -> Result<Ref> {
      TV_TRY(auto me, Class<Tag>::extract_ref(self));
      return bound_into_py(me->lower_bound);
    });
  }
  static PyObject* upper_bound(PyObject* self, void*) {
    return boundary_object([&]() -> Result<Ref> {
      TV_TRY(auto me, Class<Tag>::extract_ref(self));
      return bound_into_py(me->upper_bound);
    });
  }

  // ---------------------------------------------------------------- subscripting

  // x[key]: a Subscript for a key of expressions, a DummyIndexedVar for a key
  // holding a slice.
  static PyObject* subscript(PyObject* self, PyObject* key) {
    return boundary_object([&]() -> Result<Ref> {
      TV_TRY(auto me, Class<Tag>::extract_ref(self));
      // extract_key yields either KeyItems, when the key holds a slice, or plain expressions.
      TV_TRY(SubscriptKey parsed, extract_key(key));
      if (auto* items = std::get_if<std::vector<KeyItem>>(&parsed)) {
        TV_TRY(DummyIndexedVar dummy, subscript_items(*me, std::move(*items)));
        return Class<cls::DummyIndexedVar>::into_py_object(std::move(dummy));
      }
      auto& subscripts = std::get<std::vector<Expression>>(parsed);
      // A scalar variable is refused before the key is looked at.
      TV_TRY(SubscriptedVariable variable, subscripted_variable_from_decision_var(*me));
      // The checked subscripts replace the parsed ones before make_subscript.
      TV_TRY(subscripts, check_subscripts(std::move(subscripts)));
      TV_TRY(PySubscript node, make_subscript(std::move(variable), std::move(subscripts)));
      return Class<cls::Subscript>::into_py_object(std::move(node));
    });
  }

  // Py_mp_subscript is what makes x[key] call subscript.
  static inline const SlotEntry slots[] = {slot(Py_mp_subscript, &subscript)};
  // These getters and the subscript slot are registered for all five classes.
  static inline const MethodEntry scalar_getters[] = {
      getter("name", &name),
      getter("description", &description),
      getter("ndim", &ndim),
      getter("shape", &shape),
  };
  // Registered only by TV_BOUNDED_VAR, so BinaryVar gets no lower_bound or upper_bound attribute
  // here.
  static inline const MethodEntry bound_getters[] = {
      getter("lower_bound", &lower_bound),
      getter("upper_bound", &upper_bound),
  };
  static inline const ItemTable table{slots, scalar_getters};
  // No slots, so registering it adds only the bound getters without a second mp_subscript slot.
  static inline const ItemTable bounds_table{{}, bound_getters};
};

// BinaryVar has its own constructor because it takes no bounds.
const SlotEntry kBinaryVarNew[] = {slot(Py_tp_new, &binary_var_new)};
const ItemTable kBinaryVarConstructor{kBinaryVarNew, {}};
TV_REGISTER_TABLE(cls::BinaryVar, kBinaryVarConstructor);
TV_REGISTER_TABLE(cls::BinaryVar, Attributes<cls::BinaryVar>::table);

// One tp_new slot per tag and kind pair, each reading both bounds.
template <class Tag, DecisionVarKind Kind>
struct Bounded {
  static inline const SlotEntry slots[] = {slot(Py_tp_new, &bounded_var_new<Tag, Kind>)};
  static inline const ItemTable table{slots, {}};
};

// Registers three tables per class: constructor, shared attributes with subscripting, and bound
// getters. The parentheses around the Bounded argument keep the comma in its template arguments
// from splitting the macro arguments.
#define TV_BOUNDED_VAR(Tag, Kind)                                    \
  TV_REGISTER_TABLE(Tag, (Bounded<Tag, DecisionVarKind::Kind>::table)); \
  TV_REGISTER_TABLE(Tag, Attributes<Tag>::table);                    \
  TV_REGISTER_TABLE(Tag, Attributes<Tag>::bounds_table)

TV_BOUNDED_VAR(cls::IntegerVar, Integer);
TV_BOUNDED_VAR(cls::ContinuousVar, Continuous);
TV_BOUNDED_VAR(cls::SemiIntegerVar, SemiInteger);
TV_BOUNDED_VAR(cls::SemiContinuousVar, SemiContinuous);

#undef TV_BOUNDED_VAR

}  // namespace

// ---------------------------------------------------------------- the expression protocol

namespace protocol {

// The five classes differ only in the class they accept. A variable stands in
// an expression only as a scalar; it may be divided, but never divide.
struct DecisionVarTraits {
  static constexpr unsigned features = kDecisionVarClass;
  static Result<Expression> to_expression(const DecisionVar& v) {
    // Succeeds only for a variable with an empty shape.
    return try_from_decision_var(v);
  }
  static std::string render(PrintMode mode, const DecisionVar& v) {
    return render_decision_var(mode, v);
  }
  // The custom LaTeX is read from the record's own field.
  static constexpr auto latex = &DecisionVar::custom_latex;
  // x / divisor: refused when the divisor holds a decision variable.
  static Result<Expression> divide_by(const DecisionVar& v, Expression divisor) {
    return check_division_divisor(v, std::move(divisor));
  }
  static Result<Expression> divide_into(const DecisionVar& v, Expression dividend) {
    // The returned Error always makes the Result a failure.
    return check_decision_var_divisor(v, dividend);
  }
};

// All five specializations inherit the same behavior unchanged.
template <>
struct Traits<cls::BinaryVar> : DecisionVarTraits {};
template <>
struct Traits<cls::IntegerVar> : DecisionVarTraits {};
template <>
struct Traits<cls::ContinuousVar> : DecisionVarTraits {};
template <>
struct Traits<cls::SemiIntegerVar> : DecisionVarTraits {};
template <>
struct Traits<cls::SemiContinuousVar> : DecisionVarTraits {};

}  // namespace protocol

namespace {
// Installs the expression protocol for each class through its Traits specialization.
TV_INSTALL_EXPRESSION_PROTOCOL(cls::BinaryVar);
TV_INSTALL_EXPRESSION_PROTOCOL(cls::IntegerVar);
TV_INSTALL_EXPRESSION_PROTOCOL(cls::ContinuousVar);
TV_INSTALL_EXPRESSION_PROTOCOL(cls::SemiIntegerVar);
TV_INSTALL_EXPRESSION_PROTOCOL(cls::SemiContinuousVar);
}  // namespace

}  // namespace tarvolin::py
