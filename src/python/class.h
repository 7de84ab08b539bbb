// The class machinery written once for every Python class of the module: the
// object layout (header, value, borrow flag), the description a class is made
// from, the load-time registration of its item tables, its type object made on
// first use, object creation by move, borrowed access, extraction by copy,
// field getters and deallocation.
#pragma once

#include <Python.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "python/args.h"
#include "python/borrow_flag.h"
#include "python/boundary.h"
#include "python/convert.h"
#include "python/errors.h"
#include "python/ref.h"
#include "util/error.h"

namespace tarvolin {
enum class DataType : std::uint8_t;
}

namespace tarvolin::py {

// ---------------------------------------------------------------- item tables

// One type slot: a Python C API slot number and its function.
struct SlotEntry {
  int slot;
  void* function;
};

// A function of any Python call signature as the PyCFunction that method
// definitions store (the call flags tell the interpreter its real type).
template <class F>
PyCFunction as_cfunction(F* function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

template <class F>
SlotEntry slot(int id, F* function) {
  return SlotEntry{id, reinterpret_cast<void*>(function)};
}

// One method, static method, getter, setter or class attribute.
struct MethodEntry {
  enum class Kind : std::uint8_t { Method, StaticMethod, Getter, Setter, ClassAttribute };
  Kind kind;
  const char* name;
  void* function;  // PyCFunction, getter or setter
  int flags;       // call flags of a method
  const char* doc;
  Result<Ref> (*maker)();  // the value of a class attribute
};

// A method taking arguments: METH_VARARGS | METH_KEYWORDS. `doc` is
// "name(signature)\n--\n\n" followed by the docstring.
MethodEntry method(const char* name, PyCFunctionWithKeywords function, const char* doc);
// A method taking no arguments: METH_NOARGS.
MethodEntry method_noargs(const char* name, PyCFunction function, const char* doc);
// A static method: METH_VARARGS | METH_KEYWORDS | METH_STATIC.
MethodEntry static_method(const char* name, PyCFunctionWithKeywords function, const char* doc);
MethodEntry getter(const char* name, ::getter function, const char* doc = "");
MethodEntry setter(const char* name, ::setter function, const char* doc = "");
MethodEntry class_attribute(const char* name, Result<Ref> (*maker)());

// A class's own items or one registered table.
struct ItemTable {
  std::span<const SlotEntry> slots;
  std::span<const MethodEntry> methods;
};

// One registered table in its class's registry.
struct MethodTableNode {
  const ItemTable* table;
  void (*register_op)(MethodTableNode*);
  MethodTableNode* next = nullptr;
};

// The head of a class's list of registered tables; filled at load time.
using MethodRegistry = std::atomic<MethodTableNode*>;

// Pushes a node in front of the registry with a compare-and-swap loop.
void push_method_table(MethodRegistry& registry, MethodTableNode* node);

// ---------------------------------------------------------------- class description

// The constant description of a class, written once next to its tag.
struct ClassSpec {
  const char* name;            // bare Python name, "Placeholder"
  const char* module;          // "tarvolin", "tarvolin.experimental", "tarvolin.dataset"
  bool mapping;                // subscript is a mapping lookup: no sequence item slot
  bool sequence;               // length is the sequence length
  const char* docstring;       // may be empty
  const char* text_signature;  // "(name, *, ...)", or null without a constructor signature
};

// Once-only state of a class's type object.
struct TypeCell {
  std::atomic<PyTypeObject*> type{nullptr};
  std::atomic<bool> attributes_filled{false};
  std::mutex once;
  std::mutex filling_mutex;
  std::vector<std::thread::id> filling;
};

struct DocCell {
  std::atomic<const char*> text{nullptr};
  std::mutex once;
};

// What the non-template creation code needs of a class.
struct ClassRuntime {
  const ClassSpec* spec;
  MethodRegistry* registry;
  const ItemTable* const* own_items;
  const bool* own_items_twice;
  TypeCell* cell;
  DocCell* doc_cell;
  destructor dealloc;
  Py_ssize_t basic_size;
};

namespace detail {
Result<const char*> class_doc(const ClassRuntime& runtime);
Result<PyTypeObject*> try_type_object(const ClassRuntime& runtime);
PyTypeObject* type_object_slow(const ClassRuntime& runtime);
Status add_class_to_module(const ClassRuntime& runtime, PyObject* module);
Result<Ref> allocate(PyTypeObject* type);
void free_raw(PyObject* object);
void free_object(PyObject* object);
bool is_instance_of(PyObject* object, PyTypeObject* type);
// The mark a constructed object carries; a bare allocation holds zero there.
inline constexpr std::uint64_t kConstructedMark = 0x74766c6e2d6f626aULL;
inline std::uint64_t read_mark(PyObject* object, std::size_t offset) {
  std::uint64_t mark;
  std::memcpy(&mark, reinterpret_cast<const char*>(object) + offset, sizeof mark);
  return mark;
}
inline void write_mark(PyObject* object, std::size_t offset, std::uint64_t mark) {
  std::memcpy(reinterpret_cast<char*>(object) + offset, &mark, sizeof mark);
}
// TypeError "'<Name>' object was never initialized": an object made around
// the class's constructor.
Error not_constructed_error(const char* class_name);
constexpr std::size_t align_up(std::size_t n, std::size_t a) { return (n + a - 1) / a * a; }
}  // namespace detail

// The class joined doc text: the name, the signature and "\n--\n\n" before
// the docstring when there is a signature; the docstring alone otherwise.
Result<std::string> build_class_doc(const char* name, const char* docstring,
                                    const char* text_signature);

template <class Tag>
class SharedBorrow;
template <class Tag>
class ExclusiveBorrow;

// The operations every class shares. `Tag` names the class:
//   struct Tag { using Value = ...; static constexpr ClassSpec spec{...}; };
template <class Tag>
class Class {
 public:
  using Value = typename Tag::Value;
  static_assert(alignof(Value) <= 16, "the Python allocator aligns objects to 16 bytes");

  // Layout: PyObject header, the value, the 64-bit borrow flag, the mark of a
  // constructed value. An object made by `object.__new__` is zero-filled: its
  // mark is unset and its value is never read or destroyed.
  static constexpr std::size_t value_offset = detail::align_up(sizeof(PyObject), alignof(Value));
  static constexpr std::size_t flag_offset =
      detail::align_up(value_offset + sizeof(Value), alignof(BorrowFlag));
  static constexpr std::size_t mark_offset = flag_offset + sizeof(BorrowFlag);
  static constexpr std::size_t basic_size = mark_offset + sizeof(std::uint64_t);

  static const ClassSpec& spec() { return Tag::spec; }
  static const char* name() { return Tag::spec.name; }

  // The value and flag of an object of this class (unchecked).
  static Value& value(PyObject* object) {
    return *std::launder(reinterpret_cast<Value*>(reinterpret_cast<char*>(object) + value_offset));
  }
  static BorrowFlag& flag(PyObject* object) {
    return *std::launder(
        reinterpret_cast<BorrowFlag*>(reinterpret_cast<char*>(object) + flag_offset));
  }
  // Whether the object's value was constructed (by this class, not a bare
  // allocation).
  static bool constructed(PyObject* object) {
    return detail::read_mark(object, mark_offset) == detail::kConstructedMark;
  }

  // The type object, made on first use; a failure prints the Python error and
  // is the fault "failed to create type object for <Name>".
  static PyTypeObject* type_object() {
    PyTypeObject* type = cell_.type.load(std::memory_order_acquire);
    if (type != nullptr && cell_.attributes_filled.load(std::memory_order_acquire)) return type;
    return detail::type_object_slow(runtime());
  }
  // The same, returning the creation error ("An error occurred while
  // initializing class <Name>", with its cause).
  static Result<PyTypeObject*> try_type_object() { return detail::try_type_object(runtime()); }
  static Result<const char*> doc() { return detail::class_doc(runtime()); }
  static Status add_to_module(PyObject* module) {
    return detail::add_class_to_module(runtime(), module);
  }

  // Load-time registration of a table (see TV_REGISTER_TABLE).
  static void register_methods(MethodTableNode* node) { push_method_table(registry_, node); }
  static void set_own_items(const ItemTable* table) {
    if (own_items_ != nullptr) own_items_twice_ = true;
    own_items_ = table;
  }

  static bool is_instance(PyObject* object) {
    return detail::is_instance_of(object, type_object());
  }

  // A new object of this class holding the value, moved in.
  static Result<Ref> into_py_object(Value value) {
    return new_object_of_type(std::move(value), type_object());
  }
  // The same for the type handed to a constructor (tp_new).
  static Result<Ref> new_object_of_type(Value value, PyTypeObject* type) {
    TV_TRY(Ref object, detail::allocate(type));
    try {
      ::new (static_cast<void*>(&value_storage(object.get()))) Value(std::move(value));
    } catch (...) {
      detail::free_raw(object.release());
      throw;
    }
    ::new (static_cast<void*>(&flag_storage(object.get()))) BorrowFlag();
    detail::write_mark(object.get(), mark_offset, detail::kConstructedMark);
    return object;
  }

  // The object itself when it is of this class; no borrow, no reference.
  static Result<PyObject*> downcast(PyObject* object) {
    if (!is_instance(object)) return type_check_error(name(), object);
    if (!constructed(object)) return detail::not_constructed_error(name());
    return object;
  }

  static Result<SharedBorrow<Tag>> extract_ref(PyObject* object);
  static Result<ExclusiveBorrow<Tag>> extract_mut(PyObject* object);

  // A copy of the object's value, taken under a shared borrow.
  static Result<Value> extract_clone(PyObject* object) {
    auto borrow = extract_ref(object);
    if (!borrow.ok()) return std::move(borrow).error();
    return Value(*borrow.value());
  }

  // The value moved out of an object held by nothing but the caller's one
  // reference (so no code can read it again before it is dropped); a copy
  // when anything else holds or borrows it.
  static Result<Value> take_or_clone(PyObject* object) {
    TV_TRY(PyObject * checked, downcast(object));
    if (Py_REFCNT(checked) == 1 && !flag(checked).acquire_exclusive()) {
      Value taken(std::move(value(checked)));
      flag(checked).release_exclusive();
      return taken;
    }
    return extract_clone(checked);
  }

  // tp_dealloc: destroys the value, frees the object, never raises. The
  // object is freed even when destroying its value faults.
  static void dealloc(PyObject* object) {
    boundary_unraisable([&] {
      try {
        if (constructed(object)) value(object).~Value();
      } catch (...) {
        detail::free_object(object);
        throw;
      }
      detail::free_object(object);
    });
  }

 private:
  static Value& value_storage(PyObject* object) {
    return *reinterpret_cast<Value*>(reinterpret_cast<char*>(object) + value_offset);
  }
  static BorrowFlag& flag_storage(PyObject* object) {
    return *reinterpret_cast<BorrowFlag*>(reinterpret_cast<char*>(object) + flag_offset);
  }
  static const ClassRuntime& runtime() {
    static const ClassRuntime r{&Tag::spec,      &registry_, &own_items_,
                                &own_items_twice_, &cell_,     &doc_cell_,
                                &Class::dealloc,   static_cast<Py_ssize_t>(basic_size)};
    return r;
  }

  static constinit inline MethodRegistry registry_{nullptr};
  static constinit inline const ItemTable* own_items_ = nullptr;
  static constinit inline bool own_items_twice_ = false;
  static constinit inline TypeCell cell_{};
  static constinit inline DocCell doc_cell_{};
};

// A shared borrow of an object's value: one strong reference and one count in
// its flag, both given back when the handle goes.
template <class Tag>
class SharedBorrow {
 public:
  using Value = typename Class<Tag>::Value;
  SharedBorrow(SharedBorrow&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  SharedBorrow& operator=(SharedBorrow&&) = delete;
  ~SharedBorrow() {
    if (object_ != nullptr) {
      Class<Tag>::flag(object_).release_shared();
      release_reference(object_);
    }
  }
  const Value& operator*() const { return Class<Tag>::value(object_); }
  const Value* operator->() const { return &Class<Tag>::value(object_); }
  PyObject* object() const { return object_; }

 private:
  friend class Class<Tag>;
  explicit SharedBorrow(PyObject* object) : object_(object) {}
  PyObject* object_;
};

// The exclusive borrow: read and write access while the flag is all ones.
template <class Tag>
class ExclusiveBorrow {
 public:
  using Value = typename Class<Tag>::Value;
  ExclusiveBorrow(ExclusiveBorrow&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)) {}
  ExclusiveBorrow& operator=(ExclusiveBorrow&&) = delete;
  ~ExclusiveBorrow() {
    if (object_ != nullptr) {
      Class<Tag>::flag(object_).release_exclusive();
      release_reference(object_);
    }
  }
  Value& operator*() const { return Class<Tag>::value(object_); }
  Value* operator->() const { return &Class<Tag>::value(object_); }
  PyObject* object() const { return object_; }

 private:
  friend class Class<Tag>;
  explicit ExclusiveBorrow(PyObject* object) : object_(object) {}
  PyObject* object_;
};

template <class Tag>
Result<SharedBorrow<Tag>> Class<Tag>::extract_ref(PyObject* object) {
  if (!is_instance(object)) return type_check_error(name(), object);
  if (!constructed(object)) return detail::not_constructed_error(name());
  if (flag(object).acquire_shared()) return Error::runtime("Already mutably borrowed");
  Py_INCREF(object);
  return SharedBorrow<Tag>(object);
}

template <class Tag>
Result<ExclusiveBorrow<Tag>> Class<Tag>::extract_mut(PyObject* object) {
  if (!is_instance(object)) return type_check_error(name(), object);
  if (!constructed(object)) return detail::not_constructed_error(name());
  if (flag(object).acquire_exclusive()) return Error::runtime("Already borrowed");
  Py_INCREF(object);
  return ExclusiveBorrow<Tag>(object);
}

// The argument matcher of a class's constructor: "Class.__new__()" with the
// class's text signature. Keep it in a function-local static.
template <class Tag>
ArgSpec constructor_arg_spec() {
  return ArgSpec(Tag::spec.name, "__new__", Tag::spec.text_signature);
}

// ---------------------------------------------------------------- field getters

// Conversions of stored fields into new Python objects.
// None when absent, else a new DataType object holding the value.
Result<Ref> optional_datatype_into_py(const std::optional<DataType>& value);
inline Result<Ref> field_into_py(const std::optional<DataType>& value) {
  return optional_datatype_into_py(value);
}
inline Result<Ref> field_into_py(const std::string& text) { return text_into_py_str(text); }
inline Result<Ref> field_into_py(const std::optional<std::string>& text) {
  return optional_text_into_py(text);
}
inline Result<Ref> field_into_py(std::uint64_t value) { return u64_into_py(value); }
inline Result<Ref> field_into_py(std::int64_t value) { return i64_into_py(value); }
inline Result<Ref> field_into_py(bool value) { return bool_into_py(value); }
inline Result<Ref> field_into_py(double value) { return f64_into_py(value); }
inline Result<Ref> field_into_py(const std::optional<double>& value) {
  return optional_f64_into_py(value);
}
inline Result<Ref> field_into_py(const std::vector<std::uint64_t>& values) {
  std::vector<Ref> items;
  items.reserve(values.size());
  for (std::uint64_t v : values) items.push_back(u64_into_py(v));
  return list_from_refs(std::move(items));
}

// The getter of one field: a shared borrow, the field converted, the borrow
// released.
template <class Tag, auto Member>
PyObject* field_getter(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto borrow, Class<Tag>::extract_ref(self));
    return field_into_py((*borrow).*Member);
  });
}

