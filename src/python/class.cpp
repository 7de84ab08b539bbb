/*
 * Builds each class's heap type object from its ClassSpec and its item tables, once per process.
 * The entry helpers make the table rows, and `push_method_table` links further tables onto a
 * class's registry. `try_type_object` creates the type with `create_type_object`, which joins the
 * slots, methods and getsets of the class's own items and of every registered table, rejects
 * duplicates and calls PyType_FromSpec. It then runs the class-attribute makers and sets their
 * values on the type once. All the memory a type points into is kept until exit, and the remaining
 * helpers allocate, free and check instances.
 */
#include "python/class.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "python/module.h"

namespace tarvolin::py {

// ---------------------------------------------------------------- entries

MethodEntry method(const char* name, PyCFunctionWithKeywords function, const char* doc) {
  // The last field is the class-attribute maker, null for every kind except ClassAttribute.
  return {MethodEntry::Kind::Method, name, reinterpret_cast<void*>(function),
          METH_VARARGS | METH_KEYWORDS, doc, nullptr};
}

MethodEntry method_noargs(const char* name, PyCFunction function, const char* doc) {
  return {MethodEntry::Kind::Method, name, reinterpret_cast<void*>(function), METH_NOARGS, doc,
          nullptr};
}

MethodEntry static_method(const char* name, PyCFunctionWithKeywords function, const char* doc) {
  return {MethodEntry::Kind::StaticMethod, name, reinterpret_cast<void*>(function),
          METH_VARARGS | METH_KEYWORDS | METH_STATIC, doc, nullptr};
}

MethodEntry getter(const char* name, ::getter function, const char* doc) {
  return {MethodEntry::Kind::Getter, name, reinterpret_cast<void*>(function), 0, doc, nullptr};
}

MethodEntry setter(const char* name, ::setter function, const char* doc) {
  return {MethodEntry::Kind::Setter, name, reinterpret_cast<void*>(function), 0, doc, nullptr};
}

// No function pointer: the maker runs when the type's attributes are first filled in
// `try_type_object`.
MethodEntry class_attribute(const char* name, Result<Ref> (*maker)()) {
  return {MethodEntry::Kind::ClassAttribute, name, nullptr, 0, "", maker};
}

// A lock-free push onto a singly linked list, newest first; release ordering publishes
// `node->next` and the table to readers that load the head with acquire.
void push_method_table(MethodRegistry& registry, MethodTableNode* node) {
  MethodTableNode* head = registry.load(std::memory_order_relaxed);
  do {
    node->next = head;
  } while (!registry.compare_exchange_weak(head, node, std::memory_order_release,
                                           std::memory_order_relaxed));
}

// ---------------------------------------------------------------- doc texts

Result<std::string> build_class_doc(const char* name, const char* docstring,
                                    const char* text_signature) {
  std::string text;
  if (text_signature != nullptr) {
    // For "Point" and "(x, y)" this gives "Point(x, y)\n--\n\n" followed by the docstring, the
    // header from which Python reads __text_signature__.
    text = std::string(name) + text_signature + "\n--\n\n" + docstring;
  } else {
    text = docstring;
  }
  // tp_doc is a C string, so an embedded nul would cut it short.
  if (text.find('\0') != std::string::npos) {
    return Error::value("class doc cannot contain nul bytes");
  }
  return text;
}

namespace {

// Keeps what the type objects point into (doc texts, slot and method arrays)
// for the life of the process. The list is never destroyed and stays
// reachable, so a leak checker reports these as held, not as lost, and a
// real leak stands out.
template <class T>
T* keep_for_process(std::unique_ptr<T> owned) {
  // Allocated and never destroyed, so both remain usable while the process exits.
  static std::mutex* mutex = new std::mutex();
  static auto* kept = new std::vector<std::shared_ptr<void>>();
  T* raw = owned.get();
  std::lock_guard<std::mutex> lock(*mutex);
  // A shared_ptr<void> erases the type, so one list holds storage of any kind.
  kept->push_back(std::shared_ptr<T>(std::move(owned)));
  return raw;
}

}  // namespace

namespace detail {

// The doc text is built outside the lock, so two threads may both build it; only the first to
// store keeps its string, and the other's is freed when `joined` goes out of scope. Without a text
// signature the spec's docstring pointer is used as it is.
Result<const char*> class_doc(const ClassRuntime& runtime) {
  DocCell& cell = *runtime.doc_cell;
  if (const char* text = cell.text.load(std::memory_order_acquire)) return text;
  const ClassSpec& spec = *runtime.spec;
  const char* built = spec.docstring;
  std::unique_ptr<std::string> joined;
  if (spec.text_signature != nullptr) {
    TV_TRY(std::string text, build_class_doc(spec.name, spec.docstring, spec.text_signature));
    joined = std::make_unique<std::string>(std::move(text));
    built = joined->c_str();
  }
  std::lock_guard<std::mutex> lock(cell.once);
  if (const char* text = cell.text.load(std::memory_order_acquire)) return text;
  if (joined) keep_for_process(std::move(joined));
  cell.text.store(built, std::memory_order_release);
  return built;
}

namespace {

// Used only to word the duplicate-slot message.
const char* slot_name(int slot) {
  switch (slot) {
    case Py_tp_new: return "tp_new";
    case Py_tp_repr: return "tp_repr";
    case Py_tp_str: return "tp_str";
    case Py_tp_richcompare: return "tp_richcompare";
    case Py_tp_iter: return "tp_iter";
    case Py_tp_iternext: return "tp_iternext";
    case Py_mp_subscript: return "mp_subscript";
    case Py_mp_length: return "mp_length";
    case Py_nb_add: return "nb_add";
    case Py_nb_subtract: return "nb_subtract";
    case Py_nb_multiply: return "nb_multiply";
    case Py_nb_true_divide: return "nb_true_divide";
    case Py_nb_remainder: return "nb_remainder";
    case Py_nb_power: return "nb_power";
    case Py_nb_negative: return "nb_negative";
    case Py_nb_bool: return "nb_bool";
    case Py_nb_int: return "nb_int";
    case Py_nb_and: return "nb_and";
    case Py_nb_or: return "nb_or";
    case Py_nb_xor: return "nb_xor";
    case Py_nb_inplace_add: return "nb_inplace_add";
    default: return "slot";
  }
}

// Installed as tp_new when no table supplies one, so calling the class raises a TypeError naming
// it.
PyObject* no_constructor_new(PyTypeObject* type, PyObject*, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    // The name only words the message; an interrupt met reading it ends the call.
    TV_TRY(std::string name,
           attribute_text_or(reinterpret_cast<PyObject*>(type), "__name__", "<unknown>"));
    return Error::type("No constructor defined for " + name);
  });
}

// Installed as sq_item for a non-mapping class that has mp_subscript, so callers that index
// through the sequence protocol reach the same subscript with the integer index.
PyObject* sequence_item_from_mapping(PyObject* self, Py_ssize_t index) {
  return boundary_object([&]() -> Result<Ref> {
    Ref key = check_api(PyLong_FromSsize_t(index));
    Ref item = Ref::steal(PyObject_GetItem(self, key.get()));
    if (!item) return capture_python_error();
    return item;
  });
}

// Python 3.9 keeps the type's doc without its signature header, which hides
// __text_signature__; put the whole text back (3.10 and later keep it).
void keep_signature_header(PyTypeObject* type, const char* doc) {
  // A null slot is taken as no stored doc, and any error the lookup set is cleared.
  const char* stored = static_cast<const char*>(PyType_GetSlot(type, Py_tp_doc));
  if (stored == nullptr) {
    PyErr_Clear();
    return;
  }
  if (std::strcmp(stored, doc) == 0) return;
  // tp_doc follows the 3-word variable header and 19 words of PyTypeObject.
  constexpr std::size_t kDocOffset = 22 * sizeof(void*);
  char* field = reinterpret_cast<char*>(type) + kDocOffset;
  const char* at_field = nullptr;
  std::memcpy(&at_field, field, sizeof at_field);
  // The pointer at the assumed offset must equal what PyType_GetSlot returned before anything is
  // written there.
  if (at_field != stored) return;  // an unknown layout: leave the interpreter's text
  std::size_t size = std::strlen(doc) + 1;
  // The copy comes from PyObject_Malloc, the allocator the interpreter uses to free a heap type's
  // tp_doc, and the old text is freed the same way.
  char* copy = static_cast<char*>(PyObject_Malloc(size));
  if (copy == nullptr) return;
  std::memcpy(copy, doc, size);
  std::memcpy(field, &copy, sizeof copy);
  PyObject_Free(const_cast<char*>(stored));
}

// Everything a type object points to; kept for the life of the process.
struct TypeStorage {
  std::string spec_name;
  std::vector<PyType_Slot> slots;
  std::vector<PyMethodDef> methods;
  std::vector<PyGetSetDef> getsets;
};

template <class F>
void for_each_table(const ClassRuntime& runtime, F&& f) {
  // The class's own items come first, then the registered tables from newest to oldest.
  if (*runtime.own_items != nullptr) f(**runtime.own_items);
  for (MethodTableNode* node = runtime.registry->load(std::memory_order_acquire);
       node != nullptr; node = node->next) {
    f(*node->table);
  }
}

// Python 3.10 and later refuse assignments to the attributes of a type that
// carries this flag (so `AbsOp.__new__ = ...` fails); 3.9 has no such flag.
unsigned long immutable_type_flag() {
  // Parsed once from the version string: "3.11.4 ..." gives 3 and 11, so the flag is bit 8,
  // Py_TPFLAGS_IMMUTABLETYPE; 3.9 gives 0.
  static const unsigned long flag = [] {
    int major = 0, minor = 0;
    const char* text = Py_GetVersion();
    while (*text >= '0' && *text <= '9') major = major * 10 + (*text++ - '0');
    if (*text == '.') ++text;
    while (*text >= '0' && *text <= '9') minor = minor * 10 + (*text++ - '0');
    return major > 3 || (major == 3 && minor >= 10) ? 1UL << 8 : 0UL;
  }();
  return flag;
}

// A class attribute set while the type is filled; the type may already
// refuse assignments, so this goes past its own setattr.
Status set_class_attribute(PyTypeObject* type, const char* name, PyObject* value) {
  Ref key = Ref::steal(PyUnicode_FromString(name));
  if (!key) return capture_python_error();
  // The generic setattr skips the type's own setattro, which refuses assignments on an immutable
  // type; PyType_Modified then clears cached lookups.
  if (PyObject_GenericSetAttr(reinterpret_cast<PyObject*>(type), key.get(), value) < 0) {
    return capture_python_error();
  }
  PyType_Modified(type);
  return Status();
}

Result<PyTypeObject*> create_type_object(const ClassRuntime& runtime) {
  const ClassSpec& spec = *runtime.spec;
  TV_TRY(const char* doc, class_doc(runtime));

  auto storage = std::make_unique<TypeStorage>();
  // An empty doc adds no tp_doc slot.
  if (doc[0] != '\0') storage->slots.push_back({Py_tp_doc, const_cast<char*>(doc)});

  std::set<int> seen_slots;
  std::set<std::string> seen_names;
  std::set<std::string> seen_getters, seen_setters;
  // Only the first duplicate is kept, but the scan goes on, so the storage is filled even when the
  // result is an error.
  std::optional<Error> duplicate;
  bool has_new = false;
  bool has_subscript = false;

  for_each_table(runtime, [&](const ItemTable& table) {
    for (const SlotEntry& entry : table.slots) {
      if (!seen_slots.insert(entry.slot).second && !duplicate) {
        duplicate = Error::runtime(std::string("duplicate slot ") + slot_name(entry.slot) +
                                   " in the tables of " + spec.name);
      }
      if (entry.slot == Py_tp_new) has_new = true;
      if (entry.slot == Py_mp_subscript) has_subscript = true;
      storage->slots.push_back({entry.slot, entry.function});
    }
    for (const MethodEntry& entry : table.methods) {
      std::string name = entry.name;
      bool fresh = true;
      switch (entry.kind) {
        case MethodEntry::Kind::Method:
        case MethodEntry::Kind::StaticMethod:
          // Methods, static methods and class attributes share one namespace.
          fresh = seen_names.insert(name).second;
          storage->methods.push_back(PyMethodDef{entry.name,
                                                 reinterpret_cast<PyCFunction>(entry.function),
                                                 entry.flags, entry.doc});
          break;
        case MethodEntry::Kind::Getter:
        case MethodEntry::Kind::Setter: {
          bool is_getter = entry.kind == MethodEntry::Kind::Getter;
          // A getter and a setter of the same name pair into one PyGetSetDef. For a getter "x"
          // then a setter "x", the getter claims "x" in seen_names; the setter is fresh among
          // setters and finds its other half, so it claims nothing and fills `set` in the same
          // entry. A second getter "x" is not fresh and is a duplicate.
          fresh = (is_getter ? seen_getters : seen_setters).insert(name).second;
          bool other_half =
              (is_getter ? seen_setters : seen_getters).count(name) != 0;
          if (fresh && !other_half) fresh = seen_names.insert(name).second;
          auto it = std::find_if(storage->getsets.begin(), storage->getsets.end(),
                                 [&](const PyGetSetDef& d) { return name == d.name; });
          if (it == storage->getsets.end()) {
            storage->getsets.push_back(PyGetSetDef{entry.name, nullptr, nullptr, entry.doc, nullptr});
            it = storage->getsets.end() - 1;
          }
          if (is_getter) {
            it->get = reinterpret_cast<::getter>(entry.function);
            // When both halves carry a doc, the getter's doc is the one kept.
            it->doc = entry.doc;
          } else {
            it->set = reinterpret_cast<::setter>(entry.function);
          }
          break;
        }
        case MethodEntry::Kind::ClassAttribute:
          fresh = seen_names.insert(name).second;
          break;
      }
      if (!fresh && !duplicate) {
        duplicate = Error::runtime("duplicate entry '" + name + "' in the tables of " + spec.name);
      }
    }
  });
  // This error replaces any duplicate found in the tables.
  if (*runtime.own_items_twice) {
    duplicate = Error::runtime(std::string("own items declared twice for ") + spec.name);
  }
  if (duplicate) return std::move(*duplicate);

  // The arrays end with a zero sentinel, and `data()` is taken after the last push, so no later
  // growth can move the array the slot points at.
  if (!storage->methods.empty()) {
    storage->methods.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
    storage->slots.push_back({Py_tp_methods, storage->methods.data()});
  }
  if (!storage->getsets.empty()) {
    storage->getsets.push_back(PyGetSetDef{nullptr, nullptr, nullptr, nullptr, nullptr});
    storage->slots.push_back({Py_tp_getset, storage->getsets.data()});
  }
  if (!spec.mapping && has_subscript) {
    storage->slots.push_back({Py_sq_item, reinterpret_cast<void*>(&sequence_item_from_mapping)});
  }
  storage->slots.push_back({Py_tp_base, &PyBaseObject_Type});
  if (!has_new) storage->slots.push_back({Py_tp_new, reinterpret_cast<void*>(&no_constructor_new)});
  storage->slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(runtime.dealloc)});
  // For a sequence class, mp_length becomes sq_length so that len() works through the sequence
  // protocol.
  if (spec.sequence) {
    for (PyType_Slot& s : storage->slots) {
      if (s.slot == Py_mp_length) s.slot = Py_sq_length;
    }
  }
  storage->slots.push_back({0, nullptr});

  // A qualified "module.Name" lets Python set __module__ and __name__ from the part before and
  // after the last dot.
  storage->spec_name = std::string(spec.module) + "." + spec.name;
  PyType_Spec type_spec{storage->spec_name.c_str(), static_cast<int>(runtime.basic_size), 0,
                        static_cast<unsigned int>(Py_TPFLAGS_DEFAULT | immutable_type_flag()),
                        storage->slots.data()};
  PyObject* type = PyType_FromSpec(&type_spec);
  if (type == nullptr) return capture_python_error();
  if (doc[0] != '\0') keep_signature_header(reinterpret_cast<PyTypeObject*>(type), doc);
  // Kept only once the type exists; on every earlier return the unique_ptr frees the storage.
  keep_for_process(std::move(storage));  // the type points into it
  return reinterpret_cast<PyTypeObject*>(type);
}

