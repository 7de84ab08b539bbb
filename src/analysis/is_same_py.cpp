// is_same(src, dst): structural sameness of two model objects, or of two
// iterables of them compared position by position.
#include "analysis/analysis_py.h"
#include "analysis/is_same.h"
#include "model/expression_py.h"
#include "python/args.h"
#include "python/boundary.h"
#include "python/classes.h"
#include "python/module_functions.h"

namespace tarvolin::py {
namespace {

constexpr char kIsSameDoc[] =
    "is_same(src, dst)\n--\n\n"
    "Check whether two model objects are structurally the same.\n"
    "\n"
    "Expressions, conditions, placeholders, elements, ranges, decision variables and "
    "subscripts are compared by structure: names, dimensions, kinds and children count, "
    "descriptions and LaTeX texts do not (except the LaTeX text of a subscript). Two iterables "
    "are compared item by item, one level deep.\n"
    "\n"
    "Args\n"
    "-----\n"
    "- `src`: A model object or an iterable of them.\n"
    "- `dst`: A model object or an iterable of them, compared with `src`.\n"
    "\n"
    "Returns\n"
    "--------\n"
    "`bool`: True when both are the same structure.\n"
    "\n"
    "Raises\n"
    "-------\n"
    "`TypeError`: Raises if the two objects are not model objects of one kind, if two "
    "iterables differ in length, or if items at the same position are not comparable.\n";

// One rule through a conversion that may call Python: both objects are
// converted, src first; the rule applies only when both convert. A fatal
// failure ends the comparison.
template <class Convert>
Result<Sameness> by_conversion(PyObject* src, PyObject* dst, Convert&& convert) {
  auto a = convert(src);
  if (!a.ok() && is_fatal(a.error())) return std::move(a).error();
  auto b = convert(dst);
  if (!b.ok() && is_fatal(b.error())) return std::move(b).error();
  if (!a.ok() || !b.ok()) return Sameness::Unsupported;
  return *a == *b ? Sameness::Same : Sameness::Different;
}

// One rule through a class: both objects must be of it; read under borrows.
template <class Tag>
Sameness by_class(PyObject* src, PyObject* dst) {
  auto a = Class<Tag>::extract_ref(src);
  auto b = Class<Tag>::extract_ref(dst);
  if (!a.ok() || !b.ok()) return Sameness::Unsupported;
  return **a == **b ? Sameness::Same : Sameness::Different;
}

// The rules in order; the first that applies answers.
Result<Sameness> compare_structure(PyObject* src, PyObject* dst) {
  for (Sameness (*rule)(PyObject*, PyObject*) :
       {&by_class<cls::Problem>, &by_class<cls::Constraint>, &by_class<cls::CustomPenaltyTerm>}) {
    const Sameness s = rule(src, dst);
    if (s != Sameness::Unsupported) return s;
  }
  TV_TRY(Sameness s, by_conversion(src, dst, extract_expression));
  if (s != Sameness::Unsupported) return s;
  TV_TRY(s, by_conversion(src, dst, extract_condition));
  if (s != Sameness::Unsupported) return s;
  for (Sameness (*rule)(PyObject*, PyObject*) : {
           &by_class<cls::Placeholder>, &by_class<cls::Element>, &by_class<cls::Range>,
           &by_class<cls::BinaryVar>, &by_class<cls::IntegerVar>, &by_class<cls::ContinuousVar>,
           &by_class<cls::SemiIntegerVar>, &by_class<cls::SemiContinuousVar>,
           &by_class<cls::Subscript>}) {
    s = rule(src, dst);
    if (s != Sameness::Unsupported) return s;
  }
  return Sameness::Unsupported;
}

// An iterator over the object, or the failure; a fatal failure is returned
// as the error of the outer result.
Result<Result<Ref>> iterator_of(PyObject* object) {
  Ref iterator = Ref::steal(PyObject_GetIter(object));
  if (iterator) return Result<Ref>(std::move(iterator));
  Error error = capture_python_error();
  if (is_fatal(error)) return error;
  return Result<Ref>(std::move(error));
}

IterStep<Ref> advance(PyObject* iterator) {
  Ref item = Ref::steal(PyIter_Next(iterator));
  if (item) return IterStep<Ref>::of(std::move(item));
  if (PyErr_Occurred() != nullptr) return IterStep<Ref>::failed(capture_python_error());
  return IterStep<Ref>::end();
}

// Neither is a model object and one is not iterable: the message depends on
// whether their types are equal (by Python's ==).
Error unsupported_pair_error(PyObject* src, PyObject* dst) {
  PyObject* src_type = reinterpret_cast<PyObject*>(Py_TYPE(src));
  PyObject* dst_type = reinterpret_cast<PyObject*>(Py_TYPE(dst));
  Ref equal = Ref::steal(PyObject_RichCompare(src_type, dst_type, Py_EQ));
  if (!equal) return capture_python_error();
  const int truth = PyObject_IsTrue(equal.get());
  if (truth < 0) return capture_python_error();
  Result<std::string> src_name = type_name_of(src);
  if (!src_name.ok()) return std::move(src_name).error();
  Result<std::string> dst_name = type_name_of(dst);
  if (!dst_name.ok()) return std::move(dst_name).error();
  return truth == 1 ? same_types_unsupported_error(*src_name, *dst_name)
                    : different_types_error(*src_name, *dst_name);
}

Result<bool> is_same_objects(PyObject* src, PyObject* dst) {
  TV_TRY(Sameness s, compare_structure(src, dst));
  if (s != Sameness::Unsupported) return s == Sameness::Same;

  TV_TRY(Result<Ref> src_iterator, iterator_of(src));
  TV_TRY(Result<Ref> dst_iterator, iterator_of(dst));
  if (!src_iterator.ok() || !dst_iterator.ok()) return unsupported_pair_error(src, dst);

  // A fatal failure (of an item comparison, or of an iterator, where a size
  // mismatch would otherwise win) stops the walk; it is kept here because
  // the lock-step walk only knows its own answers. Once one happened, no
  // iterator is advanced again.
  std::optional<Error> fatal;
  auto next = [&fatal](PyObject* iterator) {
    if (fatal) return IterStep<Ref>::failed(*fatal);
    IterStep<Ref> step = advance(iterator);
    if (step.error && is_fatal(*step.error)) fatal = *step.error;
    return step;
  };
  Result<bool> same = compare_in_lock_step<Ref>(
      [&] { return next(src_iterator->get()); }, [&] { return next(dst_iterator->get()); },
      [&](const Ref& a, const Ref& b) {
        Result<Sameness> r = compare_structure(a.get(), b.get());
        if (r.ok()) return *r;
        fatal = std::move(r).error();
        return Sameness::Different;
      },
      [](const Ref& item) { return type_name_of(item.get()); });
  if (fatal) return std::move(*fatal);
  return same;
}

PyObject* is_same_entry(PyObject*, PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", kIsSameDoc);
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(bool same, is_same_objects(a[0], a[1]));
    return Ref::boolean(same);
  });
}

}  // namespace

PyMethodDef fn::is_same{"is_same", as_cfunction(&is_same_entry), METH_VARARGS | METH_KEYWORDS,
                        kIsSameDoc};

}  // namespace tarvolin::py
