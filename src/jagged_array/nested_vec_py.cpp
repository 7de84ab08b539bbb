// Nested Python lists read into jagged trees, and the JaggedArray class:
// construction, `dim`, `get`, `size_at`, `[]`, its text and equality.
#include "jagged_array/nested_vec_py.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/debug_text.h"
#include "python/classes.h"
#include "util/depth.h"
#include "util/interrupt.h"

namespace tarvolin::py {
namespace {

// The description becomes the text of a RuntimeError that names the offending value.
Error invalid_type(const std::string& description) {
  return Error::runtime("invalid type: " + description +
                        ", expected a scalar or nested list of scalars");
}

// One reader serves a single read_nested call, so `poll_` is stepped once for every object visited
// across the whole recursion.
class NestedReader {
 public:
  Result<NestedVec> read(PyObject* object) {
    DepthGuard guard;
    // A failed interrupt check aborts the entire read.
    TV_CHECK(poll_.step());
    // These checks also accept subclasses of list and tuple.
    if (PyList_Check(object) || PyTuple_Check(object)) return read_items(object);
    // Python's bool is a subclass of int, so it must be refused before PyLong_Check, which would
    // otherwise read True as 1.0.
    if (PyBool_Check(object)) {
      return invalid_type(std::string("boolean `") + (object == Py_True ? "true" : "false") + "`");
    }
    if (PyLong_Check(object)) {
      // An int that does not fit in 64 bits fails here. Values above 2^53 are rounded by the
      // conversion to double.
      TV_TRY(std::int64_t value, extract_i64(object));
      return NestedVec::leaf(static_cast<double>(value));
    }
    if (PyFloat_Check(object)) return NestedVec::leaf(PyFloat_AsDouble(object));
    if (PyUnicode_Check(object)) {
      std::optional<std::string> text = try_utf8(object);
      // When the text cannot be encoded, the pending Python error is reported in its place.
      if (!text) return capture_python_error();
      return invalid_type("string " + debug_quote(*text));
    }
    if (PyDict_Check(object)) return invalid_type("map");
    if (object == Py_None) return invalid_type("Option value");
    // Any other object is described by its type's __qualname__, with "object" as the fallback.
    TV_TRY(std::string name,
           attribute_text_or(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__qualname__", "object"));
    return invalid_type("object of type '" + name + "'");
  }

 private:
  Result<NestedVec> read_items(PyObject* sequence) {
    const bool list = PyList_Check(sequence);
    NestedVec::List children;
    for (Py_ssize_t i = 0;; ++i) {
      // The length is read again each step: nothing here runs Python code, but
      // a list is never read past its end.
      const Py_ssize_t size = list ? PyList_Size(sequence) : PyTuple_Size(sequence);
      if (i >= size) break;
      // GetItem returns a borrowed reference; null means a Python error is already set.
      Ref item = Ref::borrow(list ? PyList_GetItem(sequence, i) : PyTuple_GetItem(sequence, i));
      if (!item) return capture_python_error();
      // The first failing child aborts the read, and the children read so far are dropped.
      TV_TRY(NestedVec child, read(item.get()));
      children.push_back(std::move(child));
    }
    return NestedVec::node(std::move(children));
  }

  InterruptPoll poll_;
};

// ---------------------------------------------------------------- the class

using JaggedClass = Class<cls::JaggedArray>;

Error invalid_index() { return Error::index("Invalid index"); }

// The index must be a sequence of unsigned 64-bit integers; conversion errors are tagged with the
// argument name "index".
Result<std::vector<std::uint64_t>> index_argument(PyObject* object) {
  return argument("index", extract_sequence(object, extract_u64));
}

PyObject* jagged_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec = constructor_arg_spec<cls::JaggedArray>();
    TV_TRY(Args a, spec.parse(args, kwargs));
    // The tree is read in full before its depth is computed; a tree without a depth fails in
    // from_nested.
    TV_TRY(NestedVec data, read_nested(a[0]));
    TV_TRY(JaggedArray value, JaggedArray::from_nested(std::move(data)));
    return JaggedClass::new_object_of_type(std::move(value), type);
  });
}

PyObject* dim_getter(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, JaggedClass::extract_ref(self));
    return u64_into_py(me->dim);
  });
}

