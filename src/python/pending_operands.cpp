// Stand-ins for the operand classes (NumberLit, Placeholder, Range, Element,
// Subscript, ArrayLength, DummyIndexedVar) until their bindings are written.
#include "python/pending_stubs.h"

namespace tarvolin::py {
namespace {

// The bare `*` in the text signature makes `latex` and `description` keyword-only, so
// `inspect.signature` shows `axis` as the only positional parameter after `$self`.
constexpr char kLenAtDoc[] = "len_at($self, axis, *, latex=None, description=None)\n--\n\n";

// ---------------------------------------------------------------- Placeholder, Element, Subscript
// Arrays only: template statics initialise in no defined order, and a span
// over an array needs nothing but its address and length.
template <class Tag>
struct Subscriptable {
  // `Py_mp_subscript` is the CPython slot behind indexing such as `a[i]`, which each of the three
  // tagged classes gets along with `shape` and `len_at`.
  static inline const SlotEntry slots[] = {pending_slot<Tag, Py_mp_subscript>()};
  static inline const MethodEntry methods[] = {
      pending_getter_entry<Tag, "shape">(),
      pending_method_entry<Tag, "len_at">(kLenAtDoc),
  };
  static inline const ItemTable table{slots, methods};
};

// Placeholder and Element get the expression, subscript and construction tables. Subscript below
// gets no `Constructible` table, and ArrayLength gets construction but no subscripting.
TV_REGISTER_TABLE(cls::Placeholder, stubs::Expression<cls::Placeholder>::table);
TV_REGISTER_TABLE(cls::Placeholder, Subscriptable<cls::Placeholder>::table);
TV_REGISTER_TABLE(cls::Placeholder, stubs::Constructible<cls::Placeholder>::table);
TV_REGISTER_TABLE(cls::Element, stubs::Expression<cls::Element>::table);
TV_REGISTER_TABLE(cls::Element, Subscriptable<cls::Element>::table);
TV_REGISTER_TABLE(cls::Element, stubs::Constructible<cls::Element>::table);
TV_REGISTER_TABLE(cls::Subscript, stubs::Expression<cls::Subscript>::table);
TV_REGISTER_TABLE(cls::Subscript, Subscriptable<cls::Subscript>::table);

// ---------------------------------------------------------------- ArrayLength
TV_REGISTER_TABLE(cls::ArrayLength, stubs::Expression<cls::ArrayLength>::table);
TV_REGISTER_TABLE(cls::ArrayLength, stubs::Constructible<cls::ArrayLength>::table);

// ---------------------------------------------------------------- Range
const SlotEntry kRangeSlots[] = {
    pending_slot<cls::Range, Py_tp_str>(),
    pending_slot<cls::Range, Py_tp_repr>(),
};
const MethodEntry kRangeMethods[] = {
    pending_getter_entry<cls::Range, "start">(),
    pending_getter_entry<cls::Range, "end">(),
};
// Range is not given `stubs::Expression`; its table holds only the text slots and the `start` and
// `end` getters.
const ItemTable kRange{kRangeSlots, kRangeMethods};
TV_REGISTER_TABLE(cls::Range, kRange);

// ---------------------------------------------------------------- DummyIndexedVar
constexpr char kDummySumDoc[] =
    "sum($self)\n--\n\n"
    "Take a sum of the decision variable over the elements for which the slice is given and "
    "return a SumOp object.\n";
constexpr char kDummyProdDoc[] =
    "prod($self)\n--\n\n"
    "Take a product of the decision variable over the elements for which the slice is given "
    "and return a ProdOp object.\n";
// DummyIndexedVar gets methods only: no slots, no getters and no expression table.
const MethodEntry kDummyIndexedVarMethods[] = {
    pending_noargs_entry<cls::DummyIndexedVar, "sum">(kDummySumDoc),
    pending_noargs_entry<cls::DummyIndexedVar, "prod">(kDummyProdDoc),
};
const ItemTable kDummyIndexedVar{{}, kDummyIndexedVarMethods};
TV_REGISTER_TABLE(cls::DummyIndexedVar, kDummyIndexedVar);

}  // namespace
}  // namespace tarvolin::py
