/*
 * Turns a Python subscript key into model subscripts in one of three forms. extract_subscripts
 * takes one expression or a sequence of them and hands the list to check_subscripts. extract_key
 * also takes slices, either alone or inside a non-str sequence, and yields either a list of
 * expressions or a list of items. extract_key_item converts a single component. Slice bounds are
 * converted late: slice_item wraps start, stop and step in readers that keep a reference to the
 * slice. A fatal failure from extract_expression stops every path at once; a non-fatal one lets
 * the next form be tried.
 */
#include "model/subscript_key_py.h"

#include <optional>
#include <string>
#include <utility>

#include "model/expression_py.h"
#include "python/convert.h"
#include "python/errors.h"

namespace tarvolin::py {

namespace {

// Reads one attribute of a Python slice and converts it; None is absent.
SliceItem::Read slice_attribute(Ref slice, const char* name) {
  // The reader runs only when it is called, and it fetches the attribute afresh on each call; it
  // holds its own Ref, so it does not depend on the caller's key.
  return [slice = std::move(slice), name]() -> Result<std::optional<Expression>> {
    // A null result means a Python error is set, and capture_python_error turns that error into
    // the returned Error.
    Ref value = Ref::steal(PyObject_GetAttrString(slice.get(), name));
    if (!value) return capture_python_error();
    // Each bound is optional on its own: slice(None, 5) gives an absent start and a stop of 5.
    if (value.get() == Py_None) return std::optional<Expression>();
    TV_TRY(Expression expression, extract_expression(value.get()));
    return std::optional<Expression>(std::move(expression));
  };
}

SliceItem slice_item(PyObject* slice) {
  // The single held Ref is copied into each of the three readers.
  Ref held = Ref::borrow(slice);
  return SliceItem{slice_attribute(held, "start"), slice_attribute(held, "stop"),
                   slice_attribute(held, "step")};
}

// A component without the union report, for callers that drop the failure.
Result<KeyItem> key_item(PyObject* object) {
  // The slice test comes first because a slice never converts to an expression; a conversion
  // failure is passed back as it is, with no union report.
  if (PySlice_Check(object)) return KeyItem(slice_item(object));
  TV_TRY(Expression expression, extract_expression(object));
  return KeyItem(std::move(expression));
}

// The refusal of a key; a repr that fails gives its own error instead.
Error invalid_index(PyObject* key) {
  // Any failure while building the message replaces the IndexError with that failure.
  Ref repr = Ref::steal(PyObject_Repr(key));
  if (!repr) return capture_python_error();
  std::optional<std::string> text = try_utf8(repr.get());
  if (!text) return capture_python_error();
  return Error::index("Invalid index: " + *text);
}

}  // namespace

Result<std::vector<Expression>> extract_subscripts(PyObject* key) {
  std::vector<Expression> subscripts;
  // A key that is one expression, as in p[i], gives a one-element list.
  if (auto expression = extract_expression(key); expression.ok()) {
    subscripts.push_back(std::move(expression).value());
  } else if (failed_fatally(expression)) {
    return std::move(expression).error();
  } else {
    // extract_sequence refuses a str with the shared text before anything else.
    TV_TRY(subscripts, extract_sequence(key, extract_expression));
  }
  // Both the single form and the sequence form end in the same check.
  return check_subscripts(std::move(subscripts));
}

Result<SubscriptKey> extract_key(PyObject* key) {
  // The order of tests is expression, slice, sequence; the first form that succeeds wins.
  auto expression = extract_expression(key);
  if (expression.ok()) {
    std::vector<Expression> one;
    one.push_back(std::move(expression).value());
    return SubscriptKey(std::move(one));
  }
  if (failed_fatally(expression)) return std::move(expression).error();
  if (PySlice_Check(key)) {
    std::vector<KeyItem> one;
    // A bare slice, as in x[:], gives one item.
    one.push_back(slice_item(key));
    return SubscriptKey(std::move(one));
  }
  // A str is a sequence to Python, but it is excluded here and falls through to invalid_index.
  if (!PyUnicode_Check(key) && PySequence_Check(key)) {
    // One pass serves both sequence forms: a slice never converts to an
    // expression, so "all expressions" is "all items and no slice".
    auto items = extract_sequence(key, key_item);
    // Fatal item errors propagate; a non-fatal failure falls through to invalid_index.
    if (failed_fatally(items)) return std::move(items).error();
    if (items.ok()) {
      bool has_slice = false;
      for (const KeyItem& item : items.value()) {
        has_slice = has_slice || std::holds_alternative<SliceItem>(item);
      }
      // For x[i, :] the result is the item list [i, slice].
      if (has_slice) return SubscriptKey(std::move(items).value());
      std::vector<Expression> expressions;
      expressions.reserve(items.value().size());
      // No item is a SliceItem here, so each one holds an Expression.
      for (KeyItem& item : items.value()) {
        expressions.push_back(std::move(std::get<Expression>(item)));
      }
      return SubscriptKey(std::move(expressions));
    }
  }
  // This point is reached when no form applied, or when the sequence failed non-fatally.
  return invalid_index(key);
}

Result<KeyItem> extract_key_item(PyObject* object) {
  if (PySlice_Check(object)) return KeyItem(slice_item(object));
  auto expression = extract_expression(object);
  if (expression.ok()) return KeyItem(std::move(expression).value());
  if (failed_fatally(expression)) return std::move(expression).error();
  // Both alternatives are reported, each at position 0 of the Item union, with the slice type
  // check and the expression's own error.
  std::vector<std::pair<std::string, Error>> failures;
  failures.emplace_back("Slice", field_extraction_error("Item", "Slice", 0,
                                                        type_check_error("PySlice", object)));
  failures.emplace_back("Expr", field_extraction_error("Item", "Expr", 0,
                                                       std::move(expression).error()));
  return union_conversion_error("Item", failures);
}

}  // namespace tarvolin::py
