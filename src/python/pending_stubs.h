// Stand-in tables shared by the pending_*.cpp files: the operator protocol of
// the expression and condition classes, stand-ins all.
#pragma once

#include "python/classes.h"
#include "python/method_docs.h"
#include "python/pending.h"

namespace tarvolin::py::stubs {

// Arrays only: template statics initialise in no defined order, and a span
// over an array needs nothing but its address and length.

// Arithmetic block (negation .. comparison), LaTeX and truth of an expression class.
template <class Tag>
struct Expression {
  static inline const SlotEntry slots[] = {
      pending_slot<Tag, Py_nb_negative>(),   pending_slot<Tag, Py_nb_add>(),
      pending_slot<Tag, Py_nb_subtract>(),   pending_slot<Tag, Py_nb_multiply>(),
      pending_slot<Tag, Py_nb_true_divide>(), pending_slot<Tag, Py_nb_remainder>(),
      pending_slot<Tag, Py_nb_power>(),      pending_slot<Tag, Py_tp_richcompare>(),
      pending_slot<Tag, Py_tp_str>(),        pending_slot<Tag, Py_tp_repr>(),
      pending_slot<Tag, Py_nb_bool>(),
  };
  static inline const MethodEntry methods[] = {
      pending_method_entry<Tag, "set_latex">(docs::kSetLatexMethod),
      pending_noargs_entry<Tag, "_repr_latex_">(docs::kReprLatexMethod),
  };
  static inline const ItemTable table{slots, methods};
};

// A constructor stand-in.
template <class Tag>
struct Constructible {
  static inline const SlotEntry slots[] = {pending_slot<Tag, Py_tp_new>()};
  static inline const ItemTable table{slots, {}};
};

// Read-only attribute stand-ins.
template <class Tag, FixedName... Names>
struct Getters {
  static inline const MethodEntry methods[] = {pending_getter_entry<Tag, Names>()...};
  static inline const ItemTable table{{}, methods};
};

// Slot stand-ins.
template <class Tag, int... Ids>
struct Slots {
  static inline const SlotEntry slots[] = {pending_slot<Tag, Ids>()...};
  static inline const ItemTable table{slots, {}};
};

}  // namespace tarvolin::py::stubs
