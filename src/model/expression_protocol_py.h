// The Python protocol every expression class shares, written once: negation,
// + - * / %, ** with its optional modulo, the six comparisons, str, repr,
// _repr_latex_, set_latex and the refusal of truth testing. A class installs
// it with a small traits record that states its few real differences; the
// slot functions are templates over the class tag, so every class gets slot
// functions of its own and Python's reflected-operand dispatch stays per class.
//
// Installing it, in the class's binding file, inside namespace tarvolin::py
// (not inside an anonymous namespace), after including this header:
//
//   template <>
//   struct protocol::Traits<cls::Placeholder> {
//     static constexpr unsigned features = protocol::kExpressionClass;
//     // How the object's own value becomes an expression. May return
//     // Expression (never fails) or Result<Expression> (a scalar check).
//     static Result<Expression> to_expression(const PyPlaceholder& v) {
//       return try_from_placeholder(v);
//     }
//     // The typed printer entry of the payload (str, repr and LaTeX).
//     static std::string render(PrintMode mode, const PyPlaceholder& v) {
//       return render_placeholder(mode, v);
//     }
//     // The custom LaTeX field that set_latex writes and _repr_latex_ prefers.
//     static constexpr auto latex = &PyPlaceholder::custom_latex;
//   };
//   TV_INSTALL_EXPRESSION_PROTOCOL(cls::Placeholder);
//
// What a traits record may state:
//   features      which slots and methods to install (bits below; required).
//   to_expression the own conversion; required with any arithmetic bit.
//   render        required with any text bit.
//   latex         pointer to the value's optional custom LaTeX text. Without
//                 it _repr_latex_ returns the bare LaTeX render (no "$$"
//                 wrapping), and kSetLatex cannot be asked for.
//   negate        optional (const Value&) -> Result<Expression> or Expression:
//                 replaces "-1 times the own node" (a literal negates itself).
//   divide_by     optional (const Value&, Expression divisor) and
//   divide_into   optional (const Value&, Expression dividend), both returning
//                 Result<Expression>: when present, the other operand of / is
//                 converted first and the hook builds (or refuses) the
//                 quotient in place of the division builder. Decision
//                 variables use them for their own messages.
//
// Operator classes (unary, binary, commutative, reduction) take their whole
// record from OperatorNodeTraits.
//
// Presets for `features`: kExpressionClass (operands and operator classes),
// kDecisionVarClass (no remainder slot), kConditionClass (texts and the truth
// refusal only; the connectives are the condition classes' own). A class whose
// _repr_latex_ is not the plain one leaves kReprLatex out and registers its own.
//
// Everything else is the same for every class: the forward form converts the
// own object first and then the other operand, the reflected form converts
// the other operand first; the builder always gets the operands in the order
// written in Python; a binary slot answers NotImplemented only when neither
// operand is an object of its class (or its borrow is refused); a conversion
// or builder failure is raised; comparisons put the slot's own object on the
// left. Classes with a comparison slot and no hash slot are unhashable.
#pragma once

#include <Python.h>

#include <array>
#include <bit>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "model/builders.h"
#include "model/condition.h"
#include "model/expression.h"
#include "model/expression_py.h"
#include "print/printer.h"
#include "python/args.h"
#include "python/boundary.h"
#include "python/class.h"
#include "python/convert.h"
#include "python/errors.h"
#include "python/method_docs.h"
#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py::protocol {

// ---------------------------------------------------------------- features

inline constexpr unsigned kNegative = 1u << 0;
inline constexpr unsigned kAdd = 1u << 1;
inline constexpr unsigned kSubtract = 1u << 2;
inline constexpr unsigned kMultiply = 1u << 3;
inline constexpr unsigned kTrueDivide = 1u << 4;
inline constexpr unsigned kRemainder = 1u << 5;
inline constexpr unsigned kPower = 1u << 6;
inline constexpr unsigned kCompare = 1u << 7;
inline constexpr unsigned kStr = 1u << 8;
inline constexpr unsigned kRepr = 1u << 9;
inline constexpr unsigned kBool = 1u << 10;
inline constexpr unsigned kReprLatex = 1u << 11;
inline constexpr unsigned kSetLatex = 1u << 12;

inline constexpr unsigned kArithmetic =
    kNegative | kAdd | kSubtract | kMultiply | kTrueDivide | kRemainder | kPower | kCompare;
inline constexpr unsigned kTexts = kStr | kRepr | kBool | kReprLatex | kSetLatex;
// Operand and operator classes: everything.
inline constexpr unsigned kExpressionClass = kArithmetic | kTexts;
// Decision variables have no remainder slot of their own.
inline constexpr unsigned kDecisionVarClass = kExpressionClass & ~kRemainder;
// Condition classes share only the texts and the truth refusal.
inline constexpr unsigned kConditionClass = kTexts;

