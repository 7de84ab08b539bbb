/*
 * Reads the Python forall argument into a validated ForallList and writes one back as a list of
 * tuples. A single item is tried first, then a sequence of items, and each candidate must also
 * pass make_forall_list.
 */
#include "model/forall_py.h"

#include <utility>
#include <vector>

#include "model/index_item_py.h"
#include "python/convert.h"
#include "python/errors.h"

namespace tarvolin::py {

Result<ForallList> extract_forall_list(PyObject* object) {
  auto item = extract_forall_item(object);
  // A fatal error such as an interrupt is returned at once; any other error lets the next form be
  // tried.
  if (failed_fatally(item)) return std::move(item).error();
  if (item.ok()) {
    std::vector<IndexItem> items;
    items.push_back(std::move(item).value());
    if (auto forall = make_forall_list(std::move(items)); forall.ok()) return forall;
  }
  // A 2-tuple of two Elements, (i, j), fails as one item because j is no condition, and is read
  // here as two items instead.
  if (!PyUnicode_Check(object)) {
    auto items = extract_sequence(object, extract_forall_item);
    if (failed_fatally(items)) return std::move(items).error();
    if (items.ok()) {
      if (auto forall = make_forall_list(std::move(items).value()); forall.ok()) return forall;
    }
  }
  // Every non-fatal failure, validation included, ends in this one TypeError, so the details are
  // dropped.
  return Error::type("failed to create a forall list object");
}

Result<Ref> forall_list_into_py(const ForallList& forall) {
  std::vector<Ref> items;
  items.reserve(forall.size());
  for (const IndexItem& item : forall.items()) {
    TV_TRY(Ref pair, element_condition_pair_into_py(item));
    items.push_back(std::move(pair));
  }
  return list_from_refs(std::move(items));
}

}  // namespace tarvolin::py
