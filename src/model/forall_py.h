// Forall lists from the `forall` argument and back to Python lists.
#pragma once

#include <Python.h>

#include "model/forall.h"
#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

// One forall item, else a sequence of them (not a str), validated by
// make_forall_list. Every failure, a duplicated element or a scope error
// included, is TypeError "failed to create a forall list object". None is not
// a forall list here: the constructors read an absent or None argument as the
// empty list themselves.
Result<ForallList> extract_forall_list(PyObject* object);

// A new list of 2-tuples (Element object, condition object or None), one per
// item in order; the list's items are copied, the list is left as it is.
Result<Ref> forall_list_into_py(const ForallList& forall);

}  // namespace tarvolin::py
