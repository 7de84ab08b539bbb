/*
 * Raises NotImplementedError with the text "<what> is not implemented yet". Each helper goes
 * through the boundary function that fits the return type its caller must give Python: an object
 * pointer, an int or a Py_ssize_t. slot_dunder names a type slot for those messages.
 */
#include "python/pending.h"

namespace tarvolin::py::detail {

PyObject* raise_pending(const std::string& what) {
  return boundary_object([&]() -> Result<Ref> {
    return Error(ErrorKind::NotImplementedError, what + " is not implemented yet");
  });
}

int raise_pending_int(const std::string& what) {
  return boundary_int([&]() -> Result<int> {
    return Error(ErrorKind::NotImplementedError, what + " is not implemented yet");
  });
}

Py_ssize_t raise_pending_ssize(const std::string& what) {
  return boundary_ssize([&]() -> Result<Py_ssize_t> {
    return Error(ErrorKind::NotImplementedError, what + " is not implemented yet");
  });
}

// Maps a slot id to the dunder name used in messages. The rich-compare slot is shown as
// __richcmp__, and any slot not listed is shown as "<slot>".
const char* slot_dunder(int slot) {
  switch (slot) {
    case Py_tp_new: return "__new__";
    case Py_tp_repr: return "__repr__";
    case Py_tp_str: return "__str__";
    case Py_tp_richcompare: return "__richcmp__";
    case Py_tp_iter: return "__iter__";
    case Py_tp_iternext: return "__next__";
    case Py_mp_subscript: return "__getitem__";
    case Py_mp_length: return "__len__";
    case Py_nb_add: return "__add__";
    case Py_nb_subtract: return "__sub__";
    case Py_nb_multiply: return "__mul__";
    case Py_nb_true_divide: return "__truediv__";
    case Py_nb_remainder: return "__mod__";
    case Py_nb_power: return "__pow__";
    case Py_nb_negative: return "__neg__";
    case Py_nb_bool: return "__bool__";
    case Py_nb_and: return "__and__";
    case Py_nb_or: return "__or__";
    case Py_nb_xor: return "__xor__";
    case Py_nb_inplace_add: return "__iadd__";
    default: return "<slot>";
  }
}

}  // namespace tarvolin::py::detail