// The getter of one field that a conversion consumes: under the shared
// borrow the field is copied deeply and `Convert` (taking the field type by
// value) turns the copy into a new object; the object's own value is only read.
template <class Tag, auto Member, auto Convert>
PyObject* field_copy_getter(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto borrow, Class<Tag>::extract_ref(self));
    return Convert((*borrow).*Member);
  });
}

// The setter of one field: deleting is refused, the new value is converted
// first (so a conversion error is reported, not a borrow conflict), then the
// field is assigned under the exclusive borrow. `Convert` takes the borrowed
// value and returns Result<field type>.
template <class Tag, auto Member, auto Convert>
int field_setter(PyObject* self, PyObject* value, void*) {
  return boundary_int([&]() -> Result<int> {
    if (value == nullptr) return Error(ErrorKind::AttributeError, "can't delete attribute");
    auto converted = Convert(value);
    if (!converted.ok()) return std::move(converted).error();
    TV_TRY(auto borrow, Class<Tag>::extract_mut(self));
    (*borrow).*Member = std::move(converted).value();
    return 0;
  });
}

// ---------------------------------------------------------------- registration

}  // namespace tarvolin::py

// Registers an item table of a class at load time:
//   TV_REGISTER_TABLE(cls::Placeholder, kLatexTable);
#define TV_REGISTER_TABLE(Tag, table) TV_REGISTER_TABLE_N(Tag, table, __COUNTER__)
#define TV_REGISTER_TABLE_N(Tag, table, n)                                                      \
  static ::tarvolin::py::MethodTableNode TV_CONCAT(tv_table_node_, n){               \
      &(table), &::tarvolin::py::Class<Tag>::register_methods};                              \
  [[maybe_unused]] static const bool TV_CONCAT(tv_table_registered_, n) =             \
      (::tarvolin::py::Class<Tag>::register_methods(&TV_CONCAT(tv_table_node_, n)), \
       true)

// Declares the own items of a class (field getters, class attributes).
#define TV_OWN_ITEMS(Tag, table) TV_OWN_ITEMS_N(Tag, table, __COUNTER__)
#define TV_OWN_ITEMS_N(Tag, table, n)                                     \
  [[maybe_unused]] static const bool TV_CONCAT(tv_own_items_, n) =        \
      (::tarvolin::py::Class<Tag>::set_own_items(&(table)), true)