// This is shared by get and `[]`. A wrong index length, a step out of range or a landing on a list
// all become IndexError "Invalid index".
Result<Ref> value_at(PyObject* self, PyObject* index_object) {
  TV_TRY(auto me, JaggedClass::extract_ref(self));
  TV_TRY(std::vector<std::uint64_t> index, index_argument(index_object));
  std::optional<double> value = me->get(index);
  if (!value) return invalid_index();
  return f64_into_py(*value);
}

// These are text-signature docstrings, the form Python reads for __text_signature__.
constexpr char kGetDoc[] = "get($self, index)\n--\n\n";
constexpr char kSizeAtDoc[] = "size_at($self, index)\n--\n\n";

PyObject* get_method(PyObject* self, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec(JaggedClass::name(), kGetDoc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    return value_at(self, a[0]);
  });
}

PyObject* size_at_method(PyObject* self, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec(JaggedClass::name(), kSizeAtDoc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(auto me, JaggedClass::extract_ref(self));
    TV_TRY(std::vector<std::uint64_t> index, index_argument(a[0]));
    std::optional<std::uint64_t> size = me->size_at(index);
    if (!size) return invalid_index();
    return u64_into_py(*size);
  });
}

// The key is the whole index, so a[1, 0] passes the tuple (1, 0).
PyObject* subscript_slot(PyObject* self, PyObject* key) {
  return boundary_object([&]() -> Result<Ref> { return value_at(self, key); });
}

PyObject* str_slot(PyObject* self) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, JaggedClass::extract_ref(self));
    return text_into_py_str(debug_text(*me));
  });
}

PyObject* compare_slot(PyObject* self, PyObject* other, int op) {
  return boundary_object([&]() -> Result<Ref> {
    // `!=` is the negation of `==` through PyObject_RichCompare, so the reflected comparison of
    // `other` can take part.
    if (op == Py_NE) {
      // The negated truth of `self == other`, through the comparison protocol.
      Ref equal = Ref::steal(PyObject_RichCompare(self, other, Py_EQ));
      if (!equal) return capture_python_error();
      const int truth = PyObject_IsTrue(equal.get());
      if (truth < 0) return capture_python_error();
      return Ref::boolean(truth == 0);
    }
    // Ordering operators return NotImplemented so that Python can try the other operand.
    if (op != Py_EQ) return Ref::not_implemented();
    auto me = JaggedClass::extract_ref(self);
    if (!me.ok()) return Ref::not_implemented();
    // A non-JaggedArray operand compares unequal instead of returning NotImplemented.
    if (!JaggedClass::is_instance(other)) return Ref::boolean(false);
    auto them = JaggedClass::extract_ref(other);
    if (!them.ok()) return Ref::boolean(false);
    const JaggedArray& a = *me.value();
    const JaggedArray& b = *them.value();
    // The plain `eq` is used, so an array holding NaN is unequal even to itself.
    return Ref::boolean(a.dim == b.dim && NestedVec::eq(a.data, b.data));
  });
}

const SlotEntry kSlots[] = {
    slot(Py_tp_new, &jagged_new),
    slot(Py_tp_str, &str_slot),
    slot(Py_mp_subscript, &subscript_slot),
    slot(Py_tp_richcompare, &compare_slot),
};
const MethodEntry kMethods[] = {
    getter("dim", &dim_getter),
    method("get", &get_method, kGetDoc),
    method("size_at", &size_at_method, kSizeAtDoc),
};
const ItemTable kTable{kSlots, kMethods};
TV_REGISTER_TABLE(cls::JaggedArray, kTable);

}  // namespace

// A fresh reader is created for each call, so the polling starts anew for every top-level read.
Result<NestedVec> read_nested(PyObject* object) { return NestedReader().read(object); }

}  // namespace tarvolin::py
