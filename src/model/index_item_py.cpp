/*
 * Reads index items for sum and prod, and forall items, from Python objects, and writes them back
 * as tuples. Each reader tries the bare Element form before the tuple form. A fatal error stops
 * the attempts, while any other error lets the next form be tried. The index readers gather each
 * form's failure into a union report, but the forall reader returns the first error as it is,
 * since its callers replace it. Only the forall tuple form accepts None as "no condition".
 */
#include "model/index_item_py.h"

#include <string>
#include <utility>

#include "model/expression_py.h"
#include "python/classes.h"
#include "python/convert.h"
#include "python/errors.h"

namespace tarvolin::py {

namespace {

using Element = Class<cls::Element>;

// The tuple of a pair form, refused when it is no tuple or of another length.
Result<PyObject*> pair_tuple(PyObject* object) {
  TV_TRY(PyObject * tuple, downcast_tuple(object));
  Py_ssize_t size = PyTuple_Size(tuple);
  // Only an exact length of 2 passes; a 3-tuple gives ValueError naming length 3.
  if (size != 2) {
    return Error::value("expected tuple of length 2, but got tuple of length " +
                        std::to_string(size));
  }
  return tuple;
}

// The `ConditionalElement` form of an index item: its failures name the field.
Result<IndexItem> conditional_element(PyObject* object) {
  TV_TRY(PyObject * tuple, pair_tuple(object));
  // Both tuple positions exist because the length was checked, so GetItem cannot fail here.
  auto element = Element::extract_clone(PyTuple_GetItem(tuple, 0));
  if (failed_fatally(element)) return std::move(element).error();
  if (!element.ok()) {
    // The field position, 0 or 1, tells the user which half of the tuple was wrong.
    return field_extraction_error("IndexItem", "ConditionalElement", 0,
                                  std::move(element).error());
  }
  // None is no condition class, so here it is refused rather than read as "no condition".
  auto condition = extract_condition(PyTuple_GetItem(tuple, 1));
  if (failed_fatally(condition)) return std::move(condition).error();
  if (!condition.ok()) {
    return field_extraction_error("IndexItem", "ConditionalElement", 1,
                                  std::move(condition).error());
  }
  return IndexItem{std::move(element).value(), std::move(condition).value()};
}

}  // namespace

Result<IndexItem> extract_index_item(PyObject* object) {
  auto element = Element::extract_clone(object);
  // A success is tested before fatality because only a failed result carries an error.
  if (element.ok()) return IndexItem{std::move(element).value(), std::nullopt};
  if (failed_fatally(element)) return std::move(element).error();
  auto conditional = conditional_element(object);
  // A fatal error or a success is returned as is; only a plain failure goes into the union report.
  if (conditional.ok() || failed_fatally(conditional)) return conditional;
  std::vector<std::pair<std::string, Error>> failures;
  // Both failures are kept in the order they were tried, Element then ConditionalElement.
  failures.emplace_back("Element", field_extraction_error("IndexItem", "Element", 0,
                                                          std::move(element).error()));
  failures.emplace_back("ConditionalElement", std::move(conditional).error());
  return union_conversion_error("IndexItem", failures);
}

Result<std::vector<IndexItem>> extract_index(PyObject* object) {
  auto single = extract_index_item(object);
  if (single.ok()) {
    std::vector<IndexItem> items;
    items.push_back(std::move(single).value());
    return items;
  }
  if (failed_fatally(single)) return std::move(single).error();
  // A sequence is tried only after the single form fails non-fatally; (i, j) with two Elements
  // fails as one item and succeeds here as two.
  auto sequence = extract_sequence(object, extract_index_item);
  if (sequence.ok() || failed_fatally(sequence)) return sequence;
  std::vector<std::pair<std::string, Error>> failures;
  failures.emplace_back("Single",
                        field_extraction_error("Index", "Single", 0, std::move(single).error()));
  failures.emplace_back("Sequence", field_extraction_error("Index", "Sequence", 0,
                                                           std::move(sequence).error()));
  return union_conversion_error("Index", failures);
}

Result<IndexItem> extract_forall_item(PyObject* object) {
  auto element = Element::extract_clone(object);
  if (element.ok()) return IndexItem{std::move(element).value(), std::nullopt};
  if (failed_fatally(element)) return std::move(element).error();
  // No union report is built; the pair reader's error comes back directly.
  return extract_element_condition_pair(object);
}

Result<IndexItem> extract_element_condition_pair(PyObject* object) {
  TV_TRY(PyObject * tuple, pair_tuple(object));
  // Any failure of the element stops the pair, fatal or not.
  TV_TRY(PyElement element, Element::extract_clone(PyTuple_GetItem(tuple, 0)));
  PyObject* second = PyTuple_GetItem(tuple, 1);
  // None gives an item with no condition.
  if (second == Py_None) return IndexItem{std::move(element), std::nullopt};
  TV_TRY(ConditionalExpr condition, extract_condition(second));
  return IndexItem{std::move(element), std::move(condition)};
}

Result<Ref> element_condition_pair_into_py(IndexItem item) {
  TV_TRY(Ref element, Element::into_py_object(std::move(item.element)));
  // None stands for a missing condition, which matches what extract_element_condition_pair
  // accepts.
  Ref condition = Ref::none();
  if (item.condition) {
    TV_TRY(condition, condition_into_py(std::move(*item.condition)));
  }
  return tuple_from_refs({std::move(element), std::move(condition)});
}

}  // namespace tarvolin::py