Error class_init_error(const ClassSpec& spec, Error cause) {
  return Error::runtime(std::string("An error occurred while initializing class ") + spec.name)
      .with_cause(std::move(cause));
}

void remove_filling_thread(TypeCell& cell) {
  std::lock_guard<std::mutex> lock(cell.filling_mutex);
  auto me = std::this_thread::get_id();
  cell.filling.erase(std::remove(cell.filling.begin(), cell.filling.end(), me),
                     cell.filling.end());
}

}  // namespace

// The type is created outside the lock, so a thread that loses the race drops its own type with
// Py_DECREF and uses the stored one. The `filling` list holds the threads running makers, so a
// maker that asks for its own class gets the type at once, still without attributes. Other threads
// run the makers as well, but only the first to take `once` while the attributes are still unset
// applies its values. On failure a thread removes itself, so a later call retries.
Result<PyTypeObject*> try_type_object(const ClassRuntime& runtime) {
  const ClassSpec& spec = *runtime.spec;
  TypeCell& cell = *runtime.cell;

  PyTypeObject* type = cell.type.load(std::memory_order_acquire);
  if (type == nullptr) {
    Result<PyTypeObject*> created = create_type_object(runtime);
    if (!created.ok()) return class_init_error(spec, std::move(created).error());
    std::lock_guard<std::mutex> lock(cell.once);
    type = cell.type.load(std::memory_order_acquire);
    if (type == nullptr) {
      type = created.value();
      cell.type.store(type, std::memory_order_release);
    } else {
      Py_DECREF(reinterpret_cast<PyObject*>(created.value()));
    }
  }
  if (cell.attributes_filled.load(std::memory_order_acquire)) return type;

  {
    std::lock_guard<std::mutex> lock(cell.filling_mutex);
    auto me = std::this_thread::get_id();
    // A class-attribute maker of this very class asks again: answer at once.
    if (std::find(cell.filling.begin(), cell.filling.end(), me) != cell.filling.end()) {
      return type;
    }
    cell.filling.push_back(me);
  }

  std::vector<std::pair<const char*, Ref>> attributes;
  std::optional<Error> failure;
  for_each_table(runtime, [&](const ItemTable& table) {
    for (const MethodEntry& entry : table.methods) {
      if (failure || entry.kind != MethodEntry::Kind::ClassAttribute) continue;
      // Makers run in table order, and after the first failure the rest are skipped.
      Result<Ref> value = entry.maker();
      if (!value.ok()) {
        failure = Error::runtime(std::string("An error occurred while initializing `") +
                                 spec.name + "." + entry.name + "`")
                      .with_cause(std::move(value).error());
        continue;
      }
      attributes.emplace_back(entry.name, std::move(value).value());
    }
  });
  if (failure) {
    remove_filling_thread(cell);
    return class_init_error(spec, std::move(*failure));
  }

  std::lock_guard<std::mutex> lock(cell.once);
  if (!cell.attributes_filled.load(std::memory_order_acquire)) {
    for (auto& [name, value] : attributes) {
      if (Status set = set_class_attribute(type, name, value.get()); !set.ok()) {
        Error cause = std::move(set).error();
        remove_filling_thread(cell);
        return class_init_error(
            spec, Error::runtime(std::string("An error occurred while initializing `") +
                                 spec.name + ".__dict__`")
                      .with_cause(std::move(cause)));
      }
    }
    cell.attributes_filled.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> filling_lock(cell.filling_mutex);
    // Every filling thread is cleared once the attributes are set, not only this one.
    cell.filling.clear();
  }
  return type;
}

