// to_protobuf(obj) and from_protobuf(buf): the argument conversions and the
// objects of the result; the work is model_to_protobuf / model_from_protobuf.
#include <string>
#include <utility>
#include <vector>

#include "model/expression_py.h"
#include "protobuf/model_protobuf.h"
#include "python/args.h"
#include "python/boundary.h"
#include "python/classes.h"
#include "python/module_functions.h"

namespace tarvolin::py {
namespace {

// The docstrings use the CPython form "name(signature)" followed by a "--" line and a blank line,
// from which the interpreter takes the function's text signature. No description text follows the
// separator.
constexpr char kToProtobufDoc[] = "to_protobuf(obj)\n--\n\n";
constexpr char kFromProtobufDoc[] = "from_protobuf(buf)\n--\n\n";
// The union name reported in conversion errors when no kind accepts the object.
constexpr char kUnion[] = "SerializableObject";

// The five kinds in order; the first conversion that accepts the object wins.
Result<protobuf::ModelObject> extract_model_object(PyObject* object) {
  // Each non-fatal failure is kept together with its variant name, so that the final union error
  // can report why each of the five conversions refused the object.
  std::vector<std::pair<std::string, Error>> failures;
  // Records a failed attempt; a fatal one ends the search.
  auto attempt = [&](const char* variant, auto result) -> std::optional<Result<protobuf::ModelObject>> {
    // A success or a fatal error comes back as a filled optional and stops the search. A non-fatal
    // error is recorded, and the empty optional lets the next kind be tried.
    if (result.ok()) return Result<protobuf::ModelObject>(protobuf::ModelObject(std::move(result).value()));
    if (is_fatal(result.error())) return Result<protobuf::ModelObject>(std::move(result).error());
    failures.emplace_back(variant, field_extraction_error(kUnion, variant, 0, std::move(result).error()));
    return std::nullopt;
  };
  // The order decides which kind wins when an object converts to more than one. The first listed
  // kind wins, and Expression is tried before ConditionalExpr.
  if (auto r = attempt("Problem", Class<cls::Problem>::extract_clone(object))) return std::move(*r);
  if (auto r = attempt("Constraint", Class<cls::Constraint>::extract_clone(object))) return std::move(*r);
  if (auto r = attempt("CustomPenaltyTerm", Class<cls::CustomPenaltyTerm>::extract_clone(object))) {
    return std::move(*r);
  }
  if (auto r = attempt("Expression", extract_expression(object))) return std::move(*r);
  if (auto r = attempt("ConditionalExpr", extract_condition(object))) return std::move(*r);
  return union_conversion_error(kUnion, failures);
}

// Parses the single argument and converts it under the name obj, so that conversion errors name
// the argument. It then encodes the value and returns a new bytes object holding the encoded
// header.
PyObject* to_protobuf_entry(PyObject*, PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", kToProtobufDoc);
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(protobuf::ModelObject object, argument("obj", extract_model_object(a[0])));
    TV_TRY(std::string bytes, protobuf::model_to_protobuf(object));
    return check_api(PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
  });
}

// The index order matches ModelObject. The default branch is index 4, the ConditionalExpr.
Result<Ref> model_object_into_py(protobuf::ModelObject object) {
  switch (object.index()) {
    case 0: return Class<cls::Problem>::into_py_object(std::move(std::get<0>(object)));
    case 1: return Class<cls::Constraint>::into_py_object(std::move(std::get<1>(object)));
    case 2: return Class<cls::CustomPenaltyTerm>::into_py_object(std::move(std::get<2>(object)));
    case 3: return expression_into_py(std::move(std::get<3>(object)));
    default: return condition_into_py(std::move(std::get<4>(object)));
  }
}

PyObject* from_protobuf_entry(PyObject*, PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", kFromProtobufDoc);
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(Args a, spec.parse(args, kwargs));
    PyObject* buf = a[0];
    Result<protobuf::ModelObject> decoded = Error::runtime("");
    // A bytes object is immutable, so the decoder reads its buffer in place without a copy.
    if (PyBytes_Check(buf)) {
      char* data = nullptr;
      Py_ssize_t size = 0;
      if (PyBytes_AsStringAndSize(buf, &data, &size) < 0) return capture_python_error();
      decoded = protobuf::model_from_protobuf(std::string_view(data, static_cast<std::size_t>(size)));
    } else if (PyByteArray_Check(buf)) {
      // Copied first: the decoder must not see the array change under it.
      const std::string copy(PyByteArray_AsString(buf), static_cast<std::size_t>(PyByteArray_Size(buf)));
      decoded = protobuf::model_from_protobuf(copy);
    } else {
      // Anything other than bytes or bytearray is refused with a type error naming the buf
      // argument.
      return wrap_argument_error("buf", type_check_error("`bytes` or `bytearray`", buf));
    }
    if (!decoded.ok()) return std::move(decoded).error();
    return model_object_into_py(std::move(decoded).value());
  });
}

}  // namespace

// Module method entries. Both functions accept positional and keyword arguments.
PyMethodDef fn::to_protobuf{"to_protobuf", as_cfunction(&to_protobuf_entry), METH_VARARGS | METH_KEYWORDS,
                            kToProtobufDoc};
PyMethodDef fn::from_protobuf{"from_protobuf", as_cfunction(&from_protobuf_entry),
                              METH_VARARGS | METH_KEYWORDS, kFromProtobufDoc};

}  // namespace tarvolin::py
