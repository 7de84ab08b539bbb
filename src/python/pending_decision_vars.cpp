// Stand-ins for the decision-variable classes until their bindings are written.
#include "python/pending_stubs.h"

namespace tarvolin::py {
namespace {

// Negation, addition, subtraction, multiplication, power, comparison, LaTeX
// and truth; no remainder, and division comes with the last table.
template <class Tag>
struct DecisionVarProtocol {
  // These are CPython slot IDs: `Py_tp_new` covers construction, `Py_mp_subscript` indexing such
  // as `x[i]`, `Py_tp_richcompare` the comparison operators, and `Py_nb_true_divide` the `/`
  // operator.
  static inline const SlotEntry slots[] = {
      pending_slot<Tag, Py_nb_negative>(), pending_slot<Tag, Py_nb_add>(),
      pending_slot<Tag, Py_nb_subtract>(), pending_slot<Tag, Py_nb_multiply>(),
      pending_slot<Tag, Py_nb_power>(),    pending_slot<Tag, Py_tp_richcompare>(),
      pending_slot<Tag, Py_tp_str>(),      pending_slot<Tag, Py_tp_repr>(),
      pending_slot<Tag, Py_nb_bool>(),     pending_slot<Tag, Py_tp_new>(),
      pending_slot<Tag, Py_mp_subscript>(), pending_slot<Tag, Py_nb_true_divide>(),
  };
  static inline const MethodEntry methods[] = {
      pending_method_entry<Tag, "set_latex">(docs::kSetLatexMethod),
      pending_noargs_entry<Tag, "_repr_latex_">(docs::kReprLatexMethod),
  };
  static inline const ItemTable table{slots, methods};
};

// BinaryVar gets only the four common getters; the bounded variable kinds below add `lower_bound`
// and `upper_bound`.
TV_REGISTER_TABLE(cls::BinaryVar, DecisionVarProtocol<cls::BinaryVar>::table);
TV_REGISTER_TABLE(cls::BinaryVar,
                  (stubs::Getters<cls::BinaryVar, "name", "description", "ndim", "shape">::table));

// Expands to two registrations, and the last one lacks its semicolon, so each use is written as a
// statement ending in `;`. The Getters argument is parenthesised because its commas would
// otherwise split the macro argument.
#define TV_BOUNDED_VAR(Tag)                                                                   \
  TV_REGISTER_TABLE(Tag, DecisionVarProtocol<Tag>::table);                                    \
  TV_REGISTER_TABLE(Tag, (stubs::Getters<Tag, "name", "description", "ndim", "shape",         \
                                         "lower_bound", "upper_bound">::table))

// Each of the four bounded kinds gets the same protocol table and the six getters.
TV_BOUNDED_VAR(cls::IntegerVar);
TV_BOUNDED_VAR(cls::ContinuousVar);
TV_BOUNDED_VAR(cls::SemiIntegerVar);
TV_BOUNDED_VAR(cls::SemiContinuousVar);

#undef TV_BOUNDED_VAR

}  // namespace
}  // namespace tarvolin::py
