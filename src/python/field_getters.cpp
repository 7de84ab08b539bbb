// The own items of the classes with field attributes: one getter per field
// (a shared borrow, the field converted into a new object), plus the own
// setters.
#include "model/expression_py.h"
#include "python/classes.h"

namespace tarvolin::py {
namespace {

// Adapter for field_copy_getter: it takes the subscript list by value and moves its items into the
// conversion, which yields a Python list of expressions.
Result<Ref> subscript_list_into_py(SubscriptList list) {
  return expressions_into_py_list(std::move(list.items));
}

// ---------------------------------------------------------------- operands
const MethodEntry kPlaceholderFields[] = {
    getter("name", &field_getter<cls::Placeholder, &PyPlaceholder::name>),
    getter("ndim", &field_getter<cls::Placeholder, &PyPlaceholder::ndim>),
    getter("dtype", &field_getter<cls::Placeholder, &PyPlaceholder::dtype>),
    getter("jagged", &field_getter<cls::Placeholder, &PyPlaceholder::jagged>),
    getter("description", &field_getter<cls::Placeholder, &PyPlaceholder::description>),
};
// Field getters only: the first list is left empty, and TV_OWN_ITEMS registers this table as the
// Placeholder class's own items.
const ItemTable kPlaceholder{{}, kPlaceholderFields};
TV_OWN_ITEMS(cls::Placeholder, kPlaceholder);

// Plain fields use field_getter; belong_to instead goes through belong_to_into_py by way of
// field_copy_getter.
const MethodEntry kElementFields[] = {
    getter("name", &field_getter<cls::Element, &PyElement::name>),
    getter("ndim", &field_getter<cls::Element, &PyElement::ndim>),
    getter("belong_to",
           &field_copy_getter<cls::Element, &PyElement::belong_to, &belong_to_into_py>),
    getter("description", &field_getter<cls::Element, &PyElement::description>),
};
const ItemTable kElement{{}, kElementFields};
TV_OWN_ITEMS(cls::Element, kElement);

// Both variable and subscripts need their own converters, and subscripts uses the list adapter
// above; ndim converts directly.
const MethodEntry kSubscriptFields[] = {
    getter("variable", &field_copy_getter<cls::Subscript, &PySubscript::variable,
                                          &subscripted_variable_into_py>),
    getter("subscripts", &field_copy_getter<cls::Subscript, &PySubscript::subscripts,
                                            &subscript_list_into_py>),
    getter("ndim", &field_getter<cls::Subscript, &PySubscript::ndim>),
};
const ItemTable kSubscript{{}, kSubscriptFields};
TV_OWN_ITEMS(cls::Subscript, kSubscript);

// array is converted by array_into_py; axis and description are plain fields.
const MethodEntry kArrayLengthFields[] = {
    getter("array", &field_copy_getter<cls::ArrayLength, &PyArrayLength::array, &array_into_py>),
    getter("axis", &field_getter<cls::ArrayLength, &PyArrayLength::axis>),
    getter("description", &field_getter<cls::ArrayLength, &PyArrayLength::description>),
};
const ItemTable kArrayLength{{}, kArrayLengthFields};
TV_OWN_ITEMS(cls::ArrayLength, kArrayLength);

}  // namespace
}  // namespace tarvolin::py
