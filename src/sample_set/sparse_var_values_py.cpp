// The SparseVarValues class: the non-zero values of one variable by index,
// with its shape and kind; made from a subscript dict or a dense array, and
// made dense again.
#include <string>
#include <utility>

#include "python/classes.h"
#include "sample_set/class_items_py.h"
#include "sample_set/dense_array_py.h"
#include "sample_set/text.h"
#include "sample_set/value_conversion_py.h"

namespace tarvolin::py {
namespace {

namespace e = cls::experimental;
using sample_set::SparseVarValues;
using Values = Class<e::SparseVarValues>;

// Absence means Continuous, the same default SparseVarValues has in records.h. A given value must
// be a VarType object.
Result<VarType> var_type_argument(const Args& a, std::size_t i) {
  if (!a.given(i)) return VarType::Continuous;
  return argument("var_type", Class<e::VarType>::extract_clone(a[i]));
}

PyObject* sparse_var_values_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    // Arguments by position are name, values, shape, var_type; the first three are read without a
    // given check.
    static const ArgSpec spec = constructor_arg_spec<e::SparseVarValues>();
    TV_TRY(Args a, spec.parse(args, kwargs));
    SparseVarValues v;
    TV_TRY(v.name, argument("name", extract_text(a[0])));
    TV_TRY(v.values, argument("values", extract_tuple_map_field(a[1])));
    // shape is a sequence of unsigned 64-bit integers, stored as given and not checked here
    // against the keys in values.
    TV_TRY(v.shape, argument("shape", extract_sequence(a[2], extract_u64)));
    TV_TRY(v.var_type, var_type_argument(a, 3));
    return Values::new_object_of_type(std::move(v), type);
  });
}

constexpr char kFromArrayDoc[] = "from_array(name, array, var_type=...)\n--\n\n";

PyObject* from_array(PyObject*, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec("SparseVarValues", kFromArrayDoc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(std::string name, argument("name", extract_text(a[0])));
    // The array must read as a float64 ndarray. The sparse form comes from sparse_from_dense with
    // a poll on check_python_signals, and the name is moved in.
    TV_TRY(sample_set::DenseArray array, argument("array", extract_float64_ndarray(a[1])));
    TV_TRY(VarType var_type, var_type_argument(a, 2));
    InterruptPoll poll(&check_python_signals);
    TV_TRY(SparseVarValues v,
           sample_set::sparse_from_dense(std::move(name), array, var_type, poll));
    return Values::into_py_object(std::move(v));
  });
}

PyObject* to_dense(PyObject* self, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, Values::extract_ref(self));
    // dense_from_sparse builds the dense array from the record, and an error from it ends the
    // call.
    TV_TRY(sample_set::DenseArray dense, sample_set::dense_from_sparse(*me));
    return dense_array_into_py(dense);
  });
}

// Adapter for the var_type getter, which returns a VarType object.
Result<Ref> var_type_into_py(VarType type) { return Class<e::VarType>::into_py_object(type); }

// str and repr share sparse_var_values_text.
const SlotEntry kSlots[] = {
    slot(Py_tp_new, &sparse_var_values_new),
    slot(Py_tp_str, &sample_items::text_slot<e::SparseVarValues,
                                             &sample_set::sparse_var_values_text>),
    slot(Py_tp_repr, &sample_items::text_slot<e::SparseVarValues,
                                              &sample_set::sparse_var_values_text>),
};
// Getters cover the four fields, plus from_array and to_dense. values and shape are converted on
// each read, with shape turned into a tuple by u64_tuple_into_py.
const MethodEntry kItems[] = {
    getter("name", &field_getter<e::SparseVarValues, &SparseVarValues::name>),
    getter("values",
           &field_copy_getter<e::SparseVarValues, &SparseVarValues::values, &tuple_map_into_py>),
    getter("shape",
           &field_copy_getter<e::SparseVarValues, &SparseVarValues::shape, &u64_tuple_into_py>),
    getter("var_type",
           &field_copy_getter<e::SparseVarValues, &SparseVarValues::var_type, &var_type_into_py>),
    static_method("from_array", &from_array, kFromArrayDoc),
    method_noargs("to_dense", &to_dense, "to_dense($self)\n--\n\n"),
};
const ItemTable kTable{kSlots, kItems};
TV_OWN_ITEMS(e::SparseVarValues, kTable);

}  // namespace
}  // namespace tarvolin::py