// For callers that cannot return an error: the Python exception is printed, which also clears it,
// and an InternalFault is thrown.
PyTypeObject* type_object_slow(const ClassRuntime& runtime) {
  Result<PyTypeObject*> type = try_type_object(runtime);
  if (type.ok()) return type.value();
  raise_error(type.error());
  PyErr_PrintEx(0);
  throw InternalFault(std::string("failed to create type object for ") + runtime.spec->name);
}

Status add_class_to_module(const ClassRuntime& runtime, PyObject* module) {
  TV_TRY(PyTypeObject * type, try_type_object(runtime));
  // The module gets its own reference, taken from the borrowed pointer.
  return module_add(module, runtime.spec->name,
                    Ref::borrow(reinterpret_cast<PyObject*>(type)));
}

// Uses the type's tp_alloc and falls back to PyType_GenericAlloc when the slot is null; the object
// comes back as a new reference.
Result<Ref> allocate(PyTypeObject* type) {
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  if (alloc == nullptr) {
    PyErr_Clear();
    alloc = &PyType_GenericAlloc;
  }
  PyObject* object = alloc(type, 0);
  if (object == nullptr) return capture_python_error();
  return Ref::steal(object);
}

void free_raw(PyObject* object) {
  PyTypeObject* type = Py_TYPE(object);
  auto free = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  if (free == nullptr) throw InternalFault("PyBaseObject_Type should have tp_free");
  free(object);
  // An instance of a heap type holds a reference to its type, dropped here after the memory is
  // freed.
  Py_DECREF(reinterpret_cast<PyObject*>(type));
}

void free_object(PyObject* object) { free_raw(object); }

Error not_constructed_error(const char* class_name) {
  return Error::type(std::string("'") + class_name + "' object was never initialized");
}

bool is_instance_of(PyObject* object, PyTypeObject* type) {
  PyTypeObject* actual = Py_TYPE(object);
  // Exact type or any subtype.
  return actual == type || PyType_IsSubtype(actual, type) != 0;
}

}  // namespace detail

}  // namespace tarvolin::py
