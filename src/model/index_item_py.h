// Index items of `sum` and `prod`, and forall items, from and to Python.
#pragma once

#include <Python.h>

#include <vector>

#include "model/reduction.h"
#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

// One index item: an Element, or a 2-tuple (Element, condition). None is no
// condition here. Fails with the union report over `Element` and
// `ConditionalElement`.
Result<IndexItem> extract_index_item(PyObject* object);

// The index argument of `sum` and `prod`: one index item, else a sequence of
// them (a str is refused). Fails with the union report over `Single` and
// `Sequence`. One item gives a list of one.
Result<std::vector<IndexItem>> extract_index(PyObject* object);

// One forall item: an Element, else extract_element_condition_pair. Its
// errors are replaced by the callers.
Result<IndexItem> extract_forall_item(PyObject* object);

// The tuple form of a forall item: (Element, condition or None).
Result<IndexItem> extract_element_condition_pair(PyObject* object);

// A new 2-tuple (Element object, condition object or None).
Result<Ref> element_condition_pair_into_py(IndexItem item);

}  // namespace tarvolin::py