// Specialised by each class that installs the protocol.
template <class Tag>
struct Traits;

// The traits of a class whose value is an operator node (unary, binary,
// commutative or reduction): it stands in an expression as a copy of itself,
// custom LaTeX included, prints through its typed printer entry, and nothing
// about it can fail. A class states only its payload and printer entry:
//   template <> struct Traits<cls::AbsOp> : OperatorNodeTraits<UnaryOp, &render_unary_op> {};
template <class Payload, std::string (*Render)(PrintMode, const Payload&),
          unsigned Features = kExpressionClass>
struct OperatorNodeTraits {
  static constexpr unsigned features = Features;
  static Expression to_expression(const Payload& op) { return Expression(op); }
  static std::string render(PrintMode mode, const Payload& op) { return Render(mode, op); }
  static constexpr auto latex = &Payload::custom_latex;
};

// ---------------------------------------------------------------- helpers

namespace detail {

template <class Tag>
using Value = typename Class<Tag>::Value;

template <class T>
concept HasLatexField = requires { T::latex; };

template <class Tag>
concept HasNegate = requires(const Value<Tag>& v) { Traits<Tag>::negate(v); };

template <class Tag>
concept HasDivideHooks = requires(const Value<Tag>& v, Expression e) {
  Traits<Tag>::divide_by(v, std::move(e));
  Traits<Tag>::divide_into(v, std::move(e));
};

// The own object's value as an expression (a copy), through the class's own
// conversion, which may refuse a non-scalar value.
template <class Tag>
Result<Expression> own_node(const Value<Tag>& value) {
  return Result<Expression>(Traits<Tag>::to_expression(value));
}

// The interpreter's comparison codes (Py_LT .. Py_GE) to comparison kinds;
// the two numberings differ, so this is a table, never a cast.
inline ComparisonOpKind comparison_kind(int op) {
  static constexpr ComparisonOpKind kinds[] = {
      ComparisonOpKind::LessThan,    ComparisonOpKind::LessThanEqual,
      ComparisonOpKind::Equal,       ComparisonOpKind::NotEqual,
      ComparisonOpKind::GreaterThan, ComparisonOpKind::GreaterThanEqual,
  };
  if (op < 0 || op >= static_cast<int>(std::size(kinds))) throw InternalFault("invalid compareop");
  return kinds[op];
}

inline std::string bool_refusal(const char* class_name) {
  return std::string("Converting ") + class_name +
         " to boolean is unsupported to avoid ambiguity and unexpected behavior.";
}

inline std::string display_latex(const std::string& latex) {
  return "$$\\displaystyle " + latex + "$$";
}

// One binary operation built by a builder: the forward form converts the own
// object first, the reflected form the other operand first; the builder gets
// the operands in the written order either way.
template <class Tag, auto Build>
struct BuilderOp {
  static Result<Expression> build(Expression left, Expression right) {
    return Result<Expression>(Build(std::move(left), std::move(right)));
  }
  static Result<Expression> forward(const Value<Tag>& self, PyObject* other) {
    TV_TRY(Expression own, own_node<Tag>(self));
    TV_TRY(Expression converted, extract_expression(other));
    return build(std::move(own), std::move(converted));
  }
  static Result<Expression> reflected(const Value<Tag>& self, PyObject* other) {
    TV_TRY(Expression converted, extract_expression(other));
    TV_TRY(Expression own, own_node<Tag>(self));
    return build(std::move(converted), std::move(own));
  }
};

inline Expression build_add(Expression a, Expression b) {
  return ::tarvolin::add(std::move(a), std::move(b));
}
inline Expression build_sub(Expression a, Expression b) {
  return ::tarvolin::sub(std::move(a), std::move(b));
}
inline Expression build_mul(Expression a, Expression b) {
  return ::tarvolin::mul(std::move(a), std::move(b));
}
inline Result<Expression> build_div(Expression a, Expression b) {
  return ::tarvolin::div(std::move(a), std::move(b));
}
inline Result<Expression> build_modulo(Expression a, Expression b) {
  return ::tarvolin::modulo(std::move(a), std::move(b));
}

// Division: the builder, or the class's own hooks (other operand first).
template <class Tag>
struct DivideOp {
  static Result<Expression> forward(const Value<Tag>& self, PyObject* other) {
    if constexpr (HasDivideHooks<Tag>) {
      TV_TRY(Expression divisor, extract_expression(other));
      return Traits<Tag>::divide_by(self, std::move(divisor));
    } else {
      return BuilderOp<Tag, &build_div>::forward(self, other);
    }
  }
  static Result<Expression> reflected(const Value<Tag>& self, PyObject* other) {
    if constexpr (HasDivideHooks<Tag>) {
      TV_TRY(Expression dividend, extract_expression(other));
      return Traits<Tag>::divide_into(self, std::move(dividend));
    } else {
      return BuilderOp<Tag, &build_div>::reflected(self, other);
    }
  }
};

// ---------------------------------------------------------------- slots

template <class Tag, class Op>
PyObject* binary_slot(PyObject* left, PyObject* right) {
  return boundary_object([&]() -> Result<Ref> {
    if (auto self = Class<Tag>::extract_ref(left); self.ok()) {
      TV_TRY(Expression node, Op::forward(*self.value(), right));
      return expression_into_py(std::move(node));
    }
    auto self = Class<Tag>::extract_ref(right);
    if (!self.ok()) return Ref::not_implemented();
    TV_TRY(Expression node, Op::reflected(*self.value(), left));
    return expression_into_py(std::move(node));
  });
}

template <class Tag>
PyObject* negative_slot(PyObject* operand) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto self, Class<Tag>::extract_ref(operand));
    if constexpr (HasNegate<Tag>) {
      TV_TRY(Expression node, Result<Expression>(Traits<Tag>::negate(*self)));
      return expression_into_py(std::move(node));
    } else {
      TV_TRY(Expression own, own_node<Tag>(*self));
      return expression_into_py(::tarvolin::mul(Expression::integer(-1), std::move(own)));
    }
  });
}

