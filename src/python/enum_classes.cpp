// The four enum classes (DataType, ProblemSense, ConstraintSense and the
// experimental VarType): one object per value, the values as class
// attributes, repr "Class.NAME", int() the value, == and != between objects
// of the same class. No constructor, so no text signature.
#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "python/classes.h"

namespace tarvolin::py {

namespace {

// One names table per enum class. A name's position is the numeric value of the matching enum
// member.
template <class Tag>
struct EnumNames;
template <>
struct EnumNames<cls::DataType> {
  // FLOAT is 0 and INTEGER is 1; repr and int() read this table.
  static constexpr std::array<const char*, 2> names{"FLOAT", "INTEGER"};
};
template <>
struct EnumNames<cls::ProblemSense> {
  static constexpr std::array<const char*, 2> names{"MINIMIZE", "MAXIMIZE"};
};
template <>
struct EnumNames<cls::ConstraintSense> {
  static constexpr std::array<const char*, 3> names{"EQUAL", "LESS_THAN_EQUAL",
                                                    "GREATER_THAN_EQUAL"};
};
template <>
struct EnumNames<cls::experimental::VarType> {
  static constexpr std::array<const char*, 3> names{"CONTINUOUS", "INTEGER", "BINARY"};
};

template <class Tag>
struct EnumClass {
  using C = Class<Tag>;
  using Value = typename C::Value;
  static constexpr auto& names = EnumNames<Tag>::names;

  // Maps a value to its table position. A value past the table, such as 2 for DataType, throws
  // InternalFault instead of reading out of range.
  static std::size_t index_of(Value value) {
    auto index = static_cast<std::size_t>(value);
    if (index >= names.size()) throw InternalFault(std::string("invalid ") + C::name() + " value");
    return index;
  }

  static PyObject* repr(PyObject* self) {
    return boundary_object([&]() -> Result<Ref> {
      TV_TRY(auto me, C::extract_ref(self));
      // For example, DataType INTEGER gives "DataType.INTEGER".
      return text_into_py_str(std::string(C::name()) + "." + names[index_of(*me)]);
    });
  }

  static PyObject* to_int(PyObject* self) {
    return boundary_object([&]() -> Result<Ref> {
      TV_TRY(auto me, C::extract_ref(self));
      // For example, ConstraintSense GREATER_THAN_EQUAL gives 2.
      return u64_into_py(index_of(*me));
    });
  }

  static PyObject* richcompare(PyObject* self, PyObject* other, int op) {
    return boundary_object([&]() -> Result<Ref> {
      // An operand that is not of this class yields NotImplemented. Python then tries the other
      // side, and for == and != falls back to identity.
      auto me = C::extract_ref(self);
      if (!me.ok()) return Ref::not_implemented();
      auto them = C::extract_ref(other);
      if (!them.ok()) return Ref::not_implemented();
      bool equal = *me.value() == *them.value();
      switch (op) {
        case Py_EQ: return Ref::boolean(equal);
        case Py_NE: return Ref::boolean(!equal);
        // Ordering comparisons yield NotImplemented, so Python raises TypeError for them.
        default: return Ref::not_implemented();
      }
    });
  }

  template <std::size_t I>
  static Result<Ref> make() {
    return C::into_py_object(static_cast<Value>(I));
  }

  template <std::size_t... I>
  static std::array<MethodEntry, sizeof...(I)> attributes(std::index_sequence<I...>) {
    // The pack expansion gives one class attribute per name, each bound to its own make<I>.
    return {class_attribute(names[I], &make<I>)...};
  }

  static inline const SlotEntry slots[] = {
      slot(Py_tp_repr, &repr),
      slot(Py_nb_int, &to_int),
      slot(Py_tp_richcompare, &richcompare),
  };
  // Sized from the names table, so each enum class gets exactly one attribute per value.
  static inline const std::array<MethodEntry, names.size()> methods =
      attributes(std::make_index_sequence<names.size()>());
  static inline const ItemTable table{slots, methods};
};

TV_OWN_ITEMS(cls::DataType, EnumClass<cls::DataType>::table);
TV_OWN_ITEMS(cls::ProblemSense, EnumClass<cls::ProblemSense>::table);
TV_OWN_ITEMS(cls::ConstraintSense, EnumClass<cls::ConstraintSense>::table);
TV_OWN_ITEMS(cls::experimental::VarType, EnumClass<cls::experimental::VarType>::table);

}  // namespace

// An empty optional becomes None instead of an enum object.
Result<Ref> optional_datatype_into_py(const std::optional<DataType>& value) {
  if (!value) return Ref::none();
  return Class<cls::DataType>::into_py_object(*value);
}

}  // namespace tarvolin::py

namespace tarvolin::py {
// The layout every object shares: header, value, the 64-bit flag, the mark.
static_assert(Class<cls::DataType>::value_offset == sizeof(PyObject));
// The value slot takes 8 bytes, so the flag follows it at header plus 8.
static_assert(Class<cls::DataType>::flag_offset == sizeof(PyObject) + 8);
// Header, 8 bytes of value, 8 of flag and 8 of mark make the 24 bytes.
static_assert(Class<cls::DataType>::basic_size == sizeof(PyObject) + 24);
// For Placeholder, the flag sits directly after its value struct.
static_assert(Class<cls::Placeholder>::flag_offset ==
              sizeof(PyObject) + sizeof(PyPlaceholder));
}  // namespace tarvolin::py
