// Stand-ins for the texts, LaTeX and truth test of the comparison and logical
// operator classes until their bindings are written.
#include "python/pending_stubs.h"

namespace tarvolin::py {
namespace {

// There is one instantiation per operator tag. The `static inline` members give each instantiation
// a single definition of its arrays and table, and `table` refers to the `slots` and `methods` of
// the same tag.
template <class Tag>
struct ConditionTexts {
  // `Py_tp_str`, `Py_tp_repr` and `Py_nb_bool` are the CPython slots behind `str()`, `repr()` and
  // truth testing such as `if cond:`.
  static inline const SlotEntry slots[] = {
      pending_slot<Tag, Py_tp_str>(),
      pending_slot<Tag, Py_tp_repr>(),
      pending_slot<Tag, Py_nb_bool>(),
  };
  static inline const MethodEntry methods[] = {
      pending_method_entry<Tag, "set_latex">(docs::kSetLatexMethod),
      pending_noargs_entry<Tag, "_repr_latex_">(docs::kReprLatexMethod),
  };
  static inline const ItemTable table{slots, methods};
};

// All nine comparison and logical operators get the same table shape and differ only in their tag.
TV_REGISTER_TABLE(cls::EqualOp, ConditionTexts<cls::EqualOp>::table);
TV_REGISTER_TABLE(cls::NotEqualOp, ConditionTexts<cls::NotEqualOp>::table);
TV_REGISTER_TABLE(cls::LessThanOp, ConditionTexts<cls::LessThanOp>::table);
TV_REGISTER_TABLE(cls::LessThanEqualOp, ConditionTexts<cls::LessThanEqualOp>::table);
TV_REGISTER_TABLE(cls::GreaterThanOp, ConditionTexts<cls::GreaterThanOp>::table);
TV_REGISTER_TABLE(cls::GreaterThanEqualOp, ConditionTexts<cls::GreaterThanEqualOp>::table);
TV_REGISTER_TABLE(cls::AndOp, ConditionTexts<cls::AndOp>::table);
TV_REGISTER_TABLE(cls::OrOp, ConditionTexts<cls::OrOp>::table);
TV_REGISTER_TABLE(cls::XorOp, ConditionTexts<cls::XorOp>::table);

}  // namespace
}  // namespace tarvolin::py