// pow(a, b[, m]): all operands are converted before the power is built, and a
// modulo wraps the whole power.
inline Result<Ref> build_power(Expression base, Expression exponent,
                               std::optional<Expression> modulus) {
  TV_TRY(Expression power, ::tarvolin::pow(std::move(base), std::move(exponent)));
  if (!modulus) return expression_into_py(std::move(power));
  TV_TRY(Expression node, ::tarvolin::modulo(std::move(power), std::move(*modulus)));
  return expression_into_py(std::move(node));
}

inline Result<std::optional<Expression>> extract_modulus(PyObject* object) {
  if (object == nullptr || object == Py_None) return std::optional<Expression>();
  TV_TRY(Expression modulus, extract_expression(object));
  return std::optional<Expression>(std::move(modulus));
}

template <class Tag>
PyObject* power_slot(PyObject* first, PyObject* second, PyObject* third) {
  return boundary_object([&]() -> Result<Ref> {
    if (auto self = Class<Tag>::extract_ref(first); self.ok()) {
      TV_TRY(Expression base, own_node<Tag>(*self.value()));
      TV_TRY(Expression exponent, extract_expression(second));
      TV_TRY(std::optional<Expression> modulus, extract_modulus(third));
      return build_power(std::move(base), std::move(exponent), std::move(modulus));
    }
    auto self = Class<Tag>::extract_ref(second);
    if (!self.ok()) return Ref::not_implemented();
    TV_TRY(Expression base, extract_expression(first));
    TV_TRY(Expression exponent, own_node<Tag>(*self.value()));
    TV_TRY(std::optional<Expression> modulus, extract_modulus(third));
    return build_power(std::move(base), std::move(exponent), std::move(modulus));
  });
}

template <class Tag>
PyObject* compare_slot(PyObject* operand, PyObject* other, int op) {
  return boundary_object([&]() -> Result<Ref> {
    ComparisonOpKind kind = comparison_kind(op);
    auto self = Class<Tag>::extract_ref(operand);
    if (!self.ok()) return Ref::not_implemented();
    TV_TRY(Expression left, own_node<Tag>(*self.value()));
    TV_TRY(Expression right, extract_expression(other));
    return comparison_into_py(make_comparison(kind, std::move(left), std::move(right)));
  });
}

template <class Tag, PrintMode Mode>
PyObject* text_slot(PyObject* operand) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto self, Class<Tag>::extract_ref(operand));
    return text_into_py_str(Traits<Tag>::render(Mode, *self));
  });
}

template <class Tag>
int bool_slot(PyObject* operand) {
  return boundary_int([&]() -> Result<int> {
    TV_TRY(auto self, Class<Tag>::extract_ref(operand));
    return Error::type(bool_refusal(Class<Tag>::name()));
  });
}

template <class Tag>
PyObject* repr_latex_method(PyObject* operand, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto self, Class<Tag>::extract_ref(operand));
    if constexpr (HasLatexField<Traits<Tag>>) {
      const OptText& custom = (*self).*(Traits<Tag>::latex);
      if (custom) return text_into_py_str(display_latex(*custom));
      return text_into_py_str(display_latex(Traits<Tag>::render(PrintMode::Latex, *self)));
    } else {
      return text_into_py_str(Traits<Tag>::render(PrintMode::Latex, *self));
    }
  });
}

template <class Tag>
PyObject* set_latex_method(PyObject* operand, PyObject* args, PyObject* kwargs) {
  static_assert(HasLatexField<Traits<Tag>>, "set_latex needs the custom LaTeX field");
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec(Class<Tag>::name(), docs::kSetLatexMethod);
    TV_TRY(Args bound, spec.parse(args, kwargs));
    TV_TRY(auto self, Class<Tag>::extract_mut(operand));
    OptText latex;
    if (bound.given(0) && bound[0] != Py_None) {
      TV_TRY(latex, argument("latex", extract_text(bound[0])));
    }
    (*self).*(Traits<Tag>::latex) = std::move(latex);
    return Ref::none();
  });
}

}  // namespace detail

// ---------------------------------------------------------------- the tables

// The slot and method table of one class, built from its traits' features.
template <class Tag>
struct Installed {
  static constexpr unsigned features = Traits<Tag>::features;
  static_assert((features & ~(kArithmetic | kTexts)) == 0, "unknown protocol feature");

  static constexpr unsigned kSlotFeatures = kArithmetic | kStr | kRepr | kBool;
  static constexpr unsigned kMethodFeatures = kReprLatex | kSetLatex;
  static constexpr std::size_t kSlotCount =
      static_cast<std::size_t>(std::popcount(features & kSlotFeatures));
  static constexpr std::size_t kMethodCount =
      static_cast<std::size_t>(std::popcount(features & kMethodFeatures));

  static std::array<SlotEntry, kSlotCount> make_slots() {
    using namespace detail;
    std::array<SlotEntry, kSlotCount> out{};
    std::size_t i = 0;
    if constexpr ((features & kNegative) != 0) out[i++] = slot(Py_nb_negative, &negative_slot<Tag>);
    if constexpr ((features & kAdd) != 0) {
      out[i++] = slot(Py_nb_add, &binary_slot<Tag, BuilderOp<Tag, &build_add>>);
    }
    if constexpr ((features & kSubtract) != 0) {
      out[i++] = slot(Py_nb_subtract, &binary_slot<Tag, BuilderOp<Tag, &build_sub>>);
    }
    if constexpr ((features & kMultiply) != 0) {
      out[i++] = slot(Py_nb_multiply, &binary_slot<Tag, BuilderOp<Tag, &build_mul>>);
    }
    if constexpr ((features & kTrueDivide) != 0) {
      out[i++] = slot(Py_nb_true_divide, &binary_slot<Tag, DivideOp<Tag>>);
    }
    if constexpr ((features & kRemainder) != 0) {
      out[i++] = slot(Py_nb_remainder, &binary_slot<Tag, BuilderOp<Tag, &build_modulo>>);
    }
    if constexpr ((features & kPower) != 0) out[i++] = slot(Py_nb_power, &power_slot<Tag>);
    if constexpr ((features & kCompare) != 0) {
      out[i++] = slot(Py_tp_richcompare, &compare_slot<Tag>);
    }
    if constexpr ((features & kStr) != 0) {
      out[i++] = slot(Py_tp_str, &text_slot<Tag, PrintMode::Str>);
    }
    if constexpr ((features & kRepr) != 0) {
      out[i++] = slot(Py_tp_repr, &text_slot<Tag, PrintMode::Repr>);
    }
    if constexpr ((features & kBool) != 0) out[i++] = slot(Py_nb_bool, &bool_slot<Tag>);
    return out;
  }

  static std::array<MethodEntry, kMethodCount> make_methods() {
    using namespace detail;
    std::array<MethodEntry, kMethodCount> out{};
    std::size_t i = 0;
    if constexpr ((features & kSetLatex) != 0) {
      out[i++] = method("set_latex", &set_latex_method<Tag>, docs::kSetLatexMethod);
    }
    if constexpr ((features & kReprLatex) != 0) {
      out[i++] = method_noargs("_repr_latex_", &repr_latex_method<Tag>, docs::kReprLatexMethod);
    }
    return out;
  }

  // Arrays: template statics initialise in no defined order, and the table
  // (a pair of spans) needs nothing but their addresses and lengths.
  static inline const std::array<SlotEntry, kSlotCount> slots = make_slots();
  static inline const std::array<MethodEntry, kMethodCount> methods = make_methods();
  static inline const ItemTable table{slots, methods};
};

}  // namespace tarvolin::py::protocol

// Registers the protocol's slots and methods for a class whose
// protocol::Traits specialisation is visible here.
#define TV_INSTALL_EXPRESSION_PROTOCOL(Tag) \
  TV_REGISTER_TABLE(Tag, ::tarvolin::py::protocol::Installed<Tag>::table)
